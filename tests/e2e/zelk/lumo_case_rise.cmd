# A case flow over a discrete switch whose second condition reads the
# continuous level (the rise stops at 5): refused, not checked as modes
# chosen at the start of each step (which would find 'low' violated).
zelk_check_implementation -i specs/lumo_tank.jov -c LumoTank -I impl/lumo_tank_case_rise.lumo -C low
quit
