set zelk_discrete_time
echo "c fails only when p.k does, by SMT bounded model checking and by the default route"
zelk_compute_fault_tree -i fault_tree_bmc_past.jov -a bmc -k 4 -f xml -o fault_tree_bmc_past.xml
!cat fault_tree_bmc_past.xml
zelk_compute_fault_tree -f xml -o fault_tree_bmc_past.xml
!cat fault_tree_bmc_past.xml
!rm -f fault_tree_bmc_past.xml
quit
