#!/usr/bin/env python3
"""Small transition systems with exp and sin checked by the SMT IC3 library.

    transcendental_check.py IC3SMT_RUN FIRST_SEED COUNT [-t SEC] [-m MODE] [-s] [-r]

A table of systems with known answers comes first, then random systems over
two real variables whose updates mix linear terms, exp, sin and a bounded
input (-r: the random systems only). No verdict may be wrong: an invariant must pass the library's witness
checker and every obligation z3 decides (a "sat" answer refutes it); a
counterexample must pass the witness checker and replay in floating point
within 1e-6; a "safe" verdict on a system whose simulation reaches a bad
state by a margin, or "unsafe" on a known-safe system, is a failure.
"unknown" and running out of time are counted, not failures; with -s
running out of time is a failure too (an engine that cannot decide such a
system must say "unknown" and end). A proof by k-induction (mode 6) has no
invariant to certify: its "safe" is held against the known answer only, as
is its "unsafe" when it gives no trace (a violation past the initial states
has no exact values of exp and sin to build one from). BMC (mode 4) may
refuse its trace in the same way; a trace it gives must replay (seed 15:
x' = exp(-x) from x = 0 once showed x = 0 at step 1).
"""
import math
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import oracle  # noqa: E402
from oracle import output_lines  # noqa: E402

HEADER = """(declare-fun x () Real)
(declare-fun xn () Real)
(declare-fun y () Real)
(declare-fun yn () Real)
(declare-fun i () Real)
(define-fun .x () Real (! x :next xn))
(define-fun .y () Real (! y :next yn))
"""

# name, init, x update, y update, property, known answer (None: simulate)
KNOWN = [
    ('exp-bounded', '(and (= x 0.0) (= y 0.0))', '(exp (- 0.0 x))', 'y', '(and (>= x 0.0) (<= x 1.0))', 'safe'),
    ('exp-positive', '(and (= x 0.0) (= y 0.0))', '(exp (+ x i))', 'y', '(> x 0.0)', 'unsafe'),
    ('sin-range', '(and (= x 0.0) (= y 0.0))', '(+ (sin (+ x i)) 1.0)', 'y', '(<= x 2.0)', 'safe'),
    ('sin-not-positive', '(and (= x 0.0) (= y 0.0))', '(+ x 1.0)', 'y', '(> (sin x) 0.0)', 'unsafe'),
    ('exp-grows', '(and (= x 0.0) (= y 0.0))', '(+ x i)', '(exp x)', '(< y 2.0)', 'unsafe'),
    ('exp-above-line', '(and (= x 0.0) (= y 1.0))', '(+ x i)', '(exp (+ x i))', '(>= y (+ x 1.0))', 'safe'),
    ('exp-lags', '(and (= x 0.0) (= y 1.0))', '(+ x i)', '(exp x)', '(>= y (+ x 1.0))', 'unsafe'),
    ('sin-below-x', '(and (= x 1.0) (= y 0.0))', '(+ x i)', '(sin x)', '(< y x)', 'safe'),
]


# What k-induction and BMC say when the values of its counterexample are not exact.
NO_TRACE = 'error: no counterexample trace: the values of transcendental functions have no exact model'


def ev(e, s):
    """Evaluates an s-expression string over state s (floats)."""
    toks = re.findall(r'\(|\)|[^\s()]+', e)
    pos = [0]

    def rd():
        t = toks[pos[0]]
        pos[0] += 1
        if t != '(':
            return s[t] if t in s else float(t)
        op = toks[pos[0]]
        pos[0] += 1
        args = []
        while toks[pos[0]] != ')':
            args.append(rd())
        pos[0] += 1
        if op == '+':
            return sum(args)
        if op == '-':
            return args[0] - sum(args[1:]) if len(args) > 1 else -args[0]
        if op == '*':
            return math.prod(args)
        if op == '/':
            return args[0] / args[1]
        if op == 'to_real':
            return args[0]
        if op == 'exp':
            return math.exp(min(args[0], 600.0))
        if op == 'sin':
            return math.sin(args[0])
        if op == 'and':
            return all(args)
        if op == 'or':
            return any(args)
        if op == 'not':
            return not args[0]
        if op == '=':
            return abs(args[0] - args[1]) < 1e-6
        if op == '<=':
            return args[0] <= args[1] + 1e-9
        if op == '>=':
            return args[0] + 1e-9 >= args[1]
        if op == '<':
            return args[0] < args[1] + 1e-9
        if op == '>':
            return args[0] + 1e-9 > args[1]
        raise ValueError(op)
    return rd()


def margin(prop, s):
    """How far the state is from the property's boundary (atomic properties only)."""
    m = re.match(r'\((<=|>=|<|>) (.*) ([-0-9.]+)\)$', prop)
    if not m:
        return None
    return abs(ev(m.group(2), s) - float(m.group(3)))


def write(path, init, ux, uy, prop):
    with open(path, 'w') as f:
        f.write(HEADER)
        f.write('(define-fun init () Bool (! %s :init true))\n' % init)
        f.write('(define-fun trans () Bool (! (and (>= i 0.0) (<= i 1.0) (= xn %s) (= yn %s)) :trans true))\n'
                % (ux, uy))
        f.write('(define-fun prop () Bool (! %s :invar-property 0))\n' % prop)


def init_state(init):
    return {k: float(v) for k, v in re.findall(r'\(= (x|y) ([-0-9.]+)\)', init)}


def simulate(init, ux, uy, prop, r, runs=300, depth=8):
    """A reachable bad state with a margin above 1e-3, if simulation finds one."""
    for _ in range(runs):
        s = init_state(init)
        for _ in range(depth):
            if not ev(prop, s):
                m = margin(prop, s)
                if m is None or m > 1e-3:
                    return True
            s['i'] = r.choice([0.0, 1.0, r.random()])
            s = {'x': ev(ux, s), 'y': ev(uy, s)}
            if abs(s['x']) > 1e6 or abs(s['y']) > 1e6:
                break
    return False


def rnd_term(r):
    c = r.choice(['0.0', '1.0', '0.5', '2.0', '(- 0.0 1.0)'])
    v = r.choice(['x', 'y'])
    return r.choice([
        '(+ %s %s)' % (v, c),
        '(+ %s i)' % v,
        '(exp (- 0.0 %s))' % v,
        '(exp (* 0.5 %s))' % v,
        '(sin %s)' % v,
        '(+ (sin %s) i)' % v,
        '(+ %s (sin (+ %s i)))' % (v, 'x' if v == 'y' else 'y'),
        '(* 0.5 (+ x y))',
    ])


def rnd_system(seed):
    r = random.Random(seed)
    init = '(and (= x %s) (= y %s))' % (r.choice(['0.0', '1.0', '0.5']), r.choice(['0.0', '1.0', '2.0']))
    ux, uy = rnd_term(r), rnd_term(r)
    lhs = r.choice(['x', 'y', '(+ x y)', '(- x y)'])
    prop = '(%s %s %s)' % (r.choice(['<=', '>=', '<', '>']), lhs, r.choice(['0.0', '0.5', '1.0', '2.0', '3.0']))
    return init, ux, uy, prop


def z3_refutes(d):
    undecided = 0
    for n in ('init', 'cons', 'prop'):
        p = os.path.join(d, n + '.smt2')
        if not os.path.exists(p):
            continue
        out, _ = oracle.peer_query(['z3', '-T:20', p], None, 30)
        out = 'timeout' if out is None else out.strip()
        if out.startswith('sat'):
            return True, undecided
        if not out.startswith('unsat'):
            undecided += 1
    return False, undecided


def split_top(text):
    """The top-level s-expressions of a line."""
    out, depth, cur = [], 0, ''
    for ch in text:
        if ch == ' ' and depth == 0:
            if cur:
                out.append(cur)
            cur = ''
            continue
        cur += ch
        depth += ch == '('
        depth -= ch == ')'
    if cur:
        out.append(cur)
    return out


def replay(init, ux, uy, prop, lines):
    steps = []
    for l in lines:
        if l.startswith('step'):
            st = {}
            body = l.split(' ', 2)[2] if l.count(' ') >= 2 else ''
            for lit in split_top(body):
                m = re.match(r'\(= (x|y|i) (.*)\)$', lit)
                if m:
                    st[m.group(1)] = ev(m.group(2), {})
            steps.append(st)
    if not steps:
        return False
    s0 = init_state(init)
    if any(abs(steps[0].get(k, 0.0) - v) > 1e-6 for k, v in s0.items()):
        return False
    for a, b in zip(steps, steps[1:]):
        s = dict(a)
        s.setdefault('i', 0.0)
        for var, upd in (('x', ux), ('y', uy)):
            if var in b and abs(ev(upd, s) - b[var]) > 1e-6 * max(1.0, abs(b[var])):
                return False
    return not ev(prop, steps[-1]) or (margin(prop, steps[-1]) or 0) < 1e-6


def main():
    run, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    timeout, mode = 10, '1'
    args = sys.argv[4:]
    strict = '-s' in args
    for j, a in enumerate(args):
        if a == '-t':
            timeout = int(args[j + 1])
        if a == '-m':
            mode = args[j + 1]
    cases = [] if '-r' in args else [(n, i, x, y, p, k) for (n, i, x, y, p, k) in KNOWN]
    for seed in range(first, first + count):
        i, x, y, p = rnd_system(seed)
        cases.append(('seed%d' % seed, i, x, y, p, None))
    tally = {'safe': 0, 'unsafe': 0, 'unknown': 0, 'timeout': 0, 'z3-undecided': 0, 'no-trace': 0}
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, init, ux, uy, prop, known in cases:
            path = os.path.join(tmp, name + '.vmt')
            write(path, init, ux, uy, prop)
            d = os.path.join(tmp, name + '.d')
            os.makedirs(d, exist_ok=True)
            try:
                res = subprocess.run([run, '-m', mode, '-w', '-c', '-d', d, path], capture_output=True, text=True,
                                     timeout=timeout)
            except subprocess.TimeoutExpired:
                tally['timeout'] += 1
                if strict:
                    failures += 1
                    print('FAIL %s: no answer within %d s' % (name, timeout))
                continue
            lines = output_lines(res)
            out = '\n'.join(lines)
            verdict = lines[0] if lines else 'error'
            bad = []
            if verdict not in ('safe', 'unsafe', 'unknown'):
                bad.append('no verdict: %r' % out[:200])
            elif verdict == 'unknown':
                tally['unknown'] += 1
            elif verdict == 'unsafe' and mode in ('4', '6') and NO_TRACE in out:
                # K-induction past the initial states has no exact values of
                # exp and sin to build its trace from: the verdict must be
                # the known or simulated one.
                tally['unsafe'] += 1
                tally['no-trace'] += 1
                truth = known
                if truth is None:
                    truth = 'unsafe' if simulate(init, ux, uy, prop, random.Random(name)) else None
                if truth != 'unsafe':
                    bad.append('unsafe without a trace, expected %s' % truth)
            else:
                tally[verdict] += 1
                if 'witness check: ok' not in out and not (
                        verdict == 'safe' and 'witness check: no inductive invariant to check' in out):
                    bad.append('witness check failed')
                truth = known
                if truth is None:
                    truth = 'unsafe' if simulate(init, ux, uy, prop, random.Random(name)) else None
                if truth is not None and verdict != truth:
                    bad.append('verdict %s, expected %s' % (verdict, truth))
                if verdict == 'safe' and 'witness check: no inductive invariant to check' in out:
                    pass
                elif verdict == 'safe':
                    refuted, und = z3_refutes(d)
                    tally['z3-undecided'] += und
                    if refuted:
                        bad.append('z3 refutes the invariant')
                elif not replay(init, ux, uy, prop, lines):
                    bad.append('counterexample does not replay')
            if bad:
                failures += 1
                print('FAIL %s: init %s x\' = %s y\' = %s prop %s: %s' % (name, init, ux, uy, prop, '; '.join(bad)))
    print(' '.join('%s %d' % kv for kv in tally.items()))
    if failures:
        print('%d failures' % failures)
        sys.exit(1)
    print('all verdicts certified')


if __name__ == '__main__':
    main()
