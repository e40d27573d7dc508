echo "exponential decay in hybrid time: 'positive' holds, 'warm' fails"
zelk_check_refinement -i specs/decay.jov
reset
echo "a rate -1/2 * t is the integer rate 0: 'warm' holds"
zelk_check_refinement -i specs/decay_int.jov
quit
