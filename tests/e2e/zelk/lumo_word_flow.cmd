# A word register beside the pump of impl/lumo_pump.lumo: its constant in a
# define and in the guard of the flow that the 'rate' contract reads.
zelk_check_implementation -i specs/lumo_plant.jov -c Tank -I impl/lumo_pump_word.lumo
quit
