; Equalities between alien terms wait for full checks, which assert them
; for their own duration only. The full check that finds the model defines
; integer variables through the equations of these equalities: taking the
; equalities out after the check must not take those definitions away from
; the model.
; options: -o theory.la.delay_alien=true
; expect: sat
(set-option :produce-models true)
(declare-fun i0 () Int)
(declare-fun i1 () Int)
(declare-fun i2 () Int)
(declare-fun r0 () Real)
(declare-fun p0 () Bool)
(declare-fun ai () (Array Int Int))
(declare-fun f (Int) Real)
(declare-fun g (Real) Int)
(assert (> (select ai 2) (ite (= (store ai i2 i2) (store ai i0 i2)) (* 3 i1) (ite p0 i0 2))))
(assert (< (to_real (select ai i1)) 4.0))
(assert (distinct (g r0) (mod i1 3)))
(assert (< (g 3.0) (g (f (select (store ai i2 i2) i1)))))
(check-sat)
(get-model)
