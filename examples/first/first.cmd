set zelk_discrete_time
zelk_check_refinement -i relay.jov -C late
zelk_check_refinement -C soon -a bmc -k 4
quit
