# The contract "idle" of the system has no REFINEDBY: the check does not
# check it, and says so on the error stream after its summary.
set zelk_discrete_time
zelk_check_refinement -i specs/unrefined.jov -a bdd
echo "## printed again: the same warning"
zelk_check_refinement -a bdd
echo "## warnings made errors: the command fails"
set zelk_make_warnings_errors
zelk_check_refinement -a bdd
