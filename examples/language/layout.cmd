set zelk_discrete_time
zelk_check_syntax -i layout.jov
_zelk_print_info
quit
