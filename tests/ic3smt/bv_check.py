#!/usr/bin/env python3
"""Random small bit-vector and mixed integer/real transition systems
checked by the SMT IC3 library, against an explicit search and z3's Horn
engine.

    bv_check.py IC3SMT_RUN FIRST_SEED COUNT [-f bv|lira] [-t SECONDS] [-m MODE[,MODE]...] [-b BOUND] [-k] [-o SEC.OPT=VAL]...

With -f bv (the default) each seed gives a system over 1 to 3 bit-vector
state variables of widths 1 to 6, sometimes a Boolean and an input of 1
to 3 bits, initial values (constants or unsigned ranges), two to four
guarded commands whose updates use arithmetic (with division and
remainder, by zero too), bitwise operations, shifts by variable amounts,
rotations, extract, concat, extensions and if-then-else, and an invariant
property of signed and unsigned comparisons. With -f lira the state is 1
to 3 integers, each update taken modulo a small N, and sometimes a real
computed from them, with div and mod by constants, to_int, to_real,
is_int, abs and if-then-else in guards, updates and property, and an
integer input from 0 to 2. The answer comes from an explicit
breadth-first search with exact bit-vector semantics, and, independently,
from z3's Horn engine on a Horn encoding written here (one relation over
the state: the facts, the step and the query). Every verdict of each
engine (-m, a comma-separated list of operating modes; default 0,1,5:
IC3, IC3 with implicit abstraction, CTIGAR) is checked on its own:
  safe   - the search found no reachable violation and z3 does not refute
           the Horn encoding; the library's witness checker accepts the
           invariant and z3 finds its three obligations (init => inv,
           inv & trans => inv', inv => prop) unsatisfiable;
  unsafe - the counterexample is replayed exactly on the system.
With -b, BMC (mode 4) and k-induction (mode 6) also run up to the bound:
counterexamples are replayed and must be as short as the search's, and a
violation within the bound must be found. Exit 1 on any disagreement, 77
without z3. Environment: ZELK_CAMPAIGN_ROUNDS overrides COUNT, ZELK_CAMPAIGN_SEED
the first seed.
"""
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from collections import deque
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import campaign  # noqa: E402
import oracle  # noqa: E402
from oracle import output_lines, parse_sexp as parse, run_lines  # noqa: E402


# --- systems ---------------------------------------------------------------------------------

class Sys:
    def __init__(self, seed):
        r = random.Random('bv/%d' % seed)
        self.r = r
        self.vars = [('x%d' % i, r.choice([1, 2, 3, 3, 4, 4, 5, 6])) for i in range(r.randint(1, 3))]
        self.bools = ['b0'] if r.random() < 0.3 else []
        self.inputs = [('in0', r.randint(1, 3))] if r.random() < 0.5 else []
        self.width = dict(self.vars + self.inputs)
        self.init = {}
        for v, w in self.vars:
            c = r.random()
            lo = r.randrange(1 << w)
            if c < 0.6:
                self.init[v] = ('=', lo)
            else:
                self.init[v] = ('range', min(lo, (1 << w) - 1), min((1 << w) - 1, lo + r.randint(1, 3)))
        for b in self.bools:
            self.init[b] = r.choice([True, False, None])
        self.cmds = []
        for _ in range(r.randint(2, 4)):
            guard = self.atom(2) if r.random() < 0.7 else 'true'
            upd = {}
            for v, w in self.vars:
                upd[v] = v if r.random() < 0.3 else self.term(w, 0, nxt=True)
            for b in self.bools:
                upd[b] = r.choice([b, '(not %s)' % b, self.atom(1, nxt=True)])
            self.cmds.append((guard, upd))
        atoms = [self.atom(1, prop=True) for _ in range(r.randint(1, 2))]
        self.prop = atoms[0] if len(atoms) == 1 else '(%s %s)' % (r.choice(['and', 'or']), ' '.join(atoms))

    def sort_text(self, v):
        return 'Bool' if v in self.bools else '(_ BitVec %d)' % self.width[v]

    def num_text(self, v, x):
        return '#b' + format(x, '0%db' % self.width[v])

    def le(self):
        return 'bvule'

    def input_domain(self, v):
        return range(1 << self.width[v])

    def input_constraint(self):
        return None

    def ev(self, e, env):
        x = ev(e, env, self.width)
        return x[0] if isinstance(x, tuple) else x

    def lit(self, w):
        r = self.r
        v = r.choice([0, 1, (1 << w) - 1, r.randrange(1 << w)])
        return '#b' + format(v, '0%db' % w)

    def leaf(self, w, nxt, prop=False):
        r = self.r
        cands = [v for v, vw in self.vars if vw == w]
        if not prop:
            cands += [v for v, vw in self.inputs if vw == w]
        if cands and r.random() < 0.75:
            return r.choice(cands)
        return self.lit(w)

    def term(self, w, d, nxt=False, prop=False):
        r = self.r
        if d >= 3 or r.random() < 0.3:
            return self.leaf(w, nxt, prop)
        c = r.random()
        sub = lambda ww=w: self.term(ww, d + 1, nxt, prop)
        if c < 0.35:
            op = r.choice(['bvadd', 'bvsub', 'bvmul', 'bvand', 'bvor', 'bvxor', 'bvudiv', 'bvurem', 'bvshl',
                           'bvlshr', 'bvashr', 'bvadd', 'bvsub'])
            return '(%s %s %s)' % (op, sub(), sub())
        if c < 0.45:
            return '(%s %s)' % (r.choice(['bvnot', 'bvneg']), sub())
        if c < 0.5:
            return '((_ %s %d) %s)' % (r.choice(['rotate_left', 'rotate_right']), r.randint(0, w), sub())
        if c < 0.62 and w > 1:
            k = r.randint(1, w - 1)
            return '(concat %s %s)' % (sub(k), sub(w - k))
        if c < 0.7 and w > 1:
            k = r.randint(1, w - 1)
            return '((_ %s %d) %s)' % (r.choice(['zero_extend', 'sign_extend']), w - k, sub(k))
        if c < 0.82:
            src = r.choice([vw for _, vw in self.vars if vw >= w] or [w])
            lo = r.randint(0, src - w)
            return '((_ extract %d %d) %s)' % (lo + w - 1, lo, sub(src))
        return '(ite %s %s %s)' % (self.atom(d + 1, nxt, prop), sub(), sub())

    def atom(self, d, nxt=False, prop=False):
        r = self.r
        if self.bools and r.random() < 0.15:
            b = r.choice(self.bools)
            return b if r.random() < 0.5 else '(not %s)' % b
        w = r.choice([vw for _, vw in self.vars])
        op = r.choice(['bvult', 'bvule', 'bvslt', 'bvsle', '=', 'bvugt', 'bvsge', 'distinct'])
        return '(%s %s %s)' % (op, self.term(w, d, nxt, prop), self.term(w, d, nxt, prop))


def fnum(x):
    """SMT-LIB text of an integer or rational x."""
    x = Fraction(x)
    body = str(abs(x.numerator)) if x.denominator == 1 else '(/ %d %d)' % (abs(x.numerator), x.denominator)
    return body if x >= 0 else '(- %s)' % body


def rnum(x):
    x = Fraction(x)
    body = '%d.0' % abs(x.numerator) if x.denominator == 1 else '(/ %d.0 %d.0)' % (abs(x.numerator), x.denominator)
    return body if x >= 0 else '(- %s)' % body


class LiraSys:
    """Integers kept in [0, N) by a final mod N, a real computed from them,
    div, mod, to_int, to_real, is_int, abs and if-then-else."""

    def __init__(self, seed):
        r = random.Random('lira/%d' % seed)
        self.r = r
        self.n = r.randint(3, 8)
        self.vars = [('x%d' % i, 'Int') for i in range(r.randint(1, 3))]
        if r.random() < 0.6:
            self.vars.append(('r0', 'Real'))
        self.bools = ['b0'] if r.random() < 0.3 else []
        self.inputs = [('in0', 'Int')] if r.random() < 0.5 else []
        self.sorts = dict(self.vars + self.inputs)
        self.init = {}
        for v, srt in self.vars:
            lo = r.randrange(self.n)
            if srt == 'Real':
                self.init[v] = ('=', Fraction(r.randint(-4, 4), r.choice([1, 2])))
            elif r.random() < 0.6:
                self.init[v] = ('=', lo)
            else:
                self.init[v] = ('range', lo, min(self.n - 1, lo + r.randint(1, 2)))
        for b in self.bools:
            self.init[b] = r.choice([True, False, None])
        self.cmds = []
        for _ in range(r.randint(2, 4)):
            guard = self.atom(1) if r.random() < 0.7 else 'true'
            upd = {}
            for v, srt in self.vars:
                if r.random() < 0.25:
                    upd[v] = v
                elif srt == 'Int':
                    upd[v] = '(mod %s %d)' % (self.iterm(0), self.n)
                else:
                    upd[v] = self.rterm(0, derived=True)
            for b in self.bools:
                upd[b] = r.choice([b, '(not %s)' % b, self.atom(1)])
            self.cmds.append((guard, upd))
        atoms = [self.atom(1, prop=True) for _ in range(r.randint(1, 2))]
        self.prop = atoms[0] if len(atoms) == 1 else '(%s %s)' % (r.choice(['and', 'or']), ' '.join(atoms))

    def sort_text(self, v):
        return 'Bool' if v in self.bools else self.sorts[v]

    def num_text(self, v, x):
        return rnum(x) if self.sorts[v] == 'Real' else fnum(x)

    def le(self):
        return '<='

    def input_domain(self, v):
        return range(3)

    def input_constraint(self):
        return '(and (<= 0 in0) (<= in0 2))' if self.inputs else None

    def ints(self, prop):
        return [v for v, srt in self.vars + ([] if prop else self.inputs) if srt == 'Int']

    def iterm(self, d, prop=False):
        r = self.r
        if d >= 3 or r.random() < 0.3:
            names = self.ints(prop)
            return r.choice(names) if names and r.random() < 0.8 else fnum(r.randint(-3, 6))
        c = r.random()
        sub = lambda: self.iterm(d + 1, prop)
        if c < 0.25:
            return '(%s %s %s)' % (r.choice(['+', '-']), sub(), sub())
        if c < 0.35:
            return '(* %s %s)' % (fnum(r.choice([-2, 2, 3])), sub())
        if c < 0.55:
            return '(%s %s %s)' % (r.choice(['div', 'mod']), sub(), fnum(r.choice([2, 3, -2, -3, 4])))
        if c < 0.7:
            return '(to_int %s)' % self.rterm(d + 1, prop=prop)
        if c < 0.78:
            return '(abs %s)' % sub()
        return '(ite %s %s %s)' % (self.atom(d + 1, prop), sub(), sub())

    def rterm(self, d, derived=False, prop=False):
        """A real term; derived ones do not read the real state variable,
        so that it takes finitely many values."""
        r = self.r
        reals = [] if derived else [v for v, srt in self.vars if srt == 'Real']
        if d >= 3 or r.random() < 0.25:
            if reals and r.random() < 0.6:
                return r.choice(reals)
            return '(/ (to_real %s) %s)' % (self.iterm(d + 1, prop), rnum(r.choice([2, 3, -2])))
        c = r.random()
        sub = lambda: self.rterm(d + 1, derived, prop)
        if c < 0.3:
            return '(+ %s %s)' % (sub(), rnum(Fraction(r.randint(-3, 3), r.choice([1, 2]))))
        if c < 0.45:
            return '(* %s %s)' % (rnum(Fraction(r.choice([-1, 1, 3]), r.choice([1, 2]))), sub())
        if c < 0.6:
            return '(to_real %s)' % self.iterm(d + 1, prop)
        if c < 0.75:
            return '(- %s %s)' % (sub(), sub())
        return '(ite %s %s %s)' % (self.atom(d + 1, prop), sub(), sub())

    def atom(self, d, prop=False):
        r = self.r
        if self.bools and r.random() < 0.15:
            b = r.choice(self.bools)
            return b if r.random() < 0.5 else '(not %s)' % b
        c = r.random()
        has_real = any(srt == 'Real' for _, srt in self.vars)
        if c < 0.3 and has_real:
            return '(%s %s %s)' % (r.choice(['<', '<=', '=']), self.rterm(d, prop=prop), self.rterm(d, prop=prop))
        if c < 0.4:
            return '(is_int %s)' % self.rterm(d, prop=prop)
        op = r.choice(['<=', '<', '=', 'distinct', '>='])
        return '(%s %s %s)' % (op, self.iterm(d, prop), self.iterm(d, prop))

    def ev(self, e, env):
        return lev(e, env)


def lev(e, env):
    if isinstance(e, str):
        if e in ('true', 'false'):
            return e == 'true'
        if re.fullmatch(r'\d+', e):
            return int(e)
        if re.fullmatch(r'\d+\.\d+', e):
            return Fraction(e)
        return env[e]
    op = e[0]
    if op == 'not':
        return not lev(e[1], env)
    if op == 'and':
        return all(lev(x, env) for x in e[1:])
    if op == 'or':
        return any(lev(x, env) for x in e[1:])
    if op == 'ite':
        return lev(e[2], env) if lev(e[1], env) else lev(e[3], env)
    a = [lev(x, env) for x in e[1:]]
    if op == '-' and len(a) == 1:
        return -a[0]
    if op == '+':
        return a[0] + a[1]
    if op == '-':
        return a[0] - a[1]
    if op == '*':
        return a[0] * a[1]
    if op == '/':
        return Fraction(a[0]) / a[1]
    if op in ('div', 'mod'):
        x, c = a
        m = x % abs(c)
        return m if op == 'mod' else (x - m) // c
    if op == 'abs':
        return abs(a[0])
    if op == 'to_real':
        return Fraction(a[0])
    if op == 'to_int':
        return math.floor(a[0])
    if op == 'is_int':
        return Fraction(a[0]).denominator == 1
    cmp = {'<=': lambda: a[0] <= a[1], '<': lambda: a[0] < a[1], '>=': lambda: a[0] >= a[1],
           '>': lambda: a[0] > a[1], '=': lambda: a[0] == a[1], 'distinct': lambda: a[0] != a[1]}
    return cmp[op]()


# --- exact semantics -------------------------------------------------------------------------

def signed(v, w):
    return v - (1 << w) if v >> (w - 1) & 1 else v


def ev(e, env, width):
    """Value of e: (int, width) for bit-vectors, bool for formulas."""
    if isinstance(e, str):
        if e.startswith('#b'):
            return (int(e[2:], 2), len(e) - 2)
        if e == 'true':
            return True
        if e == 'false':
            return False
        v = env[e]
        return v if isinstance(v, bool) else (v, width[e])
    op = e[0]
    if isinstance(op, list):
        idx = op[1]
        if idx == 'extract':
            hi, lo = int(op[2]), int(op[3])
            v, _ = ev(e[1], env, width)
            return ((v >> lo) & ((1 << (hi - lo + 1)) - 1), hi - lo + 1)
        k = int(op[2])
        v, w = ev(e[1], env, width)
        if idx == 'zero_extend':
            return (v, w + k)
        if idx == 'sign_extend':
            return (signed(v, w) % (1 << (w + k)), w + k)
        k %= w
        if idx == 'rotate_left':
            return (((v << k) | (v >> (w - k))) & ((1 << w) - 1), w)
        if idx == 'rotate_right':
            return (((v >> k) | (v << (w - k))) & ((1 << w) - 1), w)
        raise ValueError(op)
    if op == 'not':
        return not ev(e[1], env, width)
    if op == 'and':
        return all(ev(x, env, width) for x in e[1:])
    if op == 'or':
        return any(ev(x, env, width) for x in e[1:])
    if op == 'ite':
        return ev(e[2], env, width) if ev(e[1], env, width) else ev(e[3], env, width)
    if op == '=':
        return ev(e[1], env, width) == ev(e[2], env, width)
    if op == 'distinct':
        return ev(e[1], env, width) != ev(e[2], env, width)
    args = [ev(x, env, width) for x in e[1:]]
    if op == 'concat':
        (a, wa), (b, wb) = args
        return ((a << wb) | b, wa + wb)
    w = args[0][1]
    m = (1 << w) - 1
    if op == 'bvnot':
        return (~args[0][0] & m, w)
    if op == 'bvneg':
        return (-args[0][0] & m, w)
    a, b = args[0][0], args[1][0]
    sa, sb = signed(a, w), signed(b, w)
    cmp = {'bvult': a < b, 'bvule': a <= b, 'bvugt': a > b, 'bvuge': a >= b,
           'bvslt': sa < sb, 'bvsle': sa <= sb, 'bvsgt': sa > sb, 'bvsge': sa >= sb}
    if op in cmp:
        return cmp[op]
    if op == 'bvadd':
        r = a + b
    elif op == 'bvsub':
        r = a - b
    elif op == 'bvmul':
        r = a * b
    elif op == 'bvand':
        r = a & b
    elif op == 'bvor':
        r = a | b
    elif op == 'bvxor':
        r = a ^ b
    elif op == 'bvudiv':
        r = m if b == 0 else a // b
    elif op == 'bvurem':
        r = a if b == 0 else a % b
    elif op == 'bvshl':
        r = 0 if b >= w else a << b
    elif op == 'bvlshr':
        r = 0 if b >= w else a >> b
    elif op == 'bvashr':
        r = (m if sa < 0 else 0) if b >= w else sa >> b
    else:
        raise ValueError(op)
    return (r & m, w)


class Explicit:
    def __init__(self, s):
        self.s = s
        self.names = [v for v, _ in s.vars] + s.bools
        self.guards = [(parse(g)[0], {v: parse(u)[0] for v, u in upd.items()}) for g, upd in s.cmds]
        self.prop = parse(s.prop)[0]

    def inits(self):
        s = self.s
        states = [{}]
        for v, w in s.vars:
            it = s.init[v]
            vals = [it[1]] if it[0] == '=' else list(range(it[1], it[2] + 1))
            states = [dict(d, **{v: x}) for d in states for x in vals]
        for b in s.bools:
            vals = [True, False] if s.init[b] is None else [s.init[b]]
            states = [dict(d, **{b: x}) for d in states for x in vals]
        return states

    def input_vals(self):
        vals = [{}]
        for v, _ in self.s.inputs:
            vals = [dict(d, **{v: x}) for d in vals for x in self.s.input_domain(v)]
        return vals

    def succ(self, st, inp):
        env = dict(st, **inp)
        out = []
        for g, upd in self.guards:
            if self.s.ev(g, env):
                out.append({v: self.s.ev(upd[v], env) for v in self.names})
        return out

    def ok(self, st):
        return self.s.ev(self.prop, st)

    def bfs(self, max_states=20000):
        key = lambda st: tuple(st[v] for v in self.names)
        seen, q = set(), deque()
        for st in self.inits():
            if key(st) not in seen:
                seen.add(key(st))
                q.append((st, 0))
        inputs = self.input_vals()
        while q:
            st, d = q.popleft()
            if not self.ok(st):
                return 'unsafe', d
            if len(seen) > max_states:
                return 'unknown', None
            for inp in inputs:
                for t in self.succ(st, inp):
                    if key(t) not in seen:
                        seen.add(key(t))
                        q.append((t, d + 1))
        return 'safe', None

    def is_init(self, st):
        return any(all(st[v] == i[v] for v in self.names) for i in self.inits())

    def step_ok(self, st, t):
        """Some input value leads from st to t (the trace's input values
        need not be given)."""
        return any(all(u[v] == t[v] for v in self.names) for inp in self.input_vals() for u in self.succ(st, inp))


# --- files -----------------------------------------------------------------------------------

def sort_of(s, v):
    return s.sort_text(v)


def init_formula(s):
    parts = []
    for v, _ in s.vars:
        it = s.init[v]
        if it[0] == '=':
            parts.append('(= %s %s)' % (v, s.num_text(v, it[1])))
        else:
            parts.append('(and (%s %s %s) (%s %s %s))' % (s.le(), s.num_text(v, it[1]), v, s.le(), v,
                                                           s.num_text(v, it[2])))
    for b in s.bools:
        if s.init[b] is not None:
            parts.append(b if s.init[b] else '(not %s)' % b)
    return '(and %s)' % ' '.join(parts) if len(parts) > 1 else parts[0]


def trans_formula(s, nxt):
    cmds = []
    for g, upd in s.cmds:
        parts = [g] + ['(= %s %s)' % (nxt(v), upd[v]) for v in [v for v, _ in s.vars] + s.bools]
        cmds.append('(and %s)' % ' '.join(parts))
    tr = '(or %s)' % ' '.join(cmds)
    c = s.input_constraint()
    return '(and %s %s)' % (tr, c) if c else tr


def to_vmt(s):
    out = []
    for v in [v for v, _ in s.vars] + s.bools:
        out.append('(declare-fun %s () %s)' % (v, sort_of(s, v)))
        out.append('(declare-fun %s.next () %s)' % (v, sort_of(s, v)))
    for v, _ in s.inputs:
        out.append('(declare-fun %s () %s)' % (v, sort_of(s, v)))
    for v in [v for v, _ in s.vars] + s.bools:
        out.append('(define-fun .sv.%s () %s (! %s :next %s.next))' % (v, sort_of(s, v), v, v))
    out.append('(define-fun .init () Bool (! %s :init true))' % init_formula(s))
    out.append('(define-fun .trans () Bool (! %s :trans true))' % trans_formula(s, lambda v: v + '.next'))
    out.append('(define-fun .prop () Bool (! %s :invar-property 0))' % s.prop)
    return '\n'.join(out) + '\n'


def to_horn(s):
    names = [v for v, _ in s.vars] + s.bools
    cur = ' '.join('(%s %s)' % (v, sort_of(s, v)) for v in names)
    nxt = ' '.join('(%s_n %s)' % (v, sort_of(s, v)) for v in names)
    inp = ' '.join('(%s %s)' % (v, sort_of(s, v)) for v, _ in s.inputs)
    app = '(Inv %s)' % ' '.join(names) if names else 'Inv'
    appn = '(Inv %s)' % ' '.join(v + '_n' for v in names)
    out = ['(set-logic HORN)',
           '(declare-fun Inv (%s) Bool)' % ' '.join(sort_of(s, v) for v in names),
           '(assert (forall (%s) (=> %s %s)))' % (cur, init_formula(s), app),
           '(assert (forall (%s %s %s) (=> (and %s %s) %s)))' % (cur, nxt, inp, app,
                                                               trans_formula(s, lambda v: v + '_n'), appn),
           '(assert (forall (%s) (=> (and %s (not %s)) false)))' % (cur, app, s.prop),
           '(check-sat)']
    return '\n'.join(out) + '\n'


# --- the library's witnesses -----------------------------------------------------------------

value = oracle.value_of


def parse_trace(lines):
    return oracle.parse_trace(lines)


def replay(ex, steps):
    if not steps:
        return 'empty trace'
    states = []
    for i, st in enumerate(steps):
        missing = [v for v in ex.names if v not in st]
        if missing:
            return 'step %d lacks %s' % (i, missing)
        states.append({v: st[v] for v in ex.names})
    if not ex.is_init(states[0]):
        return 'first state not initial'
    for i in range(len(states) - 1):
        if not ex.step_ok(states[i], states[i + 1]):
            return 'no transition from step %d' % i
    if ex.ok(states[-1]):
        return 'last state satisfies the property'
    return None


def run(cmd, timeout):
    try:
        return output_lines(subprocess.run(cmd, capture_output=True, text=True, timeout=timeout))
    except subprocess.TimeoutExpired:
        return ['unknown']


def z3_answer(path, timeout):
    out, _ = oracle.peer_query(['z3', '-T:%d' % int(timeout), path], None, timeout + 5)
    return 'timeout' if out is None else out.strip()


ENGINES = {'0': 'IC3', '1': 'IC3 with implicit abstraction', '5': 'CTIGAR'}


def check_engine(runner, path, ex, truth, depth, mode, opts, timeout, tmp, tally):
    for name in ('init', 'cons', 'prop'):
        p = os.path.join(tmp, name + '.smt2')
        if os.path.exists(p):
            os.remove(p)
    lines = run([runner, '-m', mode, '-w', '-c', '-d', tmp] + opts + [path], timeout)
    v = lines[0] if lines else 'error: no output'
    t = tally.setdefault(mode, dict(safe=0, unsafe=0, unknown=0))
    if v == 'safe':
        t['safe'] += 1
        if truth == 'unsafe':
            return v, 'safe, but a violation exists at depth %d' % depth
        if 'witness check: ok' not in lines:
            return v, 'witness checker rejects the invariant'
        for name in ('init', 'cons', 'prop'):
            if z3_answer(os.path.join(tmp, name + '.smt2'), 60) != 'unsat':
                return v, 'z3 does not prove the %s obligation' % name
    elif v == 'unsafe':
        t['unsafe'] += 1
        try:
            why = replay(ex, parse_trace(lines))
        except (ValueError, IndexError, KeyError) as e:
            why = 'unreadable trace: %s' % e
        if why:
            return v, 'bad counterexample: ' + why
        if truth == 'safe':
            return v, 'unsafe, but every reachable state is safe'
        if 'witness check: ok' not in lines:
            return v, 'witness checker rejects the trace'
    elif v == 'unknown':
        t['unknown'] += 1
    else:
        return v, v
    return v, None


def check_bounded(runner, path, ex, truth, depth, bound, timeout, tally):
    for mode, name in (('4', 'BMC'), ('6', 'k-induction')):
        tally['bounded'] += 1
        lines = run_lines([runner, '-m', mode, '-w', '-o', 'bmc.max_k=%d' % bound, path], timeout,
                          must_answer=truth == 'unsafe' and depth <= bound)
        v = lines[0] if lines else 'error: no output'
        if v == 'unsafe':
            try:
                steps = parse_trace(lines)
                why = replay(ex, steps)
            except (ValueError, IndexError, KeyError) as e:
                why = 'unreadable trace: %s' % e
            if why:
                return '%s: bad counterexample: %s' % (name, why)
            if truth == 'unsafe' and len(steps) != depth + 1:
                return '%s: counterexample of %d states, the shortest has %d' % (name, len(steps), depth + 1)
        elif v == 'safe':
            if truth == 'unsafe':
                return '%s: safe, but a violation exists at depth %d' % (name, depth)
        elif v in ('unknown', 'time-out'):
            if truth == 'unsafe' and depth <= bound:
                return '%s: %s, no counterexample within %d, the search has one at depth %d' % (
                    name, v, bound, depth)
        elif not v.startswith('error: error retrieving witness'):
            return '%s: %s' % (name, v)
    return None


def main():
    args = sys.argv[1:]
    timeout, keep, opts, bound, modes, family = 20.0, False, [], 0, ['0', '1', '5'], 'bv'
    pos = []
    i = 0
    while i < len(args):
        if args[i] == '-t':
            timeout = float(args[i + 1]); i += 2
        elif args[i] == '-m':
            modes = args[i + 1].split(','); i += 2
        elif args[i] == '-b':
            bound = int(args[i + 1]); i += 2
        elif args[i] == '-k':
            keep = True; i += 1
        elif args[i] == '-f':
            family = args[i + 1]; i += 2
        elif args[i] == '-o':
            opts += ['-o', args[i + 1]]; i += 2
        else:
            pos.append(args[i]); i += 1
    if len(pos) != 3:
        print(__doc__)
        return 2
    if not shutil.which('z3'):
        print('z3 not installed')
        return 77
    runner, first = pos[0], campaign.seed(int(pos[1]))
    count = campaign.rounds(int(pos[2]), int(pos[2]))
    tally = dict(oracle_safe=0, oracle_unsafe=0, oracle_unknown=0, horn_agree=0, horn_unknown=0, bounded=0)
    engines = {}
    bad = []
    tmp = tempfile.mkdtemp(prefix='ic3smt_bv_')
    try:
        for seed in range(first, first + count):
            s = (LiraSys if family == 'lira' else Sys)(seed)
            ex = Explicit(s)
            truth, depth = ex.bfs()
            tally['oracle_' + truth] += 1
            path = os.path.join(tmp, 's%d.vmt' % seed)
            with open(path, 'w') as f:
                f.write(to_vmt(s))
            hp = os.path.join(tmp, 'h%d.smt2' % seed)
            with open(hp, 'w') as f:
                f.write(to_horn(s))
            z = z3_answer(hp, timeout)
            problem = None
            if z in ('sat', 'unsat'):
                zv = 'safe' if z == 'sat' else 'unsafe'
                if truth != 'unknown' and zv != truth:
                    problem = 'oracles disagree: search %s, z3 on the Horn clauses %s' % (truth, zv)
                elif truth == 'unknown':
                    truth = zv
            else:
                tally['horn_unknown'] += 1
            for mode in modes:
                if problem:
                    break
                v, why = check_engine(runner, path, ex, truth, depth, mode, opts, timeout, tmp, engines)
                if why:
                    problem = '%s: %s' % (ENGINES.get(mode, 'mode ' + mode), why)
                elif v in ('safe', 'unsafe') and z in ('sat', 'unsat'):
                    if (v == 'safe') != (z == 'sat'):
                        problem = '%s answers %s, z3 on the Horn clauses %s' % (ENGINES.get(mode, mode), v, z)
                    else:
                        tally['horn_agree'] += 1
            if bound and not problem:
                problem = check_bounded(runner, path, ex, truth, depth if truth == 'unsafe' else None, bound,
                                        timeout, tally)
            if problem:
                bad.append((seed, problem))
                print('seed %d: %s' % (seed, problem), flush=True)
                if keep:
                    shutil.copy(path, 'ic3smt_%s_seed%d.vmt' % (family, seed))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for mode in modes:
        t = engines.get(mode, dict(safe=0, unsafe=0, unknown=0))
        print('%s: %d safe certified, %d unsafe replayed, %d undecided'
              % (ENGINES.get(mode, 'mode ' + mode), t['safe'], t['unsafe'], t['unknown']))
    print('checked %d systems (search: %d unsafe, %d safe, %d open; z3 undecided on %d): %d verdicts agree with '
          'z3, %d bounded runs, %d disagreements' % (count, tally['oracle_unsafe'], tally['oracle_safe'],
                                                     tally['oracle_unknown'], tally['horn_unknown'],
                                                     tally['horn_agree'], tally['bounded'], len(bad)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
