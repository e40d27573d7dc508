# A range and a symbolic enumeration as output ports: the implementation
# template the tool writes (impl/RangeCounter.smv, unchanged) is accepted by
# the implementation, receptiveness and compositional checks. The commands
# are given on standard input (see .args).
