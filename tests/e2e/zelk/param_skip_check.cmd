set zelk_discrete_time
zelk_check_syntax -Q -i specs/param.jov
