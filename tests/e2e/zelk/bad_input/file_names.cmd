# Errors found after a file is read name that file: in the model of a
# fault-tree leaf and in a contract file (the commands are given on
# standard input, see .args).
