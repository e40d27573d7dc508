; x2 occurs only as an argument of g, so the integer assignment does not
; cover it and the model gives it 0, the value x0 also has. Comparing the
; two as different when the interface equalities were chosen left EUF
; with (g x0 x0) and (g x2 x2) in different classes with different values:
; the model of a satisfiable check was "Invalid model".
; options: 
; options: -o theory.interface_eq_policy=0
; options: -o theory.interface_eq_policy=1
; expect: sat
(set-option :produce-models true)
(set-logic QF_UFLIA)
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun f (Int) Int)
(declare-fun g (Int Int) Int)
(assert (or (>= (- x0 x1) 3) (>= (+ x0 x1 (* (- 2) (g x0 x0)) (* 2 (f x1))) 3)))
(assert (= (+ (* 3 x0) (* 2 x1) (* (- 3) (g x2 x2))) 0))
(check-sat)
(get-model)
