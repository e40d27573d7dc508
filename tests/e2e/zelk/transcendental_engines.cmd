# pow on every engine of both time domains: the SMT engines check it, and a
# choice of the BDD engine, which has no encoding of it, goes to the default
# engine. Each check finds that a = 2 (x = 2.0) gives pow 4, so the
# implementation check is NOT OK. The traces are not shown.
unset counter_examples
set zelk_discrete_time
echo "discrete time, finite ranges: bdd, bmc, ic3, auto"
zelk_check_refinement -i specs/pow_finite_refine.jov -a bdd
zelk_check_refinement -a bmc -k 3
zelk_check_refinement -a ic3
zelk_check_refinement
reset
unset counter_examples
echo "hybrid time, finite ranges: bdd, bmc, ic3, auto"
zelk_check_refinement -i specs/pow_finite_refine.jov -a bdd
zelk_check_refinement -a bmc -k 3
zelk_check_refinement -a ic3
zelk_check_refinement
reset
unset counter_examples
echo "hybrid time, reals: bdd, bmc, ic3, auto"
zelk_check_refinement -i specs/pow_refine.jov -a bdd
zelk_check_refinement -a bmc -k 2
zelk_check_refinement -a ic3
zelk_check_refinement
reset
echo "hybrid time, consistency over finite ranges"
zelk_check_consistency -i specs/pow_finite.jov
quit
