set zelk_discrete_time
unset counter_examples
# The system alone is refined: a cross-level check stores a complete
# result, which the next command prints again without checking.
zelk_check_refinement -i specs/refine_bad.jov -a bdd -w -j
zelk_check_refinement
zelk_check_refinement -f xml_no_text -o -
