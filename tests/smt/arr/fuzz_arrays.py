#!/usr/bin/env python3
"""Random differential test of the array theory against z3: formulas with
store chains, reads, equalities and disequalities between arrays
(extensionality), constant arrays and, in some, arrays of arrays, over Int
and bit-vector indices and elements. Each script is run in every array mode
given; the answers must agree with z3 and every model of a satisfiable
script is checked by z3 with the arrays replaced by their model values.
  fuzz_arrays.py SMT_RUN SECONDS SEED [MODES] [-o KEY=VALUE]...   (MODES e.g. "0,1")
(-o: a solver option for every run, repeatable)
Exit 0 when nothing disagreed (77 when z3 is missing).
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, '..', '..'))
import campaign  # noqa: E402
import oracle  # noqa: E402


class Gen:
    def __init__(self, rnd, kind):
        self.r = rnd
        self.kind = kind            # 'int', 'bv' or 'nested'
        self.elem = '(_ BitVec 4)' if kind == 'bv' else 'Int'
        self.idx = self.elem
        self.arr = '(Array %s %s)' % (self.idx, self.elem)
        self.outer = '(Array %s %s)' % (self.idx, self.arr)
        self.nidx = self.r.randint(2, 4)
        self.narr = self.r.randint(2, 4)

    def const(self):
        if self.kind == 'bv':
            return '#x%x' % self.r.randint(0, 15)
        v = self.r.randint(-2, 3)
        return str(v) if v >= 0 else '(- %d)' % -v

    def index(self, d=0):
        c = self.r.random()
        if c < 0.5:
            return 'i%d' % self.r.randrange(self.nidx)
        if c < 0.7:
            return self.const()
        if c < 0.85 and d < 2:
            return self.elem_term(d + 1)
        if self.kind == 'bv':
            return '(bvadd i%d #x1)' % self.r.randrange(self.nidx)
        return '(+ i%d 1)' % self.r.randrange(self.nidx)

    def elem_term(self, d=0):
        c = self.r.random()
        if c < 0.6 and d < 3:
            return '(select %s %s)' % (self.array(d + 1), self.index(d + 1))
        if c < 0.8:
            return 'e%d' % self.r.randrange(2)
        return self.const()

    def array(self, d=0):
        c = self.r.random()
        if c < 0.35 or d >= 3:
            if self.kind == 'nested' and self.r.random() < 0.3:
                return '(select o %s)' % self.index(d + 1)
            return 'a%d' % self.r.randrange(self.narr)
        if c < 0.85:
            return '(store %s %s %s)' % (self.array(d + 1), self.index(d + 1), self.elem_term(d + 1))
        if c < 0.93:
            return '((as const %s) %s)' % (self.arr, self.elem_term(d + 1))
        return '(ite %s %s %s)' % (self.atom(d + 1), self.array(d + 1), self.array(d + 1))

    def atom(self, d=0):
        c = self.r.random()
        if c < 0.35:
            return '(= %s %s)' % (self.array(d), self.array(d))
        if c < 0.75:
            return '(= %s %s)' % (self.elem_term(d), self.elem_term(d))
        if self.kind == 'bv':
            return '(bvule %s %s)' % (self.elem_term(d), self.elem_term(d))
        return '(<= %s %s)' % (self.elem_term(d), self.elem_term(d))

    def literal(self):
        a = self.atom()
        return a if self.r.random() < 0.55 else '(not %s)' % a

    def script(self):
        logic = 'QF_ABV' if self.kind == 'bv' else 'QF_ALIA'
        out = ['(set-option :produce-models true)', '(set-logic %s)' % logic]
        for k in range(self.nidx):
            out.append('(declare-fun i%d () %s)' % (k, self.idx))
        for k in range(2):
            out.append('(declare-fun e%d () %s)' % (k, self.elem))
        for k in range(self.narr):
            out.append('(declare-fun a%d () %s)' % (k, self.arr))
        if self.kind == 'nested':
            out.append('(declare-fun o () %s)' % self.outer)
            out.append('(assert (= (select o %s) %s))' % (self.index(), self.array()))
        for _ in range(self.r.randint(1, 4)):
            n = self.r.randint(1, 3)
            lits = [self.literal() for _ in range(n)]
            out.append('(assert %s)' % (lits[0] if n == 1 else '(or %s)' % ' '.join(lits)))
        out.append('(check-sat)')
        out.append('(get-model)')
        return '\n'.join(out) + '\n'


def run(cmd, text, limit):
    out, _ = oracle.peer_query(cmd, text, limit)
    return 'timeout\n' if out is None else out


def main():
    argv, forced = campaign.solver_options(sys.argv)
    smt_run, seconds, seed = argv[1], float(argv[2]), int(argv[3])
    modes = (argv[4] if len(argv) > 4 else '0,1').split(',')
    if not shutil.which('z3'):
        print('no z3: skipped')
        return 77
    rnd = random.Random(seed)
    tmp = tempfile.mkdtemp()
    end = time.time() + seconds
    n = checks = bad = timeouts = models = 0
    try:
        while time.time() < end:
            n += 1
            kind = rnd.choice(['int', 'int', 'bv', 'nested'])
            text = Gen(rnd, kind).script()
            path = os.path.join(tmp, 'f.smt2')
            open(path, 'w').write(text)
            # z3 takes constant arrays only outside the QF_ logics.
            zpath = os.path.join(tmp, 'z.smt2')
            open(zpath, 'w').write(text.replace('(set-logic QF_ALIA)', '(set-logic ALL)')
                                   .replace('(set-logic QF_ABV)', '(set-logic ALL)'))
            ref = run(['z3', '-T:10', zpath], None, 20).split('\n')[0]
            if ref not in ('sat', 'unsat'):
                continue
            for m in modes:
                out = run([smt_run, '-o', 'theory.arr.mode=' + m] + forced + [path], None, 20)
                got = out.split('\n')[0]
                checks += 1
                if got == 'timeout':
                    timeouts += 1
                    print('TIMEOUT mode %s:\n%s' % (m, text))
                    continue
                if got != ref:
                    bad += 1
                    print('DISAGREE mode %s: got %s, z3 %s\n%s' % (m, got, ref, text))
                    continue
                if got == 'sat':
                    outp = os.path.join(tmp, 'out')
                    open(outp, 'w').write(out)
                    r = subprocess.run([sys.executable, os.path.join(here, 'check_model_z3.py'), path, outp],
                                       capture_output=True, text=True)
                    models += 1
                    if r.returncode != 0:
                        bad += 1
                        print('BAD MODEL mode %s (%s)\n%s%s' % (m, r.stdout.strip(), text, out))
    finally:
        shutil.rmtree(tmp)
    print('%d formulas, %d runs, %d models checked, %d disagreements, %d time-outs' % (n, checks, models, bad,
                                                                                       timeouts))
    return 1 if bad or timeouts else 0


if __name__ == '__main__':
    sys.exit(main())
