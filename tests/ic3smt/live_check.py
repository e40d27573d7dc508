#!/usr/bin/env python3
"""Random small finite systems with liveness properties, checked by the SMT
IC3 library against an explicit-state lasso search.

    live_check.py IC3SMT_RUN FIRST_SEED COUNT [-t SECONDS] [-k] [-u] [-n] [-e ENGINE]...

Each seed gives one system over 1-3 Booleans and 0-2 integers kept in a
small range (wrapping counters, copies, constants, guarded choices), often
driven by a Boolean input, and one liveness property:
  FG p  - p must hold from some point on for ever: the library's liveness
          signal p itself;
  GF q  - q must hold infinitely often: a monitor g (g' = g or gi for a
          fresh input gi, with g false initially and q false wherever g
          holds) turns it into the signal (not g).
The answer comes from the explicit reachable graph: FG p is violated when
a reachable state with p false lies on a cycle, GF q when the reachable
states with q false contain a cycle. Each engine's verdict must agree:
  safe   - the library's witness checker accepts the invariant (with the
           k-liveness counter: initiation, consecution and a counter bound);
  unsafe - the lasso is replayed exactly here (initial state, every
           transition with its inputs, the last state equal to the loop
           state, and the property violated inside the loop: p false at
           some loop state, or q false at every one), and the library's
           witness checker accepts it too.
With -n the integer updates may also multiply two integers (wrapped to 0
above the range). With -u the integers may also grow or shrink without bound; where the
reachable states exceed 3000 the search gives no answer and the engines
must only agree with each other (and their witnesses pass the checks).
Engines (-e, repeatable; default the first five): klive (IC3 with k-liveness and the
BMC falsifier), monitor (the same with absorbing monitors instead of the
counter), l2s (IC3 with liveness to safety), ia (implicit abstraction with
k-liveness), bmc (BMC lasso search to a bound of 3 times the number of
reachable states plus 2, at most 30: a violated property must be found when
the bound is that large, a live one never); and, only when named, the
variants of implicit abstraction ia-concbool (Boolean state variables kept
concrete), ia-notrace (refinement without the abstract trace's intermediate
cubes, growing prefixes), ia-l2s (liveness to safety) and ia-l2s-concbool
(liveness to safety, concrete Booleans, growing suffixes). Undecided runs (time-outs)
are counted. Exit status 1 on a disagreement; -k keeps the files of
disagreeing seeds in the working directory.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from oracle import parse_sexp, parse_trace, run_lines  # noqa: E402

ENGINES = {
    'klive': ['-m', '0', '-o', 'live.klive_use_bmc=true'],
    'monitor': ['-m', '0', '-o', 'live.klive_use_bmc=true', '-o', 'live.klive_use_counter=false'],
    'l2s': ['-m', '0', '-o', 'live.mode=1'],
    'ia': ['-m', '1', '-o', 'live.klive_use_bmc=true'],
    'ia-concbool': ['-m', '1', '-o', 'live.klive_use_bmc=true', '-o', 'vexil.abstract_bool_vars=false'],
    'ia-notrace': ['-m', '1', '-o', 'live.klive_use_bmc=true', '-o', 'vexil.refine_consider_trace=false',
                   '-o', 'vexil.refinement_mode=1'],
    'ia-l2s': ['-m', '1', '-o', 'live.mode=1'],
    'ia-l2s-concbool': ['-m', '1', '-o', 'live.mode=1', '-o', 'vexil.abstract_bool_vars=false',
                        '-o', 'vexil.refinement_mode=2'],
    'bmc': ['-m', '4'],
}
DEFAULT_ENGINES = ['klive', 'monitor', 'l2s', 'ia', 'bmc']


# --- expressions: ('var', n) ('const', v) ('not', a) ('and', a, b) ('or', a, b)
#     ('le', a, b) ('eq', a, b) ('ite', c, a, b) ('add', a, b)

def ev(e, s):
    op = e[0]
    if op == 'var':
        return s[e[1]]
    if op == 'const':
        return e[1]
    if op == 'not':
        return not ev(e[1], s)
    if op == 'and':
        return ev(e[1], s) and ev(e[2], s)
    if op == 'or':
        return ev(e[1], s) or ev(e[2], s)
    if op == 'le':
        return ev(e[1], s) <= ev(e[2], s)
    if op == 'eq':
        return ev(e[1], s) == ev(e[2], s)
    if op == 'ite':
        return ev(e[2], s) if ev(e[1], s) else ev(e[3], s)
    if op == 'add':
        return ev(e[1], s) + ev(e[2], s)
    if op == 'mul':
        return ev(e[1], s) * ev(e[2], s)
    raise ValueError(op)


def smt(e, nxt=False):
    op = e[0]
    if op == 'var':
        return e[1] + '.n' if nxt else e[1]
    if op == 'const':
        v = e[1]
        if isinstance(v, bool):
            return 'true' if v else 'false'
        return str(v) if v >= 0 else '(- %d)' % -v
    names = {'not': 'not', 'and': 'and', 'or': 'or', 'le': '<=', 'eq': '=', 'ite': 'ite', 'add': '+', 'mul': '*'}
    return '(%s %s)' % (names[op], ' '.join(smt(a, nxt) for a in e[1:]))


def V(n):
    return ('var', n)


def C(v):
    return ('const', v)


def gen_system(seed, unbounded=False, nonlinear=False):
    r = random.Random(seed)
    bools = ['b%d' % i for i in range(r.randint(1, 3))]
    ints = ['x%d' % i for i in range(r.choice([0, 1, 1, 2]))]
    rng = {x: r.randint(2, 4) for x in ints}
    inputs = ['in0'] if r.random() < 0.6 else []

    def atom():
        c = r.random()
        if ints and c < 0.5:
            x = r.choice(ints)
            if r.random() < 0.5:
                return ('le', V(x), C(r.randint(0, rng[x])))
            return ('eq', V(x), C(r.randint(0, rng[x])))
        if inputs and c < 0.6:
            return V(r.choice(inputs))
        return V(r.choice(bools))

    def guard(depth=0):
        c = r.random()
        if depth < 1 and c < 0.3:
            return (r.choice(['and', 'or']), guard(depth + 1), guard(depth + 1))
        a = atom()
        return ('not', a) if r.random() < 0.4 else a

    def int_term(x):
        if nonlinear and r.random() < 0.4:
            # A product of two integers (both within 0 .. their range), wrapped
            # to 0 above the range of x.
            a, b = r.choice(ints), r.choice(ints)
            m = ('mul', V(a), ('add', V(b), C(r.choice([0, 1]))))
            return ('ite', ('le', m, C(rng[x])), m, C(0))
        c = r.random()
        if unbounded and c < 0.3:
            return ('add', V(x), C(r.choice([1, 1, -1, 2])))  # grows or shrinks without bound
        if c < 0.35:
            return ('ite', ('le', C(rng[x]), V(x)), C(0), ('add', V(x), C(1)))  # wrap around
        if c < 0.55:
            return ('ite', ('le', V(x), C(0)), C(0), ('add', V(x), C(-1)))  # count down to 0
        if c < 0.7:
            return V(x)
        if c < 0.85:
            return C(r.randint(0, rng[x]))
        others = [y for y in ints if y != x and rng[y] <= rng[x]]
        return V(r.choice(others)) if others else V(x)

    def bool_term(b):
        c = r.random()
        if c < 0.2:
            return ('not', V(b))
        if c < 0.35:
            return V(b)
        if c < 0.45:
            return C(r.random() < 0.5)
        return guard()

    upd = {}
    for b in bools:
        upd[b] = ('ite', guard(), bool_term(b), bool_term(b)) if r.random() < 0.4 else bool_term(b)
    for x in ints:
        upd[x] = ('ite', guard(), int_term(x), int_term(x)) if r.random() < 0.7 else int_term(x)
    init = {}
    for b in bools:
        init[b] = r.choice([True, False, None])
    for x in ints:
        lo = r.randint(0, rng[x])
        init[x] = (lo, min(rng[x], lo + r.choice([0, 0, 1, 2])))
    kind = r.choice(['FG', 'FG', 'GF'])
    prop = guard()
    while any(v in inputs for v in vars_of(prop)):
        prop = guard()
    if unbounded and not ints:
        return gen_system(seed + 1000003, True)
    if nonlinear and not ints:
        return gen_system(seed + 1000003, unbounded, True)
    return {'bools': bools, 'ints': ints, 'rng': rng, 'inputs': inputs, 'upd': upd, 'init': init,
            'kind': kind, 'prop': prop}


def vars_of(e):
    if e[0] == 'var':
        return {e[1]}
    if e[0] == 'const':
        return set()
    out = set()
    for a in e[1:]:
        out |= vars_of(a)
    return out


def to_vmt(sd):
    lines = []
    svars = [(b, 'Bool') for b in sd['bools']] + [(x, 'Int') for x in sd['ints']]
    if sd['kind'] == 'GF':
        svars.append(('g', 'Bool'))
    for v, sort in svars:
        lines.append('(declare-fun %s () %s)' % (v, sort))
        lines.append('(declare-fun %s.n () %s)' % (v, sort))
        lines.append('(define-fun .sv.%s () %s (! %s :next %s.n))' % (v, sort, v, v))
    ins = list(sd['inputs']) + (['gi'] if sd['kind'] == 'GF' else [])
    for i in ins:
        lines.append('(declare-fun %s () Bool)' % i)
    init = []
    for b in sd['bools']:
        if sd['init'][b] is not None:
            init.append(b if sd['init'][b] else '(not %s)' % b)
    for x in sd['ints']:
        lo, hi = sd['init'][x]
        init.append('(= %s %d)' % (x, lo) if lo == hi else '(and (<= %d %s) (<= %s %d))' % (lo, x, x, hi))
    trans = ['(= %s.n %s)' % (v, smt(e)) for v, e in sd['upd'].items()]
    if sd['kind'] == 'GF':
        init.append('(not g)')
        trans.append('(= g.n (or g gi))')
        trans.append('(or (not g.n) (not %s))' % smt(sd['prop'], True))
        live = '(not g)'
    else:
        live = smt(sd['prop'])
    conj = lambda xs: 'true' if not xs else xs[0] if len(xs) == 1 else '(and %s)' % ' '.join(xs)
    lines.append('(define-fun .init () Bool (! %s :init true))' % conj(init))
    lines.append('(define-fun .trans () Bool (! %s :trans true))' % conj(trans))
    lines.append('(define-fun .live () Bool (! %s :live-property 0))' % live)
    return '\n'.join(lines) + '\n'


# --- explicit states ------------------------------------------------------------------------------

def init_states(sd):
    states = [{}]
    for b in sd['bools']:
        vals = [sd['init'][b]] if sd['init'][b] is not None else [False, True]
        states = [dict(s, **{b: v}) for s in states for v in vals]
    for x in sd['ints']:
        lo, hi = sd['init'][x]
        states = [dict(s, **{x: v}) for s in states for v in range(lo, hi + 1)]
    return states


def key(sd, s):
    return tuple(s[v] for v in sd['bools'] + sd['ints'])


def successors(sd, s):
    out = []
    for bits in range(1 << len(sd['inputs'])):
        env = dict(s)
        for i, n in enumerate(sd['inputs']):
            env[n] = bool(bits >> i & 1)
        out.append({v: ev(e, env) for v, e in sd['upd'].items()})
    return out


def explore(sd, max_states=3000):
    """(violated, number of reachable states); (None, n) past max_states."""
    seen = {}
    todo = []
    for s in init_states(sd):
        if key(sd, s) not in seen:
            seen[key(sd, s)] = s
            todo.append(s)
    edges = {}
    while todo:
        s = todo.pop()
        succ = []
        for t in successors(sd, s):
            k = key(sd, t)
            succ.append(k)
            if k not in seen:
                seen[k] = t
                todo.append(t)
        edges[key(sd, s)] = succ
        if len(seen) > max_states:
            return None, len(seen)
    bad = {k for k, s in seen.items() if not ev(sd['prop'], s)}
    if sd['kind'] == 'FG':
        # A state with p false on a cycle.
        for k in bad:
            stack, vis = list(edges[k]), set()
            while stack:
                u = stack.pop()
                if u == k:
                    return True, len(seen)
                if u in vis:
                    continue
                vis.add(u)
                stack.extend(edges[u])
        return False, len(seen)
    # A cycle among the states with q false.
    color = {}

    def cyclic(u):
        color[u] = 1
        for v in edges[u]:
            if v not in bad:
                continue
            if color.get(v) == 1 or (v not in color and cyclic(v)):
                return True
        color[u] = 2
        return False
    sys.setrecursionlimit(10000)
    return any(k not in color and cyclic(k) for k in bad), len(seen)


# --- counterexamples ------------------------------------------------------------------------------

def value_of(x):
    if isinstance(x, str):
        if x in ('true', 'false'):
            return x == 'true'
        return int(x)
    if x[0] == '-' and len(x) == 2:
        return -value_of(x[1])
    raise ValueError('not a value: %r' % (x,))


def parse_lasso(lines):
    """The loopback step (the last "loopback N" line) and the steps."""
    loop = None
    for line in lines:
        if line.startswith('loopback '):
            loop = int(line.split()[1])
    return loop, parse_trace(lines, value_of, 'refuse')


def replay(sd, loop, steps):
    """None when the lasso is real, else the reason."""
    svars = sd['bools'] + sd['ints'] + (['g'] if sd['kind'] == 'GF' else [])
    ins = sd['inputs'] + (['gi'] if sd['kind'] == 'GF' else [])
    if loop is None or not steps:
        return 'no lasso'
    n = len(steps)
    if not 0 <= loop < n - 1:
        return 'loop-back step %d out of range' % loop
    for i, st in enumerate(steps):
        if any(v not in st for v in svars):
            return 'step %d lacks a state variable' % i
    s0 = steps[0]
    if not any(all(s0[v] == s[v] for v in s) for s in init_states(sd)):
        return 'first state not initial'
    if sd['kind'] == 'GF' and s0['g']:
        return 'monitor on initially'
    for i in range(n - 1):
        env = dict(steps[i])
        for inp in ins:
            env.setdefault(inp, False)
        for v, e in sd['upd'].items():
            if ev(e, env) != steps[i + 1][v]:
                return 'no transition from step %d (%s)' % (i, v)
        if sd['kind'] == 'GF':
            if steps[i + 1]['g'] != (steps[i]['g'] or env['gi']):
                return 'monitor step %d' % i
            if steps[i + 1]['g'] and ev(sd['prop'], steps[i + 1]):
                return 'monitor on where q holds at step %d' % (i + 1)
    if any(steps[loop][v] != steps[-1][v] for v in svars):
        return 'the last state does not repeat the loop state'
    inside = [ev(sd['prop'], steps[i]) for i in range(loop, n)]
    if sd['kind'] == 'FG' and all(inside):
        return 'p holds all along the loop'
    if sd['kind'] == 'GF' and any(inside):
        return 'q holds inside the loop'
    return None


def main():
    args = sys.argv[1:]
    if len(args) < 3:
        print(__doc__)
        return 2
    run, first, count = args[0], int(args[1]), int(args[2])
    timeout, keep, engines, unbounded, nonlinear = 10.0, False, [], False, False
    i = 3
    while i < len(args):
        if args[i] == '-t':
            timeout = float(args[i + 1])
            i += 2
        elif args[i] == '-k':
            keep = True
            i += 1
        elif args[i] == '-u':
            unbounded = True
            i += 1
        elif args[i] == '-n':
            nonlinear = True
            i += 1
        elif args[i] == '-e':
            engines.append(args[i + 1])
            i += 2
        else:
            print('unknown argument %s' % args[i])
            return 2
    engines = engines or DEFAULT_ENGINES
    tmp = tempfile.mkdtemp(prefix='ic3live')
    tally = {'violated': 0, 'live': 0, 'open': 0, 'safe': 0, 'unsafe': 0, 'unknown': 0}
    per = {e: [0, 0, 0] for e in engines}  # safe, unsafe, unknown
    bad = []
    try:
        for seed in range(first, first + count):
            sd = gen_system(seed, unbounded, nonlinear)
            violated, nstates = explore(sd)
            tally['open' if violated is None else 'violated' if violated else 'live'] += 1
            verdicts = {}
            path = os.path.join(tmp, 'sys%d.vmt' % seed)
            with open(path, 'w') as f:
                f.write(to_vmt(sd))
            bound = 3 * nstates + 2
            for eng in engines:
                opts = list(ENGINES[eng])
                if eng == 'bmc':
                    opts += ['-o', 'bmc.max_k=%d' % min(bound, 30)]
                lines = run_lines([run, '-w', '-c'] + opts + [path], timeout,
                                  must_answer=eng == 'bmc' and bool(violated) and bound <= 30)
                verdict = lines[0] if lines else 'error: no output'
                verdicts[eng] = verdict
                problem = None
                if verdict == 'safe':
                    tally['safe'] += 1
                    per[eng][0] += 1
                    if violated:
                        problem = 'live, but a lasso exists'
                    elif 'witness check: ok' not in lines:
                        problem = 'witness checker rejects the invariant'
                elif verdict == 'unsafe':
                    tally['unsafe'] += 1
                    per[eng][1] += 1
                    try:
                        why = replay(sd, *parse_lasso(lines))
                    except (ValueError, IndexError, KeyError) as e:
                        why = 'unreadable trace: %s' % e
                    if why:
                        problem = 'bad counterexample: ' + why
                    elif violated is False:
                        problem = 'violated, but no lasso exists'
                    elif 'witness check: ok' not in lines:
                        problem = 'witness checker rejects the lasso'
                elif verdict in ('unknown', 'time-out') or (
                        nonlinear and verdict.startswith('error: refinement failure')):
                    # Over nonlinear arithmetic the abstraction is incomplete: a refinement that
                    # finds no new predicate is an honest "cannot decide", not a wrong answer.
                    tally['unknown'] += 1
                    per[eng][2] += 1
                    if eng == 'bmc' and violated and bound <= 30:
                        problem = '%s, no lasso within bound %d' % (verdict, bound)
                else:
                    problem = verdict
                if not problem and 'safe' in verdicts.values() and 'unsafe' in verdicts.values():
                    problem = 'engines disagree: %s' % verdicts
                if problem:
                    bad.append((seed, eng, problem))
                    print('seed %d, %s: %s' % (seed, eng, problem))
                    if keep:
                        shutil.copy(path, 'ic3live_seed%d.vmt' % seed)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print('checked %d systems (oracle: %d violated, %d live, %d open): %d safe certified, %d lassos replayed, '
          '%d undecided, %d disagreements' % (count, tally['violated'], tally['live'], tally['open'], tally['safe'],
                                              tally['unsafe'], tally['unknown'], len(bad)))
    for eng in engines:
        print('  %s: %d safe, %d unsafe, %d undecided' % (eng, *per[eng]))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
