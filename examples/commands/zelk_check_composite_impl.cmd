set zelk_discrete_time
zelk_check_composite_impl -i line.jov -m line.map
quit
