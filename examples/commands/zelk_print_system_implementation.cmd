set zelk_discrete_time
zelk_print_system_implementation -i line.jov -m line.map -o line_system.smv
!cat line_system.smv
!rm -f line_system.smv
quit
