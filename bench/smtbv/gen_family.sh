#!/usr/bin/env bash
# Writes the scaling family of the bit-vector benchmark into a directory:
#   mulshift-W.smt2  x * y equals the shift-and-add product of y's bits
#                    (multiplier equivalence; unsat negation)
#   mullow-W.smt2    the low W bits of the product of two 2W-bit words equal
#                    the W-bit product of their low halves, taken in the
#                    other order (unsat negation)
#   fpsquare-E-M.smt2  a square rounded toward zero is at most the same
#                    square rounded toward +infinity (unsat negation)
#   bench/smtbv/gen_family.sh DIR
set -euo pipefail
dir=${1:?usage: gen_family.sh DIR}
mkdir -p "$dir"
for w in 4 6 8 10 12; do
  {
    echo "(set-logic QF_BV)"
    echo "(declare-fun x () (_ BitVec $w))"
    echo "(declare-fun y () (_ BitVec $w))"
    sum="(_ bv0 $w)"
    for ((i = 0; i < w; i++)); do
      sum="(bvadd $sum (ite (= ((_ extract $i $i) y) #b1) (bvshl x (_ bv$i $w)) (_ bv0 $w)))"
    done
    echo "(assert (not (= (bvmul x y) $sum)))"
    echo "(check-sat)"
  } > "$dir/mulshift-$w.smt2"
done
for w in 8 10 12 16; do
  cat > "$dir/mullow-$w.smt2" <<SMT
(set-logic QF_BV)
(declare-fun x () (_ BitVec $((2 * w))))
(declare-fun y () (_ BitVec $((2 * w))))
(assert (not (= ((_ extract $((w - 1)) 0) (bvmul x y)) (bvmul ((_ extract $((w - 1)) 0) y) ((_ extract $((w - 1)) 0) x)))))
(check-sat)
SMT
done
for f in "3 5" "4 7" "5 11" "6 13" "8 24"; do
  set -- $f
  cat > "$dir/fpsquare-$1-$2.smt2" <<SMT
(set-logic QF_FP)
(declare-fun x () (_ FloatingPoint $1 $2))
(assert (not (fp.isNaN x)))
(assert (not (fp.leq (fp.mul RTZ x x) (fp.mul RTP x x))))
(check-sat)
SMT
done
