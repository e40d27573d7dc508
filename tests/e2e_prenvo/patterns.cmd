_load_model timed.smv
prenvo_check_pattern_universality -p "c <= 5" -T 10 -t t
prenvo_check_pattern_absence -p "c > 5" -T 10 -t t
prenvo_check_pattern_universality -p "mode = idle" -T 10 -t t -l 5
prenvo_check_pattern_existence -p "mode = idle" -T 6 -t t
prenvo_check_pattern_existence -p "mode = busy" -T 6 -t t -l 5
prenvo_check_pattern_response_global -p "mode = busy" -q "mode = idle" -T 6 -t t
prenvo_check_pattern_response_global -p "mode = busy" -q "mode = idle" -T 4 -t t -l 5
prenvo_check_pattern_precedence -p "mode = busy" -q "mode = idle" -T 6 -t t -l 5
show_traces -t
quit
