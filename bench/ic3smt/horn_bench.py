#!/usr/bin/env python3
"""Constrained Horn clause problems: the SMT IC3 library against z3's Horn engine.

    horn_bench.py IC3SMT_RUN [SECONDS] [MAX_N]

Instances: the scripts of bench/ic3smt/horn/ and two scaling families of
programs with n loops in sequence, one relation per loop (the library's
Horn reader has to merge them into one relation with location bits):
- "phases": loop i counts x and y together up to 10 (i + 1); the query
  asks for x != y at the end (safe);
- "phases_bug": the same loops, the query asks for x >= 10 n (reached after
  10 n steps: unsafe).
Each instance runs once per solver with a time limit (default 30 s). One CSV
line per instance: name,ours,ours_secs,z3,z3_secs; "ours" is safe, unsafe,
timeout or the error text ("safe-but-witness-rejected" when the
witness checker rejects the invariant, counted as a disagreement), z3's sat (safe), unsat (unsafe) or timeout.
A summary line counts answers and disagreements; a disagreement (our safe
against z3's unsat or our unsafe against z3's sat) makes the exit status 1.
"""
import os
import subprocess
import sys
import tempfile
import time


def phases(n, bug):
    lines = ['(set-logic HORN)']
    for i in range(n):
        lines.append('(declare-fun L%d (Int Int) Bool)' % i)
    lines.append('(assert (L0 0 0))')
    for i in range(n):
        bound = 10 * (i + 1)
        lines.append('(assert (forall ((x Int) (y Int)) (=> (and (L%d x y) (< x %d)) (L%d (+ x 1) (+ y 1)))))'
                     % (i, bound, i))
        if i + 1 < n:
            lines.append('(assert (forall ((x Int) (y Int)) (=> (and (L%d x y) (>= x %d)) (L%d x y))))'
                         % (i, bound, i + 1))
    query = '(>= x %d)' % (10 * n) if bug else '(not (= x y))'
    lines.append('(assert (forall ((x Int) (y Int)) (=> (and (L%d x y) %s) false)))' % (n - 1, query))
    lines.append('(check-sat)')
    return '\n'.join(lines) + '\n'


def timed(cmd, limit):
    t0 = time.monotonic()
    try:
        res = subprocess.run(cmd, capture_output=True, text=True, timeout=limit)
        out = res.stdout.strip().splitlines()
        first = out[0] if out else 'error: no output'
        # A "safe" whose invariant the witness checker rejects is wrong.
        if first == 'safe' and '-c' in cmd and 'witness check: ok' not in out:
            first = 'safe-but-witness-rejected'
    except subprocess.TimeoutExpired:
        first = 'timeout'
    return first, time.monotonic() - t0


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    run = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    max_n = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'horn')
    tmp = tempfile.mkdtemp(prefix='horn_bench_')
    cases = [(f[:-5], os.path.join(here, f)) for f in sorted(os.listdir(here)) if f.endswith('.smt2')]
    n = 2
    while n <= max_n:
        for bug in (False, True):
            name = 'phases%s_%d' % ('_bug' if bug else '', n)
            path = os.path.join(tmp, name + '.smt2')
            with open(path, 'w') as f:
                f.write(phases(n, bug))
            cases.append((name, path))
        n *= 2
    tally = dict(ours_decided=0, z3_decided=0, both=0, disagree=0, ours_only=0, z3_only=0)
    print('name,ours,ours_secs,z3,z3_secs')
    for name, path in cases:
        ours, osecs = timed([run, '-c', path], limit)
        if ours == 'unknown':
            ours = 'timeout'
        z3, zsecs = timed(['z3', '-T:%d' % int(limit), path], limit + 5)
        if z3 not in ('sat', 'unsat'):
            z3 = 'timeout'
        print('%s,%s,%.2f,%s,%.2f' % (name, ours, osecs, z3, zsecs))
        if ours == 'safe-but-witness-rejected':
            tally['disagree'] += 1
        od = ours in ('safe', 'unsafe')
        zd = z3 != 'timeout'
        tally['ours_decided'] += od
        tally['z3_decided'] += zd
        if od and zd:
            tally['both'] += 1
            if (ours == 'safe') != (z3 == 'sat'):
                tally['disagree'] += 1
        tally['ours_only'] += od and not zd
        tally['z3_only'] += zd and not od
        os.path.exists(path) and path.startswith(tmp) and os.remove(path)
    os.rmdir(tmp)
    print('# instances=%d ' % len(cases) + ' '.join('%s=%d' % kv for kv in tally.items()))
    return 1 if tally['disagree'] else 0


if __name__ == '__main__':
    sys.exit(main())
