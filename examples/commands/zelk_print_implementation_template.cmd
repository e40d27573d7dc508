set zelk_discrete_time
zelk_print_implementation_template -i line.jov -m template.map
!cat relay_template.smv
!rm -f relay_template.smv
quit
