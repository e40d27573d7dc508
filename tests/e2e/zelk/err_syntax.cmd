zelk_check_syntax -i specs/syntax_error.jov
