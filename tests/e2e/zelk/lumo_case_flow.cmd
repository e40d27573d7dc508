# Flows written as a case over a discrete switch: each branch is a mode.
# The tank switching between rates 1 and 2 keeps 'bounded' and fails 'low';
# the one held still in its first branch keeps 'low'; a branch condition
# over the continuous level is refused.
zelk_check_implementation -i specs/lumo_tank.jov -c LumoTank -I impl/lumo_tank_case_flow.lumo -C bounded
zelk_check_implementation -c LumoTank -I impl/lumo_tank_case_flow.lumo -C low -a bmc -k 6
zelk_check_implementation -c LumoTank -I impl/lumo_tank_case_still.lumo -C low
zelk_check_implementation -c LumoTank -I impl/lumo_tank_case_cont.lumo -C low
quit
