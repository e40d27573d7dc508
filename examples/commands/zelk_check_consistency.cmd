set zelk_discrete_time
zelk_check_consistency -i line.jov
quit
