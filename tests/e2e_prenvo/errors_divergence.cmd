_load_model timed.smv
_status prenvo_check_clock_divergence -h
_status prenvo_check_clock_divergence -b 5
_status prenvo_check_clock_divergence -c c -b 5 -s
_status prenvo_check_clock_divergence -c c
_status prenvo_check_clock_divergence -c c -s
_status prenvo_check_clock_divergence -c c -b "5 +"
_status prenvo_check_clock_divergence -c c -b 5 -k many
_status prenvo_check_clock_divergence -c c -b 5 -v many
_status prenvo_check_clock_divergence -c "c[" -b 5
_status prenvo_check_clock_divergence -c "c["
_status prenvo_check_clock_divergence -c nowhere -b 5
_status prenvo_check_clock_divergence -c c -b 5 -t t
_status prenvo_check_clock_divergence -c c -b 5 extra
_status prenvo_check_clock_divergence -c mode -b 5
_status prenvo_check_clock_divergence -c c -b idle
echo the shell goes on
prenvo_check_clock_divergence -c c -b 5
quit
