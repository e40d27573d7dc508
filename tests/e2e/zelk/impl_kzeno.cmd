# The k-zeno check of a leaf in discrete time: "always (b iff t >= 5.0)" holds
# on kzeno_good.smv and fails on kzeno_bad.smv (b only from 7.0 on), at the
# first step with t = 5.0. k-liveness alone only proves: the violation is
# found by the bounded search run beside it, and its trace is printed.
set zelk_discrete_time
go_zelk -i specs/kzeno.jov
zelk_check_implementation -I impl/kzeno_good.smv -c Sub -a kzeno -t t
zelk_check_implementation -I impl/kzeno_bad.smv -c Sub -a kzeno -t t
quit
