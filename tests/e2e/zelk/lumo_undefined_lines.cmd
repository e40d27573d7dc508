# undefined names in hybrid-language implementations are reported at their lines: the commands are given on standard input (see .args)
