# The contract "idle" of the system has no REFINEDBY: the check does not
# check it and says nothing of it.
set zelk_discrete_time
zelk_check_refinement -i specs/unrefined.jov -a bdd
echo "## printed again"
zelk_check_refinement -a bdd
