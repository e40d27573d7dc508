_load_model timed.smv
prenvo_is_state_zeno -s "mode = busy" -t t
prenvo_is_state_zeno -s "mode = trap" -t t
prenvo_is_state_zeno -s "mode = idle & c > 3" -t t
prenvo_is_state_zeno -s "mode = busy & n = 2" -t t -k 5 -l 2
prenvo_is_state_zeno -s "mode = busy & n = 50" -t t -k 3
execute_traces -e smt 1
execute_traces -e smt 3
execute_traces -e smt 4
execute_traces -e smt 6
show_traces -t
quit
