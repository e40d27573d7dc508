# X, next and the steps of hybrid time: one unread continuous port turns X TRUE from a truth into "the step is discrete"; always (next(temp) = temp) leaves no timed step, its contract is inconsistent and a refinement by it holds vacuously
zelk_check_refinement -i steps.jov
reset
zelk_check_refinement -i steps_continuous.jov
reset
zelk_check_consistency -i frozen.jov
zelk_check_refinement
quit
