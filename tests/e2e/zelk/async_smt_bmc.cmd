set zelk_discrete_time
echo "asynchronous refinement over integers by SMT bounded model checking"
zelk_check_refinement -i async_smt_bmc.jov -a bmc -k 6
reset
set zelk_discrete_time
echo "the same by SMT IC3"
zelk_check_refinement -i async_smt_bmc.jov
quit
