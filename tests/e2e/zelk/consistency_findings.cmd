# Findings of the consistency check: a FALSE guarantee is stored NOT OK and
# the other components are still checked; with -j the second composite
# formula carries the sub-contracts of both refined contracts; a constraint
# that cannot hold suppresses the success line although every contract is
# consistent.
set zelk_discrete_time
zelk_check_consistency -i specs/consistency_two_refined.jov
zelk_show_property -c Dead
zelk_show_property -c Late
zelk_check_consistency -j
reset
set zelk_discrete_time
zelk_check_consistency -i specs/consistency_bad_constraint.jov
quit
