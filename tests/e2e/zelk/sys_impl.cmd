# zelk_print_system_implementation: the commands are given on standard input (see .args)
