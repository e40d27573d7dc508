set bmc_length 4
set zelk_discrete_time
zelk_check_refinement -i line.jov -C soon -a bmc
quit
