set zelk_discrete_time
zelk_check_refinement -i specs/async_live.jov -a bdd -s
reset
set zelk_discrete_time
unset zelk_async_fairness
zelk_check_refinement -i specs/async_live.jov -a bdd -s
reset
set zelk_discrete_time
set zelk_async_fairness
set zelk_disable_stutter_constraints
zelk_check_refinement -i specs/async_live.jov -a bmc -k 5 -s
