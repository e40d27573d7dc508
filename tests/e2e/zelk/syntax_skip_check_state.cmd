set zelk_discrete_time
zelk_check_syntax -Q -i specs/pipeline.jov
zelk_check_refinement -a bdd -s
reset
set zelk_discrete_time
zelk_check_syntax -Q -i specs/param.jov
_zelk_print_info -i specs/pipeline.jov
