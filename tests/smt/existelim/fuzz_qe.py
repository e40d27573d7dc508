#!/usr/bin/env python3
"""Random checks of quantifier elimination with z3 as the oracle: for random
linear real formulas phi (Boolean structure, strict and non-strict
inequalities, equalities and disequalities) and a random set V of its
variables, qe_run eliminates V with each algorithm (Fourier-Motzkin and
virtual substitution, also with redundancy removal) and z3 proves, in both
directions, that the result R is equivalent to (exists V. phi): R and not
(exists V. phi) is unsat, and (exists V. phi) and not R is unsat; R must
not mention V. Model-based projection (-m) must hold in the model and
imply (exists V. phi).

usage: fuzz_qe.py QE_RUN ROUNDS [SEED]
Prints the counts and every failure; exit 1 on any."""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile


def gen(rnd):
    n = rnd.randint(2, 4)
    vs = ['x%d' % i for i in range(n)]

    def const():
        v = rnd.randint(-6, 6)
        return '%d.0' % v if v >= 0 else '(- %d.0)' % -v

    def lin():
        terms = []
        for v in rnd.sample(vs, rnd.randint(1, min(3, n))):
            c = rnd.choice((1, 1, 2, -1, -3))
            terms.append(v if c == 1 else '(* %s %s)' % (('%d.0' % c) if c > 0 else '(- %d.0)' % -c, v))
        return terms[0] if len(terms) == 1 else '(+ %s)' % ' '.join(terms)

    def atom():
        op = rnd.choice(('<=', '<', '>=', '>', '=', 'distinct'))
        return '(%s %s %s)' % (op, lin(), const())

    def formula(d=0):
        if d >= 2 or rnd.random() < 0.45:
            return atom()
        op = rnd.choice(('and', 'and', 'or', 'not'))
        if op == 'not':
            return '(not %s)' % formula(d + 1)
        return '(%s %s %s)' % (op, formula(d + 1), formula(d + 1))

    phi = '(and %s)' % ' '.join(formula() for _ in range(rnd.randint(1, 3)))
    elim = rnd.sample(vs, rnd.randint(1, n))
    return vs, phi, elim


def z3(text):
    p = subprocess.run(['z3', '-in', '-T:30'], input=text, capture_output=True, text=True)
    return p.stdout.strip()


def main():
    qe_run = sys.argv[1]
    rounds = int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    if not shutil.which('z3'):
        print('z3 not installed: skipped')
        return 77
    rnd = random.Random(seed)
    tmp = tempfile.mkdtemp()
    bad = checks = 0
    modes = (['-a', 'fm'], ['-a', 'vts'], ['-a', 'fm', '-r'], ['-a', 'vts', '-r'], ['-m'])
    for rd in range(rounds):
        vs, phi, elim = gen(rnd)
        decls = ''.join('(declare-fun %s () Real)\n' % v for v in vs)
        path = os.path.join(tmp, 'q%d.smt2' % rd)
        with open(path, 'w') as f:
            f.write(decls + '(assert %s)\n' % phi)
        mode = modes[rd % len(modes)]
        p = subprocess.run([qe_run] + mode + [path] + elim, capture_output=True, text=True, timeout=120)
        if p.returncode != 0:
            print('round %d %s: qe_run failed: %s (%s)' % (rd, ' '.join(mode), p.stderr.strip(), path))
            bad += 1
            continue
        lines = p.stdout.strip().split('\n')
        res = lines[0]
        ex = '(exists (%s) %s)' % (' '.join('(%s Real)' % v for v in elim), phi)
        problems = []
        used = set(re.findall(r'x\d+', res))
        if used & set(elim):
            problems.append('result mentions eliminated %s' % sorted(used & set(elim)))
        if res == 'unsat':
            if z3(decls + '(assert %s)\n(check-sat)\n' % phi) != 'unsat':
                problems.append('qe_run found no model of a satisfiable formula')
        else:
            if z3(decls + '(assert %s)\n(assert (not %s))\n(check-sat)\n' % (res, ex)) != 'unsat':
                problems.append('result does not imply exists V. phi')
            if mode == ['-m']:
                if z3(decls + '(assert %s)\n(assert %s)\n(check-sat)\n' % (res, lines[1])) != 'sat':
                    problems.append('projection false in the model')
            elif z3(decls + '(assert %s)\n(assert (not %s))\n(check-sat)\n' % (ex, res)) != 'unsat':
                problems.append('exists V. phi does not imply the result')
        checks += 1
        for pr in problems:
            print('round %d %s: %s (%s, eliminating %s)' % (rd, ' '.join(mode), pr, path, ' '.join(elim)))
            bad += 1
        if not problems:
            os.remove(path)
    print('%d eliminations checked with z3 in both directions; failures: %d' % (checks, bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
