# Output files on a device that takes no more data (/dev/full): every
# command says it could not write and fails, the script does not go on.
# The commands are given on standard input (see .args); the last part
# runs a script whose first failing command stops it.
