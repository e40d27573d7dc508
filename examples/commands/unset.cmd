set zelk_discrete_time
unset zelk_discrete_time
zelk_check_syntax -i line.jov
quit
