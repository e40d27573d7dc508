# A flow whose solution is a polynomial of the step length, under an
# invariant with a disjunction of discrete variables: 'bounded' holds (the
# disjunction ended the program as an internal error). A
# disjunction over the level is no convex invariant: with the convexity
# check switched off the translation refuses it instead of reading it at
# the ends of a step only.
zelk_check_implementation -i specs/lumo_tank.jov -c LumoTank -I impl/lumo_tank_accelerating.lumo -C bounded
set _dravin_disable_conv_check 1
zelk_check_implementation -c LumoTank -I impl/lumo_tank_accelerating_cut.lumo -C bounded
quit
