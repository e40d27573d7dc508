# the commands are given on standard input (see .args)
