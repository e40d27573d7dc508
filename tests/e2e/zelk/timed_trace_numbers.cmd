echo "timed refinement: the three failing checks show traces 1, 2 and 3, the traces the manager holds"
set zelk_timed
zelk_check_refinement -i specs/timed_two_subs.jov
zelk_show_traces -t
quit
