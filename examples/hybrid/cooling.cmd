zelk_check_refinement -i cooling.jov
quit
