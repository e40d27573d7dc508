; x = 2y with 1 <= x < 4: the strict bound, rewritten through x = 2y and
; divided by 2, is y <= 1 (the strictness is folded into the constant); kept
; strict it would read y < 1 and, with y >= 1 from the other bound, refute
; the model y = 1, x = 2.
; options: 
; options: -o proof_generation=true
; expect: sat
(set-logic QF_LIA)
(declare-fun x () Int)
(declare-fun y () Int)
(assert (= x (* 2 y)))
(assert (< x 4))
(assert (>= x 1))
(check-sat)
(get-model)
