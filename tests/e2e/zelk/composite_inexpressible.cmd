# A system model the hybrid language cannot express is refused before its
# file is written (the leaf alone is fine); the file written earlier under
# that name stays as it was. The commands are given on standard input (see
# .args).
