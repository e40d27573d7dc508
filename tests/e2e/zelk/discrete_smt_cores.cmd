echo "discrete time over an integer and a real: two cores, and an entailment that needs only 'big'"
set zelk_discrete_time
go_zelk -i specs/cores_int.jov
zelk_check_validation_prop -P c -u
zelk_check_validation_prop -P e -u
quit
