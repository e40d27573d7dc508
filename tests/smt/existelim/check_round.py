#!/usr/bin/env python3
"""Runs one quantifier elimination of a file under a CPU-time limit and has
z3 prove the result equivalent to the existential closure, both ways (the
method of fuzz_qe.py): R and not (exists V. phi) is unsat, (exists V. phi)
and not R is unsat, and R does not mention V.

usage: check_round.py QE_RUN FILE.smt2 CPU_SECONDS QE_RUN_OPTION... -- VAR...
The file holds declarations of constants and assertions; phi is their
conjunction. Exit 0 when every check passes, 1 on a fault or when qe_run
runs past the limit, 77 when z3 is not installed (the elimination itself
is still run and timed)."""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzz_qe  # noqa: E402
import oracle  # noqa: E402


def main(argv):
    if len(argv) < 5 or '--' not in argv:
        print(__doc__)
        return 2
    qe_run, path, limit = argv[1], argv[2], float(argv[3])
    k = argv.index('--')
    opts, elim = argv[4:k], argv[k + 1:]
    text = open(path).read()
    decls = ''.join(re.findall(r'\(declare-fun [^()]+ \(\) \w+\)\s*', text))
    sorts = dict(re.findall(r'\(declare-fun ([^()\s]+) \(\) (\w+)\)', text))
    body = [e for e in fuzz_qe.sexprs(text) if isinstance(e, list) and e and e[0] == 'assert']
    phi = '(and %s)' % ' '.join(fuzz_qe.unparse(e[1]) for e in body)
    out, rc = oracle.run_cpu_limited([qe_run] + opts + [path] + elim, None, limit)
    if out is None:
        print('qe_run %s took more than %g CPU-s' % (' '.join(opts), limit))
        return 1
    if rc != 0:
        print('qe_run %s failed (exit %d)' % (' '.join(opts), rc))
        return 1
    res = out.strip().split('\n')[0]
    if set(re.findall(r'[^\s()]+', res)) & set(elim):
        print('the result mentions an eliminated variable: %s' % res)
        return 1
    if not shutil.which('z3'):
        print('z3 not installed: the result is not checked')
        return 77
    ex = '(exists (%s) %s)' % (' '.join('(%s %s)' % (v, sorts[v]) for v in elim), phi)
    bad = 0
    for query, why in (('(assert %s)\n(assert (not %s))\n' % (res, ex), 'the result does not imply exists V. phi'),
                       ('(assert %s)\n(assert (not %s))\n' % (ex, res), 'exists V. phi does not imply the result')):
        got = fuzz_qe.z3(decls + query + '(check-sat-using (then qe smt))\n')
        if got != 'unsat':
            print('%s (z3: %s): %s' % (why, got, res))
            bad += 1
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
