# A hybrid-language implementation with a continuous level in hybrid time
# (the default): implementation checks are refused there.
zelk_check_syntax -i specs/lumo_tank.jov
zelk_check_implementation -c LumoTank -I impl/lumo_tank.lumo
quit
