set zelk_discrete_time
unset counter_examples
# The system alone is refined: a cross-level check stores a complete
# result; the next command, without -w, asks another question and checks
# again, and the last one asks that same question: it prints the stored
# result without checking.
zelk_check_refinement -i specs/refine_bad.jov -a bdd -w -j
zelk_check_refinement
zelk_check_refinement -f xml_no_text -o -
