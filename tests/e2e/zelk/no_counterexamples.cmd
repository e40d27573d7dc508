# With counter_examples off a refuted obligation prints no trace but keeps it in the trace manager and names it as its counterexample ("[NOT OK, and trace N is a ctx]"), the newest trace being the one this check built, and a hybrid run that must be replayed on its flow still refutes
set zelk_discrete_time
zelk_check_refinement -i ../../../examples/first/relay.jov -C soon
set counter_examples 0
zelk_check_refinement -C soon -a bmc -k 6
zelk_show_traces -t
reset
unset zelk_discrete_time
zelk_check_refinement -i ../../../examples/hybrid/cooling.jov -C hot
zelk_show_traces -t
quit
