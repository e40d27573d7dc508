set zelk_discrete_time
set input_file Relay.smv
_recept_edit_uncontrollables -a i
_recept_check_receptiveness
quit
