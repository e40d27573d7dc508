# The next value of an input is the input of the following step, for every
# engine: the spaced assumptions exclude two requests in a row, so the copy
# never holds its output twice ('spaced', 'spaced_eq' and 'echo' hold,
# 'too_much' and 'late' fail); SMT IC3 once took the next input as a free
# value and refuted them, and SAT-based BMC crashed.
set zelk_discrete_time
zelk_check_implementation -i specs/next_input.jov -I impl/next_input_copy.smv -c Buf
zelk_check_implementation -I impl/next_input_copy.smv -c Buf -a ic3
zelk_check_implementation -I impl/next_input_copy.smv -c Buf -a bmc -k 6
echo "with an unbounded counter (SMT IC3); the counter refuses no spaced request"
zelk_check_implementation -I impl/next_input_count.smv -c Buf -C spaced
zelk_check_receptiveness -I impl/next_input_count.smv -c Buf
echo "a next input at the end of a lasso is the input of the loop's start: 'late' holds (SMT BMC and IC3 refuted it)"
zelk_check_implementation -I impl/next_input_neg.smv -c Buf -C late -a bmc -k 6
zelk_check_implementation -I impl/next_input_neg.smv -c Buf -C late
quit
