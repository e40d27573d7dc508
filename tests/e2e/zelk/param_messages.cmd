# The parameter checks' own messages: values that break a parameter
# assumption, and an iteration bound of a parameter file that is not a
# number; a bound may use a value assigned earlier in the file.
# The commands are given on standard input (see .args).
