; qe_run -a fm lia_145.smt2 x1 x0
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun x3 () Int)
(assert (and (and (not ((_ divisible 4) (+ (* (- 2) x3) (* (- 3) x0) (* 3 x2)))) (or (> x0 1) (<= (* (- 1) x2) (- 3)))) (and (and (= (mod (+ (* 2 x3) (* (- 1) x2) (* 2 x1) 6) 3) 0) (distinct (+ (* (- 1) x3) (* 2 x2) (* (- 2) x1) (- 4)) (- 4))) (or (< (+ x2 (* 3 x3) 5) 1) (> (+ (* (- 1) x2) (* (- 2) x0) x3) (+ x0 x3)))) (> (+ (* 2 x3) (* (- 3) x2)) (+ x3 (* 2 x1) x0 3))))
