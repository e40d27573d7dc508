echo "exponential decay in hybrid time: 'positive' holds; 'warm' fails just after s = ln 2, where t = 1/2 (a counterexample whose step lengths are those at which the flow reaches its values)"
zelk_check_refinement -i specs/decay.jov
reset
echo "a rate -1/2 * t is the integer rate 0: 'warm' holds"
zelk_check_refinement -i specs/decay_int.jov
reset
echo "with a clock: 'warm' holds until time 1; the abstraction's runs are no counterexamples"
zelk_check_refinement -i specs/decay_clock.jov
quit
