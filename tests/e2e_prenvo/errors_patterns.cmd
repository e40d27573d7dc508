_load_model timed.smv
_status prenvo_check_pattern_absence -h
_status prenvo_check_pattern_precedence -h
_status prenvo_check_pattern_existence -T 5 -t t
_status prenvo_check_pattern_response_global -p "mode = busy" -T 5 -t t
_status prenvo_check_pattern_precedence -p "mode = busy" -q "mode = idle" -t t
_status prenvo_check_pattern_universality -p "mode = busy" -T 5
_status prenvo_check_pattern_existence -p "mode = busy" -q "mode = idle" -T 5 -t t
_status prenvo_check_pattern_absence -p "mode = busy" -q "mode = idle" -T 5 -t t
_status prenvo_check_pattern_universality -p "mode = busy" -q "mode = idle" -T 5 -t t
_status prenvo_check_pattern_universality -p "mode = busy" -T 5 -t t -k k
_status prenvo_check_pattern_universality -p "mode = busy" -T 5 -t t -l -
_status prenvo_check_pattern_universality -p "mode = busy" -T 5 -t t -v ""x
_status prenvo_check_pattern_universality -p "(mode" -T 5 -t t
_status prenvo_check_pattern_universality -p "(mode"
_status prenvo_check_pattern_response_global -q "idle)" -T 5 -t t
_status prenvo_check_pattern_response_global -p "mode = busy" -q "idle)" -T 5 -t t
_status prenvo_check_pattern_universality -p "mode = busy" -T "5 *" -t t
_status prenvo_check_pattern_universality -p "mode = busy" -T 5 -t "1"
_status prenvo_check_pattern_universality -p "mode = busy" -T 5 -t nowhere
_status prenvo_check_pattern_universality -p "mode = busy" -T 5 -t delta
_status prenvo_check_pattern_universality -p "mode = busy" -T 5 -t t extra
_status prenvo_check_pattern_universality -p "t + 1" -T 5 -t t
_status prenvo_check_pattern_precedence -p "mode = busy" -q "c" -T 5 -t t
_status prenvo_check_pattern_universality -p "mode = busy" -T "mode" -t t
_status prenvo_check_pattern_universality -p "next(mode) = busy" -T 5 -t t
echo the shell goes on
prenvo_check_pattern_universality -p "c <= 5" -T 10 -t t
quit
