# After the syntax check with -Q, a specification without parameters is built
# as go_zelk builds it; one whose parameter is unassigned leaves none built,
# so the next command reads the file it is given.
set zelk_discrete_time
zelk_check_syntax -Q -i specs/pipeline.jov
zelk_check_refinement -a bdd -s
reset
set zelk_discrete_time
zelk_check_syntax -Q -i specs/param.jov
_zelk_print_info -i specs/pipeline.jov
