set zelk_discrete_time
go_zelk -i line.jov
_zelk_print_info
quit
