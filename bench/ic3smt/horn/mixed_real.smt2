; A leaky real-valued tank filled by an input in [0, 1] and halved each step,
; with a Boolean mode: the level stays below 2 in either mode.
(set-logic HORN)
(declare-fun tank (Real Bool) Bool)
(assert (forall ((l Real) (m Bool)) (=> (= l 0.0) (tank l m))))
(assert (forall ((l Real) (m Bool) (u Real) (l1 Real) (m1 Bool))
  (=> (and (tank l m) (<= 0.0 u) (<= u 1.0)
           (= l1 (ite m (+ (/ l 2.0) u) (/ l 2.0))) (= m1 (not m)))
      (tank l1 m1))))
(assert (forall ((l Real) (m Bool)) (=> (and (tank l m) (>= l 2.0)) false)))
(check-sat)
