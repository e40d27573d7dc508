# An LTL obligation over integer and real ports whose abstract counterexample
# at the first K is spurious, and whose refinement query (integer arithmetic
# that branch and bound does not close) costs minutes: the BMC falsifier,
# asked first, finds the real lasso.
set zelk_discrete_time
zelk_check_refinement -i specs/klive_falsifier_first.jov
quit
