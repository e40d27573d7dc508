set zelk_discrete_time
zelk_check_syntax -i ports.jov
zelk_check_consistency
quit
