; A procedure summary used twice in a row: inc(a, b) adds one by a loop
; of unit steps; main calls it twice from 0 and checks the result is 2.
(set-logic HORN)
(declare-fun inc_loop (Int Int Int) Bool)
(declare-fun inc (Int Int) Bool)
(declare-fun main1 (Int) Bool)
(assert (forall ((a Int)) (inc_loop a a 0)))
(assert (forall ((a Int) (r Int) (c Int)) (=> (and (inc_loop a r c) (< c 1)) (inc_loop a (+ r 1) (+ c 1)))))
(assert (forall ((a Int) (r Int) (c Int)) (=> (and (inc_loop a r c) (>= c 1)) (inc a r))))
(assert (forall ((r Int)) (=> (inc 0 r) (main1 r))))
(assert (forall ((r Int) (s Int)) (=> (and (main1 r) (inc r s) (not (= s 2))) false)))
(check-sat)
