set zelk_discrete_time
zelk_check_implementation -i line.jov -I Relay.smv
quit
