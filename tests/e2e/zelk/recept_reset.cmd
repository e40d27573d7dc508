set input_file recept/Counter.smv
_recept_edit_uncontrollables -a i
reset
set input_file recept/Copy.smv
_recept_edit_uncontrollables -l
_recept_edit_uncontrollables -a i
_recept_check_receptiveness
quit
