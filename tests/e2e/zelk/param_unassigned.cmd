set zelk_discrete_time
zelk_check_syntax -i specs/param.jov
