# The counterexample of a leaf check comes back into the user's traces with
# its values: the level of a hybrid model, the step lengths and the time
# are rationals.
zelk_check_implementation -i specs/lumo_valve.jov -c Valve -I impl/lumo_valve_leak.lumo -C fill
zelk_show_traces
quit
