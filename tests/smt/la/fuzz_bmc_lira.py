#!/usr/bin/env python3
"""Random mixed integer/real problems shaped like the bounded unrollings of
small transition systems, run through smt_run against cvc5 as oracle.

Each problem has integer and real state variables and inputs, unrolled for
4 to 8 steps: bounded initial values, updates such as x' = x + n,
y' = y + r, y' = to_real(x) + r, guarded updates (ite), bounded inputs,
step constraints comparing integer and real terms through to_real, and a
bad-state condition at the last step or at any step. Some problems are
shaped like the refinement query of an abstract counterexample: every step
also carries a cube of predicates over the state (integer/real comparisons
with constants and with each other), as predicate abstraction makes them.

Every answer of smt_run is compared with cvc5's; a sat answer's model is
checked by z3 (the model's definitions in place of the declarations, and
z3 must find the assertions true). A run of smt_run that times out or
answers unknown where cvc5 answers within its limit is a stall; with
--keep DIR such problems (and every wrong answer) are written there.

With --proofs smt_run runs with the options of the refiner of implicit
abstraction (proofs on, no top-level propagation); with --itp interpolation
is on, every assertion in the group of the latest step it mentions, and the
interpolant at the middle step of every unsatisfiable problem is checked
by z3 (A implies it, it contradicts B).

usage: fuzz_bmc_lira.py SMT_RUN ROUNDS SEED [-t SECONDS] [--keep DIR]
       [--oracle-timeout SECONDS] [--proofs | --itp] [--strict] [-q]
Exit 1 on a wrong answer or a bad model; stalls are counted and printed,
and make the exit status 1 only with --strict."""

import argparse
import os
import random
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
import oracle  # noqa: E402


def num(v, real):
    if real:
        if isinstance(v, tuple):
            n, d = v
            s = '(/ %d.0 %d.0)' % (abs(n), d)
            return s if n >= 0 else '(- %s)' % s
        return '%d.0' % v if v >= 0 else '(- %d.0)' % -v
    return str(v) if v >= 0 else '(- %d)' % -v


class Gen:
    def __init__(self, rnd):
        self.rnd = rnd
        r = rnd
        self.k = r.randint(4, 8)
        self.ints = ['x%d' % i for i in range(r.randint(1, 3))]
        self.reals = ['y%d' % i for i in range(r.randint(1, 3))]
        self.iin = ['n%d' % i for i in range(r.randint(0, 2))]
        self.rin = ['r%d' % i for i in range(r.randint(1, 2))]
        self.refine = r.random() < 0.5
        # Harder problems: wider coefficients, states left unbounded at the
        # start (the queries of an inductive step), and equalities between
        # integer and real terms with fractional constants.
        self.hard = r.random() < 0.6
        self.coeffs = [1, 1, 1, -1, 2, -2, 3, 5, -7] if self.hard else [1, 1, 1, -1, 2, -2, 3]
        self.decls = []
        self.asserts = []

    def v(self, name, step):
        return '%s_%d' % (name, step)

    def rconst(self):
        r = self.rnd
        if r.random() < 0.6:
            return num(r.randint(-5, 5), True)
        return num((r.randint(-12, 12), r.choice([2, 3, 4])), True)

    def iconst(self, lo=-5, hi=5):
        return num(self.rnd.randint(lo, hi), False)

    def as_real(self, name, step):
        t = self.v(name, step)
        return t if name.startswith(('y', 'r')) else '(to_real %s)' % t

    def real_term(self, step, with_inputs=True):
        # A small linear term of real sort over the state (and inputs).
        r = self.rnd
        pool = self.ints + self.reals + ((self.iin + self.rin) if with_inputs else [])
        n = r.randint(1, 2)
        parts = []
        for _ in range(n):
            x = r.choice(pool)
            t = self.as_real(x, step)
            c = r.choice(self.coeffs)
            if c == 1:
                parts.append(t)
            elif c == -1:
                parts.append('(- %s)' % t)
            else:
                parts.append('(* %s %s)' % (num(c, True), t))
        if r.random() < 0.4:
            parts.append(self.rconst())
        return parts[0] if len(parts) == 1 else '(+ %s)' % ' '.join(parts)

    def int_term(self, step, with_inputs=True):
        r = self.rnd
        pool = self.ints + (self.iin if with_inputs else [])
        n = r.randint(1, 2)
        parts = []
        for _ in range(n):
            x = r.choice(pool)
            c = r.choice(self.coeffs)
            t = self.v(x, step)
            parts.append(t if c == 1 else '(* %s %s)' % (num(c, False), t))
        if r.random() < 0.4:
            parts.append(self.iconst())
        return parts[0] if len(parts) == 1 else '(+ %s)' % ' '.join(parts)

    def mixed_eq(self, step):
        # c1 * x = c2 * y + q over an integer and a real term.
        r = self.rnd
        it = self.int_term(step)
        rt = self.real_term(step)
        c = r.choice([2, 3, 4, 6])
        q = num((r.randint(-9, 9), r.choice([2, 3, 4, 6])), True)
        return '(= (* %s (to_real %s)) (+ %s %s))' % (num(c, True), it, rt, q)

    def atom(self, step, with_inputs=True):
        r = self.rnd
        if self.hard and with_inputs and r.random() < 0.2:
            return self.mixed_eq(step)
        op = r.choice(['<=', '<', '>=', '>', '=', '<=', '>='])
        if r.random() < 0.35 and self.ints:
            return '(%s %s %s)' % (op, self.int_term(step, with_inputs), self.iconst(-8, 8))
        if r.random() < 0.5:
            return '(%s %s %s)' % (op, self.real_term(step, with_inputs), self.rconst())
        return '(%s %s %s)' % (op, self.real_term(step, with_inputs), self.real_term(step, with_inputs))

    def update_int(self, x, s):
        r = self.rnd
        cur = self.v(x, s)
        choices = ['(+ %s %s)' % (cur, self.iconst(-2, 2))]
        if self.iin:
            choices.append('(+ %s %s)' % (cur, self.v(r.choice(self.iin), s)))
        if len(self.ints) > 1:
            o = r.choice([y for y in self.ints if y != x])
            choices.append('(+ %s %s)' % (cur, self.v(o, s)))
            choices.append('(- %s %s)' % (self.v(o, s), cur))
        choices.append(cur)
        e = r.choice(choices)
        if r.random() < 0.4:
            e = '(ite %s %s %s)' % (self.atom(s), e, r.choice(choices))
        return e

    def update_real(self, y, s):
        r = self.rnd
        cur = self.v(y, s)
        inp = self.v(r.choice(self.rin), s)
        choices = ['(+ %s %s)' % (cur, inp), '(+ %s %s)' % (cur, self.rconst()),
                   '(+ %s %s)' % (self.as_real(r.choice(self.ints), s), inp),
                   '(- %s %s)' % (cur, inp), cur]
        if len(self.reals) > 1:
            o = r.choice([z for z in self.reals if z != y])
            choices.append('(+ %s %s)' % (cur, self.v(o, s)))
        e = r.choice(choices)
        if r.random() < 0.4:
            e = '(ite %s %s %s)' % (self.atom(s), e, r.choice(choices))
        return e

    def declare(self):
        for s in range(self.k + 1):
            for x in self.ints:
                self.decls.append('(declare-fun %s () Int)' % self.v(x, s))
            for y in self.reals:
                self.decls.append('(declare-fun %s () Real)' % self.v(y, s))
            if s < self.k:
                for n in self.iin:
                    self.decls.append('(declare-fun %s () Int)' % self.v(n, s))
                for rr in self.rin:
                    self.decls.append('(declare-fun %s () Real)' % self.v(rr, s))

    def build(self):
        r = self.rnd
        self.declare()
        # Initial states: fixed or bounded values.
        for x in self.ints + self.reals:
            real = x.startswith('y')
            t = self.v(x, 0)
            if self.hard and r.random() < 0.4:
                continue
            if r.random() < 0.5:
                self.asserts.append('(= %s %s)' % (t, num(r.randint(-3, 3), real)))
            else:
                lo = r.randint(-4, 2)
                self.asserts.append('(<= %s %s %s)' % (num(lo, real), t, num(lo + r.randint(0, 5), real)))
        # Inputs bounded, transitions, step invariants.
        for s in range(self.k):
            for n in self.iin:
                lo = r.randint(-3, 0)
                self.asserts.append('(<= %s %s %s)' % (num(lo, False), self.v(n, s), num(lo + r.randint(1, 4), False)))
            for rr in self.rin:
                lo = r.randint(-2, 0)
                hi = lo + r.randint(1, 3)
                if r.random() < 0.3:
                    self.asserts.append('(< %s %s %s)' % (num(lo, True), self.v(rr, s), num(hi, True)))
                else:
                    self.asserts.append('(<= %s %s %s)' % (num(lo, True), self.v(rr, s), num(hi, True)))
            for x in self.ints:
                self.asserts.append('(= %s %s)' % (self.v(x, s + 1), self.update_int(x, s)))
            for y in self.reals:
                self.asserts.append('(= %s %s)' % (self.v(y, s + 1), self.update_real(y, s)))
            if r.random() < (0.3 if self.hard else 0.5):
                self.asserts.append(self.atom(s))
            if r.random() < 0.3:
                self.asserts.append('(or %s %s)' % (self.atom(s), self.atom(s)))
        if self.refine:
            # A cube of predicates over the state at every step.
            preds = [self.atom(0, False) for _ in range(r.randint(2, 5))]
            for s in range(self.k + 1):
                for p in preds:
                    q = re.sub(r'_0\b', '_%d' % s, p)
                    if r.random() < (0.5 if self.hard else 0.7):
                        self.asserts.append(q if r.random() < 0.6 else '(not %s)' % q)
        # The bad states.
        bad = [self.atom(self.k, False) for _ in range(r.randint(1, 3))]
        if r.random() < 0.6:
            self.asserts.append('(and %s)' % ' '.join(bad) if len(bad) > 1 else bad[0])
        else:
            disj = []
            for s in range(1, self.k + 1):
                disj.append('(and %s)' % ' '.join(re.sub(r'_%d\b' % self.k, '_%d' % s, b) for b in bad))
            self.asserts.append('(or %s)' % ' '.join(disj))

    def group(self, a):
        # The latest step an assertion mentions: the partition of a
        # refinement query into the steps of the unrolling.
        return max(int(m) for m in re.findall(r'_(\d+)\b', a))

    def text(self, models, itp=False):
        out = ['(set-logic QF_LIRA)']
        if models:
            out.append('(set-option :produce-models true)')
        out += self.decls
        if itp:
            out += ['(assert (! %s :interpolation-group g%d))' % (a, self.group(a)) for a in self.asserts]
        else:
            out += ['(assert %s)' % a for a in self.asserts]
        out.append('(check-sat)')
        if models:
            out.append('(get-model)')
        if itp:
            out.append('(get-interpolant (%s))' % ' '.join('g%d' % j for j in range(self.cut() + 1)))
        return '\n'.join(out) + '\n'

    def cut(self):
        return self.k // 2

    def part_text(self, a_side, extra):
        # The assertions of one side of the cut, and one more formula.
        out = ['(set-logic QF_LIRA)'] + self.decls
        out += ['(assert %s)' % a for a in self.asserts if (self.group(a) <= self.cut()) == a_side]
        out += ['(assert %s)' % extra, '(check-sat)']
        return '\n'.join(out) + '\n'


def run(cmd, limit):
    t0 = time.time()
    out, _ = oracle.peer_query(cmd, None, limit)
    if out is None:
        return 'timeout', '', time.time() - t0
    first = out.strip().split('\n')[0] if out.strip() else ''
    if first not in ('sat', 'unsat', 'unknown'):
        first = 'error'
    return first, out, time.time() - t0


def check_model_z3(problem_text, model_out, tmp):
    # The model's definitions replace the declarations of the symbols they
    # define; z3 then only evaluates.
    defs = re.findall(r'\(define-fun\s+(\S+)\s+\(\)\s+(Int|Real)\s+', model_out)
    if not defs:
        return False, 'no model'
    start = model_out.find('(', model_out.find('sat') + 3)
    body = model_out[start:].strip()
    # Strip the outer parentheses of get-model's answer.
    if body.startswith('(') and not body.startswith('(define-fun'):
        body = body[1:body.rfind(')')]
    # Real values may be printed as integer numerals, which z3 does not take
    # at sort Real: they become decimals.
    def realify(m):
        return re.sub(r'(?<![\w.])(\d+)(?![\w.])', r'\1.0', m.group(0))
    body = re.sub(r'\(define-fun\s+\S+\s+\(\)\s+Real\s+[^()]*(\([^()]*(\([^()]*\)[^()]*)*\))?[^()]*\)',
                  realify, body)
    defined = {d[0] for d in defs}
    lines = []
    for ln in problem_text.split('\n'):
        m = re.match(r'\(declare-fun (\S+) \(\) (Int|Real)\)', ln)
        if m and m.group(1) in defined:
            continue
        if ln.startswith(('(check-sat', '(get-model', '(set-option')):
            continue
        if ln.startswith('(assert'):
            lines.append(body)
            body = ''
        lines.append(ln)
    lines.append('(check-sat)')
    path = os.path.join(tmp, 'model.smt2')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    ans, out, _ = run(['z3', '-T:20', path], 30)
    return ans == 'sat', out.strip()[:200]


def check_interpolant(g, out, tmp):
    # A implies the interpolant and the interpolant contradicts B (z3).
    lines = [ln for ln in out.strip().split('\n') if ln.strip() and ln.strip() != 'unsat']
    if not lines or lines[-1].startswith('(error'):
        return False, lines[-1] if lines else 'no interpolant'
    itp = lines[-1]
    for a_side, f in ((True, '(not %s)' % itp), (False, itp)):
        path = os.path.join(tmp, 'itp.smt2')
        with open(path, 'w') as fh:
            fh.write(g.part_text(a_side, f))
        ans, zout, _ = run(['z3', '-T:20', path], 30)
        if ans not in ('sat', 'unsat'):
            # (z3 may give up on mixed problems; cvc5 then decides)
            ans, zout, _ = run(['cvc5', '--lang', 'smt2', '--tlimit=20000', path], 30)
        if ans not in ('sat', 'unsat'):
            return None, 'no oracle answer'
        if ans != 'unsat':
            return False, '%s side: %s %s' % ('A' if a_side else 'B', ans, zout.strip()[:200])
    return True, ''


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('smt_run')
    ap.add_argument('rounds', type=int)
    ap.add_argument('seed', type=int)
    ap.add_argument('-t', '--timeout', type=float, default=10)
    ap.add_argument('--oracle-timeout', type=float, default=5)
    ap.add_argument('--keep')
    ap.add_argument('--strict', action='store_true')
    ap.add_argument('-q', '--quiet', action='store_true')
    ap.add_argument('--itp', action='store_true',
                    help='interpolation on, the assertions grouped by step; the interpolant at the '
                    'middle of every unsatisfiable problem is checked by z3')
    ap.add_argument('--proofs', action='store_true',
                    help='run smt_run as the refiner of implicit abstraction does: proofs on, '
                    'no top-level propagation')
    args = ap.parse_args()
    if not shutil.which('cvc5') or not shutil.which('z3'):
        print('cvc5 or z3 missing: skipped')
        return 77
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    tmp = tempfile.mkdtemp()
    counts = {'sat': 0, 'unsat': 0, 'stall': 0, 'wrong': 0, 'badmodel': 0, 'baditp': 0, 'oracle-unknown': 0}
    slow = []
    try:
        for i in range(args.rounds):
            rnd = random.Random(args.seed * 1000003 + i)
            g = Gen(rnd)
            g.build()
            text = g.text(True, args.itp)
            path = os.path.join(tmp, 'p.smt2')
            with open(path, 'w') as f:
                f.write(text)
            opts = ['-o', 'proof_generation=true', '-o', 'preprocessor.toplevel_propagation=false'] if args.proofs else []
            if args.itp:
                opts = ['-o', 'interpolation=true']
            ours, out, secs = run([args.smt_run, '-t', str(args.timeout)] + opts + [path], args.timeout + 5)
            ref, _, rsecs = run(['cvc5', '--lang', 'smt2', '--tlimit=%d' % int(args.oracle_timeout * 1000),
                                 path], args.oracle_timeout + 5)
            tag = None
            if ref not in ('sat', 'unsat'):
                counts['oracle-unknown'] += 1
            if ours in ('sat', 'unsat'):
                if ref in ('sat', 'unsat') and ours != ref:
                    counts['wrong'] += 1
                    tag = 'wrong'
                elif ours == 'sat':
                    # (without the groups, and without what follows the model)
                    model = out.split('\n(error')[0]
                    ok, why = check_model_z3(g.text(True), model, tmp)
                    if not ok:
                        counts['badmodel'] += 1
                        tag = 'badmodel'
                        if not args.quiet:
                            print('  z3 on the model: %s' % why)
                    else:
                        counts['sat'] += 1
                else:
                    counts['unsat'] += 1
                    if args.itp and ref == 'unsat':
                        ok, why = check_interpolant(g, out, tmp)
                        if ok is None:
                            counts['oracle-unknown'] += 1
                        elif not ok:
                            counts['baditp'] += 1
                            tag = 'baditp'
                            if not args.quiet:
                                print('  interpolant: %s' % why)
                if secs > 1 and ref in ('sat', 'unsat') and rsecs < secs / 5:
                    slow.append((i, secs, rsecs))
            elif ref in ('sat', 'unsat'):
                counts['stall'] += 1
                tag = 'stall'
            if tag:
                print('round %d (seed %d): %s: ours %s (%.2fs), cvc5 %s (%.2fs), k=%d%s' %
                      (i, args.seed, tag, ours, secs, ref, rsecs, g.k, ' refine' if g.refine else ''))
                if args.keep:
                    shutil.copy(path, os.path.join(args.keep, '%s_%d_%d.smt2' % (tag, args.seed, i)))
            elif not args.quiet:
                print('round %d: %s %.2fs (cvc5 %s %.2fs)' % (i, ours, secs, ref, rsecs))
    finally:
        shutil.rmtree(tmp)
    for i, s, rs in slow:
        print('slow: round %d ours %.2fs cvc5 %.2fs' % (i, s, rs))
    print(' '.join('%s=%d' % kv for kv in counts.items()))
    bad = counts['wrong'] + counts['badmodel'] + counts['baditp'] + (counts['stall'] if args.strict else 0)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
