_status check_ltlspec_kzeno -t t -n 0
_load_model -n timed.smv
_status check_ltlspec_kzeno -t t -n 0
_status prenvo_is_state_zeno -s "mode = idle" -t t
_status prenvo_check_pattern_existence -p "mode = idle" -T 1 -t t
_status prenvo_check_pattern_precedence -p "mode = idle" -q "mode = busy" -T 1 -t t
_status prenvo_check_clock_divergence -c c -b 5
quit
