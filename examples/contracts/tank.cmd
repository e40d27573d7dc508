echo "a tank level with a rate, checked in the default (hybrid) time domain by the k-zeno check"
zelk_check_consistency -i tank.jov
reset
echo "a gauge that should rise and fall at once: no hybrid trace satisfies its contract"
zelk_check_consistency -i gauge.jov
reset
echo "refinement: 'nonneg' holds; 'capped' fails, the pump may stay on until the level is above 5"
zelk_check_refinement -i tank.jov
reset
echo "the same by SMT bounded model checking: 'nonneg' holds up to the bound only"
zelk_check_refinement -i tank.jov -a bmc -k 14
quit
