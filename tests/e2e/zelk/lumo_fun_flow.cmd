# The commands are given on standard input (see .args): an uninterpreted
# function on the right-hand side of a flow (here through a define) is
# refused by the hybrid-language type check; on the left-hand side the
# linearity test of the flow meets a term of no arithmetic kind (an
# internal error) and the translation is refused.
