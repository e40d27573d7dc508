set zelk_discrete_time
echo "soon fails; its counterexample is trace 1"
zelk_check_refinement -i ../first/relay.jov -C soon -a bmc -k 4 -s
echo "formulas in the model language's LTL, over the system's ports"
zelk_check_ltlspec_on_trace -p "G (req -> X ack)" -l 0 1
zelk_check_ltlspec_on_trace -p "G (req -> F ack) & (F req | G !ack)" -l 0 1
quit
