set zelk_discrete_time
zelk_check_syntax -i specs/pipeline.jov
_zelk_print_info
go_zelk
set verbose_level 1
go_zelk
zelk_check_syntax -i specs/pipeline.jov
