set zelk_discrete_time
go_zelk -i specs/levels_ok.jov
zelk_check_validation_prop -T possibility -r resp.GUARANTEE -p "in the future a.x.o" -a bdd
zelk_check_validation_prop -T possibility -r resp.GUARANTEE -p "in the future a.x.o" -a bmc -s
zelk_check_validation_prop -T entailment -c Mid -r pass.GUARANTEE -p "always (i -> in the future y.o)" -w -a bdd
zelk_check_validation_prop -T entailment -c Mid -r pass.GUARANTEE -p "always (i -> in the future y.o)" -w -a bmc
zelk_check_validation_prop -T entailment -c Stage -r pass.GUARANTEE -p "always o" -w -a bdd -s
zelk_check_validation_prop -T entailment -c Stage -r pass.GUARANTEE -p "always o" -w -a bmc -s
zelk_check_validation_prop -T consistency -c Stage -r pass.GUARANTEE -w -f xml_no_text -o -
# Format xml in architecture context: the document to a file, and the
# witness as text on the output stream too.
zelk_check_validation_prop -T consistency -c Stage -r pass.GUARANTEE -w -f xml -o arch_witness.xml
!rm -f arch_witness.xml
zelk_check_validation_prop -T consistency -c ALL -r ALL -w -s
# Only subcomponent formulas of an instantiated component: put in its
# instance, as a possibility's are.
zelk_check_validation_prop -T consistency -c Mid -r x.pass.GUARANTEE -w -a bdd -s
zelk_show_property -v -c System
