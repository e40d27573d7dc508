set zelk_discrete_time
echo "the one-step delay implements the contract of Stage (component named after the file)"
zelk_check_implementation -i stages.jov -I Stage.smv -a bdd
echo "the same by SAT bounded model checking: correct up to the bound"
zelk_check_implementation -I Stage.smv -a bmc -k 8
echo "a stage that needs its input twice in a row: the counterexample alternates the input"
zelk_check_implementation -I stage_lazy.smv -c Stage -a bdd
quit
