; (div i0 (- 1)) and (mod i0 1) bring variables that equality elimination
; defines. A variable that the constraints bound from one side only is set
; aside from the branch-and-bound search and then takes the tightest value
; they allow; the defined variables in those constraints were left out of
; that bound (they have no value in the branch-and-bound simplex), so the
; value broke a constraint: "Invalid model".
; expect: sat
(set-option :produce-models true)
(set-logic QF_AUFLIRA)
(declare-fun i0 () Int)
(declare-fun i1 () Int)
(declare-fun r1 () Real)
(declare-fun ai () (Array Int Int))
(declare-fun q (Int Real) Bool)
(assert (distinct i1 (+ (div i0 (- 1)) (* 3 i0)) (select (store ai i0 i1) (select ai i1)) i0))
(assert (>= (to_real (ite (> r1 (to_real i1)) (+ i1 i1) (mod i0 1))) r1))
(assert (=> (< i1 (+ i1 i1)) (q (mod i0 1) (to_real i0))))
(check-sat)
(get-model)
