echo "Under COMPASSION (i, o) the output comes back whenever the input keeps coming back (fair holds), but a single request may stay unanswered (resp fails). Every engine agrees; bounded model checking proves nothing."
echo "bounded model checking in hybrid time"
zelk_check_implementation -i compassion_engines.jov -c Lazy -I compassion_engines.smv -a bmc
reset
set zelk_discrete_time
echo "SAT bounded model checking"
zelk_check_implementation -i compassion_engines.jov -c Lazy -I compassion_engines.smv -a bmc
reset
set zelk_discrete_time
echo "BDD"
zelk_check_implementation -i compassion_engines.jov -c Lazy -I compassion_engines.smv -a bdd
reset
set zelk_discrete_time
echo "SMT IC3"
zelk_check_implementation -i compassion_engines.jov -c Lazy -I compassion_engines.smv -a ic3
quit
