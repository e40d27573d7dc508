#!/usr/bin/env python3
"""Random contract specifications with divisions and with asynchronous
compositions whose subcomponents read next() of an input beside a real
port, checked by two engines.

Two kinds of rounds, alternating:

- "async": a system refined ASYNC into p and q, q.x0 fed by p; q's
  assumption or guarantee holds an atom that combines next(x0) with q's
  real port y0 (y0 != next(x0), y0 - next(x0) >= c, ...) under a random
  temporal operator, beside atoms over the other ports;
- "div": a system refined into a leaf (or a single component) whose
  contracts divide integer and real ports by 0, by 0.0 and by ports that
  may be 0 (o / 0 = 1, i / o >= 1.0, y = x / 0, ...).

Each specification is checked for refinement (default engine, -a bmc and,
in hybrid time, -a ic3) and consistency (-j) in discrete and in hybrid
time. A check that needs the value of a division by the constant 0 or 0.0
stops with "Division by zero", under every engine of the domain alike, and
no other check stops so; no run may stop with an internal error or an
engine failure; a
refinement obligation that one engine refutes (NOT OK) may not be proved
(OK) by another; and consistency in discrete time must agree with hybrid
time where the formulas have no next-time operator.

usage: random_div_async_contracts.py ZELK ROUNDS SEED [-k BOUND] [-t SECONDS] [-v]
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import oracle  # noqa: E402

OPS = ['<', '<=', '>', '>=', '=', '!=']


def temporal(rng, atom, var='y0'):
    kind = rng.randrange(6)
    if kind == 0:
        return 'always (%s)' % atom
    if kind == 1:
        return 'in the future (%s)' % atom
    if kind == 2:
        return 'never (%s)' % atom
    if kind == 3:
        return '(%s) until (%s)' % (atom, '%s = %d' % (var, rng.randint(-2, 2)))
    if kind == 4:
        return 'always (in the future (%s))' % atom
    return '%s' % atom


def at_next_atom(rng):
    c = rng.randint(-3, 3)
    forms = ['y0 != next(x0)', 'y0 = next(x0)', 'y0 - next(x0) %s %d' % (rng.choice(OPS), c),
             '(y0 - next(x0)) != next(x0)', 'next(x0) %s y0 + %d' % (rng.choice(OPS), c),
             'y0 + next(x0) %s %d' % (rng.choice(OPS), c)]
    return rng.choice(forms)


def async_spec(rng):
    atom = temporal(rng, at_next_atom(rng))
    other = rng.choice(['TRUE', 'always (y0 >= %d)' % rng.randint(-2, 2), 'in the future (y0 = %d)' % rng.randint(-1, 1)])
    if rng.randrange(2):
        q_a, q_g = atom, other
    else:
        q_a, q_g = other, atom
    sys_g = rng.choice(['TRUE', 'always (o0 >= %d)' % rng.randint(-2, 2), 'in the future (o0 = %d)' % rng.randint(-1, 1),
                        'always (o0 != next(i0))'])
    sys_a = rng.choice(['TRUE', 'always (i0 >= 0)'])
    p_g = rng.choice(['TRUE', 'always (v0 = u0)', 'always (v0 >= 0)'])
    text = f"""COMPONENT Sys system
 INTERFACE
  INPUT PORT i0 : integer;
  OUTPUT PORT o0 : real;
  CONTRACT c0 assume : {sys_a}; guarantee : {sys_g};
 ASYNC REFINEMENT
  SUB p : P;
  SUB q : Q;
  CONNECTION p.u0 := i0;
  CONNECTION q.x0 := p.v0;
  CONNECTION o0 := q.y0;
  CONTRACT c0 REFINEDBY p.k0, q.k0;
COMPONENT P
 INTERFACE
  INPUT PORT u0 : integer;
  OUTPUT PORT v0 : integer;
  CONTRACT k0 assume : TRUE; guarantee : {p_g};
COMPONENT Q
 INTERFACE
  INPUT PORT x0 : integer;
  OUTPUT PORT y0 : real;
  CONTRACT k0 assume : {q_a}; guarantee : {q_g};
"""
    return text


def div_atom(rng, ints, reals):
    n = rng.randrange(7)
    a, b = rng.choice(ints), rng.choice(ints)
    r = rng.choice(reals)
    c = rng.randint(-2, 3)
    if n == 0:
        return '%s / 0 %s %d' % (a, rng.choice(OPS), c)
    if n == 1:
        return '%s / 0.0 %s %d.5' % (r, rng.choice(OPS), c)
    if n == 2:
        return '%s / %s %s %d.0' % (r, a, rng.choice(OPS), c)
    if n == 3:
        return '%s / %s %s %d' % (a, b, rng.choice(OPS), c)
    if n == 4:
        return '%s = %s / 0' % (a, b)
    if n == 5:
        return '%s = %d' % (a, rng.randint(-1, 2))
    return '%s + %s / 2 %s %d' % (a, b, rng.choice(OPS), c)


def div_formula(rng, ints, reals):
    parts = [temporal(rng, div_atom(rng, ints, reals), ints[0]) for _ in range(rng.randint(1, 2))]
    return ' and '.join(parts)


def div_spec(rng):
    top_ints, top_reals = ['a', 'b'], ['r']
    leaf_ints, leaf_reals = ['x', 'y'], ['s']
    top_g = rng.choice(['always (b = a)', 'TRUE', div_formula(rng, top_ints, top_reals)])
    top_a = rng.choice(['TRUE', 'always (a >= 0)', div_formula(rng, ['a'], top_reals)])
    leaf_a = rng.choice(['TRUE', div_formula(rng, ['x'], leaf_reals)])
    leaf_g = div_formula(rng, leaf_ints, leaf_reals)
    return f"""COMPONENT Top system
 INTERFACE
  INPUT PORT a : integer;
  INPUT PORT r : real;
  OUTPUT PORT b : integer;
  CONTRACT c assume : {top_a}; guarantee : {top_g};
 REFINEMENT
  SUB s : Leaf;
  CONNECTION s.x := a;
  CONNECTION s.s := r;
  CONNECTION b := s.y;
  CONTRACT c REFINEDBY s.k;

COMPONENT Leaf
 INTERFACE
  INPUT PORT x : integer;
  INPUT PORT s : real;
  OUTPUT PORT y : integer;
  CONTRACT k assume : {leaf_a}; guarantee : {leaf_g};
"""


CONST_ZERO = re.compile(r'/ 0(\.0)?(?![\d.])')
VERDICT = re.compile(r'Checking the correct (implementation|environment) of "([^"]+)"\.\.\.\s*(.*?)\[(NOT OK|BOUND OK|OK)',
                     re.S)
FAILURES = ['internal error', 'Error in zelk_sat_check', 'could not check', 'k-zeno check of the property failed',
            'Please report bugs', 'a problem occured']


def run_zelk(zelk, work, cmds, timeout):
    with open(os.path.join(work, 'run.cmd'), 'w') as f:
        f.write('\n'.join(cmds) + '\nquit\n')
    try:
        p = oracle.run_within([zelk, '-quiet', '-source', 'run.cmd'], timeout, cwd=work, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    except subprocess.TimeoutExpired:
        return None
    return p.stdout


def verdicts(out):
    return {(m.group(1), m.group(2)): m.group(4) for m in VERDICT.finditer(out)}


def consistency(out):
    if 'Success' in out:
        return 'consistent'
    if 'not satisfiable' in out or 'Failure' in out:
        return 'inconsistent'
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('zelk')
    ap.add_argument('rounds', type=int)
    ap.add_argument('seed', type=int)
    ap.add_argument('-k', type=int, default=4)
    ap.add_argument('-t', type=float, default=20.0)
    ap.add_argument('-v', action='store_true')
    args = ap.parse_args()
    counts = {'specs': 0, 'runs': 0, 'timeouts': 0, 'compared': 0, 'not_ok': 0, 'ok': 0, 'consistent': 0,
              'inconsistent': 0, 'div_by_zero': 0}
    failures = []
    for i in range(args.rounds):
        seed = args.seed + i
        rng = random.Random(seed)
        kind = 'async' if i % 2 == 0 else 'div'
        spec = async_spec(rng) if kind == 'async' else div_spec(rng)
        counts['specs'] += 1
        work = tempfile.mkdtemp(prefix='zelk_divasync_')
        with open(os.path.join(work, 'spec.jov'), 'w') as f:
            f.write(spec)
        per_domain = {}
        const_zero = CONST_ZERO.search(spec) is not None
        for domain in ('discrete', 'hybrid'):
            pre = ['set zelk_discrete_time'] if domain == 'discrete' else []
            engines = [('default', ''), ('bmc', ' -a bmc -k %d' % args.k)]
            if domain == 'hybrid':
                engines.append(('ic3', ' -a ic3'))
            results = {}
            stopped = set()
            for name, opt in engines + [('consistency', None)]:
                if opt is None:
                    cmds = pre + ['zelk_check_consistency -i spec.jov -j']
                else:
                    cmds = pre + ['zelk_check_refinement -i spec.jov' + opt]
                out = run_zelk(args.zelk, work, cmds, args.t)
                counts['runs'] += 1
                if out is None:
                    counts['timeouts'] += 1
                    continue
                # A division by the constant 0 (or 0.0) stops a check that
                # needs its value with the failure; no other specification
                # stops so (see the engines' agreement below).
                if 'Division by zero' in out:
                    if not const_zero:
                        failures.append('seed %d %s %s %s: division by zero reported\n%s\n%s' %
                                        (seed, kind, domain, name, spec, out))
                    counts['div_by_zero'] += 1
                    stopped.add(name)
                    continue
                bad = [f for f in FAILURES if f in out]
                # -a ic3 refuses specifications over types it does not take
                if bad and not (name == 'ic3' and 'impossible to use the ic3 engine' in out):
                    failures.append('seed %d %s %s %s: %s\n%s\n%s' % (seed, kind, domain, name, bad, spec, out))
                    continue
                results[name] = out
            checks = [n for n, _ in engines if n in results or n in stopped]
            if stopped & set(checks) and not set(checks) <= stopped:
                failures.append('seed %d %s %s: division by zero reported by %s only of %s\n%s' %
                                (seed, kind, domain, sorted(stopped & set(checks)), checks, spec))
            vs = {n: verdicts(o) for n, o in results.items() if n != 'consistency'}
            for a in vs:
                for b in vs:
                    for key, va in vs[a].items():
                        vb = vs[b].get(key)
                        if vb is None:
                            continue
                        counts['compared'] += 1
                        if va == 'NOT OK' and vb == 'OK':
                            failures.append('seed %d %s %s: %s NOT OK by %s, OK by %s\n%s' % (seed, kind, domain, key, a, b,
                                                                                          spec))
            for v in vs.get('default', {}).values():
                counts['not_ok' if v == 'NOT OK' else 'ok'] += 1
            c = consistency(results['consistency']) if 'consistency' in results else None
            if c is not None:
                counts[c] += 1
            per_domain[domain] = c
        # Formulas without next-time operators read the same in both domains.
        if 'next(' not in spec and None not in per_domain.values() and len(set(per_domain.values())) > 1:
            failures.append('seed %d %s: consistency %s\n%s' % (seed, kind, per_domain, spec))
        if args.v:
            print('seed %d %s done' % (seed, kind), flush=True)
        for name in os.listdir(work):
            os.unlink(os.path.join(work, name))
        os.rmdir(work)
    print(' '.join('%s=%d' % kv for kv in counts.items()))
    for f in failures[:10]:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
