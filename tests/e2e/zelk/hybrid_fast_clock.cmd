echo "a level bounded by products of a frozen rate and a clock that runs at twice the pace of time: 'exact', 'capped', 'above' and 'late' hold, the others fail"
zelk_check_refinement -i specs/fast_clock.jov
quit
