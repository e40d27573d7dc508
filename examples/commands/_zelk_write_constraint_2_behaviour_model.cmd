set zelk_discrete_time
go_zelk -i line.jov
_zelk_write_constraint_2_behaviour_model -o line_behaviour.jov
!cat line_behaviour.jov
!rm -f line_behaviour.jov
quit
