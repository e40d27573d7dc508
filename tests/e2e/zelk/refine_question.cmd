set zelk_discrete_time
zelk_check_refinement -i specs/deep.jov -a bmc -k 1
echo "## the same question: the stored result again"
zelk_check_refinement -a bmc -k 1
echo "## another bound, then another engine: checked again"
zelk_check_refinement -a bmc -k 10
zelk_check_refinement -a bdd
echo "## the bound does not change a bdd verdict: stored (trace 2)"
zelk_check_refinement -a bdd -k 3
echo "## -s with a stored result: the stored result again"
zelk_check_refinement -a bdd -s
echo "## one contract with another engine: not added to the bdd result"
zelk_check_refinement -C quiet -a bmc -k 1
