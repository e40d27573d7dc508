set zelk_discrete_time
echo "Stage written in the hybrid model language: the verdict of Stage.smv"
zelk_check_implementation -i stages.jov -I stage.lumo -c Stage -a bdd
echo "the faulty stage of stage_lazy.smv: the same counterexample kind"
zelk_check_implementation -I stage_lazy.lumo -c Stage -a bdd
echo "two processes that move together on a synchronisation implement Stage"
zelk_check_implementation -I stage_pipe.lumo -c Stage -a bdd
echo "without the synchronisation they interleave: the emitter may run alone"
zelk_check_implementation -I stage_drift.lumo -c Stage -a bdd
echo "a process watching the input through a parameter, with defines"
zelk_check_implementation -I stage_watch.lumo -c Stage -a bdd
echo "the synchronised pipeline by SAT bounded model checking"
zelk_check_implementation -I stage_pipe.lumo -c Stage -a bmc -k 8
quit
