set zelk_discrete_time
zelk_check_refinement -i line.jov -a bmc -k 4 -s
zelk_show_property -r -f
quit
