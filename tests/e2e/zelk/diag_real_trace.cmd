# Formulas over reals evaluated on a refinement counterexample: the
# evaluation builds no boolean machine of the reals, and the checks after
# it still read pow (the walkers of the transcendental functions are in
# place again).
set zelk_discrete_time
zelk_check_refinement -i specs/pow_refine.jov
zelk_check_ltlspec_on_trace 1
zelk_check_refinement -a bmc -k 2
quit
