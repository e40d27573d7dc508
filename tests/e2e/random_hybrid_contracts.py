#!/usr/bin/env python3
"""Random contract specifications in hybrid time (the default time domain)
against the same questions written in discrete time over an encoding of
continuous time of their own.

Every round writes components with continuous ports (flows given by
piecewise constant rates: der(x) = c under a mode, or der(x) between two
bounds), Boolean and 0..2 ports, and contracts whose guarantees mix linear
comparisons of the continuous ports, rates, next() over discrete values
and jumps, and the temporal operators, future and past.  Kinds of rounds,
taken in turn: "single", one component, the consistency of every
guarantee and possibility and entailment questions under them; "chain", a
system refined by two subcomponents in a row (the second reads what the
first drives); "refine", a system refined by one subcomponent with the
same ports, some passed down from the system's inputs, some driven
through linear expressions.  The same questions are asked again in discrete time (`set zelk_discrete_time`)
over real ports, with the hybrid run encoded by hand:

- the run is a sequence of states, each a point in time (p) or an open
  interval (not p); a point is followed by a point (a discrete step, no
  time passes, continuous ports may jump) or by an interval, an interval
  by a point; d is the length of an interval (0 at points);
- at an interval the continuous ports hold their values at its left end
  (entering the interval copies them) and the next state, the point at its
  right end, holds the values there; a comparison of a linear term f with
  a number holds over the open interval when it does at both ends (for
  f > 0: both ends >= 0, not both 0), and a term may not change sign
  strictly inside an interval (no point in the run would see the change);
- a rate der(x) op k is (next(x) - x) op k * d at an interval, the rate of
  the interval that follows at a point before one, and at a point before
  a discrete step a comparison of a free real port (one per continuous
  port, shared by every rate of the step);
- next() of a port, relations over next values and the next-state
  operator hold only on discrete steps, the previous-state operator only
  after one; Boolean and 0..2 ports keep their values while time
  passes;
- time diverges: a clock c accumulates the interval lengths and is reset
  once it has reached 1, which happens infinitely often.

Flows are linear with one rate per interval in this encoding (the sum of
an interval is the same for every rate function with the same mean), so
the two questions have the same answer.  OK against NOT OK between the
hybrid default engine, hybrid -a bmc and the discrete default engine is a
fault; BOUND OK, unknown answers and timeouts are counted.

usage: random_hybrid_contracts.py ZELK ROUNDS SEED [-t SECONDS] [-k BOUND]
       [--kinds single,chain,refine] [-v] [--keep DIR]
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import oracle  # noqa: E402

# ----------------------------------------------------------------------------
# Formulas: nested tuples
#   ('b', name)                      Boolean port
#   ('n', name, op, k)               0..2 port compared with a number
#   ('lin', ((a, x), ...), op, k)    linear term of continuous ports op k
#   ('der', x, op, k)                rate of x op k
#   ('derlin', ((a, x), ...), op, k) linear term of rates op k
#   ('nextb', name)                  next(b)
#   ('nextn', name, op)              next(n) op n
#   ('nextx', x, op, k)              next(x) op x + k
#   ('not', f) ('and', f, g) ('or', f, g) ('imp', f, g)
#   ('G', f) ('F', f) ('never', f) ('U', f, g) ('true',)
#   ('X', f) ('Y', f) ('O', f) ('H', f) ('S', f, g)

OPS = ['<', '<=', '=', '>=', '>', '!=']


class Comp:
    def __init__(self):
        self.cont = []      # continuous ports
        self.bools = []     # Boolean ports
        self.ranges = []    # 0..2 ports
        self.contracts = []  # (name, guarantee)


def gen_atom(rng, comp, allow_next=True):
    choices = ['lin'] * 4 + ['der'] * 2
    if comp.bools:
        choices += ['b'] * 2
    if comp.ranges:
        choices += ['n'] * 2
    if allow_next:
        choices += ['nextx']
        if comp.bools:
            choices += ['nextb']
        if comp.ranges:
            choices += ['nextn']
    c = rng.choice(choices)
    if c == 'b':
        return ('b', rng.choice(comp.bools))
    if c == 'n':
        return ('n', rng.choice(comp.ranges), rng.choice(['=', '<', '>', '!=']), rng.randint(0, 2))
    if c == 'lin':
        xs = rng.sample(comp.cont, rng.randint(1, min(2, len(comp.cont))))
        if comp.ranges and rng.random() < 0.2:
            # a discrete port in the term: it stays still while time passes
            xs = xs + comp.ranges
        terms = tuple((rng.choice([1, 1, 1, -1, 2]), x) for x in xs)
        return ('lin', terms, rng.choice(OPS), rng.randint(-1, 3))
    if c == 'der':
        if len(comp.cont) > 1 and rng.random() < 0.25:
            terms = tuple((rng.choice([1, 1, -1, 2]), x) for x in comp.cont)
            return ('derlin', terms, rng.choice(['<=', '>=', '=', '<', '>']), rng.randint(-1, 2))
        return ('der', rng.choice(comp.cont), rng.choice(['<=', '>=', '=', '<', '>']), rng.randint(-1, 2))
    if c == 'nextb':
        return ('nextb', rng.choice(comp.bools))
    if c == 'nextn':
        return ('nextn', rng.choice(comp.ranges), rng.choice(['=', '>', '<']))
    return ('nextx', rng.choice(comp.cont), rng.choice(['=', '>=', '<=', '>', '!=']), rng.randint(-1, 1))


def gen_formula(rng, comp, depth):
    if depth <= 0 or rng.random() < 0.25:
        return gen_atom(rng, comp)
    k = rng.choice(['not', 'and', 'or', 'imp', 'G', 'F', 'never', 'U', 'G', 'F', 'X', 'Y', 'O', 'H', 'S'])
    if k in ('not', 'G', 'F', 'never', 'X', 'Y', 'O', 'H'):
        return (k, gen_formula(rng, comp, depth - 1))
    return (k, gen_formula(rng, comp, depth - 1), gen_formula(rng, comp, depth - 1))


def gen_flow(rng, comp, x):
    """The flow of x: rates under the modes of a discrete port, or bounds."""
    k = rng.choice(['mode', 'bounds', 'const', 'none'])
    if k == 'mode' and (comp.bools or comp.ranges):
        if comp.bools and (not comp.ranges or rng.random() < 0.6):
            m = ('b', rng.choice(comp.bools))
        else:
            m = ('n', rng.choice(comp.ranges), '=', rng.randint(0, 2))
        r1, r2 = rng.randint(-1, 2), rng.randint(-1, 2)
        return ('G', ('and', ('imp', m, ('der', x, '=', r1)), ('imp', ('not', m), ('der', x, '=', r2))))
    if k == 'bounds' or k == 'mode':
        lo = rng.randint(-1, 1)
        hi = lo + rng.randint(0, 2)
        return ('G', ('and', ('der', x, '>=', lo), ('der', x, '<=', hi)))
    if k == 'const':
        return ('G', ('der', x, '=', rng.randint(-1, 1)))
    return None


def conj(fs):
    fs = [f for f in fs if f is not None]
    if not fs:
        return ('true',)
    out = fs[0]
    for f in fs[1:]:
        out = ('and', out, f)
    return out


def gen_comp(rng, like=None, prefix='c'):
    comp = Comp()
    if like is not None:
        comp.cont, comp.bools, comp.ranges = like.cont, like.bools, like.ranges
    else:
        comp.cont = ['x', 'y'][:rng.randint(1, 2)]
        if rng.random() < 0.7:
            comp.bools = ['b']
        if rng.random() < 0.5:
            comp.ranges = ['n']
    comp.assume = {}
    for i in range(rng.randint(2, 3)):
        parts = []
        for x in comp.cont:
            if rng.random() < 0.6:
                parts.append(('lin', ((1, x),), '=', rng.randint(0, 2)))
            parts.append(gen_flow(rng, comp, x))
            if rng.random() < 0.3:
                # no jumps: only the flow moves x, time must diverge
                parts.append(('never', ('nextx', x, '!=', 0)))
                if rng.random() < 0.5:
                    # a level the flow must not cross without meeting it
                    k = rng.randint(-1, 2)
                    lt, gt = ('lin', ((1, x),), '<', k), ('lin', ((1, x),), '>', k)
                    parts.append(rng.choice([('never', ('lin', ((1, x),), '=', k)),
                                             ('G', ('or', lt, gt)),
                                             ('U', lt, gt)]))
                    if rng.random() < 0.5:
                        # and cross it again and again, rising under one
                        # mode and falling under the other
                        parts.append(('and', ('G', ('F', lt)), ('G', ('F', gt))))
                        if comp.bools:
                            m = ('b', comp.bools[0])
                            parts.append(('G', ('and', ('imp', m, ('der', x, '=', 1)),
                                                ('imp', ('not', m), ('der', x, '=', -1)))))
        for _ in range(rng.randint(1, 2)):
            parts.append(gen_formula(rng, comp, rng.randint(1, 3)))
        name = '%s%d' % (prefix, i)
        comp.contracts.append((name, conj(parts)))
        if rng.random() < 0.4:
            comp.assume[name] = gen_formula(rng, comp, 2)
    return comp


# ----------------------------------------------------------------------------
# Printing: hybrid time reads the formula as it stands


def term_text(terms, nxt=False):
    out = ''
    for a, x in terms:
        v = 'next(%s)' % x if nxt else x
        t = v if abs(a) == 1 else '%d * %s' % (abs(a), v)
        if not out:
            out = ('- ' + t) if a < 0 else t
        else:
            out += (' - ' if a < 0 else ' + ') + t
    return out


def plus_k(k):
    return '' if k == 0 else (' + %d' % k if k > 0 else ' - %d' % -k)


BINARY = {'and': 'and', 'or': 'or', 'imp': '->', 'U': 'until', 'S': 'since'}
UNARY = {'G': 'always', 'F': 'in the future', 'never': 'never', 'X': 'then', 'Y': 'previously',
         'O': 'in the past', 'H': 'historically'}


def hyb(f):
    k = f[0]
    if k == 'true':
        return 'TRUE'
    if k == 'b':
        return f[1]
    if k == 'n':
        return '%s %s %d' % f[1:]
    if k == 'lin':
        return '%s %s %d' % (term_text(f[1]), f[2], f[3])
    if k == 'der':
        return 'der(%s) %s %d' % f[1:]
    if k == 'derlin':
        return '%s %s %d' % (term_text(tuple((a, 'der(%s)' % x) for a, x in f[1])), f[2], f[3])
    if k == 'nextb':
        return 'next(%s)' % f[1]
    if k == 'nextn':
        return 'next(%s) %s %s' % (f[1], f[2], f[1])
    if k == 'nextx':
        return 'next(%s) %s %s%s' % (f[1], f[2], f[1], plus_k(f[3]))
    if k == 'not':
        return 'not (%s)' % hyb(f[1])
    if k in BINARY:
        return '(%s) %s (%s)' % (hyb(f[1]), BINARY[k], hyb(f[2]))
    return '%s (%s)' % (UNARY[k], hyb(f[1]))


# ----------------------------------------------------------------------------
# The discrete-time encoding

DISC = '(p and X (p))'


def rel(lhs, op, rhs):
    return '%s %s %s' % (lhs, op, rhs)


def interval_rel(f, fn, op, k):
    """f op k over an open interval whose ends are f and fn."""
    a, b = f, fn
    if op == '=':
        return '(%s = %d and %s = %d)' % (a, k, b, k)
    if op == '!=':
        return 'not (%s = %d and %s = %d)' % (a, k, b, k)
    if op in ('>=', '<='):
        return '(%s %s %d and %s %s %d)' % (a, op, k, b, op, k)
    weak = op + '='
    return '((%s %s %d and %s %s %d) or (%s %s %d and %s %s %d))' % (a, op, k, b, weak, k,
                                                                       a, weak, k, b, op, k)


def rate_text(x, op, k, change=None):
    """(next(x) - x) op k * d, or change op k * d."""
    lhs = change if change is not None else 'next(%s) - %s' % (x, x)
    if k > 0:
        lhs += ' - %s' % ('d' if k == 1 else '%d * d' % k)
    elif k < 0:
        lhs += ' + %s' % ('d' if k == -1 else '%d * d' % -k)
    return '%s %s 0' % (lhs, op)


class Encoding:
    def __init__(self):
        self.lins = []    # (text, next text) of the linear terms compared

    @staticmethod
    def der_port(x):
        return 'r_' + x

    def tr(self, f):
        k = f[0]
        if k == 'true':
            return 'TRUE'
        if k == 'b':
            return f[1]
        if k == 'n':
            return '%s %s %d' % f[1:]
        if k == 'lin':
            t, tn = term_text(f[1]), term_text(f[1], True)
            if (t, tn, f[3]) not in self.lins:
                self.lins.append((t, tn, f[3]))
            return '((p and %s %s %d) or (not p and %s))' % (t, f[2], f[3],
                                                             interval_rel(t, tn, f[2], f[3]))
        if k == 'der':
            r = rate_text(f[1], f[2], f[3])
            q = '%s %s %d' % (self.der_port(f[1]), f[2], f[3])
            return '((not p and %s) or (p and X (not p) and X (%s)) or (%s and %s))' % (r, r, DISC, q)
        if k == 'derlin':
            change = term_text(tuple((a, '(next(%s) - %s)' % (x, x)) for a, x in f[1]))
            r = rate_text(None, f[2], f[3], change)
            q = '%s %s %d' % (term_text(tuple((a, self.der_port(x)) for a, x in f[1])), f[2], f[3])
            return '((not p and %s) or (p and X (not p) and X (%s)) or (%s and %s))' % (r, r, DISC, q)
        if k == 'nextb':
            return '(%s and next(%s))' % (DISC, f[1])
        if k == 'nextn':
            return '(%s and next(%s) %s %s)' % (DISC, f[1], f[2], f[1])
        if k == 'nextx':
            return '(%s and next(%s) %s %s%s)' % (DISC, f[1], f[2], f[1], plus_k(f[3]))
        if k == 'not':
            return 'not (%s)' % self.tr(f[1])
        if k in BINARY:
            return '(%s) %s (%s)' % (self.tr(f[1]), BINARY[k], self.tr(f[2]))
        if k == 'X':
            # the next state, after a discrete step only
            return '(%s and then (%s))' % (DISC, self.tr(f[1]))
        if k == 'Y':
            return 'previously (%s and (%s))' % (DISC, self.tr(f[1]))
        return '%s (%s)' % (UNARY[k], self.tr(f[1]))

    def run_define(self, comp):
        """The constraints of a hybrid run over the encoding's ports."""
        parts = ['p', 'always ((p and X (p)) or (p and X (not p)) or (not p and X (p)))',
                 'always (p -> d = 0)', 'always (not p -> d > 0)',
                 'c = 0', 'always ((c >= 1 -> next(c) = d) and (c < 1 -> next(c) = c + d))',
                 'always (in the future (c >= 1))']
        for x in comp.cont:
            parts.append('always ((p and X (not p)) -> next(%s) = %s)' % (x, x))
        for v in comp.bools + comp.ranges:
            parts.append('always (not %s -> next(%s) = %s)' % (DISC, v, v))
        for t, tn, k in self.lins:
            parts.append('always (not p -> not (%s < %d and %s > %d) and not (%s > %d and %s < %d))'
                         % (t, k, tn, k, t, k, tn, k))
        return ' and '.join(parts)


def lin_text(a, v, k):
    t = v if a == 1 else ('- %s' % v if a == -1 else '%d * %s' % (a, v))
    return t + plus_k(k)


def comp_texts(comp, name, system, props, sub=None, refinedby=None, inputs=(), conn_exprs={}):
    """(hybrid lines, discrete lines, discrete properties) of a component.
    In discrete time the contracts guarantee the constraints of a run, and
    those of a system refined by a subcomponent also assume them (so that
    they bind every obligation of the refinement)."""
    direction = lambda v: 'INPUT' if v in inputs else 'OUTPUT'
    head = ['COMPONENT %s%s' % (name, ' system' if system else ''), ' INTERFACE']
    h = list(head)
    for x in comp.cont:
        h.append('  %s PORT %s : continuous;' % (direction(x), x))
    for b in comp.bools:
        h.append('  %s PORT %s : boolean;' % (direction(b), b))
    for n in comp.ranges:
        h.append('  %s PORT %s : 0..2;' % (direction(n), n))
    for c, g in comp.contracts:
        a = comp.assume.get(c)
        h.append('  CONTRACT %s assume : %s; guarantee : %s;' % (c, 'TRUE' if a is None else hyb(a), hyb(g)))
    enc = Encoding()
    gs = [(c, enc.tr(g)) for c, g in comp.contracts]
    assumes = dict((c, enc.tr(a)) for c, a in comp.assume.items())
    dprops = [enc.tr(p) for p in props]
    if sub is not None:
        for _, g in sub.contracts:
            enc.tr(g)
        for a in sub.assume.values():
            enc.tr(a)
    d = list(head)
    for x in comp.cont + ['d', 'c'] + [enc.der_port(x) for x in comp.cont]:
        d.append('  %s PORT %s : real;' % (direction(x), x))
    for b in comp.bools + ['p']:
        d.append('  %s PORT %s : boolean;' % (direction(b), b))
    for n in comp.ranges:
        d.append('  %s PORT %s : 0..2;' % (direction(n), n))
    d.append('  DEFINE run := %s;' % enc.run_define(comp))
    for c, g in gs:
        a = assumes.get(c, 'TRUE')
        if sub is not None:
            d.append('  CONTRACT %s assume : run and (%s); guarantee : run and (%s);' % (c, a, g))
        else:
            d.append('  CONTRACT %s assume : %s; guarantee : run and (%s);' % (c, a, g))
    if sub is not None:
        for lines, ports in ((h, comp.cont + comp.bools + comp.ranges),
                             (d, comp.cont + comp.bools + comp.ranges + ['d', 'c', 'p'] +
                              [enc.der_port(x) for x in comp.cont])):
            lines.append(' REFINEMENT')
            lines.append('  SUB s : Sub;')
            for v in ports:
                if v in inputs:
                    lines.append('  CONNECTION s.%s := %s;' % (v, v))
                elif v in conn_exprs:
                    # x := a * s.x + k: the rate is a times the rate of s.x
                    a, k = conn_exprs[v]
                    lines.append('  CONNECTION %s := %s;' % (v, lin_text(a, 's.' + v, k)))
                elif v.startswith('r_') and v[2:] in conn_exprs:
                    lines.append('  CONNECTION %s := %s;' % (v, lin_text(conn_exprs[v[2:]][0], 's.' + v, 0)))
                else:
                    lines.append('  CONNECTION %s := s.%s;' % (v, v))
            for c, subs in refinedby:
                lines.append('  CONTRACT %s REFINEDBY %s;' % (c, ', '.join('s.' + k for k in subs)))
    return h, d, dprops


def spec_texts(comp, props, sub=None, refinedby=None, inputs=(), conn_exprs={}):
    """(hybrid text, discrete text, discrete properties) of a component,
    or of a system refined by one subcomponent."""
    h, d, dprops = comp_texts(comp, 'Sys', True, props, sub, refinedby, inputs, conn_exprs)
    if sub is not None:
        hs, ds, _ = comp_texts(sub, 'Sub', False, [], inputs=inputs)
        h += [''] + hs
        d += [''] + ds
    return '\n'.join(h) + '\n', '\n'.join(d) + '\n', dprops


# ----------------------------------------------------------------------------
# Running

VERDICT = re.compile(r'^(Consistency|Possibility|Entailment) Input_validation_prop: (NOT OK|BOUND OK|OK|[A-Z][A-Z ]*)')
CHECK = re.compile(r'Checking the correct (implementation|environment) of "([^"]+)"')
REFINED = re.compile(r'Checking "CONTRACT (\w+) REFINEDBY')
BRACKET = re.compile(r'\[(OK|NOT OK|BOUND OK|[A-Z][A-Z ]*)[\],]')


def run_one(zelk, work, name, setup, i, question, timeout):
    """The verdicts of one question, as a dictionary from a label (the
    question's index, with the obligation for a refinement) to 'OK',
    'NOT OK', 'BOUND OK', another word of the tool or 'timeout'; and the
    output."""
    cmds = setup + ['zelk_check_syntax -i %s.jov' % name, question, 'quit']
    cmd = '%s%d.cmd' % (name, i)
    with open(os.path.join(work, cmd), 'w') as f:
        f.write('\n'.join(cmds) + '\n')
    res = {}
    # (line-buffered, so that the verdicts printed before a timeout count)
    line_buffered = ['stdbuf', '-oL'] if shutil.which('stdbuf') else []
    try:
        p = oracle.run_within(line_buffered + [zelk, '-quiet', '-source', cmd], timeout, cwd=work,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        out = p.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or '')
        out += '\n(timeout)\n'
        res[(i, 'timeout')] = 'timeout'
    check = None
    refined = ''
    for ln in out.splitlines():
        v = VERDICT.match(ln)
        if v:
            res[(i, '')] = v.group(2).strip()
            continue
        m = REFINED.search(ln)
        if m:
            refined = m.group(1)
            continue
        m = CHECK.search(ln)
        if m:
            check = (i, '%s: %s %s' % (refined, m.group(1), m.group(2)))
            ln = ln[m.end():]
        v = BRACKET.search(ln)
        if v and check is not None and check not in res:
            res[check] = v.group(1).strip()
    return res, out


def run(zelk, work, name, setup, questions, timeout):
    """The verdicts of all questions (each run on its own, with its own
    time limit) and the outputs."""
    res, outs = {}, []
    for i, q in enumerate(questions):
        r, out = run_one(zelk, work, name, setup, i, q, timeout)
        res.update(r)
        outs.append('Q%d\n%s' % (i, out))
    return res, '\n'.join(outs)


def decided(v):
    return v in ('OK', 'NOT OK')


def gen_chain(rng):
    """A system over two subcomponents in a row: s1 drives x (and b), s2
    reads them and drives y (and n).  In discrete time the system's
    contracts assume and guarantee the constraints of a run; s1 drives the
    ports of the encoding, s2 reads them."""
    sysc = gen_comp(rng, like=None)
    sysc.cont = ['x', 'y']
    sysc = gen_comp(rng, like=sysc)
    first = Comp()
    first.cont, first.bools, first.ranges = ['x'], sysc.bools, []
    second = Comp()
    second.cont, second.bools, second.ranges = ['x', 'y'], sysc.bools, sysc.ranges
    first = gen_comp(rng, like=first, prefix='k')
    second = gen_comp(rng, like=second, prefix='m')
    refinedby = []
    for c, _ in sysc.contracts:
        subs = ['s1.' + k for k, _ in first.contracts if rng.random() < 0.6] + \
               ['s2.' + k for k, _ in second.contracts if rng.random() < 0.6]
        refinedby.append((c, subs or ['s2.m0']))
    owned = {'s1': ['x'] + first.bools, 's2': ['y'] + second.ranges}
    enc = Encoding()

    def contracts(comp, lines, discrete, with_run):
        for c, g in comp.contracts:
            a = comp.assume.get(c)
            if not discrete:
                lines.append('  CONTRACT %s assume : %s; guarantee : %s;'
                             % (c, 'TRUE' if a is None else hyb(a), hyb(g)))
            else:
                a = 'TRUE' if a is None else enc.tr(a)
                g = enc.tr(g)
                if with_run:
                    a, g = 'run and (%s)' % a, 'run and (%s)' % g
                lines.append('  CONTRACT %s assume : %s; guarantee : %s;' % (c, a, g))

    def ports(lines, decl, discrete):
        for v, dirn in decl:
            if v in ('x', 'y'):
                t = 'real' if discrete else 'continuous'
            elif v in ('b', 'p'):
                t = 'boolean'
            elif v == 'n':
                t = '0..2'
            else:
                t = 'real'
            lines.append('  %s PORT %s : %s;' % (dirn, v, t))

    texts = []
    for discrete in (False, True):
        extra = ['d', 'c', 'p', 'r_x', 'r_y'] if discrete else []
        lines = []
        # the subcomponents first: the system's run needs all their atoms
        sub_lines = []
        for name, inst, comp, decl in (
                ('A', 's1', first, [(v, 'OUTPUT') for v in owned['s1']] +
                 ([(v, 'OUTPUT') for v in ('d', 'c', 'p', 'r_x')] if discrete else [])),
                ('B', 's2', second, [(v, 'INPUT') for v in owned['s1']] +
                 ([(v, 'INPUT') for v in ('d', 'c', 'p', 'r_x')] if discrete else []) +
                 [(v, 'OUTPUT') for v in owned['s2']] + ([('r_y', 'OUTPUT')] if discrete else []))):
            sub_lines += ['', 'COMPONENT %s' % name, ' INTERFACE']
            ports(sub_lines, decl, discrete)
            contracts(comp, sub_lines, discrete, False)
        lines += ['COMPONENT Sys system', ' INTERFACE']
        ports(lines, [(v, 'OUTPUT') for v in sysc.cont + sysc.bools + sysc.ranges + extra], discrete)
        body = []
        contracts(sysc, body, discrete, True)
        if discrete:
            lines.append('  DEFINE run := %s;' % enc.run_define(sysc))
        lines += body
        lines += [' REFINEMENT', '  SUB s1 : A;', '  SUB s2 : B;']
        for v in owned['s1'] + (['d', 'c', 'p', 'r_x'] if discrete else []):
            lines.append('  CONNECTION %s := s1.%s;' % (v, v))
            lines.append('  CONNECTION s2.%s := s1.%s;' % (v, v))
        for v in owned['s2'] + (['r_y'] if discrete else []):
            lines.append('  CONNECTION %s := s2.%s;' % (v, v))
        for c, subs in refinedby:
            lines.append('  CONTRACT %s REFINEDBY %s;' % (c, ', '.join(subs)))
        texts.append('\n'.join(lines + sub_lines) + '\n')
    hq = ['zelk_check_validation_prop -T consistency -r %s.GUARANTEE' % c for c, _ in sysc.contracts]
    what = ['consistency %s' % c for c, _ in sysc.contracts]
    hq.append('zelk_check_refinement')
    what.append('refinement')
    return texts[0], texts[1], hq, list(hq), what


def gen_round(rng, kind):
    """(hybrid text, discrete text, hybrid questions, discrete questions,
    their descriptions)."""
    inputs = ()
    if kind == 'chain':
        return gen_chain(rng)
    if kind == 'refine':
        comp = gen_comp(rng)
        sub = gen_comp(rng, like=comp, prefix='k')
        # ports the system reads from its environment and passes down
        inputs = tuple(v for v in comp.cont + comp.bools + comp.ranges if rng.random() < 0.3)
        names = [k for k, _ in sub.contracts]
        refinedby = [(c, sorted(rng.sample(names, rng.randint(1, len(names)))))
                     for c, _ in comp.contracts]
        conn_exprs = dict((x, (rng.choice([1, 2, -1]), rng.randint(-1, 1))) for x in comp.cont
                          if x not in inputs and rng.random() < 0.3)
        props = []
    else:
        comp, sub, refinedby, conn_exprs = gen_comp(rng), None, None, {}
        props = [gen_formula(rng, comp, 2) for _ in range(2)]
    htext, dtext, dprops = spec_texts(comp, props, sub, refinedby, inputs, conn_exprs)
    hq, dq, what = [], [], []
    for name, _ in comp.contracts:
        hq.append('zelk_check_validation_prop -T consistency -r %s.GUARANTEE' % name)
        dq.append(hq[-1])
        what.append('consistency %s' % name)
    for i, (p, dp) in enumerate(zip(props, dprops)):
        name = comp.contracts[i % len(comp.contracts)][0]
        kind = 'possibility' if i % 2 == 0 else 'entailment'
        hq.append('zelk_check_validation_prop -T %s -r %s.GUARANTEE -p "%s"' % (kind, name, hyb(p)))
        dq.append('zelk_check_validation_prop -T %s -r %s.GUARANTEE -p "%s"' % (kind, name, dp))
        what.append('%s %s: %s' % (kind, name, hyb(p)))
    if sub is not None:
        hq.append('zelk_check_refinement')
        dq.append('zelk_check_refinement')
        what.append('refinement')
    return htext, dtext, hq, dq, what


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('zelk')
    ap.add_argument('rounds', type=int)
    ap.add_argument('seed', type=int)
    ap.add_argument('-t', '--timeout', type=float, default=30)
    ap.add_argument('-k', '--bound', type=int, default=6)
    ap.add_argument('-v', '--verbose', action='store_true')
    ap.add_argument('--keep')
    ap.add_argument('--kinds', default='single,chain,refine',
                    help='kinds of rounds, taken in turn: single (one component: consistency, '
                    'possibility, entailment), chain (a system over two subcomponents in a row), '
                    'refine (a system over one subcomponent)')
    args = ap.parse_args()
    kinds = args.kinds.split(',')
    if not kinds or any(k not in ('single', 'chain', 'refine') for k in kinds):
        ap.error('unknown kind in --kinds %s' % args.kinds)
    zelk = os.path.abspath(args.zelk)
    stats = dict(specs=0, questions=0, hyb_decided=0, disc_decided=0, both=0, agree=0,
                 bmc_decided=0, bmc_agree=0, timeouts=0)
    faults = []
    for r in range(args.rounds):
        rng = random.Random(args.seed * 100003 + r)
        kind = kinds[r % len(kinds)]
        htext, dtext, hq, dq, what = gen_round(rng, kind)
        work = tempfile.mkdtemp(prefix='hybdiff')
        with open(os.path.join(work, 'h.jov'), 'w') as f:
            f.write(htext)
        with open(os.path.join(work, 'd.jov'), 'w') as f:
            f.write(dtext)
        hv, hout = run(zelk, work, 'h', [], hq, args.timeout)
        bq = [q.replace('-T', '-a bmc -T', 1) if '-T' in q else q + ' -a bmc' for q in hq]
        bv, bout = run(zelk, work, 'h', ['set bmc_length %d' % args.bound], bq, args.timeout)
        dv, dout = run(zelk, work, 'd', ['set zelk_discrete_time'], dq, args.timeout)
        stats['specs'] += 1
        bad = False
        labels = sorted(set(hv) | set(bv) | set(dv))
        for lab in labels:
            if lab[1] == 'timeout':
                stats['timeouts'] += 1
                continue
            w = what[lab[0]] + (' ' + lab[1] if lab[1] else '')
            h, b, d = hv.get(lab, 'none'), bv.get(lab, 'none'), dv.get(lab, 'none')
            stats['questions'] += 1
            stats['hyb_decided'] += decided(h)
            stats['disc_decided'] += decided(d)
            if decided(h) and decided(d):
                stats['both'] += 1
                if h == d:
                    stats['agree'] += 1
                else:
                    bad = True
                    faults.append('round %d %s: hybrid %s, discrete %s' % (r, w, h, d))
            if decided(b):
                stats['bmc_decided'] += 1
                if all(v == b for v in (h, d) if decided(v)):
                    stats['bmc_agree'] += 1
                else:
                    bad = True
                    faults.append('round %d %s: hybrid -a bmc %s, hybrid %s, discrete %s' % (r, w, b, h, d))
            if args.verbose:
                print('round %d %-50s hybrid %-8s bmc %-8s discrete %s' % (r, w[:50], h, b, d))
        for out in (hout, bout, dout):
            if 'Parser error' in out or 'syntax error' in out or 'rror:' in out:
                bad = True
                faults.append('round %d: an error:\n%s' % (r, out[-1500:]))
                break
        if bad and args.keep:
            dst = os.path.join(args.keep, 'round%d' % r)
            shutil.rmtree(dst, ignore_errors=True)
            shutil.copytree(work, dst)
            for nm, out in (('h.log', hout), ('b.log', bout), ('d.log', dout)):
                with open(os.path.join(dst, nm), 'w') as f:
                    f.write(out)
        shutil.rmtree(work, ignore_errors=True)
    print('specifications %(specs)d, obligations %(questions)d, decided in hybrid time %(hyb_decided)d, '
          'in discrete time %(disc_decided)d, both %(both)d, agreeing %(agree)d; '
          'decided by hybrid -a bmc %(bmc_decided)d, agreeing %(bmc_agree)d; timeouts %(timeouts)d' % stats)
    for f in faults:
        print('FAULT', f)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
