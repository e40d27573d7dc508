set zelk_discrete_time
zelk_print_proof_obligations -i line.jov -o line_po
!cat line_po_1.smv
!rm -f line_po_*.smv
quit
