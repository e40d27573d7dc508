; qe_run -a vts -r -b lia_194.smt2 x0 x2 x1
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun x3 () Int)
(assert (and (and (and ((_ divisible 3) (+ x1 (- 2))) (distinct (+ (* (- 3) x0) (* 3 x2)) 1)) (>= (+ (* 2 x1) (* (- 3) x0)) (+ (* (- 2) x2) (* (- 3) x1)))) (< (+ (* (- 2) x3) (* 3 x0) 5) 2) (or (or (<= (+ (* 3 x0) x1 (* 3 x3)) 3) (distinct (ite (= (+ (* 2 x0) (* (- 2) x3) (* 3 x2)) 2) (+ (* (- 3) x3) (* 2 x2) x0) (+ (* (- 2) x0) (* 3 x2) x3 (- 5))) (+ x2 x0 x3))) (>= x2 (+ x2 (* (- 3) x1) (* (- 3) x0) 0)))))
