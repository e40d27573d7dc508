; qe_run -a fm mixed_223.smt2 x0 b1 b0 x1 x2
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun x3 () Int)
(declare-fun b0 () Bool)
(declare-fun b1 () Bool)
(assert (and (and (and (>= (ite (< (+ x0 (* (- 3) x2)) (- 4)) (+ (* 2 x2) x1) (+ x1 (* (- 3) x3))) (- 4)) (= (ite (< (+ (* 3 x3) (* (- 2) x0)) 1) (+ (* (- 2) x0) (* (- 1) x2) x1) (+ x0 (- 6))) (- 5))) (= (+ (* 3 x0) x2 x3) (+ x2 (* (- 1) x3)))) (=> (= (mod (+ x1 1) 3) 1) (>= (* (- 2) x0) (- 1))) (= (and (= (mod (+ (* 2 x2) (* (- 2) x3)) 2) 0) (= (+ (* 3 x0) (* 3 x1) x3) (- 1))) (or (>= (+ (* (- 1) x3) (- 6)) (+ (* 2 x1) x0 1)) ((_ divisible 2) (+ (* 2 x1) (* (- 1) x2)))))))
