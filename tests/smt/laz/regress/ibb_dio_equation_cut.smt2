; The integer equality defines x0 through the Diophantine system; the mixed
; constraints keep x0 in the internal branch-and-bound copy, which then ties
; x0 to its definition by an equation constraint of its own. Branching on
; cuts from proofs reads the integer equation of every constraint pushed on
; the branch-and-bound simplex: that equation constraint has no atom, and
; reading its linear term from the atom crashed.
; expect: sat
; options: -o theory.la.laz_cuts_from_proofs_mode=1
; options: 
(set-option :produce-models true)
(set-logic QF_LIRA)
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun r0 () Real)
(declare-fun r1 () Real)
(assert (= (+ (* 7 x0) (* 5 x1) (* (- 2) x2)) (- 14)))
(assert (<= (+ (* 2 x1) (* (- 2) x0) (* (- 1) x2)) 30))
(assert (<= (+ (* 1 x0) (* (- 7) x2) (* 5 x1)) 13))
(assert (>= (+ (* 7 x2) (* 7 x0) (* 1 x1)) (- 16)))
(assert (<= (+ (* (- 7.0) r0) (* 5.0 (to_real x2))) 13.5))
(assert (<= (+ (* 1.0 (to_real x0)) (* 5.0 (to_real x2)) (* 1.0 r0)) (- 19.5)))
(assert (<= (- 40) x0 40))
(assert (<= (- 40) x1 40))
(assert (<= (- 40) x2 40))
(assert (<= (- 40.0) r0 40.0))
(assert (<= (- 40.0) r1 40.0))
(check-sat)
(get-model)
