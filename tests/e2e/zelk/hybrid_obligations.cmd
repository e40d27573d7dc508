# In hybrid time the proof obligations are HRELTL problems, written as
# HRELTL text in .hreltl files (removed again by the case).
zelk_print_proof_obligations -i specs/tank_hybrid.jov -o hybrid_obligations_po
!cat hybrid_obligations_po_1.hreltl hybrid_obligations_po_2.hreltl; rm -f hybrid_obligations_po_*.hreltl
quit
