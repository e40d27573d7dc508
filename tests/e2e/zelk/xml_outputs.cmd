# Every XML document the contract commands write validates against its
# schema: refinement, parametric refinement, implementation, compositional,
# validation and tightening results against ZelkOutput.xsd, fault trees
# against fault_tree.xsd; with and without -s, for checks that pass and
# checks that fail (whose counterexamples go inside the document).
set zelk_discrete_time
alias valid "_zelk_validate_xml -s ../../../examples/contracts/ZelkOutput.xsd -x"
echo "## refinement, passing"
zelk_check_refinement -i specs/refine_ok.jov -a bdd -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_refinement -a bmc -k 3 -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_refinement -a bdd -C resp -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_refinement -a bdd -f xml_no_text -o xml_out.xml
valid xml_out.xml
reset
set zelk_discrete_time
echo "## refinement, failing"
zelk_check_refinement -i specs/refine_bad.jov -a bdd -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_refinement -a bdd -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_refinement -a bmc -k 3 -s -f xml -o xml_out.xml
valid xml_out.xml
zelk_check_refinement -a bdd -C resp -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_refinement -a bdd -w -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_refinement -a bdd -w -j -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_refinement -a bdd -c System -O -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
echo "## the stored result written again"
zelk_check_refinement -a bdd -f xml_no_text -o xml_out.xml
valid xml_out.xml
reset
set zelk_discrete_time
echo "## parametric refinement, failing for some configurations"
zelk_check_param_refinement -i specs/param_chain.jov -a bdd -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_param_refinement -i specs/param_chain.jov -a bdd -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_param_refinement -i specs/param_chain.jov -a bmc -k 4 -C tap -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
reset
set zelk_discrete_time
echo "## parametric refinement, passing"
zelk_check_param_refinement -i specs/param_values_many.jov -a bmc -k 4 -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_param_refinement -i specs/param_values_many.jov -a bmc -k 4 -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
reset
set zelk_discrete_time
echo "## implementations"
zelk_check_implementation -i specs/impl.jov -I impl/Latch.smv -a bdd -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_implementation -I impl/latch_bad.smv -c Latch -a bdd -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_implementation -I impl/latch_bad.smv -c Latch -a bmc -k 4 -C follow -f xml_no_text -o xml_out.xml
valid xml_out.xml
reset
set zelk_discrete_time
echo "## compositional check"
zelk_check_composite_impl -i specs/sys_contracts.jov -m maps/sys_latch.map -a bdd -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_composite_impl -m maps/sys_latch_bad.map -a bdd -R -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_composite_impl -m maps/sys_latch_bad.map -a bdd -C serve -f xml_no_text -o xml_out.xml
valid xml_out.xml
reset
set zelk_discrete_time
echo "## validation properties"
zelk_check_validation_prop -i specs/validation.jov -a bdd -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_validation_prop -a bdd -u -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_validation_prop -a bmc -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_validation_prop -a bdd -P e_bad -w -u -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_validation_prop -a bdd -T possibility -r resp.GUARANTEE -p "in the future (req and not ack)" -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_check_validation_prop -a bdd -T consistency -c ALL -r ALL -u -f xml_no_text -o xml_out.xml
valid xml_out.xml
reset
set zelk_discrete_time
echo "## tightening"
go_zelk -i specs/tighten_bound.jov
zelk_tighten_contract_refinement -C bound -f xml_no_text -o xml_out.xml
valid xml_out.xml
zelk_tighten_contract_refinement -C same -s -f xml_no_text -o xml_out.xml
valid xml_out.xml
!rm -f xml_out.xml*.jov
reset
set zelk_discrete_time
echo "## fault trees"
zelk_compute_fault_tree -i fault_tree_bmc_past.jov -a bmc -k 4 -f xml -o xml_out.xml
_zelk_validate_xml -s ../../../rilm/share/fault_tree.xsd -x xml_out.xml
!rm -f xml_out.xml fault_tree_bmc_past.jov_*
echo "## every document valid"
quit
