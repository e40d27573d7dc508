# ranges and enumerations are finite-state: the BDD and BMC engines take them
set zelk_discrete_time
zelk_check_syntax -i specs/finite_domains.jov
_zelk_print_info
zelk_check_refinement -a bdd
reset
set zelk_discrete_time
zelk_check_refinement -i specs/finite_domains.jov -a bmc -k 3
