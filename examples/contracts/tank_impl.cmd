echo "a tank's pump in the hybrid model language, checked in the default (hybrid) time domain by the k-zeno check"
zelk_check_implementation -i tank_rate.jov -I tank_pump.lumo -c Tank
echo "a pump that switches above the top mark: 'bounds' fails, the level passes 10"
zelk_check_implementation -I tank_overflow.lumo -c Tank
echo "the same by SMT bounded model checking: 'rate' holds up to the bound only"
zelk_check_implementation -I tank_overflow.lumo -c Tank -a bmc -k 12
quit
