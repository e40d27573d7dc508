set zelk_discrete_time
zelk_check_refinement -i line.jov -C soon -a bmc -k 4
zelk_check_ltlspec_on_trace -p "G (req -> X X ack)" -l 0 1
quit
