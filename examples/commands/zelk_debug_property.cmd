set zelk_discrete_time
zelk_check_refinement -i line.jov -C soon -a bmc -k 4
zelk_debug_property -s
quit
