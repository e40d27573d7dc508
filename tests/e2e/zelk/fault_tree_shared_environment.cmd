set zelk_discrete_time
echo "c1 fails only when its own assumption or the leaf s.j fails"
zelk_compute_fault_tree -i fault_tree_shared_environment.jov -a bdd -f xml -o fault_tree_shared_environment.xml
!rm -f fault_tree_shared_environment.xml
reset
set zelk_discrete_time
echo "two contracts whose dependencies for the environment of m.k are joined"
zelk_compute_fault_tree -i fault_tree_shared_environment2.jov -a bdd -f xml -o fault_tree_shared_environment.xml
!rm -f fault_tree_shared_environment.xml
quit
