set zelk_discrete_time
zelk_check_validation_prop -i validation.jov -s
quit
