set zelk_discrete_time
zelk_check_consistency -i specs/refine_ok.jov
zelk_check_consistency -j
reset
set zelk_discrete_time
zelk_check_consistency -i specs/inconsistent.jov
zelk_check_consistency -j
