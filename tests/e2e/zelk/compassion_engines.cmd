echo "Under COMPASSION (i, o) the output comes back whenever the input keeps coming back (fair holds), but a single request may stay unanswered (resp fails). BDDs and SMT IC3 read the compassion; the bounded engines do not handle it, and the check stops with the engine's failure."
set zelk_discrete_time
echo "BDD"
zelk_check_implementation -i compassion_engines.jov -c Lazy -I compassion_engines.smv -a bdd
reset
set zelk_discrete_time
echo "SMT IC3"
zelk_check_implementation -i compassion_engines.jov -c Lazy -I compassion_engines.smv -a ic3
reset
set zelk_discrete_time
echo "SAT bounded model checking"
zelk_check_implementation -i compassion_engines.jov -c Lazy -I compassion_engines.smv -a bmc
quit
