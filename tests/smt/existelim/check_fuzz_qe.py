"""The checks of the elimination campaign (fuzz_qe.py) on their own: terms
nested deeper than the interpreter's recursion limit are written out (an
integer elimination with redundancy removal nested its lets some 400 deep,
and the campaign stopped with a RecursionError in place of a check), and
a result that z3's qe tactic calls too weak is overruled by the second
opinions when it is exact, and not when it is too weak. Skipped (77)
without z3 and cvc5."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzz_qe  # noqa: E402
import oracle  # noqa: E402  (put on the path by fuzz_qe)


def too_weak(k):
    """R and not (exists x0. phi) for R = (18 | 4 x2 + 13 x1 - K) and phi =
    (3 x0 = 3 - 2 x1 - 2 x2 and (3 x2 + 3 x1 - 2 x0) mod 3 = 2): exists x0.
    phi says x1 + x2 = 3 (mod 9), as R does at K = 12 (unsat), while R at
    K = 6 says x1 + x2 = 6 (mod 9) (sat). z3's qe tactic answers sat to
    both (reduced from the projection of round 119, seed 20270101)."""
    return ('(declare-fun x1 () Int)\n(declare-fun x2 () Int)\n'
            '(assert ((_ divisible 18) (- (+ (* 4 x2) (* 13 x1)) %d)))\n'
            '(assert (not (exists ((x0 Int)) (and (= (+ (* (- 3) x0) (* (- 2) x1) (* (- 2) x2)) (- 3)) '
            '(= (mod (+ (* 3 x2) (* 3 x1) (* (- 2) x0)) 3) 2)))))\n' % k)


def main():
    faults = []
    depth = 5 * sys.getrecursionlimit()
    deep = '(not ' * depth + '((_ divisible 2) (+ x (not y)))' + ')' * depth
    want = '(not ' * depth + '(= (mod (+ x (not y)) 2) 0)' + ')' * depth
    if fuzz_qe.without_divisible(deep + '\n' + deep) != want + '\n' + want:
        faults.append('a deep term written otherwise')
    if fuzz_qe.unparse(fuzz_qe.sexprs(deep)[0]) != deep:
        faults.append('a deep term not written back as read')
    if not oracle.have_z3() or not oracle.have_cvc5():
        print('\n'.join(faults) or 'z3 or cvc5 not installed: skipped')
        return 1 if faults else 77
    for k, want in ((12, ['unsat', 'unsat']), (6, ['sat', 'sat'])):
        got = fuzz_qe.second_opinions(too_weak(k))
        if got != want:
            faults.append('K=%d: second opinions %s, not %s' % (k, got, want))
    print('\n'.join(faults) or 'ok')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
