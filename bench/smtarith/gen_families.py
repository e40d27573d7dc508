#!/usr/bin/env python3
"""Scaling families of arithmetic SMT-LIB 2 problems for the benchmark.

usage: gen_families.py OUT_DIR

Writes, with fixed seeds:
  jobshop-J-M-S.smt2  job-shop scheduling in difference logic (QF_IDL): J jobs
                      of M tasks each (one per machine, random order and
                      durations 1..9); precedence within a job, no overlap on
                      a machine, every task within a makespan bound set near
                      the lower bound, so that some instances are sat and
                      some unsat.
  php-N.smt2          pigeonhole in linear integer arithmetic (QF_LIA): N
                      pigeons take holes 1..N-1 and no two share one
                      (pairwise disequalities): unsat.
  php01-N.smt2        pigeonhole over 0/1 variables (QF_LIA): every pigeon
                      sits somewhere, every hole holds at most one pigeon;
                      the rational relaxation is feasible, so integers need
                      branching or cuts: unsat.
  knap-N-S.smt2       a knapsack-like equality with bounded integer
                      variables (QF_LIA), needing cuts and branching.
"""

import os
import random
import sys


def jobshop(jobs, machines, seed, slack):
    rnd = random.Random(seed)
    tasks = []  # (job, index, machine, duration)
    for j in range(jobs):
        order = list(range(machines))
        rnd.shuffle(order)
        for i, m in enumerate(order):
            tasks.append((j, i, m, rnd.randint(1, 9)))
    load = [0] * machines
    length = [0] * jobs
    for (j, i, m, d) in tasks:
        load[m] += d
        length[j] += d
    bound = int(max(max(load), max(length)) * slack)
    out = ['(set-logic QF_IDL)']
    for (j, i, m, d) in tasks:
        out.append('(declare-fun s_%d_%d () Int)' % (j, i))
    out.append('(declare-fun zero () Int)')
    by_job = {}
    for t in tasks:
        by_job.setdefault(t[0], []).append(t)
    for (j, i, m, d) in tasks:
        out.append('(assert (>= (- s_%d_%d zero) 0))' % (j, i))
        out.append('(assert (<= (- s_%d_%d zero) %d))' % (j, i, bound - d))
    for j, ts in by_job.items():
        for a, b in zip(ts, ts[1:]):
            out.append('(assert (>= (- s_%d_%d s_%d_%d) %d))' % (j, b[1], j, a[1], a[3]))
    for x in range(len(tasks)):
        for y in range(x + 1, len(tasks)):
            a, b = tasks[x], tasks[y]
            if a[2] != b[2]:
                continue
            out.append('(assert (or (>= (- s_%d_%d s_%d_%d) %d) (>= (- s_%d_%d s_%d_%d) %d)))'
                       % (b[0], b[1], a[0], a[1], a[3], a[0], a[1], b[0], b[1], b[3]))
    out.append('(check-sat)')
    return '\n'.join(out) + '\n'


def php(n):
    out = ['(set-logic QF_LIA)']
    for i in range(n):
        out.append('(declare-fun h%d () Int)' % i)
        out.append('(assert (and (<= 1 h%d) (<= h%d %d)))' % (i, i, n - 1))
    for i in range(n):
        for j in range(i + 1, n):
            out.append('(assert (not (= h%d h%d)))' % (i, j))
    out.append('(check-sat)')
    return '\n'.join(out) + '\n'


def php01(n):
    holes = n - 1
    out = ['(set-logic QF_LIA)']
    for i in range(n):
        for j in range(holes):
            out.append('(declare-fun x_%d_%d () Int)' % (i, j))
            out.append('(assert (and (<= 0 x_%d_%d) (<= x_%d_%d 1)))' % (i, j, i, j))
    for i in range(n):
        out.append('(assert (>= (+ %s) 1))' % ' '.join('x_%d_%d' % (i, j) for j in range(holes)))
    for j in range(holes):
        out.append('(assert (<= (+ %s) 1))' % ' '.join('x_%d_%d' % (i, j) for i in range(n)))
    out.append('(check-sat)')
    return '\n'.join(out) + '\n'


def knap(n, seed):
    rnd = random.Random(seed)
    coeffs = [rnd.randint(20, 60) * 2 for _ in range(n)]
    # An odd right-hand side with even coefficients: no solution, but only
    # a gcd argument or exhaustive search shows it.
    rhs = sum(coeffs) // 2 + 1
    if rhs % 2 == 0:
        rhs += 1
    out = ['(set-logic QF_LIA)']
    for i in range(n):
        out.append('(declare-fun k%d () Int)' % i)
        out.append('(assert (and (<= 0 k%d) (<= k%d 3)))' % (i, i))
    out.append('(assert (= (+ %s) %d))' % (' '.join('(* %d k%d)' % (c, i) for i, c in enumerate(coeffs)), rhs))
    out.append('(check-sat)')
    return '\n'.join(out) + '\n'


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    files = {}
    for (jobs, machines) in [(4, 4), (6, 6), (8, 8), (10, 8), (12, 10), (15, 10)]:
        for seed in (1, 2):
            for slack, tag in ((1.0, 'a'), (1.15, 'b')):
                files['jobshop-%d-%d-%d%s.smt2' % (jobs, machines, seed, tag)] = jobshop(jobs, machines, seed, slack)
    for n in (5, 6, 7, 8):
        files['php-%d.smt2' % n] = php(n)
    for n in (4, 5, 6, 7):
        files['php01-%d.smt2' % n] = php01(n)
    for n in (6, 10, 14):
        files['knap-%d-1.smt2' % n] = knap(n, 1)
    for name, text in sorted(files.items()):
        with open(os.path.join(out_dir, name), 'w') as f:
            f.write(text)


if __name__ == '__main__':
    main()
