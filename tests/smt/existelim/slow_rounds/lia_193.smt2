; qe_run -a fm lia_193.smt2 x1 x3
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun x3 () Int)
(assert (and (not (distinct (ite (distinct x2 (- 2)) (+ x3 (* (- 3) x1) (* (- 1) x2)) (+ x3 (* 3 x1) (* (- 1) x2))) x1)) (and (distinct (+ (* (- 3) x1) x3) 3) (and (distinct (* (- 3) x2) 1) (>= (* 3 x2) (+ (* (- 3) x3) x0)))) (> (+ x3 6) (+ x2 (* 2 x1) (* (- 3) x0)))))
