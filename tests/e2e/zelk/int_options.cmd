# Integer option values that do not fit a 32-bit int are refused, never
# truncated (4294967297 would run with bound 1). The commands are given on
# standard input (see .args).
