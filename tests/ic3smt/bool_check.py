#!/usr/bin/env python3
"""Random small Boolean systems checked by the SMT IC3 library.

    bool_check.py IC3SMT_RUN FIRST_SEED COUNT [-t SECONDS] [-k] [-e ENGINE]...

Each seed gives one system of two kinds:
  gates - 3 to 9 Boolean state variables, 0 to 2 Boolean inputs, each
          next state a random gate expression, or (relational systems)
          left free and restricted by a random clause over the current
          and next states (such systems may have states without
          successors);
  words - two words of 2 to 4 bits and a flag, updated by guarded
          commands (x + y, x + 1, copy, hold) chosen by an input,
          bit-blasted into ripple-carry gate expressions;
  ring  - a token ring of 4 to 8 places with a fault that duplicates the
          token under a guard (sometimes unreachable): mutual exclusion
          needs an invariant of many clauses.
Every system carries three invariant properties and two liveness
properties (F G p: p false only finitely often). The answers come from an
explicit search of the reachable states: an invariant is violated when a
reachable state falsifies it; F G p is violated when a reachable state with
p false lies on a cycle (a fair lasso). Engines (-e, repeatable; default
all):
  sat, sat_ctg, sat_short, sat_reduce, sat_m1, sat_m5 - the Boolean prover
      (modes 0, 1 and 5 of a Boolean model; generalisation with
      counterexamples to generalisation; short counterexamples; invariants
      reduced by minimal unsatisfiable subsets);
  smt, ia, ctigar - IC3 modulo theories, implicit abstraction and CTIGAR
      on the same system with one idle integer variable added (so that the
      model is no longer Boolean), invariants only; ia_bools and ia_suffix
      are implicit abstraction with the Boolean state variables kept
      concrete (vexil.abstract_bool_vars off), and with refinement by
      growing suffixes without the abstract trace's intermediate cubes;
  live_klive, live_l2s - the Boolean prover on the liveness properties
      (k-liveness with the BMC falsifier; liveness to safety);
  live_smt - IC3 modulo theories with k-liveness on the idle-integer form.
Every verdict must agree with the search and is certified on its own:
  safe invariant - the library's witness checker accepts the invariant,
      and z3 finds each of the three obligations printed by the driver
      (init => inv, inv & trans => inv', inv => prop) unsatisfiable;
  unsafe invariant - the trace is replayed here: initial first state,
      every transition with its inputs, the last state violating;
  safe liveness - the witness checker accepts the invariant;
  unsafe liveness - the lasso is replayed here (the last state repeats
      the loop state, p false inside the loop) and the witness checker
      accepts it.
A run of a Boolean engine must have been served by the Boolean prover (its
statistics say so), one of the others by the SMT engines. Undecided runs
(time-outs) are counted. Exit status 1 on a disagreement; 77 without z3.
-k keeps the files of disagreeing seeds in the working directory.
"""
import itertools
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from oracle import output_lines, parse_sexp, z3_unsat_file as z3_unsat  # noqa: E402

# Expressions: ('v', name) ('c', bool) ('not', a) ('and', a, b) ('or', a, b)
# ('xor', a, b) ('ite', c, a, b); next-state variables are named 'n_' + name.


def ev(e, s):
    op = e[0]
    if op == 'v':
        return s[e[1]]
    if op == 'c':
        return e[1]
    if op == 'not':
        return not ev(e[1], s)
    if op == 'and':
        return ev(e[1], s) and ev(e[2], s)
    if op == 'or':
        return ev(e[1], s) or ev(e[2], s)
    if op == 'xor':
        return ev(e[1], s) != ev(e[2], s)
    if op == 'ite':
        return ev(e[2], s) if ev(e[1], s) else ev(e[3], s)
    raise ValueError(op)


def smt(e):
    op = e[0]
    if op == 'v':
        return e[1]
    if op == 'c':
        return 'true' if e[1] else 'false'
    return '(%s %s)' % (op, ' '.join(smt(a) for a in e[1:]))


def rnd_expr(r, names, depth):
    if depth == 0 or r.random() < 0.25:
        v = ('v', r.choice(names))
        return ('not', v) if r.random() < 0.3 else v
    op = r.choice(['and', 'or', 'xor', 'not', 'ite', 'and', 'or'])
    if op == 'not':
        return ('not', rnd_expr(r, names, depth - 1))
    if op == 'ite':
        return ('ite', rnd_expr(r, names, depth - 1), rnd_expr(r, names, depth - 1), rnd_expr(r, names, depth - 1))
    return (op, rnd_expr(r, names, depth - 1), rnd_expr(r, names, depth - 1))


def rnd_cube_prop(r, names):
    """not (a cube of 2-5 literals): often violated, often not."""
    lits = []
    for v in r.sample(names, min(len(names), r.randint(2, 5))):
        lits.append(('v', v) if r.random() < 0.5 else ('not', ('v', v)))
    c = lits[0]
    for l in lits[1:]:
        c = ('and', c, l)
    return ('not', c)


def gen_gates(r):
    n = r.randint(3, 9)
    names = ['s%d' % i for i in range(n)]
    inputs = ['i%d' % i for i in range(r.randint(0, 2))]
    init = {v: r.choice([True, False, True, False, None]) for v in names}
    nxt, free, cons = {}, [], []
    relational = r.random() < 0.3
    for v in names:
        if relational and r.random() < 0.35:
            free.append(v)
        else:
            nxt[v] = rnd_expr(r, names + inputs, r.randint(1, 3))
    if free:
        for _ in range(r.randint(1, 2)):
            lits = []
            for v in r.sample(names + ['n_' + f for f in free], 3):
                lits.append(('v', v) if r.random() < 0.5 else ('not', ('v', v)))
            cons.append(('or', lits[0], ('or', lits[1], lits[2])))
    return dict(kind='gates', names=names, inputs=inputs, init=init, next=nxt, free=free, cons=cons)


def add_bits(a, b, cin):
    out, c = [], cin
    for x, y in zip(a, b):
        out.append(('xor', ('xor', x, y), c))
        c = ('or', ('and', x, y), ('and', c, ('xor', x, y)))
    return out


def gen_words(r):
    w = r.randint(2, 4)
    xs = ['x%d' % i for i in range(w)]
    ys = ['y%d' % i for i in range(w)]
    names = xs + ys + ['f']
    inputs = ['i0', 'i1']
    X = [('v', v) for v in xs]
    Y = [('v', v) for v in ys]
    F = ('v', 'f')
    init = {}
    cx, cy = r.randrange(2 ** w), r.randrange(2 ** w)
    for k in range(w):
        init[xs[k]] = bool(cx >> k & 1) if r.random() < 0.8 else None
        init[ys[k]] = bool(cy >> k & 1) if r.random() < 0.8 else None
    init['f'] = r.choice([True, False, None])
    one = [('c', k == 0) for k in range(w)]
    zero = [('c', False)] * w
    cmds = {
        'inc': add_bits(X, one, ('c', False)),
        'add': add_bits(X, Y, ('c', False)),
        'copy': Y,
        'hold': X,
        'dec': add_bits(X, [('c', True)] * w, ('c', False)),
        'clear': zero,
    }
    ca, cb = r.sample(sorted(cmds), 2)
    ya = r.choice(['hold', 'inc', 'swap'])
    sel = ('v', 'i0') if r.random() < 0.7 else ('and', ('v', 'i0'), F)
    nxt = {}
    for k in range(w):
        nxt[xs[k]] = ('ite', sel, cmds[ca][k], cmds[cb][k])
        if ya == 'hold':
            nxt[ys[k]] = Y[k]
        elif ya == 'inc':
            nxt[ys[k]] = ('ite', ('v', 'i1'), add_bits(Y, one, ('c', False))[k], Y[k])
        else:
            nxt[ys[k]] = ('ite', ('v', 'i1'), X[k], Y[k])
    nxt['f'] = r.choice([('xor', F, ('v', 'i1')), ('or', F, ('and', X[0], Y[0])), ('not', F)])
    sysd = dict(kind='words', names=names, inputs=inputs, init=init, next=nxt, free=[], cons=[], w=w, xs=xs, ys=ys)
    return sysd


def gen_ring(r):
    """A token ring: one token moves one place on input i0; a faulty
    command (input i1) duplicates it, but only when its guard holds."""
    n = r.randint(4, 8)
    names = ['t%d' % i for i in range(n)]
    T = [('v', v) for v in names]
    init = {v: k == 0 for k, v in enumerate(names)}
    a, b = r.sample(range(n), 2)
    # The guard of the fault: never (two tokens at once), or one place.
    guard = r.choice([('and', T[a], T[b]), T[a], ('c', False)])
    fault = ('and', ('v', 'i1'), guard)
    nxt = {}
    for k, v in enumerate(names):
        moved = ('ite', ('v', 'i0'), T[(k - 1) % n], T[k])
        nxt[v] = ('ite', fault, ('or', T[k], T[(k - 1) % n]), moved)
    return dict(kind='ring', names=names, inputs=['i0', 'i1'], init=init, next=nxt, free=[], cons=[])


def word_eq_const(bits, c):
    e = ('c', True)
    for k, b in enumerate(bits):
        e = ('and', e, b if c >> k & 1 else ('not', b))
    return e


def word_le(a, b):
    """a <= b, unsigned, bit-blasted from the top bit down."""
    e = ('c', True)
    for x, y in zip(a, b):  # from bit 0 up: e is "a[0..k] <= b[0..k]"
        e = ('or', ('and', ('not', x), y), ('and', ('not', ('xor', x, y)), e))
    return e


def gen_props(r, sysd):
    names = sysd['names']
    invs, lives = [], []
    if sysd['kind'] == 'ring':
        T = [('v', v) for v in names]
        j, k = r.sample(range(len(names)), 2)
        invs.append(('not', ('and', T[j], T[k])))
        any_token = T[0]
        for t in T[1:]:
            any_token = ('or', any_token, t)
        invs.append(any_token)
        invs.append(rnd_cube_prop(r, names))
        lives.append(('not', T[j]))
        lives.append(('or', ('not', T[j]), ('not', T[k])))
    elif sysd['kind'] == 'words':
        X = [('v', v) for v in sysd['xs']]
        Y = [('v', v) for v in sysd['ys']]
        w = sysd['w']
        invs.append(('not', word_eq_const(X, r.randrange(2 ** w))))
        invs.append(r.choice([word_le(X, Y), word_le(Y, X), ('or', ('v', 'f'), ('not', word_eq_const(Y, r.randrange(2 ** w))))]))
        invs.append(rnd_cube_prop(r, names))
        lives.append(('not', word_eq_const(X, r.randrange(2 ** w))))
        lives.append(r.choice([('v', 'f'), ('not', ('v', 'f')), word_le(X, Y)]))
    else:
        invs.append(rnd_cube_prop(r, names))
        invs.append(rnd_cube_prop(r, names))
        invs.append(rnd_expr(r, names, 2))
        lives.append(rnd_expr(r, names, 1))
        lives.append(rnd_cube_prop(r, names))
    return invs, lives


def to_vmt(sysd, invs, lives, idle_int):
    out = []
    for v in sysd['names']:
        out.append('(declare-fun %s () Bool)\n(declare-fun n_%s () Bool)' % (v, v))
    for v in sysd['inputs']:
        out.append('(declare-fun %s () Bool)' % v)
    if idle_int:
        out.append('(declare-fun z () Int)\n(declare-fun n_z () Int)')
    for k, v in enumerate(sysd['names']):
        out.append('(define-fun .sv%d () Bool (! %s :next n_%s))' % (k, v, v))
    if idle_int:
        out.append('(define-fun .svz () Int (! z :next n_z))')
    init = ['true']
    for v, b in sysd['init'].items():
        if b is not None:
            init.append(v if b else '(not %s)' % v)
    if idle_int:
        init.append('(= z 0)')
    trans = ['true']
    for v, e in sysd['next'].items():
        trans.append('(= n_%s %s)' % (v, smt(e)))
    for c in sysd['cons']:
        trans.append(smt(c))
    if idle_int:
        trans.append('(= n_z z)')
    out.append('(define-fun .init () Bool (! (and %s) :init true))' % ' '.join(init))
    out.append('(define-fun .trans () Bool (! (and %s) :trans true))' % ' '.join(trans))
    for k, p in enumerate(invs):
        out.append('(define-fun .p%d () Bool (! %s :invar-property %d))' % (k, smt(p), k))
    for k, p in enumerate(lives):
        out.append('(define-fun .p%d () Bool (! %s :live-property %d))' % (len(invs) + k, smt(p), len(invs) + k))
    return '\n'.join(out) + '\n'


def all_states(names):
    for bits in itertools.product([False, True], repeat=len(names)):
        yield dict(zip(names, bits))


def successors(sysd, s):
    """(input valuation, next state) pairs."""
    out = []
    for inp in all_states(sysd['inputs']):
        env = dict(s)
        env.update(inp)
        base = {v: ev(e, env) for v, e in sysd['next'].items()}
        for fr in all_states(sysd['free']):
            t = dict(base)
            t.update(fr)
            env2 = dict(env)
            env2.update({'n_' + v: b for v, b in t.items()})
            if all(ev(c, env2) for c in sysd['cons']):
                out.append((inp, t))
    return out


def key(sysd, s):
    return tuple(s[v] for v in sysd['names'])


def explore(sysd):
    names = sysd['names']
    init = [s for s in all_states(names) if all(b is None or s[v] == b for v, b in sysd['init'].items())]
    seen = {key(sysd, s): s for s in init}
    edges = {}
    todo = list(seen.values())
    while todo:
        s = todo.pop()
        k = key(sysd, s)
        edges[k] = []
        for _, t in successors(sysd, s):
            kt = key(sysd, t)
            edges[k].append(kt)
            if kt not in seen:
                seen[kt] = t
                todo.append(t)
    return seen, edges


def on_cycle(edges, k):
    stack, seen = list(edges[k]), set()
    while stack:
        x = stack.pop()
        if x == k:
            return True
        if x in seen:
            continue
        seen.add(x)
        stack.extend(edges[x])
    return False


def truths(sysd, invs, lives):
    seen, edges = explore(sysd)
    out = []
    for p in invs:
        out.append('safe' if all(ev(p, s) for s in seen.values()) else 'unsafe')
    for p in lives:
        bad = any(not ev(p, s) and on_cycle(edges, k) for k, s in seen.items())
        out.append('unsafe' if bad else 'safe')
    return out


def parse_trace(lines):
    steps, loop = [], -1
    for line in lines:
        if line.startswith('loopback '):
            loop = int(line.split()[1])
        if not line.startswith('step '):
            continue
        rest = line.split(' ', 2)[2] if line.count(' ') >= 2 else ''
        st = {}
        for lit in parse_sexp(rest):
            if isinstance(lit, str):
                st[lit] = True
            elif lit[0] == 'not' and isinstance(lit[1], str):
                st[lit[1]] = False
            elif lit[0] == '=' and lit[1] == 'z':
                pass
            else:
                raise ValueError('unexpected literal %r' % (lit,))
        steps.append(st)
    return steps, loop


def replay(sysd, steps, prop, loop):
    """None when the trace is a real counterexample (a lasso when loop >= 0)."""
    if not steps:
        return 'empty trace'
    names = sysd['names']
    for i, st in enumerate(steps):
        if any(v not in st for v in names):
            return 'step %d lacks a state variable' % i
    s0 = steps[0]
    if any(b is not None and s0[v] != b for v, b in sysd['init'].items()):
        return 'first state not initial'
    for i in range(len(steps) - 1):
        t = {v: steps[i + 1][v] for v in names}
        fixed = {v: steps[i][v] for v in sysd['inputs'] if v in steps[i]}
        ok = False
        for inp, u in successors(sysd, {v: steps[i][v] for v in names}):
            if all(inp[v] == b for v, b in fixed.items()) and u == t:
                ok = True
                break
        if not ok:
            return 'no transition from step %d' % i
    if loop < 0:
        if ev(prop, steps[-1]):
            return 'last state satisfies the property'
        return None
    if loop >= len(steps) - 1:
        return 'loop-back %d out of range' % loop
    if any(steps[loop][v] != steps[-1][v] for v in names):
        return 'last state does not repeat the loop state'
    if all(ev(prop, steps[i]) for i in range(loop, len(steps))):
        return 'the property holds along the loop'
    return None


ENGINES = {
    'sat': (['-m', '0'], False, 'inv'),
    'sat_ctg': (['-m', '0', '-o', 'ic3core.use_ctg=true'], False, 'inv'),
    'sat_short': (['-m', '0', '-o', 'ic3core.short_cex=true'], False, 'inv'),
    'sat_reduce': (['-m', '0', '-o', 'ic3core.reduce_inv=2'], False, 'inv'),
    'sat_m1': (['-m', '1'], False, 'inv'),
    'sat_m5': (['-m', '5'], False, 'inv'),
    'smt': (['-m', '0'], True, 'inv'),
    'ia': (['-m', '1'], True, 'inv'),
    'ctigar': (['-m', '5'], True, 'inv'),
    'ia_bools': (['-m', '1', '-o', 'vexil.abstract_bool_vars=false'], True, 'inv'),
    'ia_suffix': (['-m', '1', '-o', 'vexil.refinement_mode=2', '-o', 'vexil.refine_consider_trace=false'], True,
                  'inv'),
    'live_klive': (['-m', '0', '-o', 'live.klive_use_bmc=true'], False, 'live'),
    'live_l2s': (['-m', '0', '-o', 'live.mode=1'], False, 'live'),
    'live_smt': (['-m', '0', '-o', 'live.klive_use_bmc=true'], True, 'live'),
}


def run_one(run, path, sysd, prop, idx, live, truth, opts, idle, timeout, tmp, tally, name):
    for n in ('init', 'cons', 'prop'):
        p = os.path.join(tmp, n + '.smt2')
        if os.path.exists(p):
            os.remove(p)
    try:
        res = subprocess.run([run, '-w', '-c', '-s', '-d', tmp, '-p', str(idx)] + opts + [path],
                             capture_output=True, text=True, timeout=timeout)
        lines = output_lines(res)
    except subprocess.TimeoutExpired:
        lines = ['unknown']
    verdict = lines[0] if lines else 'error: no output'
    t = tally['engines'].setdefault(name, dict(safe=0, unsafe=0, unknown=0))
    if verdict in t:
        t[verdict] += 1
    if verdict == 'unknown':
        return None
    if verdict not in ('safe', 'unsafe'):
        return verdict
    # Both provers run in the generic engine; the SMT ones add their own
    # generalisation or abstraction figures, CTIGAR its consecution-failure
    # count.
    smt_figures = ('stat num_smt_generalizations ', 'stat num_predicates ',
                   'stat num_consecution_abstraction_failures ')
    boolean = (any(l.startswith('stat num_try_blocking ') for l in lines) and
               not any(l.startswith(smt_figures) for l in lines))
    if boolean == idle:
        return 'served by the %s engine' % ('Boolean' if boolean else 'SMT')
    if verdict != truth:
        return '%s, but the search says %s' % (verdict, truth)
    if 'witness check: ok' not in lines:
        return 'witness checker rejects the witness'
    if verdict == 'safe':
        if not live:
            for n in ('init', 'cons', 'prop'):
                tally['z3_checks'] += 1
                if not z3_unsat(os.path.join(tmp, n + '.smt2')):
                    return 'z3 refutes the %s obligation' % n
        tally['proofs'] += 1
        return None
    try:
        steps, loop = parse_trace(lines)
    except (ValueError, IndexError) as e:
        return 'unreadable trace: %s' % e
    if live and loop < 0:
        return 'a liveness counterexample without a loop'
    why = replay(sysd, steps, prop, loop if live else -1)
    if why:
        return 'bad counterexample: ' + why
    tally['lassos' if live else 'traces'] += 1
    return None


def main():
    args = sys.argv[1:]
    if len(args) < 3:
        print(__doc__)
        return 2
    run, first, count = args[0], int(args[1]), int(args[2])
    timeout, keep, engines = 20.0, False, []
    i = 3
    while i < len(args):
        if args[i] == '-t':
            timeout = float(args[i + 1])
            i += 2
        elif args[i] == '-k':
            keep = True
            i += 1
        elif args[i] == '-e':
            engines.append(args[i + 1])
            i += 2
        else:
            print('unknown argument ' + args[i])
            return 2
    engines = engines or list(ENGINES)
    if not shutil.which('z3'):
        print('z3 not installed')
        return 77
    tally = dict(engines={}, z3_checks=0, proofs=0, traces=0, lassos=0, oracle_safe=0, oracle_unsafe=0)
    bad = []
    tmp = tempfile.mkdtemp()
    try:
        for seed in range(first, first + count):
            r = random.Random(seed)
            c = r.random()
            sysd = gen_words(r) if c < 0.35 else gen_ring(r) if c < 0.55 else gen_gates(r)
            invs, lives = gen_props(r, sysd)
            truth = truths(sysd, invs, lives)
            for v in truth:
                tally['oracle_' + v] += 1
            paths = {}
            for idle in (False, True):
                paths[idle] = os.path.join(tmp, 'sys%d.vmt' % idle)
                with open(paths[idle], 'w') as f:
                    f.write(to_vmt(sysd, invs, lives, idle))
            props = [(p, k, False) for k, p in enumerate(invs)] + [(p, len(invs) + k, True) for k, p in enumerate(lives)]
            for name in engines:
                opts, idle, kind = ENGINES[name]
                for prop, idx, live in props:
                    if live != (kind == 'live'):
                        continue
                    problem = run_one(run, paths[idle], sysd, prop, idx, live, truth[idx], opts, idle, timeout, tmp,
                                      tally, name)
                    if problem:
                        bad.append((seed, name, idx, problem))
                        print('seed %d, %s, property %d: %s' % (seed, name, idx, problem))
                        if keep:
                            shutil.copy(paths[idle], 'bool_seed%d_%s.vmt' % (seed, 'int' if idle else 'bool'))
    finally:
        shutil.rmtree(tmp)
    print('checked %d systems, %d properties (search: %d safe, %d unsafe)' %
          (count, tally['oracle_safe'] + tally['oracle_unsafe'], tally['oracle_safe'], tally['oracle_unsafe']))
    for name in engines:
        t = tally['engines'].get(name, dict(safe=0, unsafe=0, unknown=0))
        print('  %-10s %4d safe, %4d unsafe, %3d unknown' % (name, t['safe'], t['unsafe'], t['unknown']))
    print('%d proofs certified (%d z3 checks), %d traces and %d lassos replayed, %d disagreements' %
          (tally['proofs'], tally['z3_checks'], tally['traces'], tally['lassos'], len(bad)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
