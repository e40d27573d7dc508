set zelk_discrete_time
zelk_write_anonymized_models -i line.jov -m line.map -d line_names.txt
!cat line_anonymous.jov line_names.txt
!rm -f line_anonymous.jov line_names.txt x10.smv
quit
