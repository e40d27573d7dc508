echo "exponential decay in hybrid time: 'positive' holds, 'warm' fails"
zelk_check_refinement -i specs/decay.jov
quit
