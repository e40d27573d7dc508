# The commands are given on standard input (see .args): an uninterpreted
# function on the right-hand side of a flow (here through a define) is
# refused by the hybrid-language type check; on the left-hand side the
# dynamics are refused as not linear.
