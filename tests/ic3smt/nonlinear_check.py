#!/usr/bin/env python3
"""Random small non-linear transition systems checked by the SMT IC3 library.

    nonlinear_check.py IC3SMT_RUN FIRST_SEED COUNT [options of random_check.py]

The systems are those of random_check.py with products of variables (x*y,
x*x) in the updates, the guards and the property, over integers or reals.
Each verdict is certified as there: an invariant by the library's witness
checker and by z3 on its three obligations (where z3 decides them: a "sat"
answer is a refutation, "unknown" is counted), a counterexample by exact
replay; verdicts are compared with the explicit breadth-first search, with
the bounded engines (-b: k-induction, whose base cases are exact
bounded checks, must find every violation within the bound, whatever its
inductive-step queries do) and with z3's Horn engine (-z). The default
engine is IC3 with implicit abstraction and incremental linearization (-m 1).
"""
import os
import random
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_check as rc  # noqa: E402


def ev_lin(e, s):
    tot = Fraction(0)
    for key, c in e.items():
        v = Fraction(c)
        for x in (key if isinstance(key, tuple) else (key,)):
            v *= s[x]
        tot += v
    return tot


def mono(key):
    return key if not isinstance(key, tuple) else '(* %s)' % ' '.join(key)


def lin(sysd, e, c=0, extra=None):
    terms = []
    for v, k in sorted(e.items(), key=lambda kv: str(kv[0])):
        terms.append(mono(v) if k == 1 else '(* %s %s)' % (rc.num(sysd, k), mono(v)))
    if extra:
        terms.append(extra)
    if c != 0 or not terms:
        terms.append(rc.num(sysd, c))
    return terms[0] if len(terms) == 1 else '(+ %s)' % ' '.join(terms)


def rnd_expr(r, names, maxterms, coefs, nonlin):
    e = rc.rnd_linexpr(r, names, maxterms, coefs)
    if r.random() < nonlin:
        a, b = r.choice(names), r.choice(names)
        key = tuple(sorted((a, b)))
        e[key] = r.choice(coefs)
    return e


def gen_system(seed):
    r = random.Random(seed)
    n = r.randint(2, 3)
    sort = r.choice(['Int', 'Int', 'Real'])
    names = ['x%d' % i for i in range(n)]
    init = {}
    for v in names:
        lo = r.randint(-2, 2)
        hi = lo + (r.randint(0, 2) if sort == 'Int' and r.random() < 0.5 else 0)
        init[v] = (lo, hi)
    has_input = r.random() < 0.3
    coefs = [1, 1, -1, 2] if sort == 'Int' else [1, 1, -1, 2, Fraction(1, 2)]
    cmds = []
    for _ in range(r.randint(1, 3)):
        guard = []
        for _ in range(r.randint(1, 2)):
            guard.append((rnd_expr(r, names, 2, [1, 1, -1], 0.3), r.choice(rc.OPS[:4]), r.randint(-3, 8)))
        upd = {}
        for v in names:
            c = r.random()
            if c < 0.3:
                upd[v] = ({v: 1}, 0, 0)
            elif c < 0.6:
                upd[v] = ({v: 1}, r.choice([1, 1, 2, -1]), 1 if has_input and r.random() < 0.5 else 0)
            else:
                upd[v] = (rnd_expr(r, names, 2, coefs, 0.7), r.randint(-2, 3),
                          1 if has_input and r.random() < 0.3 else 0)
        cmds.append((guard, upd))
    atoms = []
    for _ in range(r.randint(1, 2)):
        atoms.append((rnd_expr(r, names, 2, [1, 1, -1], 0.5), r.choice(rc.OPS), r.randint(-1, 12)))
    conn = r.choice(['or', 'and'])
    return dict(seed=seed, sort=sort, names=names, bools=[], init=init, input=has_input, cmds=cmds,
                prop=(conn, atoms))


Z3_UNKNOWN = [0]


def z3_unsat(path):
    out, _ = rc.oracle.peer_query(['z3', '-T:30', path], None, 40)
    out = 'timeout' if out is None else out.strip()
    if out == 'sat':
        return False
    if out != 'unsat':
        Z3_UNKNOWN[0] += 1
    return True


rc.ev_lin = ev_lin
rc.lin = lin
rc.gen_system = gen_system
rc.z3_unsat = z3_unsat

if __name__ == '__main__':
    if '-m' not in sys.argv:
        sys.argv += ['-m', '1']
    status = rc.main()
    print('z3 undecided on %d invariant obligations (witness checker only)' % Z3_UNKNOWN[0])
    sys.exit(status)
