# der of each kind of operand: the commands are given on standard input (see .args)
