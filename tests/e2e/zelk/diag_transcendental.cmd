# Evaluating formulas on a trace restarts the SMT package after the
# flattening packages: a later check over pow still reads the function.
set zelk_discrete_time
zelk_check_refinement -i specs/pow_refine.jov
zelk_check_ltlspec_on_trace -n 1 1
zelk_check_refinement -a bmc -k 2
quit
