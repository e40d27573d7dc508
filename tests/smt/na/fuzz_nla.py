#!/usr/bin/env python3
"""Random differential testing of the non-linear solver against z3 (and
cvc5 when installed): random SMT-LIB 2 scripts over polynomial constraints
(products of two or three variables, squares, products nested in sums),
real (nra) or integer (nia) variables, Boolean structure and push/pop.
Every answer of smt_run is compared with the peers' where they answer sat
or unsat (smt_run may answer unknown); every sat answer's values
(get-value) are checked against the active assertions with exact
rationals.

usage: fuzz_nla.py SMT_RUN ROUNDS [SEED] [FAMILY...] [-o KEY=VALUE]...  (-o: a solver option for every run)
Prints the counts per family and every disagreement; exit 1 on any."""

import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'la'))
import check_smt_model as cm  # noqa: E402
import fuzz_arith as fa  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
import campaign  # noqa: E402

FAMILIES = ('nra', 'nia')


class Gen:
    def __init__(self, rnd, family):
        self.rnd = rnd
        self.family = family
        n = rnd.randint(2, 3)
        sort = 'Int' if family == 'nia' else 'Real'
        self.vars = [('x%d' % i, sort) for i in range(n)]

    def const(self):
        r = self.rnd
        if self.family == 'nia' or r.random() < 0.7:
            v = r.randint(-8, 8)
            s = str(v) if self.family == 'nia' else '%d.0' % v
            return s if v >= 0 else '(- %s)' % s[1:]
        num, den = r.randint(-12, 12), r.randint(1, 4)
        s = '(/ %d.0 %d.0)' % (abs(num), den)
        return s if num >= 0 else '(- %s)' % s

    def monomial(self):
        r = self.rnd
        k = r.choice((1, 2, 2, 2, 3))
        vs = [r.choice(self.vars)[0] for _ in range(k)]
        m = vs[0] if k == 1 else '(* %s)' % ' '.join(vs)
        if r.random() < 0.4:
            m = '(* %s %s)' % (self.const(), m)
        return m

    def poly(self):
        ms = [self.monomial() for _ in range(self.rnd.randint(1, 3))]
        if self.rnd.random() < 0.5:
            ms.append(self.const())
        return ms[0] if len(ms) == 1 else '(+ %s)' % ' '.join(ms)

    def atom(self):
        op = self.rnd.choice(('<=', '<', '>=', '>', '=', '=', 'distinct'))
        return '(%s %s %s)' % (op, self.poly(), self.const())

    def formula(self, depth=0):
        r = self.rnd
        if depth >= 2 or r.random() < 0.6:
            a = self.atom()
            return a if r.random() < 0.8 else '(not %s)' % a
        op = r.choice(('and', 'or', 'or'))
        return '(%s %s %s)' % (op, self.formula(depth + 1), self.formula(depth + 1))

    def script(self):
        lines = ['(set-logic %s)' % ('QF_NIA' if self.family == 'nia' else 'QF_NRA')]
        for n, s in self.vars:
            lines.append('(declare-fun %s () %s)' % (n, s))
        stack = [[]]
        checks = []
        for _ in range(self.rnd.randint(1, 3)):
            if self.rnd.random() < 0.3:
                lines.append('(push 1)')
                stack.append([])
            for _ in range(self.rnd.randint(1, 4)):
                f = self.formula()
                lines.append('(assert %s)' % f)
                stack[-1].append(f)
            lines.append('(check-sat)')
            lines.append('(get-value (%s))' % ' '.join(v[0] for v in self.vars))
            checks.append([f for level in stack for f in level])
            if len(stack) > 1 and self.rnd.random() < 0.5:
                lines.append('(pop 1)')
                stack.pop()
        return '\n'.join(lines) + '\n', checks


def main():
    argv, forced = campaign.solver_options(sys.argv)
    smt_run = argv[1]
    rounds = int(argv[2])
    seed = int(argv[3]) if len(argv) > 3 else 1
    families = argv[4:] or list(FAMILIES)
    if not shutil.which('z3'):
        print('z3 not installed: skipped')
        return 77
    # A peer gets 20 s per script in the campaign tier and 4 s in the
    # default tier's sample (a script a peer leaves undecided is compared
    # with the other peer only).
    peer_limit = 20 if campaign.full() else 4
    peers = [('z3', ['z3', '-T:%d' % peer_limit])]
    if shutil.which('cvc5'):
        peers.append(('cvc5', ['cvc5', '--incremental', '--lang=smt2', '--tlimit=%d' % (peer_limit * 1000)]))
    rnd = random.Random(seed)
    tmp = tempfile.mkdtemp()
    stats = {f: [0, 0, 0, 0] for f in families}  # checks, sat, unsat, unknown
    bad = 0
    for rd in range(rounds):
        fam = families[rd % len(families)]
        gen = Gen(rnd, fam)
        text, checks = gen.script()
        ints = set(n for n, sort in gen.vars if sort == 'Int')
        path = os.path.join(tmp, 'r%d.smt2' % rd)
        with open(path, 'w') as f:
            f.write(text)
        ours_out = fa.run([smt_run, '-t', '2'] + forced, path)
        ours = fa.answers(ours_out)
        if len(ours) != len(checks):
            print('round %d (%s): smt_run gave %d answers for %d checks\n%s' % (rd, fam, len(ours), len(checks),
                                                                               ours_out[-500:]))
            bad += 1
            continue
        problems = []
        for pname, pcmd in peers:
            theirs = fa.answers(fa.run(pcmd, path))
            for i, (a, b) in enumerate(zip(ours, theirs)):
                if b in ('sat', 'unsat') and a in ('sat', 'unsat') and a != b:
                    problems.append('check %d: smt_run %s, %s %s' % (i, a, pname, b))
        # get-value answers only follow sat answers (an error line after
        # unsat or unknown is not a value list).
        problems += fa.check_values(ours_out, checks, ours, ints)
        for p in problems:
            print('round %d (%s): %s (%s)' % (rd, fam, p, path))
            bad += 1
        st = stats[fam]
        st[0] += len(ours)
        st[1] += ours.count('sat')
        st[2] += ours.count('unsat')
        st[3] += ours.count('unknown')
        if not problems:
            os.remove(path)
    for fam in families:
        st = stats[fam]
        print('%-4s %6d checks (%d sat, %d unsat, %d unknown)' % (fam, st[0], st[1], st[2], st[3]))
    print('peers: %s; disagreements and bad models: %d' % (', '.join(p for p, _ in peers), bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
