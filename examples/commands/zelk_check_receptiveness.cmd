set zelk_discrete_time
zelk_check_receptiveness -i line.jov -I Relay.smv
quit
