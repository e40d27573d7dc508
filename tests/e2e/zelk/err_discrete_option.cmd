zelk_check_syntax -i specs/discrete.jov
