set zelk_discrete_time
zelk_check_validation_prop -i specs/validation.jov -a bdd
zelk_check_validation_prop -a bdd
zelk_show_traces -t
zelk_show_traces 2
reset
set zelk_discrete_time
zelk_check_validation_prop -i specs/validation.jov -a bmc
zelk_check_validation_prop -P p_ok -a bmc
