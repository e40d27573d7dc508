# Help entries of the implementation commands, of the hidden commands under
# their own names, and of the validation-property command with -u and -w.
# The commands are given on standard input.
