_load_model timed.smv
prenvo_check_clock_divergence -c c -b 5
prenvo_check_clock_divergence -c c -b 4.5
prenvo_check_clock_divergence -c t -b 100 -k 3
prenvo_check_clock_divergence -c n -b 2 -k 2
execute_traces -e smt -a
quit
