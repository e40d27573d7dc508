# With counter_examples off a refuted obligation keeps no trace ("[NOT OK]"), a trace kept before is not taken for its counterexample, and a hybrid run that must be replayed on its flow still refutes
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
