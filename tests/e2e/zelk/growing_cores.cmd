echo "discrete time over an integer that grows for ever: the checks of its parts end without an answer at the bound, with the warning, and the cores stay contradictory"
set zelk_discrete_time
go_zelk -i specs/cores_grow.jov
zelk_check_validation_prop -P c -u
zelk_check_validation_prop -P p -u
zelk_check_validation_prop -P e -u
quit
