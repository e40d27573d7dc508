# The specification comes on standard input, which can be read only once:
# the tree read by the syntax check is the one instantiated.
set zelk_discrete_time
zelk_check_syntax -Q
zelk_check_refinement -a bdd -s
quit
