set zelk_timed
echo "'done' holds; 'quick' fails: the heating may be on when the clock reads 2"
zelk_check_refinement -i toaster.jov
echo "the timer implemented as a timed SMV model"
zelk_check_implementation -I Timer.smv -c Timer
quit
