# Directories, empty mapping files and missing implementation files given to
# the contract commands: an ordinary error each, and the shell goes on. The
# commands are given on standard input (see .args).
