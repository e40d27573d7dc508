# A model read by one command, then reset: the commands after it must not
# reach the nodes of the model read before (the flattener of the tableau
# route walked them after they were freed).
set zelk_discrete_time
zelk_check_implementation -i specs/impl.jov -I impl/Latch.smv -a bdd
reset
set zelk_discrete_time
set zelk_use_contract2smv
zelk_check_refinement -i specs/refine_ok.jov -a bdd
quit
