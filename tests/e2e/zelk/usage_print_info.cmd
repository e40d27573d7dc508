_zelk_print_info -z
