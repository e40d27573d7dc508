# Hybrid-language implementations in hybrid time (the default): a tank with
# a continuous level ('bounded' holds, 'low' fails) and a valve whose
# command is an input (its leaking version fails 'fill'; 'stays' needs a
# level that falls forever, which no lasso shows: undecided), by k-zeno and
# by SMT bounded model checking; plain contracts over a model with a
# continuous level go through the hybrid translation too ('alternates' is
# undecided, 'stuck' fails).
zelk_check_syntax -i specs/lumo_tank.jov
zelk_check_implementation -c LumoTank -I impl/lumo_tank.lumo
reset
zelk_check_syntax -i specs/lumo_valve.jov
zelk_check_implementation -c Valve -I impl/lumo_valve.lumo
zelk_check_implementation -c Valve -I impl/lumo_valve.lumo -a bmc -k 4
zelk_check_implementation -c Valve -I impl/lumo_valve_leak.lumo
zelk_check_implementation -c Valve -I impl/lumo_valve_leak.lumo -C fill -a bmc -k 8
reset
zelk_check_implementation -i specs/lumo_switch.jov -c Switch -I impl/lumo_switch.lumo
quit
