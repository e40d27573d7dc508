set zelk_discrete_time
zelk_check_syntax -i specs/unknown_refined.jov
