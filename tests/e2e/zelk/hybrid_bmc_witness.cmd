echo "hybrid time, SMT bounded model checking: each failed obligation with its own witness, past operators included"
zelk_check_refinement -i hybrid_bmc_witness.jov -a bmc -k 4
zelk_show_traces -t
reset
echo "the default engine: one witness per failed obligation"
zelk_check_refinement -i hybrid_bmc_witness.jov -C pos
zelk_show_traces -t
quit
