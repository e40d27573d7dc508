# The script given on the command line is this directory (see the .args file).
