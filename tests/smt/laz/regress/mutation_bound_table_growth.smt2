; The model mutation moves interface variables sharing a value; reading the
; bounds of the rows of a moved variable's column may grow the simplex's
; bound table, which must not leave a dangling reference to the moved
; variable's own bounds (a segfault at the first check).
; options: -o theory.la.detect_euf_fragment=true -o theory.interface_eq_policy=1
; expect: sat sat
(set-option :produce-models true)
(set-logic QF_UFLIA)
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun p0 () Bool)
(declare-fun f (Int) Int)
(assert (or (or (>= (+ x1 5) (+ (* (- 1) x0) 3)) (> (+ (* (- 1) x0) (f x1)) (* 2 x1))) (> (+ x0 4) 3)))
(assert (and (not (= (f x1) 5)) (=> (not (= x0 4)) (= x0 x0))))
(check-sat)
(assert (or (not (>= (+ (* (- 1) x1) (* 3 x0)) x0)) (not (distinct (* 3 x0) 1))))
(assert (< (* 3 x1) 4))
(check-sat)
