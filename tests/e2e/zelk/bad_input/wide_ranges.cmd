# Ranges and arrays too wide to encode are refused before they are
# expanded, at their line; the session goes on (the commands are given on
# standard input, see .args).
