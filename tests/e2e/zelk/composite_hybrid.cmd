# zelk_check_composite_impl in hybrid time: the commands are given on standard input (see .args)
