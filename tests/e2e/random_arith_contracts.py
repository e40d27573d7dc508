#!/usr/bin/env python3
"""Random two-level contract specifications over integer, real, continuous
and Boolean ports, checked with every engine of the contract commands.

Each round writes a system refined into two subcomponents whose contracts
compare sums of ports with constants under always, in the future, never,
until, X, Y, O and H (with next values inside atoms, and derivatives of
continuous ports), and checks:

- refinement in discrete time (default engine, SMT or SAT bounded model
  checking, -a ic3 where the ports allow it) and again in the default
  hybrid time domain (default, -a ic3, -a bmc, -a bdd for finite ranges),
  where a specification without continuous ports must get the verdicts of
  discrete time; every NOT OK obligation's trace is replayed: the
  obligation formula (subcontract guarantees, assumption and negated
  guarantee, or the environment form) is evaluated on the printed lasso
  with exact rationals (a finite trace must decide it whatever follows; a
  loop that the k-zeno check repeats with a value shifted is unrolled with
  the shift; of the states marked as loop starts one must give a witness);
- "range" rounds: integer ports only, and the same specification written
  with the ports typed 0..3, checked with -a bdd, -a ic3, the default
  engine and SAT bounded model checking, must get the verdicts of the
  integer specification, in which the system assumption keeps the inputs
  in the range and an extra subcontract guarantees that every subcomponent
  output stays in it;
- consistency of every assumption and guarantee, in both time domains (and
  for range rounds against the integer copy whose formulas are conjoined
  with the ranges), every witness replayed;
- entailment and possibility questions over the subcomponents' contracts,
  default engine and -a bmc, both time domains, traces replayed;
- "async" rounds: the refinement written ASYNC, engines compared only;
- "cont" rounds (hybrid time only): engines compared only;
- "contexpr" rounds (hybrid time only, not in the default list): a "cont"
  specification and its copy in which every continuous system output is
  connected to an expression over its driver (o := p.v + 3, o := 2 - p.v)
  and the system contracts read o back through the inverse expression
  (o - 3, next(o) - 3, der(o); 2 - o, 2 - next(o), -1 * der(o)): both
  have the same obligations, so every decided verdict must agree.

Decided verdicts must agree exactly; BOUND OK is accepted only where the
decided verdict is OK, or NOT OK with a counterexample longer than the bound.
Runs beyond the time limit are counted, not failed (a model whose values
drift for ever has no lasso, so the default engine may not end).

usage: random_arith_contracts.py ZELK ROUNDS SEED [-k BOUND] [-t SECONDS]
       [--kinds range,real,realonly,cont,asyncrange,asyncreal,contexpr] [-v] [--keep DIR]
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import oracle  # noqa: E402

LO, HI = 0, 3  # the finite range of the "range" rounds

# ----------------------------------------------------------------------------
# Formulas: tuples.  Terms: ('var', name) ('const', Fraction) ('add', t, t)
# ('sub', t, t) ('mul', c, t) ('next', name).  Formulas: ('bool', name)
# ('cmp', op, t, t) ('not', f) ('and', f, f) ('or', f, f) ('imp', f, f)
# ('G', f) ('F', f) ('never', f) ('U', f, f) ('X', f) ('Y', f) ('O', f)
# ('H', f) ('true',) ('false',)


def fmt_const(c):
    if c.denominator == 1:
        return str(c.numerator) if c >= 0 else "(- %d)" % -c.numerator
    s = "%s" % (float(c))
    return s if c >= 0 else "(- %s)" % s[1:]


def pterm(t):
    k = t[0]
    if k == 'var':
        return t[1]
    if k == 'const':
        return fmt_const(t[1])
    if k == 'add':
        return "(%s + %s)" % (pterm(t[1]), pterm(t[2]))
    if k == 'sub':
        return "(%s - %s)" % (pterm(t[1]), pterm(t[2]))
    if k == 'mul':
        return "(%s * %s)" % (fmt_const(t[1]), pterm(t[2]))
    if k == 'next':
        return "next(%s)" % t[1]
    if k == 'der':
        return "der(%s)" % t[1]
    raise ValueError(t)


UNARY = {'not': 'not', 'G': 'always', 'F': 'in the future', 'never': 'never',
         'X': 'X', 'Y': 'Y', 'O': 'O', 'H': 'H'}
BINARY = {'and': 'and', 'or': 'or', 'imp': '->', 'U': 'U'}


def pform(f):
    k = f[0]
    if k == 'true':
        return "TRUE"
    if k == 'false':
        return "FALSE"
    if k == 'bool':
        return f[1]
    if k == 'cmp':
        return "(%s %s %s)" % (pterm(f[2]), f[1], pterm(f[3]))
    if k in UNARY:
        return "(%s %s)" % (UNARY[k], pform(f[1]))
    if k in BINARY:
        return "(%s %s %s)" % (pform(f[1]), BINARY[k], pform(f[2]))
    raise ValueError(f)


def rename(f, m):
    """The formula with port names mapped through m (names not in m stay)."""
    if isinstance(f, tuple):
        if f[0] in ('var', 'next', 'bool'):
            return (f[0], m.get(f[1], f[1]))
        return tuple(rename(x, m) for x in f)
    return f


def past_depth(f):
    if not isinstance(f, tuple):
        return 0
    d = max([past_depth(x) for x in f[1:]] + [0])
    return d + 1 if f[0] in ('Y', 'O', 'H') else d


def conj(fs):
    out = None
    for f in fs:
        out = f if out is None else ('and', out, f)
    return out if out is not None else ('true',)


# ----------------------------------------------------------------------------
# Evaluation on a lasso: states[0..n-1], successor of n-1 is loop.

class Lasso:
    """An infinite path given by a prefix and a loop.  Values in `shifts`
    grow by their gain at every turn of the loop (the k-zeno check may
    repeat a loop with a value shifted): the loop is unrolled depth + 2
    times, and the last copy is read as repeating, its next values those of
    the following turn."""

    def __init__(self, states, loop, depth, shifts=None):
        shifts = shifts or {}
        body = states[loop:]
        copies = depth + 2

        def turn(st, j):
            out = dict(st)
            for x, gain in shifts.items():
                out[x] = out[x] + gain * j
            return out
        self.states = list(states)
        for j in range(1, copies + 1):
            self.states += [turn(st, j) for st in body]
        self.loop = len(states) + len(body) * (copies - 1)
        self.n = len(self.states)
        self.after = turn(body[0], copies + 1)

    def succ(self, i):
        return i + 1 if i + 1 < self.n else self.loop

    def next_state(self, i):
        return self.states[i + 1] if i + 1 < self.n else self.after


def eval_term(t, lasso, i):
    k = t[0]
    if k == 'var':
        return lasso.states[i][t[1]]
    if k == 'const':
        return t[1]
    if k == 'add':
        return eval_term(t[1], lasso, i) + eval_term(t[2], lasso, i)
    if k == 'sub':
        return eval_term(t[1], lasso, i) - eval_term(t[2], lasso, i)
    if k == 'mul':
        return t[1] * eval_term(t[2], lasso, i)
    if k == 'next':
        return lasso.next_state(i)[t[1]]
    raise ValueError(t)


CMP = {'=': lambda a, b: a == b, '!=': lambda a, b: a != b,
       '<': lambda a, b: a < b, '<=': lambda a, b: a <= b,
       '>': lambda a, b: a > b, '>=': lambda a, b: a >= b}


def evaluate(f, lasso):
    """Truth values of f at every position of the lasso."""
    n, loop = lasso.n, lasso.loop
    k = f[0]
    if k == 'true':
        return [True] * n
    if k == 'false':
        return [False] * n
    if k == 'bool':
        return [bool(lasso.states[i][f[1]]) for i in range(n)]
    if k == 'cmp':
        return [CMP[f[1]](eval_term(f[2], lasso, i), eval_term(f[3], lasso, i))
                for i in range(n)]
    a = evaluate(f[1], lasso)
    if k == 'not':
        return [not x for x in a]
    if k == 'X':
        return [a[lasso.succ(i)] for i in range(n)]
    if k == 'Y':
        return [i > 0 and a[i - 1] for i in range(n)]
    if k == 'O':
        out, acc = [], False
        for i in range(n):
            acc = acc or a[i]
            out.append(acc)
        return out
    if k == 'H':
        out, acc = [], True
        for i in range(n):
            acc = acc and a[i]
            out.append(acc)
        return out
    if k in ('G', 'F', 'never'):
        inloop = a[loop:]
        res = [None] * n
        if k == 'G':
            cur = all(inloop)
            for i in range(n - 1, -1, -1):
                if i >= loop:
                    res[i] = cur
                else:
                    cur = cur and a[i]
                    res[i] = cur
            return res
        cur = any(inloop)
        for i in range(n - 1, -1, -1):
            if i >= loop:
                res[i] = cur
            else:
                cur = cur or a[i]
                res[i] = cur
        return res if k == 'F' else [not x for x in res]
    b = evaluate(f[2], lasso)
    if k == 'and':
        return [x and y for x, y in zip(a, b)]
    if k == 'or':
        return [x or y for x, y in zip(a, b)]
    if k == 'imp':
        return [(not x) or y for x, y in zip(a, b)]
    if k == 'U':
        # least fixpoint: r = b or (a and X r), iterated to stability
        r = list(b)
        changed = True
        while changed:
            changed = False
            for i in range(n - 1, -1, -1):
                v = b[i] or (a[i] and r[lasso.succ(i)])
                if v != r[i]:
                    r[i] = v
                    changed = True
        return r
    raise ValueError(f)


def k_not(x):
    return None if x is None else not x


def k_and(x, y):
    if x is False or y is False:
        return False
    return None if x is None or y is None else True


def k_or(x, y):
    return k_not(k_and(k_not(x), k_not(y)))


def evaluate_finite(f, states):
    """Three-valued truth values of f on a finite path (None: depends on
    how the path goes on)."""
    n = len(states)

    def term(t, i):
        k = t[0]
        if k == 'var':
            return states[i][t[1]]
        if k == 'const':
            return t[1]
        if k == 'next':
            return states[i + 1][t[1]] if i + 1 < n else None
        if k == 'mul':
            v = term(t[2], i)
            return None if v is None else t[1] * v
        a, b = term(t[1], i), term(t[2], i)
        if a is None or b is None:
            return None
        return a + b if k == 'add' else a - b
    k = f[0]
    if k in ('true', 'false'):
        return [k == 'true'] * n
    if k == 'bool':
        return [bool(states[i][f[1]]) for i in range(n)]
    if k == 'cmp':
        out = []
        for i in range(n):
            a, b = term(f[2], i), term(f[3], i)
            out.append(None if a is None or b is None else CMP[f[1]](a, b))
        return out
    a = evaluate_finite(f[1], states)
    if k == 'not':
        return [k_not(x) for x in a]
    if k == 'X':
        return [a[i + 1] if i + 1 < n else None for i in range(n)]
    if k == 'Y':
        return [i > 0 and a[i - 1] for i in range(n)]
    if k in ('O', 'H'):
        out, acc = [], (k == 'H')
        for i in range(n):
            acc = k_and(acc, a[i]) if k == 'H' else k_or(acc, a[i])
            out.append(acc)
        return out
    if k in ('G', 'F', 'never'):
        out, acc = [None] * n, None
        for i in range(n - 1, -1, -1):
            acc = k_and(a[i], acc) if k == 'G' else k_or(a[i], acc)
            out[i] = acc
        return [k_not(x) for x in out] if k == 'never' else out
    b = evaluate_finite(f[2], states)
    if k == 'and':
        return [k_and(x, y) for x, y in zip(a, b)]
    if k == 'or':
        return [k_or(x, y) for x, y in zip(a, b)]
    if k == 'imp':
        return [k_or(k_not(x), y) for x, y in zip(a, b)]
    if k == 'U':
        out, acc = [None] * n, None
        for i in range(n - 1, -1, -1):
            acc = k_or(b[i], k_and(a[i], acc))
            out[i] = acc
        return out
    raise ValueError(f)


# ----------------------------------------------------------------------------
# Specifications

class Comp:
    def __init__(self, name):
        self.name = name
        self.ports = []      # (name, dir, type) with type 'int' 'real' 'bool'
        self.contracts = []  # (name, assumption, guarantee)

    def typ(self, p):
        return dict((n, t) for n, _, t in self.ports)[p]


class Spec:
    def __init__(self):
        self.system = None
        self.subs = []          # (instance, Comp)
        self.connections = []   # (lhs, rhs) qualified names ("p.x", "o")
        self.refinedby = {}     # system contract -> [(instance, contract)]


def gen_term(rng, nums, allow_next, depth=0, conts=()):
    r = rng.random()
    if conts and r < 0.25:
        return ('der', rng.choice(conts))
    if depth < 1 and r < 0.3 and len(nums) > 0:
        op = rng.choice(['add', 'sub'])
        return (op, gen_term(rng, nums, allow_next, depth + 1),
                gen_term(rng, nums, allow_next, depth + 1))
    if r < 0.4 and depth < 1:
        return ('mul', Fraction(rng.choice([2, -1, 3])), ('var', rng.choice(nums)))
    if allow_next and r < 0.55:
        return ('next', rng.choice(nums))
    if r < 0.65:
        return ('const', Fraction(rng.randint(-1, 4)))
    return ('var', rng.choice(nums))


def gen_atom(rng, comp, allow_next, reals):
    nums = [n for n, _, t in comp.ports if t != 'bool']
    bools = [n for n, _, t in comp.ports if t == 'bool']
    conts = [n for n, _, t in comp.ports if t == 'cont']
    if bools and (not nums or rng.random() < 0.2):
        return ('bool', rng.choice(bools))
    if conts and rng.random() < 0.15:
        x = rng.choice(conts)
        return ('cmp', '=', ('next', x), ('var', x))  # no jump
    op = rng.choice(['=', '!=', '<', '<=', '>', '>='])
    if conts and rng.random() < 0.4:
        # a derivative alone against a constant
        return ('cmp', rng.choice(['=', '<=', '>=']), ('der', rng.choice(conts)),
                ('const', Fraction(rng.randint(-2, 2))))
    lhs = gen_term(rng, nums, allow_next)
    while not names_of(lhs, set()):
        lhs = gen_term(rng, nums, allow_next)
    if rng.random() < 0.6:
        c = Fraction(rng.randint(-1, 4))
        if reals and rng.random() < 0.2:
            c += Fraction(1, 2)
        rhs = ('const', c)
    else:
        rhs = gen_term(rng, nums, allow_next)
    return ('cmp', op, lhs, rhs)


def gen_state(rng, comp, depth, allow_next, reals):
    """A formula without future operators (past ones allowed)."""
    r = rng.random()
    if depth <= 0 or r < 0.45:
        return gen_atom(rng, comp, allow_next, reals)
    if r < 0.6:
        return ('not', gen_state(rng, comp, depth - 1, allow_next, reals))
    if r < 0.85:
        return (rng.choice(['and', 'or', 'imp']),
                gen_state(rng, comp, depth - 1, allow_next, reals),
                gen_state(rng, comp, depth - 1, allow_next, reals))
    return (rng.choice(['Y', 'Y', 'O', 'H']),
            gen_state(rng, comp, depth - 1, False, reals))


def gen_temporal(rng, comp, reals):
    s = lambda d=1: gen_state(rng, comp, d, True, reals)
    shapes = [
        lambda: ('G', s()),
        lambda: ('G', s(2)),
        lambda: ('G', ('imp', s(0), ('F', s(0)))),
        lambda: ('G', ('imp', s(0), ('X', s(0)))),
        lambda: ('F', s()),
        lambda: ('never', s()),
        lambda: ('and', s(0), ('G', s())),
        lambda: ('U', s(0), s(0)),
        lambda: ('G', ('F', s(0))),
        lambda: ('F', ('G', s(0))),
        lambda: ('X', s()),
        lambda: s(),
    ]
    f = rng.choice(shapes)()
    if rng.random() < 0.25:
        f = ('and', f, rng.choice(shapes)())
    return f


def gen_spec(rng, kind):
    """kind 'range': integer and Boolean ports; 'real': reals too;
    'realonly': real and Boolean; 'cont': continuous ports too."""
    types, num = {
        'range': (['int', 'int', 'bool'], ['int']),
        'real': (['int', 'real', 'real', 'bool'], ['int', 'real']),
        'realonly': (['real', 'real', 'bool'], ['real']),
        'cont': (['cont', 'real', 'cont', 'bool', 'int'], ['cont', 'cont', 'real', 'int']),
    }[kind]
    spec = Spec()
    sysc = Comp('Sys')
    P, Q = Comp('P'), Comp('Q')
    # ports: P reads system inputs, Q reads system inputs or P's outputs,
    # the system outputs come from P or Q
    n_in = rng.randint(1, 2)
    for i in range(n_in):
        t = rng.choice(num) if i == 0 else rng.choice(types)
        sysc.ports.append(('i%d' % i, 'in', t))
    for i in range(rng.randint(1, 2)):
        P.ports.append(('u%d' % i, 'in', rng.choice([t for _, _, t in sysc.ports])))
    for i in range(rng.randint(1, 2)):
        P.ports.append(('v%d' % i, 'out', rng.choice(num) if i == 0 else rng.choice(types)))
    srcq = [('i%d' % i, t) for i, (_, _, t) in enumerate(sysc.ports)] + \
           [('p.' + n, t) for n, d, t in P.ports if d == 'out']
    qin = []
    for i in range(rng.randint(1, 2)):
        src, t = rng.choice(srcq)
        Q.ports.append(('x%d' % i, 'in', t))
        qin.append(('q.x%d' % i, src))
    Q.ports.append(('y0', 'out', rng.choice(num)))
    outs = [('p.' + n, t) for n, d, t in P.ports if d == 'out'] + \
           [('q.' + n, t) for n, d, t in Q.ports if d == 'out']
    sysouts = []
    for i in range(rng.randint(1, 2)):
        src, t = rng.choice(outs) if i else outs[-1]
        sysc.ports.append(('o%d' % i, 'out', t))
        sysouts.append(('o%d' % i, src))
    spec.system = sysc
    spec.subs = [('p', P), ('q', Q)]
    for n, d, t in P.ports:
        if d == 'in':
            cands = [m for m, dd, tt in sysc.ports if dd == 'in' and tt == t]
            spec.connections.append(('p.' + n, rng.choice(cands)))
    spec.connections += qin + sysouts
    reals = kind != 'range'
    for comp in (P, Q):
        for c in range(rng.randint(1, 2)):
            a = ('true',) if rng.random() < 0.3 else gen_temporal(rng, comp, reals)
            comp.contracts.append(('k%d' % c, a, gen_temporal(rng, comp, reals)))
    for c in range(rng.randint(1, 2)):
        a = ('true',) if rng.random() < 0.3 else gen_temporal(rng, sysc, reals)
        sysc.contracts.append(('c%d' % c, a, gen_temporal(rng, sysc, reals)))
        subs = []
        for inst, comp in spec.subs:
            ks = [k for k, _, _ in comp.contracts]
            if rng.random() < 0.85:
                subs.append((inst, rng.choice(ks)))
        if not subs:
            subs.append(('p', P.contracts[0][0]))
        spec.refinedby['c%d' % c] = subs
    return spec


def range_of(names):
    return conj([('and', ('cmp', '>=', ('var', n), ('const', Fraction(LO))),
                  ('cmp', '<=', ('var', n), ('const', Fraction(HI)))) for n in names])


def bounded_copy(spec):
    """The integer copy of a range specification for the SMT engines: the
    system assumptions keep the inputs in the range and an extra
    subcomponent guarantees that every subcomponent output stays in it."""
    out = Spec()
    sysc = Comp('Sys')
    sysc.ports = list(spec.system.ports)
    ins = [n for n, d, t in sysc.ports if d == 'in' and t == 'int']
    for name, a, g in spec.system.contracts:
        if ins:
            a = ('and', ('G', range_of(ins)), a) if a != ('true',) else ('G', range_of(ins))
        sysc.contracts.append((name, a, g))
    out.system = sysc
    out.subs = list(spec.subs)
    out.connections = list(spec.connections)
    rc = Comp('Rng')
    k = 0
    for inst, comp in spec.subs:
        for n, d, t in comp.ports:
            if d == 'out' and t == 'int':
                rc.ports.append(('w%d' % k, 'in', 'int'))
                out.connections.append(('r.w%d' % k, '%s.%s' % (inst, n)))
                k += 1
    if k:
        rc.contracts.append(('k0', ('true',), ('G', range_of([n for n, _, _ in rc.ports]))))
        out.subs.append(('r', rc))
    out.refinedby = dict((c, list(s) + ([('r', 'k0')] if k else []))
                         for c, s in spec.refinedby.items())
    return out


TYPE_TEXT = {'int': 'integer', 'real': 'real', 'bool': 'boolean', 'cont': 'continuous'}


def through_expressions(spec, rng):
    """The copy of a specification in which every continuous system output
    is connected to p.v + 3 or 2 - p.v (p.v its driver) and the system
    contracts read the output back through the inverse expression, so that
    the obligations are those of the original."""
    out = Spec()
    out.system = Comp(spec.system.name)
    out.system.ports = list(spec.system.ports)
    out.subs = list(spec.subs)
    out.refinedby = dict(spec.refinedby)
    kinds = dict((n, t) for n, d, t in spec.system.ports if d == 'out')
    inverse = {}
    for lhs, rhs in spec.connections:
        if kinds.get(lhs) == 'cont':
            if rng.random() < 0.5:
                out.connections.append((lhs, '%s + 3' % rhs))
                inverse[lhs] = (lambda t: ('sub', t, ('const', Fraction(3))), Fraction(1))
            else:
                out.connections.append((lhs, '2 - %s' % rhs))
                inverse[lhs] = (lambda t: ('sub', ('const', Fraction(2)), t), Fraction(-1))
        else:
            out.connections.append((lhs, rhs))

    def back(f):
        if not isinstance(f, tuple):
            return f
        if f[0] in ('var', 'next') and f[1] in inverse:
            return inverse[f[1]][0](f)
        if f[0] == 'der' and f[1] in inverse:
            sign = inverse[f[1]][1]
            return f if sign == 1 else ('mul', sign, f)
        if f[0] == 'mul':
            return ('mul', f[1], back(f[2]))
        return tuple(back(x) for x in f)
    out.system.contracts = [(n, back(a), back(g)) for n, a, g in spec.system.contracts]
    return out


def write_spec(spec, ranged=False):
    def ty(t):
        return '%d..%d' % (LO, HI) if ranged and t == 'int' else TYPE_TEXT[t]
    lines = []
    comps = [spec.system] + [c for _, c in spec.subs]
    for comp in comps:
        lines.append('COMPONENT %s%s' % (comp.name, ' system' if comp is spec.system else ''))
        lines.append(' INTERFACE')
        for n, d, t in comp.ports:
            lines.append('  %s PORT %s : %s;' % ('INPUT' if d == 'in' else 'OUTPUT', n, ty(t)))
        for name, a, g in comp.contracts:
            lines.append('  CONTRACT %s' % name)
            lines.append('   assume : %s;' % pform(a))
            lines.append('   guarantee : %s;' % pform(g))
        if comp is spec.system:
            lines.append(' ASYNC REFINEMENT' if getattr(spec, 'asynchronous', False) else ' REFINEMENT')
            for inst, c in spec.subs:
                lines.append('  SUB %s : %s;' % (inst, c.name))
            for lhs, rhs in spec.connections:
                lines.append('  CONNECTION %s := %s;' % (lhs, rhs))
            for c, subs in spec.refinedby.items():
                lines.append('  CONTRACT %s REFINEDBY %s;' % (c, ', '.join('%s.%s' % s for s in subs)))
        lines.append('')
    return '\n'.join(lines)


# ----------------------------------------------------------------------------
# Obligations and their replay

def qualified(spec):
    """System-level formulas of every contract, ports renamed to the names
    the traces print (connections followed to their drivers)."""
    conn = dict(spec.connections)

    def driver(q):
        seen = set()
        while q in conn and q not in seen:
            seen.add(q)
            q = conn[q]
        return q
    res = {}
    sysmap = dict((n, driver(n)) for n, _, _ in spec.system.ports)
    for name, a, g in spec.system.contracts:
        res[('', name)] = (rename(a, sysmap), rename(g, sysmap))
    for inst, comp in spec.subs:
        m = dict((n, driver('%s.%s' % (inst, n))) for n, _, _ in comp.ports)
        for name, a, g in comp.contracts:
            res[(inst, name)] = (rename(a, m), rename(g, m))
    return res


def obligations(spec):
    """(label, formula) of every obligation, in the order they are checked."""
    q = qualified(spec)
    out = []
    for cname, _, _ in spec.system.contracts:
        subs = spec.refinedby.get(cname, [])
        A, G = q[('', cname)]
        norms = [('imp', q[s][0], q[s][1]) for s in subs]
        out.append(('impl %s' % cname, conj(norms + [A, ('not', G)])))
        for i, s in enumerate(subs):
            others = [norms[j] for j in range(len(subs)) if subs[j] != s]
            out.append(('env %s %s.%s' % (cname, s[0], s[1]),
                        conj(others + [A, ('not', q[s][0])])))
    return out


VALUE = re.compile(r"^\s+(\S+) = (.*)$")


def parse_value(text):
    text = text.strip()
    if text == 'TRUE':
        return True
    if text == 'FALSE':
        return False
    neg = False
    if text.startswith('-'):
        neg, text = True, text[1:]
    if text.startswith("f'"):
        text = text[2:]
    v = Fraction(text)
    return -v if neg else v


def parse_trace(lines, prefix='Sys.'):
    """States (dicts over the printed names, values carried over) and the
    indexes of the states marked as loop starts."""
    states, loops, cur = [], [], None
    for ln in lines:
        if '-- Loop starts here' in ln:
            loops.append(len(states))
        elif re.search(r'-> State( Ports)?: \d+\.\d+ <-', ln):
            cur = dict(states[-1]) if states else {}
            states.append(cur)
        elif '-> Transition' in ln:
            cur = None
        else:
            m = VALUE.match(ln)
            if m and cur is not None:
                name = m.group(1)
                if name in ('hreltl_time', 'delta_time'):
                    continue  # the clock of the k-zeno check, shifted in loops
                if name.startswith(prefix):
                    name = name[len(prefix):]
                cur[name] = parse_value(m.group(2))
    return states, loops


def shifted_names(lines, prefix):
    """The values that the notes among `lines` say grow over the loop."""
    names = re.findall(r'repeats with (\S+) shifted', '\n'.join(lines))
    return set(n[len(prefix):] for n in names if n.startswith(prefix))


def names_of(f, acc):
    if isinstance(f, tuple):
        if f[0] in ('var', 'next', 'bool'):
            acc.add(f[1])
        else:
            for x in f[1:]:
                names_of(x, acc)
    return acc


def replay(formula, states, loop, shifted=()):
    """None when the lasso satisfies the formula, else a reason.  `shifted`
    names the values that the trace's notes say grow over the loop.  A value
    the trace never prints must be one the formula does not depend on: the
    formula must hold with it 0 (FALSE) and 3 (TRUE) everywhere."""
    if not states:
        return 'empty trace'
    missing = names_of(formula, set()) - set(states[0])
    for value in ([Fraction(0), Fraction(3)] if missing else [None]):
        why = replay_with(formula, states, loop, shifted, missing, value)
        if why:
            return why
    return None


def replay_with(formula, states, loop, shifted, missing, value):
    full = [dict(s) for s in states]
    for s in full:
        for m in missing:
            s[m] = value
    unprinted = ' (unprinted: %s)' % ', '.join(sorted(missing)) if missing else ''
    if loop is None:
        # a finite counterexample must satisfy the formula however it goes on
        v = evaluate_finite(formula, full)[0]
        if v is not True:
            return 'the finite trace %s the obligation%s' % (
                'violates' if v is False else 'does not decide', unprinted)
        return None
    if len(states) < 2:
        return 'trace too short'
    last, first = full[-1], full[loop]
    shifts = {}
    for k, v in first.items():
        if k in shifted:
            shifts[k] = last[k] - v
        elif last.get(k) != v:
            return 'the last state is not the loop state (%s)' % k
    lasso = Lasso(full[:-1], loop, past_depth(formula), shifts)
    if not evaluate(formula, lasso)[0]:
        return 'the obligation is false on the trace' + unprinted
    return None


# ----------------------------------------------------------------------------
# Running the tool

CHECK = re.compile(r'Checking the correct (implementation|environment) of "([^"]+)"')
VERDICT = re.compile(r'\[(OK|NOT OK|BOUND OK|UNKNOWN|INCONSISTENT)[\],]')


def run_zelk(zelk, work, cmds, timeout):
    path = os.path.join(work, 'run.cmd')
    with open(path, 'w') as f:
        f.write('\n'.join(cmds + ['quit']) + '\n')
    try:
        p = oracle.run_within([zelk, '-quiet', '-source', 'run.cmd'], timeout, cwd=work,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
    except subprocess.TimeoutExpired:
        return None, 'timeout'
    # (the notes of the engines, on the error stream, stay next to the
    # obligation they belong to)
    return p.stdout, p.stdout[-2000:] + ('\nexit %d' % p.returncode if p.returncode else '')


def parse_refinement(out):
    """[(kind, name, verdict, trace lines)] in output order."""
    res = []
    cur = None
    for ln in out.splitlines():
        m = CHECK.search(ln)
        if m:
            cur = [m.group(1), m.group(2), None, []]
            res.append(cur)
            rest = ln[m.end():]
            v = VERDICT.search(rest)
            if v:
                cur[2] = v.group(1)
            else:
                cur[3].append(rest)
            continue
        if cur is not None and cur[2] is None:
            v = VERDICT.search(ln)
            if v and ln.strip().startswith('['):
                cur[2] = v.group(1)
            else:
                cur[3].append(ln)
    return res


def trace_length(lines):
    return sum(1 for ln in lines if re.search(r'-> State( Ports)?: ', ln))


class Campaign:
    def __init__(self, args):
        self.args = args
        self.faults = []
        self.counts = {}

    def fault(self, rnd, text, spec_text):
        self.faults.append((rnd, text))
        print('FAULT round %d: %s' % (rnd, text))
        if self.args.verbose:
            print(spec_text)
        if self.args.keep:
            os.makedirs(self.args.keep, exist_ok=True)
            with open(os.path.join(self.args.keep, 'fault_%d.jov' % rnd), 'w') as f:
                f.write(spec_text)

    def count(self, key):
        self.counts[key] = self.counts.get(key, 0) + 1

    def refine(self, rnd, work, spec, ranged, engines, discrete, replay_traces=True):
        text = write_spec(spec, ranged)
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(text)
        obls = obligations(spec)
        results = {}
        for eng in engines:
            cmds = (['set zelk_discrete_time'] if discrete else []) + [
                'zelk_check_refinement -i spec.jov %s' % eng]
            out, err = run_zelk(self.args.zelk, work, cmds, self.args.timeout)
            tag = '%s%s %s' % ('' if discrete else 'hybrid ', 'range' if ranged else 'int', eng or 'default')
            if out is None:
                self.count('timeouts')
                print('round %d: %s timed out' % (rnd, tag))
                continue
            if 'Summary:' not in out:
                self.fault(rnd, '%s: no summary (%s)' % (tag, (err or '').strip()[-300:]), text)
                continue
            rows = parse_refinement(out)
            if len(rows) != len(obls):
                self.fault(rnd, '%s: %d verdicts for %d obligations' % (tag, len(rows), len(obls)), text)
                continue
            results[tag] = rows
            self.count('engine runs')
            for (label, formula), (kind, name, verdict, lines) in zip(obls, rows):
                self.count('obligations')
                if verdict is None:
                    self.fault(rnd, '%s: %s has no verdict' % (tag, label), text)
                elif verdict == 'NOT OK' and replay_traces:
                    self.count('traces replayed')
                    states, loops = parse_trace(lines)
                    shifted = shifted_names(lines, 'Sys.')
                    # every state equal to the last is marked as a loop
                    # start, and only some of those loops need be witnesses
                    whys = [replay(formula, states, loop, shifted) for loop in (loops or [None])]
                    why = None if None in whys else whys[-1]
                    if why:
                        self.fault(rnd, '%s: %s trace does not replay: %s\n%s' %
                                   (tag, label, why, '\n'.join(lines)), text)
        return results, obls

    def compare(self, rnd, results, obls, text):
        decided = {}
        for tag, rows in results.items():
            for i, row in enumerate(rows):
                v = row[2]
                if v in ('OK', 'NOT OK'):
                    decided.setdefault(i, {})[tag] = (v, trace_length(row[3]))
        for tag, rows in results.items():
            for i, row in enumerate(rows):
                v = row[2]
                d = decided.get(i, {})
                vs = set(x for x, _ in d.values())
                if len(vs) > 1:
                    self.fault(rnd, '%s: verdicts differ: %s' % (
                        obls[i][0], ', '.join('%s=%s' % (t, x) for t, (x, _) in sorted(d.items()))), text)
                    return
                if v == 'BOUND OK' and vs == {'NOT OK'}:
                    shortest = min(n for x, n in d.values())
                    if shortest <= self.args.bound:
                        self.fault(rnd, '%s: %s BOUND OK, a counterexample of %d states exists' % (
                            obls[i][0], tag, shortest), text)
                        return
                if v == 'UNKNOWN':
                    self.count('unknown verdicts')

    def validation(self, rnd, work, spec, kind, rng):
        """Entailment and possibility questions over the subcomponents'
        contracts with the default engine and SMT bounded model checking,
        in discrete and hybrid time; witnesses and counterexamples replayed."""
        text = write_spec(spec)
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(text)
        questions = validation_questions(rng, spec, kind)
        answers = {}
        for discrete in ([True] if self.args.no_hybrid else [True, False]):
            for eng in ('', '-a bmc'):
                tag = '%s%s' % ('' if discrete else 'hybrid ', eng or 'default')
                cmds = (['set zelk_discrete_time'] if discrete else []) + ['set bmc_length %d' % self.args.bound] + [
                    'zelk_check_validation_prop -i spec.jov %s %s' % (eng, q) for _, q, _, _ in questions]
                out, err = run_zelk(self.args.zelk, work, cmds, self.args.timeout)
                if out is None:
                    self.count('timeouts')
                    print('round %d: %s validation timed out' % (rnd, tag))
                    continue
                rows, lines = [], []
                for ln in out.splitlines():
                    m = VALIDATION.match(ln)
                    if m or ln.startswith('Unknown result found for '):
                        rows.append((m.group(2).strip() if m else 'UNKNOWN', lines))
                        lines = []
                    else:
                        lines.append(ln)
                if len(rows) != len(questions):
                    self.fault(rnd, '%s validation: %d answers for %d questions\n%s' % (
                        tag, len(rows), len(questions), out[-1500:]), text)
                    continue
                self.count('validation runs')
                for i, ((comp, q, formula, model_ok), (verdict, tr)) in enumerate(zip(questions, rows)):
                    has_model = verdict == ('OK' if model_ok else 'NOT OK')
                    if verdict in ('OK', 'NOT OK'):
                        answers.setdefault(i, {})[tag] = has_model
                    if has_model:
                        self.count('validation traces replayed')
                        states, loops = parse_trace(tr, comp.name + '.')
                        whys = [replay(formula, states, loop, shifted_names(tr, comp.name + '.'))
                                for loop in (loops or [None])]
                        if None not in whys:
                            self.fault(rnd, '%s validation %s: the trace does not replay: %s\n%s' % (
                                tag, q, whys[-1], '\n'.join(tr)), text)
        for i, d in answers.items():
            if len(set(d.values())) > 1:
                self.fault(rnd, 'validation %s: answers differ: %s' % (questions[i][1], d), text)

    def consistency_run(self, rnd, work, spec, ranged, discrete):
        """Consistency of every assumption and guarantee: {property name:
        (status, reason the witness does not replay or None)}, or None."""
        text = write_spec(spec, ranged)
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(text)
        out, err = run_zelk(self.args.zelk, work, (['set zelk_discrete_time'] if discrete else []) + [
            'zelk_check_consistency -i spec.jov', 'zelk_show_property', 'zelk_show_traces -a'],
            self.args.timeout)
        tag = '%s%s' % ('' if discrete else 'hybrid ', 'range' if ranged else 'int')
        if out is None:
            self.count('timeouts')
            return None
        formulas = {}
        for comp in [spec.system] + [c for _, c in spec.subs]:
            for name, a, g in comp.contracts:
                formulas['%s.%s.ASSUMPTION' % (comp.name, name)] = (comp.name, a)
                formulas['%s.%s.GUARANTEE' % (comp.name, name)] = (comp.name, g)
        traces = {}
        for block in re.split(r'<!-- #+ Trace number: ', out)[1:]:
            num = int(block.split(' ', 1)[0])
            traces[num] = block.splitlines()
        res = {}
        for m in re.finditer(r'\[(?:ASSUMPTION|GUARANTEE) PROP\s+\S+\s+\S+\s+(OK|NOT OK|UNKNOWN)\s+(\S+)'
                             r'.*\s(\S+\.(?:ASSUMPTION|GUARANTEE))\s*\]', out):
            status, witness, name = m.group(1), m.group(2), m.group(3)
            why = None
            if status == 'OK':
                comp, f = formulas[name]
                if not witness.isdigit() or int(witness) not in traces:
                    why = 'no witness'
                else:
                    self.count('witnesses replayed')
                    states, loops = parse_trace(traces[int(witness)], comp + '.')
                    # (the notes of the consistency checks come before the
                    # listing: any value they name may be shifted)
                    whys = [replay(f, states, loop, shifted_names(out.splitlines(), comp + '.'))
                            for loop in (loops or [None])]
                    why = None if None in whys else whys[-1]
                if why:
                    self.fault(rnd, '%s consistency: the witness of %s does not replay: %s\n%s' % (
                        tag, name, why, '\n'.join(traces.get(int(witness), []) if witness.isdigit() else [])), text)
            res[name] = status
        if len(res) != len(formulas):
            self.fault(rnd, '%s consistency: %d statuses for %d formulas' % (tag, len(res), len(formulas)), text)
            return None
        self.count('consistency runs')
        return res

    def consistency(self, rnd, work, spec, kind):
        """The same answers in discrete and hybrid time; for range rounds,
        the range specification (BDD) against the integer copy whose every
        formula is conjoined with the ranges of its component's ports."""
        runs = {}
        if kind == 'range':
            s = Spec()
            s.system, s.subs, s.connections, s.refinedby = spec.system, spec.subs, spec.connections, spec.refinedby
            comps = {}
            for comp in [spec.system] + [c for _, c in spec.subs]:
                c2 = Comp(comp.name)
                c2.ports = comp.ports
                ints = [n for n, _, t in comp.ports if t == 'int']
                r = ('G', range_of(ints)) if ints else ('true',)
                c2.contracts = [(n, ('and', r, a), ('and', r, g)) for n, a, g in comp.contracts]
                comps[comp.name] = c2
            s.system = comps['Sys']
            s.subs = [(i, comps[c.name]) for i, c in spec.subs]
            runs['range'] = self.consistency_run(rnd, work, spec, True, True)
            runs['int'] = self.consistency_run(rnd, work, s, False, True)
            if not self.args.no_hybrid:
                runs['hybrid range'] = self.consistency_run(rnd, work, spec, True, False)
        else:
            runs['int'] = self.consistency_run(rnd, work, spec, False, True)
            if not self.args.no_hybrid:
                runs['hybrid int'] = self.consistency_run(rnd, work, spec, False, False)
        runs = dict((k, v) for k, v in runs.items() if v is not None)
        if len(set(tuple(sorted(v.items())) for v in runs.values())) > 1:
            self.fault(rnd, 'consistency differs: %s' % '; '.join(
                '%s %s' % (k, sorted(v.items())) for k, v in runs.items()), write_spec(spec))


VALIDATION = re.compile(r'^(Entailment|Possibility|Consistency) \S+: ([A-Z ]+?)(,| *$)')


def validation_questions(rng, spec, kind):
    """(component, command words, formula whose model the check looks for,
    whether a model means OK) for a few random questions."""
    out = []
    reals = kind != 'range'
    for inst, comp in spec.subs:
        for name, a, g in comp.contracts:
            f = gen_temporal(rng, comp, reals)
            out.append((comp, '-T entailment -c %s -r %s.GUARANTEE -p "%s"' % (comp.name, name, pform(f)),
                        ('and', g, ('not', f)), False))
            f = gen_temporal(rng, comp, reals)
            out.append((comp, '-T possibility -c %s -r %s.ASSUMPTION -p "%s"' % (comp.name, name, pform(f)),
                        ('and', a, f), True))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('zelk')
    ap.add_argument('rounds', type=int)
    ap.add_argument('seed', type=int)
    ap.add_argument('-k', '--bound', type=int, default=8)
    ap.add_argument('-t', '--timeout', type=int, default=60)
    ap.add_argument('-v', '--verbose', action='store_true')
    ap.add_argument('--keep')
    ap.add_argument('--kinds', default='range,real,realonly,cont,asyncrange,asyncreal')
    ap.add_argument('--no-hybrid', action='store_true')
    args = ap.parse_args()
    args.zelk = os.path.abspath(args.zelk)
    sys.stdout.reconfigure(line_buffering=True)
    camp = Campaign(args)
    work = tempfile.mkdtemp(prefix='arith_contracts_')
    kinds = args.kinds.split(',')
    bmc = '-a bmc -k %d' % args.bound
    try:
        for rnd in range(args.rounds):
            rng = random.Random(args.seed * 100003 + rnd)
            kind = kinds[rnd % len(kinds)]
            spec = gen_spec(rng, kind[5:] if kind.startswith('async') else 'cont' if kind == 'contexpr' else kind)
            if kind == 'range':
                ispec = bounded_copy(spec)
                r1, obls = camp.refine(rnd, work, ispec, False, ['', bmc], True)
                r2, obls2 = camp.refine(rnd, work, spec, True, ['-a bdd', '-a ic3', '', bmc], True)
                # the integer copy has the extra subcontract: compare the
                # obligations the two have in common
                n = len(obls2)
                keep = [i for i, (l, _) in enumerate(obls) if ' r.k0' not in l]
                merged = dict((t, [rows[i] for i in keep]) for t, rows in r1.items())
                merged.update(r2)
                if not args.no_hybrid:
                    r3, _ = camp.refine(rnd, work, spec, True, ['', '-a ic3', '-a bdd', bmc], False)
                    merged.update(r3)
                if all(len(v) == n for v in merged.values()):
                    camp.compare(rnd, merged, obls2, write_spec(spec, True))
                camp.consistency(rnd, work, spec, kind)
            elif kind.startswith('async'):
                # interleaved subcomponents: the engines must agree (the
                # traces read the contracts at the steps of each component,
                # which the replay does not model)
                spec.asynchronous = True
                ranged = kind == 'asyncrange'
                engines = ['-a bdd', '-a ic3', '', bmc] if ranged else ['', bmc]
                r1, obls = camp.refine(rnd, work, spec, ranged, engines, True, replay_traces=False)
                if not args.no_hybrid:
                    r3, _ = camp.refine(rnd, work, spec, ranged, ['', bmc], False, replay_traces=False)
                    r1.update(r3)
                camp.compare(rnd, r1, obls, write_spec(spec, ranged))
            elif kind == 'cont':
                r1, obls = camp.refine(rnd, work, spec, False, ['', '-a ic3', bmc], False,
                                       replay_traces=False)
                camp.compare(rnd, r1, obls, write_spec(spec))
            elif kind == 'contexpr':
                copy = through_expressions(spec, rng)
                r1, obls = camp.refine(rnd, work, spec, False, ['', bmc], False, replay_traces=False)
                r2, _ = camp.refine(rnd, work, copy, False, ['', bmc], False, replay_traces=False)
                r1.update(('%s through expressions' % t, rows) for t, rows in r2.items())
                camp.compare(rnd, r1, obls, write_spec(copy))
            else:
                r1, obls = camp.refine(rnd, work, spec, False,
                                       ['', bmc] + (['-a ic3'] if kind == 'realonly' else []), True)
                if not args.no_hybrid:
                    r3, _ = camp.refine(rnd, work, spec, False, ['', '-a ic3', bmc], False)
                    r1.update(r3)
                camp.compare(rnd, r1, obls, write_spec(spec))
                camp.consistency(rnd, work, spec, kind)
                camp.validation(rnd, work, spec, kind, rng)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('rounds %d, %s' % (args.rounds, ', '.join('%s %d' % kv for kv in sorted(camp.counts.items()))))
    if camp.faults:
        print('%d faults' % len(camp.faults))
        return 1
    print('no fault')
    return 0


if __name__ == '__main__':
    sys.exit(main())
