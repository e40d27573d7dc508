set zelk_discrete_time
zelk_check_refinement -i line.jov -C late
quit
