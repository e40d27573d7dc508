#!/usr/bin/env python3
"""Random test of the array theory over tiny finite index and element sorts
((_ BitVec 1) and (_ BitVec 2)): constant arrays, stores, selects and
equalities, each script decided by brute force (every value of the scalar
variables and every content of the array variables) and run in every array
mode; the answers must agree (unknown is accepted), and the model of each
satisfiable one, put in place of the declarations, must make the script
true (checked by the solver on the ground script).
  fuzz_finite_arrays.py SMT_RUN FIRST_SEED COUNT
Exit 0 when nothing disagreed.
"""
import itertools
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
import oracle  # noqa: E402


def gen(rng):
    iw = rng.choice([1, 1, 2]); ew = rng.choice([1, 2])
    n = 1 << iw; m = 1 << ew
    same = iw == ew
    # scalar vars: index-typed and element-typed (shared when widths match)
    nsc = rng.randint(2, 4)
    svars = [('v%d' % k, rng.choice(['I', 'E']) if not same else 'I') for k in range(nsc)]
    if same:
        svars = [(v, 'B') for v, _ in svars]
    maxarr = 2 if (m ** n) <= 16 else 1
    navars = rng.randint(0, maxarr)
    avars = ['a%d' % k for k in range(navars)]
    def scal(kind, d):
        # kind 'I' or 'E'
        opts = [v for v, t in svars if t == kind or t == 'B']
        c = rng.random()
        if d <= 0 or c < 0.45:
            if opts and rng.random() < 0.8:
                return ('var', rng.choice(opts))
            w = iw if kind == 'I' else ew
            return ('lit', rng.randrange(1 << w), w)
        if kind == 'E' or same:
            return ('sel', arr(d - 1), scal('I', d - 1))
        return scal(kind, 0)
    def arr(d):
        c = rng.random()
        if d <= 0 or c < 0.3:
            if avars and rng.random() < 0.6:
                return ('avar', rng.choice(avars))
            return ('const', scal('E', 0))
        if c < 0.45:
            return ('const', scal('E', d - 1))
        return ('store', arr(d - 1), scal('I', d - 1), scal('E', d - 1))
    lits = []
    for _ in range(rng.randint(1, 4)):
        if rng.random() < 0.6:
            a = ('aeq', arr(3), arr(3))
        else:
            k = rng.choice(['I', 'E'])
            a = ('seq', scal(k, 2), scal(k, 2))
        lits.append((rng.random() < 0.3, a))
    return dict(iw=iw, ew=ew, svars=svars, avars=avars, lits=lits)
def bv(v, w): return '#b' + format(v, '0%db' % w)
def pr(t, P):
    k = t[0]
    if k == 'var' or k == 'avar': return t[1]
    if k == 'lit': return bv(t[1], t[2])
    if k == 'sel': return '(select %s %s)' % (pr(t[1], P), pr(t[2], P))
    if k == 'const': return '((as const %s) %s)' % (P['AT'], pr(t[1], P))
    if k == 'store': return '(store %s %s %s)' % (pr(t[1], P), pr(t[2], P), pr(t[3], P))
    if k in ('aeq', 'seq'): return '(= %s %s)' % (pr(t[1], P), pr(t[2], P))
def to_smt(p):
    AT = '(Array (_ BitVec %d) (_ BitVec %d))' % (p['iw'], p['ew'])
    P = dict(AT=AT)
    out = ['(set-logic QF_ABV)']
    for v, t in p['svars']:
        w = p['ew'] if t == 'E' else p['iw']
        out.append('(declare-fun %s () (_ BitVec %d))' % (v, w))
    for a in p['avars']:
        out.append('(declare-fun %s () %s)' % (a, AT))
    for neg, a in p['lits']:
        s = pr(a, P)
        out.append('(assert %s)' % ('(not %s)' % s if neg else s))
    out.append('(check-sat)')
    return '\n'.join(out) + '\n'
def ev(t, env, n):
    k = t[0]
    if k == 'var' or k == 'avar': return env[t[1]]
    if k == 'lit': return t[1]
    if k == 'sel': return ev(t[1], env, n)[ev(t[2], env, n)]
    if k == 'const': return (ev(t[1], env, n),) * n
    if k == 'store':
        a = list(ev(t[1], env, n)); a[ev(t[2], env, n)] = ev(t[3], env, n); return tuple(a)
    if k in ('aeq', 'seq'): return ev(t[1], env, n) == ev(t[2], env, n)
def brute(p):
    n = 1 << p['iw']; m = 1 << p['ew']
    doms = []
    names = []
    for v, t in p['svars']:
        names.append(v); doms.append(range(1 << (p['ew'] if t == 'E' else p['iw'])))
    for a in p['avars']:
        names.append(a); doms.append(list(itertools.product(range(m), repeat=n)))
    for vals in itertools.product(*doms):
        env = dict(zip(names, vals))
        if all(ev(a, env, n) != neg for neg, a in p['lits']):
            return 'sat'
    return 'unsat'
def model_holds(smt, mode, p, fn):
    text = to_smt(p)
    with open(fn, 'w') as f:
        f.write('(set-option :produce-models true)\n' + text + '(get-model)\n')
    r = oracle.run_within([smt, '-o', 'theory.arr.mode=%d' % mode, fn], 20, capture_output=True, text=True)
    defs = [l.strip() for l in r.stdout.split('\n') if l.strip().startswith('(define-fun')]
    names = set(l.split()[1] for l in defs)
    lines = [l for l in text.split('\n') if not (l.startswith('(declare-fun') and l.split()[1] in names)]
    ground = lines[:1] + defs + lines[1:]
    with open(fn, 'w') as f:
        f.write('\n'.join(ground) + '\n')
    r = oracle.run_within([smt, fn], 20, capture_output=True, text=True)
    with open(fn, 'w') as f:
        f.write(text)
    return r.stdout.strip() == 'sat'


def main():
    smt, seed0, cnt = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    stats = {}
    bad = 0
    with tempfile.TemporaryDirectory() as tmp:
        for s in range(seed0, seed0 + cnt):
            p = gen(random.Random(s))
            want = brute(p)
            fn = os.path.join(tmp, 'p.smt2')
            with open(fn, 'w') as f:
                f.write(to_smt(p))
            for mode in (0, 1, 2):
                try:
                    r = oracle.run_within([smt, '-o', 'theory.arr.mode=%d' % mode, fn], 20,
                                          capture_output=True, text=True)
                    got = (r.stdout.strip().split('\n') or [''])[0]
                except subprocess.TimeoutExpired:
                    got = 'timeout'
                if got == 'sat' and not model_holds(smt, mode, p, fn):
                    got = 'sat (model refuted)'
                stats[(mode, want, got)] = stats.get((mode, want, got), 0) + 1
                if got != want and got != 'unknown':
                    bad += 1
                    print('MISMATCH seed %d mode %d want %s got %s' % (s, mode, want, got), flush=True)
                    print(to_smt(p), flush=True)
    for k in sorted(stats):
        print(k, stats[k])
    print('disagreements', bad)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
