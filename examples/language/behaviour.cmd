set zelk_discrete_time
echo "late needs only r2's contract: the behaviour of the refinement does r1's work"
zelk_check_refinement -i behaviour.jov
quit
