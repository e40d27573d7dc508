set zelk_discrete_time
echo "integer and real ports: the default engine is SMT IC3, which proves 'grows' for every length of run"
zelk_check_refinement -i counters.jov
reset
set zelk_discrete_time
echo "SMT bounded model checking of the same obligations only says that 'grows' holds up to the bound"
zelk_check_refinement -i counters.jov -a bmc -k 6
reset
set zelk_discrete_time
echo "finite ports with -a ic3: the verdicts of the BDD engine"
zelk_check_refinement -i stages.jov -a ic3
quit
