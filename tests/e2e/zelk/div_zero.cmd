zelk_check_consistency -i specs/div_zero.jov
reset
zelk_check_consistency -i specs/div_zero_ports.jov
reset
zelk_check_refinement -i specs/div_zero_leaf.jov
zelk_check_refinement -a bmc -k 3
reset
set zelk_discrete_time
zelk_check_consistency -i specs/div_zero.jov
reset
set zelk_discrete_time
zelk_check_consistency -i specs/div_zero_ports.jov
reset
set zelk_discrete_time
zelk_check_refinement -i specs/div_zero_leaf.jov
quit
