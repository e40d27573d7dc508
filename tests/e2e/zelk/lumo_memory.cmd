# Word-indexed and integer-indexed arrays in a process of a hybrid-language
# implementation: 'bounded' holds, 'low' fails (by IC3 and by BMC; the
# BMC trace shows the memories, the IC3 trace leaves them out).
zelk_check_implementation -i specs/lumo_tank.jov -c LumoTank -I impl/lumo_tank_memory.lumo -C bounded
zelk_check_implementation -c LumoTank -I impl/lumo_tank_memory.lumo -C low
zelk_check_implementation -c LumoTank -I impl/lumo_tank_memory.lumo -C low -a bmc -k 6
quit
