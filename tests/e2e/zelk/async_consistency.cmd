set zelk_discrete_time
zelk_check_consistency -i specs/async_pulse.jov
zelk_check_consistency -j
reset
set zelk_discrete_time
unset zelk_async_fairness
zelk_check_consistency -i specs/async_pulse.jov -j
