set zelk_discrete_time
zelk_check_refinement -i line.jov -C late -f xml_no_text -o line_late.xml
_zelk_validate_xml -x line_late.xml -s ../contracts/ZelkOutput.xsd
!rm -f line_late.xml
quit
