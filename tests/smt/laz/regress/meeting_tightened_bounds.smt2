; x0 even and not divisible by 4, with 5x0 - 6 and 5x0 - 2 not divisible by
; 8 (x0 = 2 mod 4 gives 5x0 = 2 or 6 mod 8): the bounds of x0 mod 4,
; tightened through the definitions, pin x6 - 2x1 to 1; with that
; substituted the bounds of the other two remainders pin 5x1 = 2x10 and
; 5x1 - 2x14 = -1, which have no integer solution. Kept as bounds, the
; pinned sums were branched on without end.
; options: 
; options: -o theory.la.laz_internal_branch_and_bound=false
; options: -o theory.la.laz_cuts_from_proofs_mode=0
; With proofs the pinned sums are split into equality atoms instead.
; options: -o proof_generation=true
; options: -o proof_generation=true -o theory.la.laz_internal_branch_and_bound=false
; options: -o proof_generation=true -o theory.la.laz_cuts_from_proofs_mode=0
; Without equality elimination the split of a tight defining constraint
; has nothing to feed its equality to; the default cuts mode then makes
; the cut itself its lemma.
; options: -o proof_generation=true -o theory.la.laz_equality_elimination=false
; options: -o theory.la.laz_equality_elimination=false -o theory.la.laz_internal_branch_and_bound=false
; expect: unsat
(set-logic QF_LIA)
(declare-fun x0 () Int)
(assert ((_ divisible 2) x0))
(assert (not ((_ divisible 4) x0)))
(assert (not ((_ divisible 8) (- (* 5 x0) 6))))
(assert (not ((_ divisible 8) (- (* 5 x0) 2))))
(check-sat)
