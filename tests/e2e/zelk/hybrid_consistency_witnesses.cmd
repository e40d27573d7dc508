echo "hybrid time: one witness per consistent formula, each listed with its check"
zelk_check_consistency -i hybrid_consistency_witnesses.jov
zelk_show_traces -t
zelk_show_traces -a
quit
