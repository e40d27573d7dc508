echo "a level bounded by products of a frozen rate and a clock: 'exact', 'capped', 'late' and 'above' hold, the others fail"
zelk_check_refinement -i specs/frozen_rate.jov
quit
