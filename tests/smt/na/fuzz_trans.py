#!/usr/bin/env python3
"""Random differential testing of exp, sin and pi in the non-linear solver.

Two families:
- 'z3': random Boolean combinations of linear atoms over exp, sin and pi
  applied to linear terms; every answer is compared with z3's where both
  decide (z3 writes exp(t) as (^ euler t)).
- 'truth' (and 'far', the same with sine boxes 20 to 1000 away from 0,
  and 'define', the atom on a variable defined as f(x) + c under a
  disjunction): problems whose answer is known independently, computed with
  50-digit interval-free reasoning in mpmath: x ranges over a rational box
  [a, b] and one atom f(x) op l with f monotone or with known extrema on
  the box (exp; sin on boxes inside (-pi, pi) and across its extrema; pi
  itself); instances within 1e-30 of the boundary are skipped.
A wrong answer is a sat/unsat that contradicts the peer or the truth, or a
'z3'-family sat answer whose values (get-value) do not satisfy the
assertions when evaluated with the true functions at 50 digits. In
the 'z3' family every instance is also sampled at random points of its
box with 50-digit arithmetic: a point that satisfies the formula
contradicts an unsat answer (and counts as evidence for a sat one).

usage: fuzz_trans.py SMT_RUN ROUNDS [SEED] [FAMILY...]
Prints the counts per family and every disagreement; exit 1 on any."""

import os
import random
import sys
import tempfile
from fractions import Fraction

import mpmath

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
import oracle  # noqa: E402

mpmath.mp.dps = 50
TIMEOUT = 5


def run(cmd, text):
    with tempfile.NamedTemporaryFile('w', suffix='.smt2', delete=False) as f:
        f.write(text)
        name = f.name
    try:
        out, _ = oracle.peer_query(cmd + [name], None, TIMEOUT + 2)
    finally:
        os.unlink(name)
    out = 'timeout' if out is None else out
    lines = [l.strip() for l in out.splitlines() if l.strip() in ('sat', 'unsat', 'unknown')]
    return lines[-1] if lines else 'error:' + out.strip()[:80]


def run_values(cmd, text, names):
    """The answer and, after sat, the get-value list of `names` (a dict
    from name to the value's expression), or None when no values came."""
    text = text + '(get-value (%s))\n' % ' '.join(names)
    with tempfile.NamedTemporaryFile('w', suffix='.smt2', delete=False) as f:
        f.write(text)
        name = f.name
    try:
        out, _ = oracle.peer_query(cmd + [name], None, TIMEOUT + 2)
    finally:
        os.unlink(name)
    out = 'timeout' if out is None else out
    lines = [l.strip() for l in out.splitlines() if l.strip()]
    answer = lines[0] if lines and lines[0] in ('sat', 'unsat', 'unknown') else 'error:' + out.strip()[:80]
    values = None
    if answer == 'sat' and len(lines) > 1 and lines[1].startswith('(('):
        try:
            values = {v[0]: v[1] for v in parse(lines[1])[0]}
        except (IndexError, TypeError):
            values = None
    return answer, values


def dec(q):
    q = Fraction(q)
    s = '(/ %d.0 %d.0)' % (abs(q.numerator), q.denominator)
    return '(- %s)' % s if q < 0 else s


class Z3Gen:
    def __init__(self, rnd):
        self.rnd = rnd
        self.vars = ['x%d' % i for i in range(rnd.randint(1, 2))]

    def lin(self):
        r = self.rnd
        v = r.choice(self.vars)
        c = r.choice([1, 1, 2, -1, Fraction(1, 2)])
        t = '(* %s %s)' % (dec(c), v) if c != 1 else v
        if r.random() < 0.4:
            t = '(+ %s %s)' % (t, dec(r.randint(-3, 3)))
        return t

    def app(self, z3):
        r = self.rnd
        k = r.random()
        if k < 0.45:
            t = self.lin()
            return ('(^ euler %s)' % t) if z3 else ('(exp %s)' % t)
        if k < 0.9:
            return '(sin %s)' % self.lin()
        return 'pi'

    def atom(self, z3):
        r = self.rnd
        terms = []
        for _ in range(r.randint(1, 2)):
            terms.append(self.app(z3) if r.random() < 0.7 else r.choice(self.vars))
        s = terms[0] if len(terms) == 1 else '(+ %s %s)' % (terms[0], terms[1])
        op = r.choice(['<', '<=', '>', '>=', '='] if r.random() < 0.9 else ['='])
        c = Fraction(r.randint(-40, 40), r.choice([1, 2, 4, 10]))
        return '(%s %s %s)' % (op, s, dec(c))

    def script(self):
        r = self.rnd
        state = r.getstate()
        out = []
        for z3 in (False, True):
            r.setstate(state)
            body = ''.join('(declare-fun %s () Real)' % v for v in self.vars)
            for v in self.vars:
                if r.random() < 0.7:
                    lo = r.randint(-4, 2)
                    body += '(assert (<= %s %s))(assert (<= %s %s))' % (dec(lo), v, v, dec(lo + r.randint(1, 4)))
            atoms = [self.atom(z3) for _ in range(r.randint(1, 3))]
            f = atoms[0]
            for a in atoms[1:]:
                f = '(%s %s %s)' % (r.choice(['and', 'and', 'or']), f, a)
            if r.random() < 0.2:
                f = '(not %s)' % f
            body += '(assert %s)(check-sat)\n' % f
            out.append(body)
        return out


def parse(text):
    toks = text.replace('(', ' ( ').replace(')', ' ) ').split()
    pos = 0

    def rd():
        nonlocal pos
        t = toks[pos]
        pos += 1
        if t != '(':
            return t
        out = []
        while toks[pos] != ')':
            out.append(rd())
        pos += 1
        return out
    forms = []
    while pos < len(toks):
        forms.append(rd())
    return forms


def ev(e, env):
    if isinstance(e, str):
        if e in env:
            return env[e]
        if e == 'pi':
            return mpmath.pi
        if e == 'euler':
            return mpmath.e
        return mpmath.mpf(e)
    op, args = e[0], [ev(a, env) for a in e[1:]]
    if op == '+':
        return sum(args)
    if op == '-':
        return -args[0] if len(args) == 1 else args[0] - args[1]
    if op == '*':
        return args[0] * args[1]
    if op == '/':
        return args[0] / args[1]
    if op == '^':
        return args[0] ** args[1]
    if op == 'exp':
        return mpmath.exp(args[0])
    if op == 'sin':
        return mpmath.sin(args[0])
    if op == 'and':
        return all(args)
    if op == 'or':
        return any(args)
    if op == 'not':
        return not args[0]
    return {'<': lambda a, b: a < b, '<=': lambda a, b: a <= b, '>': lambda a, b: a > b,
            '>=': lambda a, b: a >= b, '=': lambda a, b: a == b}[op](*args)


def find_witness(script, rnd, tries=300):
    forms = parse(script)
    names = [f[1] for f in forms if f[0] == 'declare-fun']
    asserts = [f[1] for f in forms if f[0] == 'assert']
    box = {v: [mpmath.mpf(-6), mpmath.mpf(6)] for v in names}
    for a in asserts:
        if a[0] == '<=' and isinstance(a[2], str) and a[2] in box:
            box[a[2]][0] = ev(a[1], {})
        elif a[0] == '<=' and isinstance(a[1], str) and a[1] in box:
            box[a[1]][1] = ev(a[2], {})
    for _ in range(tries):
        env = {v: box[v][0] + (box[v][1] - box[v][0]) * mpmath.mpf(rnd.random()) for v in names}
        if all(ev(a, env) for a in asserts):
            return env
    return None


def truth_case(rnd, far=False, define=False):
    """(script, expected) with x in [a, b] and one atom on f(x); with `far`
    a sine atom over a box many periods away from 0; with `define` the atom
    is on y, defined as f(x) + c under a disjunction whose other side the
    box excludes."""
    k = rnd.random()
    if define:
        k = 0.8 * k
        shift = Fraction(rnd.randint(-8, 8), 4)
    a = Fraction(rnd.randint(-60, 50), 20)
    if far:
        k = 0.5
        a = Fraction(rnd.choice([-1, 1]) * rnd.randint(400, 20000), 20)
    b = a + Fraction(rnd.randint(0, 40), 20)
    if k < 0.45:
        f, lo, hi = 'exp', mpmath.exp(mpmath.mpf(a.numerator) / a.denominator), mpmath.exp(
            mpmath.mpf(b.numerator) / b.denominator)
    elif k < 0.9:
        f = 'sin'
        fa, fb = mpmath.mpf(a.numerator) / a.denominator, mpmath.mpf(b.numerator) / b.denominator
        vals = [mpmath.sin(fa), mpmath.sin(fb)]
        j = mpmath.ceil((fa - mpmath.pi / 2) / mpmath.pi)
        while mpmath.pi / 2 + j * mpmath.pi <= fb:
            vals.append(mpmath.sin(mpmath.pi / 2 + j * mpmath.pi))
            j += 1
        lo, hi = min(vals), max(vals)
    else:
        f = 'pi'
        lo = hi = mpmath.pi
    l = Fraction(rnd.randint(-120, 120), rnd.choice([40, 100, 1000]))
    if f == 'pi':
        l = Fraction(rnd.randint(3130, 3150), 1000)
    lm = mpmath.mpf(l.numerator) / l.denominator
    if define:
        lm -= mpmath.mpf(shift.numerator) / shift.denominator
    op = rnd.choice(['<', '>', '<=', '>='])
    if min(abs(lo - lm), abs(hi - lm)) < mpmath.mpf(10) ** -30:
        return None
    # exists x in [a, b] with f(x) op l (f continuous: its range is [lo, hi])
    sat = {'<': lo < lm, '<=': lo <= lm, '>': hi > lm, '>=': hi >= lm}[op]
    app = 'pi' if f == 'pi' else '(%s x)' % f
    if define:
        s = ('(declare-fun x () Real)(declare-fun y () Real)(assert (<= %s x))(assert (<= x %s))'
             '(assert (or (= y (+ %s %s)) (> x 50.0)))(assert (%s y %s))(check-sat)\n') % (
                 dec(a), dec(b), app, dec(shift), op, dec(l))
        return s, 'sat' if sat else 'unsat'
    s = '(declare-fun x () Real)(assert (<= %s x))(assert (<= x %s))(assert (%s %s %s))(check-sat)\n' % (
        dec(a), dec(b), op, app, dec(l))
    return s, 'sat' if sat else 'unsat'


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    smt = [sys.argv[1], '-t', str(TIMEOUT)]
    rounds = int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    fams = sys.argv[4:] or ['z3', 'truth']
    rnd = random.Random(seed)
    bad = 0
    for fam in fams:
        cnt = {}
        for i in range(rounds):
            if fam == 'z3':
                gen = Z3Gen(rnd)
                ours_s, z3_s = gen.script()
                ours, values = run_values(smt, ours_s, gen.vars)
                if ours == 'sat':
                    # The variables' values are exact: the assertions must
                    # hold for the true exp, sin and pi (50 digits).
                    asserts = [f[1] for f in parse(ours_s) if f[0] == 'assert']
                    env = None if values is None else {v: ev(e, {}) for v, e in values.items()}
                    if env is None or not all(ev(a, env) for a in asserts):
                        bad += 1
                        print('BAD MODEL', values, ours_s)
                peer = run(['z3', '-T:%d' % TIMEOUT], z3_s)
                key = 'ours=%s z3=%s' % (ours, peer)
                if ours in ('sat', 'unsat') and peer in ('sat', 'unsat') and ours != peer:
                    bad += 1
                    print('DISAGREE', key, ours_s)
                w = find_witness(ours_s, rnd)
                key += ' witness=%s' % ('yes' if w else 'no')
                if w and ours == 'unsat':
                    bad += 1
                    print('WRONG (witness %s)' % w, ours_s)
            else:
                c = None
                while c is None:
                    c = truth_case(rnd, fam == 'far', fam == 'define')
                s, exp = c
                ours = run(smt, s)
                key = 'ours=%s truth=%s' % (ours, exp)
                if ours in ('sat', 'unsat') and ours != exp:
                    bad += 1
                    print('WRONG', key, s)
            cnt[key] = cnt.get(key, 0) + 1
        print(fam, sorted(cnt.items()))
    print('wrong answers:', bad)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
