zelk_check_syntax -z
