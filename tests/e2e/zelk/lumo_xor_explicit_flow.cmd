# A mode of an explicit flow written with xor is refused as dynamics the
# translation cannot handle (the analysis of the flow ended the program
# with an internal error).
zelk_check_implementation -i specs/lumo_tank.jov -c LumoTank -I impl/lumo_tank_xor_explicit.lumo -C bounded
quit
