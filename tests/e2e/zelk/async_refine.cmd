set zelk_discrete_time
zelk_check_refinement -i specs/async_chain.jov -a bdd
reset
set zelk_discrete_time
zelk_check_refinement -i specs/async_chain.jov -a bmc -k 6 -s
reset
set zelk_discrete_time
unset zelk_async_fairness
zelk_check_refinement -i specs/async_chain.jov -a bmc -k 6 -s
zelk_show_traces
reset
set zelk_discrete_time
set zelk_async_fairness
zelk_check_refinement -i specs/async_copy.jov -a bdd -s
