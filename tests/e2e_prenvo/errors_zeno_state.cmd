_load_model timed.smv
_status prenvo_is_state_zeno -h
_status prenvo_is_state_zeno -t t
_status prenvo_is_state_zeno -s "mode = idle"
_status prenvo_is_state_zeno -s "mode = idle" -t t -k two
_status prenvo_is_state_zeno -s "mode = idle" -t t -l 1.5
_status prenvo_is_state_zeno -s "mode = idle" -t t -v x
_status prenvo_is_state_zeno -s "mode = idle" -t t -p x
_status prenvo_is_state_zeno -s "mode = " -t t
_status prenvo_is_state_zeno -s "mode = idle" -t "t.["
_status prenvo_is_state_zeno -s "mode = "
_status prenvo_is_state_zeno -t "t.["
_status prenvo_is_state_zeno -s "mode = nowhere" -t t
_status prenvo_is_state_zeno -s "no_such_var" -t t
_status prenvo_is_state_zeno -s "mode = idle" -t c2
_status prenvo_is_state_zeno -s "mode = idle" -t mode
_status prenvo_is_state_zeno -s "t + 1" -t t
_status prenvo_is_state_zeno -s "mode + 1 > 0" -t t
echo the shell goes on
prenvo_is_state_zeno -s "mode = trap" -t t
quit
