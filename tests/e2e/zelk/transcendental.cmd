# Contracts over pow, exp and the other transcendental functions: they are
# type-checked and go to the SMT engines, finite ranges included (the BDD
# engine has no encoding of them).
set zelk_discrete_time
echo "each formula alone is satisfiable; the conjunction asks for a*a < 4 with a >= 2"
zelk_check_consistency -i specs/pow_square.jov
zelk_check_consistency -j
reset
set zelk_discrete_time
echo "exp(x) < 1.0 has no model with x >= 0.0"
zelk_check_consistency -i specs/exp_bound.jov -j
reset
set zelk_discrete_time
echo "x >= 2.0 gives pow(x, 2) >= 4.0 but not > 4.0: IC3 and BMC find x = 2.0"
zelk_check_refinement -i specs/pow_refine.jov
zelk_check_refinement -a bmc -k 2
reset
set zelk_discrete_time
echo "finite ranges with pow go to the SMT engine, which finds b = 4 for a = 2"
zelk_check_consistency -i specs/pow_finite.jov
quit
