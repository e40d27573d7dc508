; 4294967296y + 3123612579z = 24 given as two bounds over unbounded
; integers. With proofs the two bounds do not enter the Diophantine system
; as an equality, and without the internal search the lemmas on single
; variables drift for ever; the sum is split at the value where its bounds
; meet, so that the equality enters with a literal of its own.
; options: -o proof_generation=true -o theory.la.laz_internal_branch_and_bound=false
; options: -o proof_generation=true -o theory.la.laz_internal_branch_and_bound=false -o theory.la.laz_cuts_from_proofs_mode=0
; options: -o proof_generation=true
; expect: sat
(set-logic QF_LIA)
(declare-fun y () Int)
(declare-fun z () Int)
(assert (>= (+ (* 4294967296 y) (* 3123612579 z)) 24))
(assert (<= (+ (* 4294967296 y) (* 3123612579 z)) 24))
(check-sat)
(get-model)
