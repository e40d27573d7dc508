# zelk_check_composite_impl: the commands are given on standard input (see .args)
