#!/usr/bin/env python3
"""Random polynomial problems against z3 (cvc5 decides when the two
disagree): the solver may answer unknown, never against the peers.

Polynomials of degree up to four: products of sums, powers written as
repeated products, rational coefficients, polynomials on both sides of an
atom, if-then-else terms and let bindings, division of reals by constants
and div/mod by constants over the integers. Families:
  nra      real variables
  nia      integer variables, with bounds on some of them
  nira     integers and reals together (to_real, to_int, is_int)
  pnra     real constraints planted around a random rational point (every
           atom is true there, so the problem is satisfiable: unsat is wrong
           even when the peers time out)
  pnia     the same with an integer point
Every script has push/pop and several checks; after each check the values
of the variables are asked for, and for a "sat" answer every active
assertion must be true under them (exact rationals, integers integral).

usage: fuzz_poly.py SMT_RUN COUNT [SEED] [FAMILY...] [-j N] [-t SECONDS] [-k DIR] [-o KEY=VALUE]...  (-o: a solver option for every run)
Prints the counts per family and every fault; exit 1 on any, 77 without z3.
"""

import concurrent.futures
import os
import random
import shutil
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'la'))
import check_smt_model as cm  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
import campaign  # noqa: E402
import oracle  # noqa: E402

FAMILIES = ('nra', 'nia', 'nira', 'pnra', 'pnia')

# Refined models may hold numerals of thousands of digits.
if hasattr(sys, 'set_int_max_str_digits'):
    sys.set_int_max_str_digits(0)


def lit(v, real):
    """The numeral of the rational v."""
    v = Fraction(v)
    if real:
        a = '%d.0' % abs(v.numerator) if v.denominator == 1 else '(/ %d.0 %d.0)' % (abs(v.numerator), v.denominator)
    else:
        a = str(abs(v.numerator))
    return a if v >= 0 else '(- %s)' % a


class Gen:
    def __init__(self, rnd, family):
        self.r = rnd
        self.family = family
        n = rnd.randint(2, 4)
        if family in ('nia', 'pnia'):
            self.vars = [('x%d' % i, 'Int') for i in range(n)]
        elif family == 'nira':
            self.vars = [('x%d' % i, 'Int') for i in range(n // 2 + 1)] + [('y%d' % i, 'Real') for i in range(n // 2)]
        else:
            self.vars = [('y%d' % i, 'Real') for i in range(n)]
        self.point = None
        if family.startswith('p'):
            self.point = {v: Fraction(rnd.randint(-5, 5), 1 if s == 'Int' else rnd.choice((1, 1, 2, 3)))
                          for v, s in self.vars}

    def const(self, sort):
        r = self.r
        if sort == 'Int' or r.random() < 0.6:
            return lit(r.randint(-6, 6), sort == 'Real')
        return lit(Fraction(r.randint(-9, 9), r.randint(1, 4)), True)

    def var(self, sort):
        vs = [v for v, s in self.vars if s == sort]
        if not vs:
            v = self.r.choice([v for v, _ in self.vars])
            return '(to_real %s)' % v
        return self.r.choice(vs)

    def monomial(self, sort):
        r = self.r
        k = r.choice((1, 2, 2, 2, 3, 3, 4))
        m = self.var(sort) if k == 1 else '(* %s)' % ' '.join(self.var(sort) for _ in range(k))
        if r.random() < 0.4:
            m = '(* %s %s)' % (self.const(sort), m)
        return m

    def poly(self, sort, d=0):
        r = self.r
        c = r.random()
        if d < 1 and c < 0.15:
            # A product of sums.
            return '(* %s %s)' % (self.linear(sort), self.linear(sort))
        if d < 1 and c < 0.22:
            return '(ite %s %s %s)' % (self.atom(d + 1), self.poly(sort, d + 1), self.poly(sort, d + 1))
        if d < 1 and c < 0.28 and sort == 'Real':
            return '(/ %s %s)' % (self.poly(sort, d + 1), lit(r.choice((2, 3, -4)), True))
        if d < 1 and c < 0.34 and sort == 'Int':
            return '(%s %s %s)' % (r.choice(('div', 'mod')), self.poly(sort, d + 1), lit(r.choice((2, 3, -2)), False))
        if d < 1 and c < 0.38 and self.family == 'nira':
            if sort == 'Real':
                return '(to_real %s)' % self.poly('Int', d + 1)
            return '(to_int %s)' % self.poly('Real', d + 1)
        ms = [self.monomial(sort) for _ in range(r.randint(1, 3))]
        if r.random() < 0.5:
            ms.append(self.const(sort))
        return ms[0] if len(ms) == 1 else '(+ %s)' % ' '.join(ms)

    def linear(self, sort):
        return '(+ %s %s)' % (self.var(sort), self.const(sort))

    def sort(self):
        return self.r.choice([s for _, s in self.vars])

    def atom(self, d=0):
        r = self.r
        s = self.sort()
        if self.family == 'nira' and r.random() < 0.08:
            return '(is_int %s)' % self.poly('Real', d)
        lhs = self.poly(s, d)
        rhs = self.poly(s, d) if r.random() < 0.3 else self.const(s)
        if self.point is None:
            op = r.choice(('<=', '<', '>=', '>', '=', '=', 'distinct'))
            return '(%s %s %s)' % (op, lhs, rhs)
        # Planted: pick the relation that holds at the point (equalities
        # only when both sides meet there).
        ev = cm.Evaluator()
        ev.consts = dict(self.point)
        a, b = ev.ev(cm.parse(lhs)[0], {}), ev.ev(cm.parse(rhs)[0], {})
        if a == b:
            op = r.choice(('=', '<=', '>='))
        elif a < b:
            op = r.choice(('<', '<=', 'distinct'))
        else:
            op = r.choice(('>', '>=', 'distinct'))
        return '(%s %s %s)' % (op, lhs, rhs)

    def formula(self, d=0):
        r = self.r
        if d >= 2 or r.random() < 0.55:
            return self.atom()
        if self.point is not None:
            # Planted: an "or" keeps one true side, an "and" both.
            op = r.choice(('and', 'or'))
            if op == 'or':
                return '(or %s %s)' % (self.formula(d + 1), self.any_formula())
            return '(and %s %s)' % (self.formula(d + 1), self.formula(d + 1))
        op = r.choice(('and', 'or', 'or', 'not'))
        if op == 'not':
            return '(not %s)' % self.formula(d + 1)
        return '(%s %s %s)' % (op, self.formula(d + 1), self.formula(d + 1))

    def any_formula(self):
        p, self.point = self.point, None
        f = self.formula(1)
        self.point = p
        return f

    def script(self):
        r = self.r
        lines = ['(set-option :produce-models true)', '(set-logic ALL)']
        lines += ['(declare-fun %s () %s)' % (v, s) for v, s in self.vars]
        stack = [[]]
        checks = []
        for v, s in self.vars:
            if s == 'Int' and r.random() < 0.5:
                b = '(and (<= (- 6) %s) (<= %s 6))' % (v, v)
                lines.append('(assert %s)' % b)
                stack[0].append(b)
        for _ in range(r.randint(2, 4)):
            if r.random() < 0.4:
                lines.append('(push 1)')
                stack.append([])
            for _ in range(r.randint(1, 3)):
                f = self.formula()
                if self.point is None and r.random() < 0.2:
                    # A let-bound polynomial used twice.
                    srt = self.sort()
                    nm = 'l%d' % len(lines)
                    f = '(let ((%s %s)) (or (> (* %s %s) %s) %s))' % (nm, self.poly(srt), nm, nm, self.const(srt), f)
                lines.append('(assert %s)' % f)
                stack[-1].append(f)
            lines.append('(check-sat)')
            lines.append('(get-value (%s))' % ' '.join(v for v, _ in self.vars))
            checks.append([f for level in stack for f in level])
            if len(stack) > 1 and r.random() < 0.5:
                lines.append('(pop 1)')
                stack.pop()
        return '\n'.join(lines) + '\n', checks




def answers(out):
    return [l.strip() for l in (out or '').split('\n') if l.strip() in ('sat', 'unsat', 'unknown')]


def peer(name, decls, checks, limit):
    """A peer's answers, one problem per check (z3 decides non-linear
    problems far better outside incremental mode)."""
    if name == 'z3':
        cmd = ['z3', '-in', '-T:%d' % limit]
    else:
        if not shutil.which('cvc5'):
            return []
        cmd = ['cvc5', '--lang', 'smt2', '--tlimit=%d' % (limit * 1000)]
    out = []
    for active in checks:
        text = '(set-logic ALL)\n' + '\n'.join(decls) + '\n' + ''.join('(assert %s)\n' % f for f in active) + \
            '(check-sat)\n'
        a = answers(oracle.peer_query(cmd, text, limit + 10)[0])
        out.append(a[0] if a else 'unknown')
    return out


def check_values(out, checks, ans, ints):
    """The faults of the values printed after the sat answers."""
    tree = cm.parse(out)
    groups, cur = [], None
    for x in tree:
        if x in ('sat', 'unsat', 'unknown'):
            cur = []
            groups.append(cur)
        elif cur is not None:
            cur.append(x)
    problems = []
    for i, (a, g) in enumerate(zip(ans, groups)):
        if a != 'sat':
            continue
        if not g or not isinstance(g[0], list) or (g[0] and g[0][0] == 'error'):
            problems.append('check %d: no values' % (i + 1))
            continue
        ev = cm.Evaluator()
        try:
            for nm, val in g[0]:
                v = ev.ev(val, {})
                ev.consts[cm.name(nm)] = v
                if cm.name(nm) in ints and v.denominator != 1:
                    problems.append('check %d: non-integer value %s for %s' % (i + 1, v, cm.name(nm)))
        except (KeyError, ValueError, TypeError) as e:
            problems.append('check %d: unreadable value (%s)' % (i + 1, e))
            continue
        for f in checks[i]:
            try:
                ok = ev.ev(cm.parse(f)[0], {})
            except (KeyError, ZeroDivisionError) as e:
                problems.append('check %d: %s' % (i + 1, e))
                continue
            if ok is not True:
                problems.append('check %d: assertion false in the values: %s' % (i + 1, f))
    return problems


def one(smt_run, family, seed, index, limit, forced=()):
    rnd = random.Random('poly/%d/%s/%d' % (seed, family, index))
    g = Gen(rnd, family)
    text, checks = g.script()
    ints = {v for v, s in g.vars if s == 'Int'}
    st = {'checks': 0, 'sat': 0, 'unsat': 0, 'unknown': 0, 'peerunknown': 0, 'faults': []}
    with tempfile.NamedTemporaryFile('w', suffix='.smt2', delete=False) as f:
        f.write(text)
    try:
        out, _ = oracle.run_cpu_limited([smt_run, '-t', str(limit)] + list(forced) + [f.name], None,
                                        limit * (len(checks) + 1) + 10)
    finally:
        os.unlink(f.name)
    ours = answers(out)
    if out is None or len(ours) != len(checks):
        st['faults'].append(('%s: %d answers for %d checks' % ('TIME LIMIT NOT HONOURED' if out is None else 'output',
                                                                len(ours), len(checks)), text, out))
        return st
    decls = ['(declare-fun %s () %s)' % (v, srt) for v, srt in g.vars]
    z = peer('z3', decls, checks, limit)
    c = None
    for i, a in enumerate(ours):
        st['checks'] += 1
        st[a] += 1
        zi = z[i] if i < len(z) else 'unknown'
        if zi == 'unknown':
            st['peerunknown'] += 1
        if a == 'unknown':
            continue
        if g.point is not None and a == 'unsat':
            st['faults'].append(('WRONG check %d: unsat, but the planted point satisfies it' % (i + 1), text, out))
            continue
        if zi in ('sat', 'unsat') and zi != a:
            if c is None:
                c = peer('cvc5', decls, checks, limit)
            ci = c[i] if i < len(c) else 'unknown'
            if ci != zi and ci != 'unknown':
                continue   # the peers disagree: not decided here
            st['faults'].append(('WRONG check %d: got %s, z3 %s, cvc5 %s' % (i + 1, a, zi, ci), text, out))
    for p in check_values(out, checks, ours, ints):
        st['faults'].append(('BAD MODEL ' + p, text, out))
    return st


def main():
    args, forced = campaign.solver_options(sys.argv[1:])
    # Without -t a check gets 5 s in the campaign tier and 1 s in the
    # default tier's sample (an undecided check is no fault).
    jobs, limit, keep = 3, 5 if campaign.full() else 1, None
    rest = []
    i = 0
    while i < len(args):
        if args[i] == '-j':
            jobs = int(args[i + 1]); i += 2
        elif args[i] == '-t':
            limit = int(args[i + 1]); i += 2
        elif args[i] == '-k':
            keep = args[i + 1]; i += 2
        else:
            rest.append(args[i]); i += 1
    if len(rest) < 2:
        print(__doc__)
        return 2
    smt_run, count = rest[0], int(rest[1])
    seed = int(rest[2]) if len(rest) > 2 else 1
    families = rest[3:] or list(FAMILIES)
    if not shutil.which('z3'):
        print('z3 not installed: skipped')
        return 77
    if keep:
        os.makedirs(keep, exist_ok=True)
    bad = 0
    for fam in families:
        tot = {'checks': 0, 'sat': 0, 'unsat': 0, 'unknown': 0, 'peerunknown': 0}
        with concurrent.futures.ThreadPoolExecutor(jobs) as ex:
            futs = [ex.submit(one, smt_run, fam, seed, n, limit, forced) for n in range(count)]
            for n, fu in enumerate(futs):
                r = fu.result()
                for k in tot:
                    tot[k] += r[k]
                for j, (why, text, _) in enumerate(r['faults']):
                    print('== %s script %d: %s' % (fam, n, why))
                    bad += 1
                    if keep:
                        with open(os.path.join(keep, '%s_%d_%d_%d.smt2' % (fam, seed, n, j)), 'w') as f:
                            f.write('; %s\n%s' % (why, text))
        print('%-5s scripts %d checks %d (sat %d, unsat %d, unknown %d; z3 unknown %d)' % (
            fam, count, tot['checks'], tot['sat'], tot['unsat'], tot['unknown'], tot['peerunknown']), flush=True)
    print('faults: %d' % bad)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
