# A specification already built is reused, and at verbose level 3 the
# command says so (only that line and the verdicts are compared).
set zelk_discrete_time
zelk_check_consistency -i specs/refine_ok.jov
set verbose_level 2
zelk_check_consistency
set verbose_level 3
zelk_check_consistency
