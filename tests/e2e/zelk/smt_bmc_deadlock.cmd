set zelk_discrete_time
echo "a finite path into a deadlock is a counterexample like any other"
zelk_check_implementation -i smt_bmc_deadlock.jov -c P -I smt_bmc_deadlock.smv -a bmc -k 5
echo "the same path where the model can go on"
zelk_check_implementation -c P -I smt_bmc_deadlock_live.smv -a bmc -k 5
echo "a path whose last state has no short continuation"
zelk_check_implementation -c P -I smt_bmc_deadlock_count.smv -a bmc -k 5
quit
