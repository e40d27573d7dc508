# A property monitor keeps the next value of an input inside its
# transition constraint, which the SAT-based BMC encoding has no variable
# for: the check stops with a message (it once crashed).
set zelk_discrete_time
zelk_check_implementation -i specs/next_input.jov -I impl/next_input_copy.smv -c Buf -a bmc -k 6
quit
