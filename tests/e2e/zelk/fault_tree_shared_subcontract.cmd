set zelk_discrete_time
set verbose_level 1
echo "c0 has no assumption: s.k may lose its environment without any failure (TRUE)"
echo "c1 assumes always x: s.k loses its environment only when c1's assumption fails"
zelk_compute_fault_tree -i fault_tree_shared_subcontract.jov -a bdd -f xml -o fault_tree_shared_subcontract.xml
!rm -f fault_tree_shared_subcontract.xml
quit
