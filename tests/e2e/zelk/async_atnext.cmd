zelk_check_refinement -i specs/async_atnext.jov
zelk_check_refinement -a ic3
zelk_check_refinement -C c0
zelk_check_consistency -j
reset
zelk_check_refinement -i specs/async_atnext_ok.jov
zelk_check_refinement -a bmc -k 4
reset
set zelk_discrete_time
zelk_check_refinement -i specs/async_atnext.jov
zelk_check_consistency -j
reset
set zelk_discrete_time
zelk_check_refinement -i specs/async_atnext_ok.jov
quit
