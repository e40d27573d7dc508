set zelk_discrete_time
echo "integer and real ports: consistency of the contracts by SMT bounded model checking"
zelk_check_consistency -i counters.jov
reset
set zelk_discrete_time
echo "refinement: 'grows' holds up to the bound; 'bounded' fails, the counter is not bounded"
zelk_check_refinement -i counters.jov -a bmc -k 6
zelk_show_traces -t
quit
