#!/usr/bin/env python3
"""Writes the input of rounds of fuzz_qe.py as files that qe_run reads, and
prints the qe_run command of each round (the options the campaign gives it
and the variables it eliminates), so that a failing or slow round can be
rerun and measured alone.

usage: qe_round.py FAMILY SEED ROUND... [-o DIR]
FAMILY and SEED as given to fuzz_qe.py (the campaign tier uses seed 1).
Each round goes to DIR/FAMILY_ROUND.smt2 (DIR defaults to the working
directory), with its command on the first line as a comment."""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzz_qe  # noqa: E402


def main(argv):
    out = '.'
    if '-o' in argv:
        i = argv.index('-o')
        out = argv[i + 1]
        argv = argv[:i] + argv[i + 2:]
    if len(argv) < 4:
        print(__doc__)
        return 2
    family, seed, wanted = argv[1], int(argv[2]), set(int(a) for a in argv[3:])
    rnd = random.Random(seed)
    modes = fuzz_qe.modes_of(family)
    for rd in range(max(wanted) + 1):
        sorts, phi, elim = fuzz_qe.generate(rnd, family)
        if rd not in wanted:
            continue
        path = os.path.join(out, '%s_%d.smt2' % (family, rd))
        cmd = 'qe_run %s %s %s' % (' '.join(modes[rd % len(modes)]), os.path.basename(path), ' '.join(elim))
        with open(path, 'w') as f:
            f.write('; %s\n%s(assert %s)\n' % (cmd, fuzz_qe.declarations(sorts), phi))
        print(cmd)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
