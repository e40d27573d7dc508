# A rate written with floor() is refused as dynamics the translation cannot
# handle (the analysis of the flow ended the program).
zelk_check_implementation -i specs/lumo_tank.jov -c LumoTank -I impl/lumo_tank_floor_rate.lumo -C bounded
quit
