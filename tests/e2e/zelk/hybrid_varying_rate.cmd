echo "a level bounded by a clock times a rate that changes at every step: 'above', 'below' and 'late' hold, the others fail"
zelk_check_refinement -i specs/varying_rate.jov
quit
