# A check on a counterexample trace inside the parametric refinement leaves
# the walkers of the transcendental functions in place for the checks after
# it (here: the obligations of d, over exp).
set zelk_discrete_time
zelk_check_param_refinement -i specs/param_transcendental.jov -a bmc -k 3
quit
