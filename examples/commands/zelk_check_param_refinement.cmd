set zelk_discrete_time
zelk_check_param_refinement -i ../language/bank.jov -C all -a bdd
quit
