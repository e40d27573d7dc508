set zelk_discrete_time
go_zelk -i specs/pipeline.jov
_zelk_print_info -i specs/pipeline.jov
