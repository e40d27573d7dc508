set zelk_discrete_time
zelk_compute_fault_tree -i line.jov -C late -a bdd
!cat Line.late-FAILURE_O-events.txt
!rm -f Line.late-FAILURE_O-*
quit
