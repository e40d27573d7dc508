# A process whose flow names der() through defines reads as the same tank
# as impl/lumo_tank.lumo: 'bounded' holds and 'low' fails; when the define
# holds the level still, 'low' holds.
zelk_check_implementation -i specs/lumo_tank.jov -c LumoTank -I impl/lumo_tank_der_define.lumo -C bounded
zelk_check_implementation -c LumoTank -I impl/lumo_tank_der_define.lumo -C low -a bmc -k 6
zelk_check_implementation -c LumoTank -I impl/lumo_tank_der_still.lumo -C low
quit
