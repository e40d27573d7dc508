set zelk_discrete_time
unset counter_examples
# Locally Mid cannot know that its input pulses; in the architecture the
# system's constraint makes it so, and a.x.pass holds.
zelk_check_refinement -i specs/levels_bad.jov -a bdd -s
reset
set zelk_discrete_time
unset counter_examples
zelk_check_refinement -i specs/levels_bad.jov -a bdd -w
reset
set zelk_discrete_time
set counter_examples
zelk_check_refinement -i specs/levels_bad.jov -a bmc -k 8 -w -j -s
zelk_show_traces -t
zelk_show_traces 3
