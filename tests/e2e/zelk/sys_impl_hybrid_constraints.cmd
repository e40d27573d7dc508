# Constraints over rates, events and event clocks in hybrid system
# implementations: the monolithic check agrees with the refinement by exact
# subcontracts (rate, event and event-clock constraints on a valve; a tank
# whose flow bounds its rate, so that at a discrete step a rate is one that
# the flow allows, also for an element of an array), and a rate bounded by
# a value that moves with time is refused. The commands are given on
# standard input (see .args).
