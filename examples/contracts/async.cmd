set zelk_discrete_time
echo "two copies composed asynchronously: each moves infinitely often (stutter fairness)"
zelk_check_refinement -i async.jov -a bdd
reset
set zelk_discrete_time
unset zelk_async_fairness
echo "without stutter fairness, a copy may stutter forever and never copy its input to its output"
zelk_check_refinement -i async.jov -a bmc -k 6 -s
quit
