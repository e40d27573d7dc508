set zelk_discrete_time
zelk_check_syntax -i line.jov
reset
set zelk_discrete_time
zelk_check_syntax -i ../first/relay.jov
quit
