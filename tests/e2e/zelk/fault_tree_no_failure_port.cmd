set zelk_discrete_time
echo "integer ports, the default route (SMT IC3 with k-liveness): c fails with no failure"
zelk_compute_fault_tree -i fault_tree_no_failure_port.jov -f xml -o fault_tree_no_failure_port.xml
!cat fault_tree_no_failure_port.xml
reset
set zelk_discrete_time
echo "the same over the range 0..3 with -a ic3"
zelk_compute_fault_tree -i fault_tree_no_failure_port_range.jov -a ic3 -f xml -o fault_tree_no_failure_port.xml
!cat fault_tree_no_failure_port.xml
!rm -f fault_tree_no_failure_port.xml
quit
