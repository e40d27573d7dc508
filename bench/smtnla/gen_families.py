#!/usr/bin/env python3
"""Writes the non-linear benchmark families into a directory:
  factor-N    x*y*z = N with 1 < x < y < z (integers): sat or unsat by N
  squares-K   sum of K squares below a negative constant (reals): unsat
  circle-K    K points on the unit circle pairwise far apart (reals): sat
  parity-N    x*x = 2*y*y + 1, 1 < x, x < N (integers, Pell): sat when N > 3
usage: gen_families.py DIR"""
import os
import sys


def write(d, name, logic, decls, asserts):
    with open(os.path.join(d, name + '.smt2'), 'w') as f:
        f.write('(set-logic %s)\n' % logic)
        for n, s in decls:
            f.write('(declare-fun %s () %s)\n' % (n, s))
        for a in asserts:
            f.write('(assert %s)\n' % a)
        f.write('(check-sat)\n')


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    for n in (30, 105, 221, 1001, 4199, 7429, 97, 211):
        write(d, 'factor-%d' % n, 'QF_NIA', [('x', 'Int'), ('y', 'Int'), ('z', 'Int')],
              ['(= (* x y z) %d)' % n, '(< 1 x)', '(< x y)', '(< y z)'])
    for k in (2, 4, 8, 16):
        vs = ['x%d' % i for i in range(k)]
        write(d, 'squares-%d' % k, 'QF_NRA', [(v, 'Real') for v in vs],
              ['(< (+ %s) (- 1.0))' % ' '.join('(* %s %s)' % (v, v) for v in vs)])
    for k in (2, 3):
        decls, asserts = [], []
        for i in range(k):
            decls += [('x%d' % i, 'Real'), ('y%d' % i, 'Real')]
            asserts.append('(= (+ (* x%d x%d) (* y%d y%d)) 1.0)' % (i, i, i, i))
        for i in range(k):
            for j in range(i + 1, k):
                asserts.append('(<= (+ (* x%d x%d) (* y%d y%d)) 0.0)' % (i, j, i, j))
        write(d, 'circle-%d' % k, 'QF_NRA', decls, asserts)
    for n in (4, 20, 100):
        write(d, 'parity-%d' % n, 'QF_NIA', [('x', 'Int'), ('y', 'Int')],
              ['(= (* x x) (+ (* 2 (* y y)) 1))', '(< 1 x)', '(< x %d)' % n])


if __name__ == '__main__':
    main()
