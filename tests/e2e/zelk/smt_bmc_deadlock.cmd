set zelk_discrete_time
echo "the violation is a finite path into a deadlock: warned"
zelk_check_implementation -i smt_bmc_deadlock.jov -c P -I smt_bmc_deadlock.smv -a bmc -k 5
echo "the same path can be continued: no warning"
zelk_check_implementation -c P -I smt_bmc_deadlock_live.smv -a bmc -k 5
echo "no continuation found within the horizon: warned"
zelk_check_implementation -c P -I smt_bmc_deadlock_count.smv -a bmc -k 5
quit
