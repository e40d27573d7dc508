set zelk_discrete_time
_zelk_print_info -i line.jov
quit
