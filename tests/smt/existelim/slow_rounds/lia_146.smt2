; qe_run -a vts -r -b lia_146.smt2 x1 x0
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun x3 () Int)
(assert (and (and (and (<= (ite (< (* (- 2) x1) 5) (+ (* (- 3) x2) (* 2 x3)) (+ x2 (* 3 x3))) 2) (< (+ (* (- 1) x0) (* 3 x1)) (+ x2 (* 3 x0) (* (- 1) x1)))) (or (< (+ (* 2 x1) (* 3 x2) x3) 5) ((_ divisible 2) (+ (* 2 x3) x0))))))
