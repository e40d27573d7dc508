zelk_check_syntax -p "G (req -> "
