set zelk_discrete_time
zelk_check_refinement -i specs/refine_bad.jov -a bmc -k 5
reset
set zelk_discrete_time
zelk_check_refinement -i specs/refine_ok.jov -a bmc -k 5
