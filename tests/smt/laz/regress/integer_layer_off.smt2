; With the integer layer switched off only the rational relaxation is
; solved: x = 2r with 0 < r < 1/2 has the relaxed solution x = 1/2, which is
; no model (get-value printed a rational for an integer), and the integer
; problem has none. The answer must be unknown, never sat.
; options: -o theory.la.laz_enabled=false
; options: -o theory.la.laz_enabled=false -o preprocessor.toplevel_propagation=false -o theory.la.split_rat_eq=false
; expect: unknown
(set-option :produce-models true)
(set-logic QF_LIRA)
(declare-fun x () Int)
(declare-fun r () Real)
(assert (= (to_real x) (* 2.0 r)))
(assert (< 0.0 r))
(assert (< r 0.5))
(check-sat)
(get-value (x r))
