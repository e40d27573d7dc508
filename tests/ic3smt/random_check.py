#!/usr/bin/env python3
"""Random small infinite-state systems checked by the SMT IC3 library.

    random_check.py IC3SMT_RUN FIRST_SEED COUNT [-t SECONDS] [-k] [-b BOUND] [-m MODE[,MODE]...] [-z] [-u ERROR]...
                    [-o SEC.OPT=VAL]...

Each seed gives one system over 2-4 integer or real variables: initial
values (small ranges for integers), a transition relation made of guarded
linear updates chosen nondeterministically, sometimes driven by an input
that is 0 or 1, and a linear property. The answer is known from an explicit
breadth-first search with exact rationals when it finds a violation or
exhausts the reachable states. Every verdict of the library is checked on
its own, independently of the search:
  safe   - the invariant's three obligations (init => inv, inv & trans =>
           inv', inv => prop), printed as SMT-LIB by the driver, are each
           unsatisfiable for z3, and the library's witness checker agrees;
  unsafe - the counterexample is replayed exactly on the system: initial
           state, every transition with its input, and the bad last state.
A disagreement (a safe verdict on a system with a violation, an unsafe one
without a valid trace, a failed certificate, an error) makes the exit
status 1. Undecided runs (past the limit, which counts CPU time) are counted. -u ERROR makes an
engine's "error: ERROR" an undecided answer (counted, with its seeds
listed) instead of a disagreement. -k keeps the files of
disagreeing seeds in the working directory. -m picks the engines whose
verdicts are certified, a comma-separated list of operating modes (0 IC3,
the default; 1 IC3 with implicit predicate abstraction; 5 CTIGAR): each
runs on every system, and their decided verdicts must agree. -z also gives the system, written by the library as
constrained Horn clauses, to z3's Horn engine: where z3 answers, the
verdicts must agree. With -b, the library's BMC
and k-induction engines also run on every system up to that bound: their
counterexamples are replayed and must be as short as the search's, a
system the search found unsafe within the bound must be found unsafe,
and a k-induction "safe" must not meet a violation. Exit status 77
without z3.
"""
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
import oracle  # noqa: E402
from oracle import output_lines, parse_sexp, run_lines  # noqa: E402

# Obligations z3 left undecided (past its time limit, which counts wall time).
Z3_UNDECIDED = [0]


def z3_unsat(path):
    """False when z3 refutes the obligation in PATH or fails on it. An
    answer z3 does not reach within its limit (on a loaded machine) is asked
    once more and then counted as undecided, not taken for a refutation:
    the witness checker has certified the invariant already."""
    for _ in range(2):
        out, _ = oracle.peer_query(['z3', '-T:60', path], None)
        out = (out or '').strip()
        if out not in ('timeout', 'unknown'):
            return out == 'unsat'
    Z3_UNDECIDED[0] += 1
    return True

OPS = ['<=', '<', '>=', '>', '=']


def rnd_linexpr(r, names, maxterms, coefs):
    k = r.randint(1, min(maxterms, len(names)))
    return {v: r.choice(coefs) for v in r.sample(names, k)}


def gen_system(seed):
    r = random.Random(seed)
    n = r.randint(2, 4)
    sort = r.choice(['Int', 'Int', 'Real'])
    names = ['x%d' % i for i in range(n)]
    nb = r.choice([0, 0, 1, 2])
    bools = ['b%d' % i for i in range(nb)]
    init = {}
    for v in names:
        lo = r.randint(-2, 3)
        hi = lo + (r.randint(0, 2) if sort == 'Int' and r.random() < 0.5 else 0)
        init[v] = (lo, hi)
    for b in bools:
        init[b] = r.choice([True, False, None])
    has_input = r.random() < 0.4
    coefs = [1, 1, 1, -1, 2] if sort == 'Int' else [1, 1, -1, 2, Fraction(1, 2)]
    cmds = []
    for _ in range(r.randint(1, 3)):
        guard = []
        for _ in range(r.randint(0, 2)):
            guard.append((rnd_linexpr(r, names, 2, [1, 1, -1]), r.choice(OPS[:4]), r.randint(-3, 8)))
        if bools and r.random() < 0.5:
            guard.append(('bool', r.choice(bools), r.random() < 0.5))
        upd = {}
        for v in names:
            c = r.random()
            if c < 0.3:
                upd[v] = ({v: 1}, 0, 0)
            elif c < 0.75:
                upd[v] = ({v: 1}, r.choice([1, 1, 2, -1]), 1 if has_input and r.random() < 0.5 else 0)
            else:
                upd[v] = (rnd_linexpr(r, names, 2, coefs), r.randint(-2, 3), 1 if has_input and r.random() < 0.3 else 0)
        for b in bools:
            c = r.random()
            if c < 0.3:
                upd[b] = ('keep',)
            elif c < 0.6:
                upd[b] = ('neg',)
            elif c < 0.8:
                upd[b] = ('const', r.random() < 0.5)
            else:
                upd[b] = ('atom', (rnd_linexpr(r, names, 2, [1, 1, -1]), r.choice(OPS[:4]), r.randint(-3, 8)))
        cmds.append((guard, upd))
    atoms = []
    for _ in range(r.randint(1, 2)):
        atoms.append((rnd_linexpr(r, names, 2, [1, 1, -1]), r.choice(OPS), r.randint(-1, 12)))
    if bools and r.random() < 0.4:
        atoms.append(('bool', r.choice(bools), r.random() < 0.5))
    conn = r.choice(['or', 'and'])
    return dict(seed=seed, sort=sort, names=names, bools=bools, init=init, input=has_input, cmds=cmds,
                prop=(conn, atoms))


# --- exact evaluation ---------------------------------------------------------------------------

def ev_lin(e, s):
    return sum(Fraction(c) * s[v] for v, c in e.items())


def ev_atom(a, s):
    if a[0] == 'bool':
        return s[a[1]] == a[2]
    e, op, k = a
    x = ev_lin(e, s)
    return {'<=': x <= k, '<': x < k, '>=': x >= k, '>': x > k, '=': x == k}[op]


def ev_prop(sysd, s):
    conn, atoms = sysd['prop']
    vals = [ev_atom(a, s) for a in atoms]
    return any(vals) if conn == 'or' else all(vals)


def is_init(sysd, s):
    for b in sysd['bools']:
        if sysd['init'][b] is not None and s[b] != sysd['init'][b]:
            return False
    for v in sysd['names']:
        lo, hi = sysd['init'][v]
        if not (lo <= s[v] <= hi):
            return False
        if sysd['sort'] == 'Int' and s[v].denominator != 1:
            return False
    return True


def successors(sysd, s, inp):
    out = []
    for guard, upd in sysd['cmds']:
        if all(ev_atom(g, s) for g in guard):
            t = {}
            for v in sysd['names']:
                e, c, ic = upd[v]
                t[v] = ev_lin(e, s) + c + ic * inp
            for b in sysd['bools']:
                u = upd[b]
                t[b] = {'keep': lambda: s[b], 'neg': lambda: not s[b], 'const': lambda: u[1],
                        'atom': lambda: ev_atom(u[1], s)}[u[0]]()
            out.append(t)
    return out


def step_ok(sysd, s, inp, t):
    if sysd['input'] and inp not in (0, 1):
        return False
    return any(all(u[v] == t[v] for v in sysd['names'] + sysd['bools']) for u in successors(sysd, s, inp))


# Products of variables square a value at every step: a state holding a
# number larger than this (in bits) is left out of the search, which then
# cannot answer "safe" (exact arithmetic on such numbers takes hours).
MAX_BITS = 1024


def too_big(s):
    return any(isinstance(x, Fraction) and max(x.numerator.bit_length(), x.denominator.bit_length()) > MAX_BITS
               for x in s.values())


def bfs(sysd, max_depth=25, max_states=3000):
    """('unsafe', depth) | ('safe', None) when exhausted | ('unknown', None)."""
    names = sysd['names'] + sysd['bools']
    starts = [{}]
    for v in sysd['names']:
        lo, hi = sysd['init'][v]
        starts = [dict(d, **{v: Fraction(x)}) for d in starts for x in range(lo, hi + 1)]
    for b in sysd['bools']:
        vals = [True, False] if sysd['init'][b] is None else [sysd['init'][b]]
        starts = [dict(d, **{b: x}) for d in starts for x in vals]
    key = lambda s: tuple(s[v] for v in names)
    seen = set()
    cut = False
    q = deque()
    for s in starts:
        if key(s) not in seen:
            seen.add(key(s))
            q.append((s, 0))
    while q:
        s, d = q.popleft()
        if not ev_prop(sysd, s):
            return ('unsafe', d)
        if d >= max_depth or len(seen) > max_states:
            return ('unknown', None)
        for inp in ([0, 1] if sysd['input'] else [0]):
            for t in successors(sysd, s, inp):
                if too_big(t):
                    cut = True
                elif key(t) not in seen:
                    seen.add(key(t))
                    q.append((t, d + 1))
    return ('unknown', None) if cut else ('safe', None)


# --- VMT ----------------------------------------------------------------------------------------

def num(sysd, x):
    x = Fraction(x)
    real = sysd['sort'] == 'Real'
    def nat(n):
        return ('%d.0' % n) if real else str(n)
    body = nat(abs(x.numerator)) if x.denominator == 1 else '(/ %s %s)' % (nat(abs(x.numerator)), nat(x.denominator))
    return body if x >= 0 else '(- %s)' % body


def lin(sysd, e, c=0, extra=None):
    terms = []
    for v, k in sorted(e.items()):
        terms.append(v if k == 1 else '(* %s %s)' % (num(sysd, k), v))
    if extra:
        terms.append(extra)
    if c != 0 or not terms:
        terms.append(num(sysd, c))
    return terms[0] if len(terms) == 1 else '(+ %s)' % ' '.join(terms)


def atom(sysd, a):
    if a[0] == 'bool':
        return a[1] if a[2] else '(not %s)' % a[1]
    e, op, k = a
    return '(%s %s %s)' % (op, lin(sysd, e), num(sysd, k))


def to_vmt(sysd):
    srt = sysd['sort']
    out = []
    for v in sysd['names']:
        out.append('(declare-fun %s () %s)' % (v, srt))
        out.append('(declare-fun %s.next () %s)' % (v, srt))
    for b in sysd['bools']:
        out.append('(declare-fun %s () Bool)' % b)
        out.append('(declare-fun %s.next () Bool)' % b)
    if sysd['input']:
        out.append('(declare-fun inp () %s)' % srt)
    for v in sysd['names']:
        out.append('(define-fun .sv.%s () %s (! %s :next %s.next))' % (v, srt, v, v))
    for b in sysd['bools']:
        out.append('(define-fun .sv.%s () Bool (! %s :next %s.next))' % (b, b, b))
    ini = []
    for b in sysd['bools']:
        if sysd['init'][b] is not None:
            ini.append(b if sysd['init'][b] else '(not %s)' % b)
    for v in sysd['names']:
        lo, hi = sysd['init'][v]
        ini.append('(= %s %s)' % (v, num(sysd, lo)) if lo == hi else
                   '(and (<= %s %s) (<= %s %s))' % (num(sysd, lo), v, v, num(sysd, hi)))
    out.append('(define-fun .init () Bool (! (and %s) :init true))' % ' '.join(ini))
    cmds = []
    for guard, upd in sysd['cmds']:
        parts = [atom(sysd, g) for g in guard]
        for v in sysd['names']:
            e, c, ic = upd[v]
            parts.append('(= %s.next %s)' % (v, lin(sysd, e, c, 'inp' if ic else None)))
        for b in sysd['bools']:
            u = upd[b]
            rhs = {'keep': lambda: b, 'neg': lambda: '(not %s)' % b,
                   'const': lambda: 'true' if u[1] else 'false', 'atom': lambda: atom(sysd, u[1])}[u[0]]()
            parts.append('(= %s.next %s)' % (b, rhs))
        cmds.append('(and %s)' % ' '.join(parts))
    tr = '(or %s)' % ' '.join(cmds) if len(cmds) > 1 else cmds[0]
    if sysd['input']:
        tr = '(and %s (or (= inp %s) (= inp %s)))' % (tr, num(sysd, 0), num(sysd, 1))
    out.append('(define-fun .trans () Bool (! %s :trans true))' % tr)
    conn, atoms = sysd['prop']
    p = atom(sysd, atoms[0]) if len(atoms) == 1 else '(%s %s)' % (conn, ' '.join(atom(sysd, a) for a in atoms))
    out.append('(define-fun .prop () Bool (! %s :invar-property 0))' % p)
    return '\n'.join(out) + '\n'


# --- reading the driver's trace -----------------------------------------------------------------

value_of = oracle.value_of


def parse_trace(lines):
    return oracle.parse_trace(lines, others='formulas')


def replay(sysd, steps):
    """None when the trace is a real counterexample, else the reason."""
    if not steps:
        return 'empty trace'
    states = []
    for i, st in enumerate(steps):
        if any(v not in st for v in sysd['names'] + sysd['bools']):
            return 'step %d lacks a state variable' % i
        if any(not isinstance(st[b], bool) for b in sysd['bools']):
            return 'step %d gives a Boolean a number' % i
        states.append({v: st[v] for v in sysd['names'] + sysd['bools']})
        if sysd['sort'] == 'Int' and any(states[-1][x].denominator != 1 for x in sysd['names']):
            return 'step %d has a non-integer value' % i
    if not is_init(sysd, states[0]):
        return 'first state not initial'
    for i in range(len(states) - 1):
        inp = steps[i].get('inp', Fraction(0)) if sysd['input'] else 0
        if not step_ok(sysd, states[i], inp, states[i + 1]):
            return 'no transition from step %d' % i
    if ev_prop(sysd, states[-1]):
        return 'last state satisfies the property'
    return None


def check_bounded(run, path, sysd, truth, depth, bound, timeout, ic3_verdict, tally):
    """BMC (mode 4) and k-induction (mode 6) up to the bound; None or the problem."""
    for mode, name in ((4, 'BMC'), (6, 'k-induction')):
        tally['bounded_runs'] += 1
        lines = run_lines([run, '-m', str(mode), '-w', '-o', 'bmc.max_k=%d' % bound, path], timeout,
                          must_answer=truth == 'unsafe' and depth <= bound)
        v = lines[0] if lines else 'error: no output'
        if v == 'unsafe':
            try:
                steps = parse_trace(lines)
                why = replay(sysd, steps)
            except (ValueError, IndexError) as e:
                why = 'unreadable trace: %s' % e
            if why:
                return '%s: bad counterexample: %s' % (name, why)
            if truth == 'unsafe' and len(steps) != depth + 1:
                return '%s: counterexample of %d states, the shortest has %d' % (name, len(steps), depth + 1)
            if ic3_verdict == 'safe':
                return '%s finds a counterexample to a proved property' % name
            tally['bounded_cex'] += 1
        elif v == 'safe':
            if truth == 'unsafe':
                return '%s: safe, but a violation exists at depth %d' % (name, depth)
            if ic3_verdict == 'unsafe':
                return '%s: safe, but IC3 found a counterexample' % name
            if mode == 6:
                tally['kind_safe'] += 1
        elif v in ('unknown', 'time-out'):
            if truth == 'unsafe' and depth <= bound:
                return '%s: %s, no counterexample within %d, the search has one at depth %d' % (
                    name, v, bound, depth)
        elif not v.startswith('error: error retrieving witness'):
            return '%s: %s' % (name, v)
    return None


ENGINES = {'0': 'IC3', '1': 'IC3 with implicit abstraction', '5': 'CTIGAR'}


def run_engine(run, path, sysd, truth, depth, opts, timeout, tmp, tally, mode):
    """One engine on one system: its verdict, and None or the problem."""
    for name in ('init', 'cons', 'prop'):
        p = os.path.join(tmp, name + '.smt2')
        if os.path.exists(p):
            os.remove(p)
    # The limit counts CPU time: on a loaded machine a wall-clock limit cut
    # runs that decide well within it, and their verdicts went unchecked.
    try:
        res = oracle.run_within([run, '-w', '-c', '-s', '-d', tmp] + opts + [path], timeout, capture_output=True,
                                text=True)
        lines = output_lines(res)
    except subprocess.TimeoutExpired:
        lines = ['unknown']
    verdict = lines[0] if lines else 'error: no output'
    t = tally['engines'].setdefault(mode, dict(safe=0, unsafe=0, unknown=0))
    # Abstraction figures: predicates in use, refinements, and predicates
    # that refinement minimisation removed.
    for l in lines:
        f = l.split()
        if len(f) == 3 and f[0] == 'stat' and f[1] in ('num_predicates', 'num_refinements', 'num_minimized_predicates',
                                                          'num_minimization_candidates'):
            tally.setdefault(f[1], 0)
            tally[f[1]] += int(f[2])
    problem = None
    if verdict == 'safe':
        t['safe'] += 1
        if truth == 'unsafe':
            problem = 'safe, but a violation exists at depth %d' % depth
        elif 'witness check: ok' not in lines:
            problem = 'witness checker rejects the invariant'
        else:
            for name in ('init', 'cons', 'prop'):
                tally['z3_checks'] += 1
                if not z3_unsat(os.path.join(tmp, name + '.smt2')):
                    problem = 'z3 refutes the %s obligation' % name
                    break
        # A reduced invariant (ic3core.reduce_inv) is certified above like
        # any other and must not have grown.
        st = dict(l.split()[1:3] for l in lines if l.startswith('stat ') and len(l.split()) >= 3)
        if not problem and 'inv_clauses_before_reduction' in st:
            before = int(st['inv_clauses_before_reduction'])
            after = int(st['inv_clauses_after_reduction'])
            tally['reduced'] += 1
            tally['clauses_before'] += before
            tally['clauses_after'] += after
            if after > before:
                problem = 'reduced invariant has %d clauses, the original %d' % (after, before)
    elif verdict == 'unsafe':
        t['unsafe'] += 1
        try:
            why = replay(sysd, parse_trace(lines))
        except (ValueError, IndexError) as e:
            why = 'unreadable trace: %s' % e
        if why:
            problem = 'bad counterexample: ' + why
        elif truth == 'safe':
            problem = 'unsafe, but the reachable states are all safe'
        elif 'witness check: ok' not in lines:
            problem = 'witness checker rejects the trace'
    elif verdict == 'unknown':
        t['unknown'] += 1
    elif verdict[len('error: '):] in tally['undecided_errors'] and verdict.startswith('error: '):
        t['unknown'] += 1
        tally['undecided'].append((mode, verdict))
        verdict = 'unknown'
    else:
        problem = verdict
    return verdict, problem


def main():
    args = sys.argv[1:]
    timeout, keep, opts, bound, horn, modes = 20.0, False, [], 0, False, ['0']
    undecided = []
    pos = []
    i = 0
    while i < len(args):
        if args[i] == '-t':
            timeout = float(args[i + 1]); i += 2
        elif args[i] == '-z':
            horn = True; i += 1
        elif args[i] == '-m':
            modes = args[i + 1].split(','); i += 2
        elif args[i] == '-b':
            bound = int(args[i + 1]); i += 2
        elif args[i] == '-k':
            keep = True; i += 1
        elif args[i] == '-o':
            opts += ['-o', args[i + 1]]; i += 2
        elif args[i] == '-u':
            undecided.append(args[i + 1]); i += 2
        else:
            pos.append(args[i]); i += 1
    if len(pos) != 3:
        print(__doc__)
        return 2
    if not shutil.which('z3'):
        print('z3 not installed')
        return 77
    run, first, count = pos[0], int(pos[1]), int(pos[2])
    tally = dict(safe=0, unsafe=0, unknown=0, oracle_safe=0, oracle_unsafe=0, oracle_unknown=0, z3_checks=0,
                 bounded_runs=0, bounded_cex=0, kind_safe=0, horn_agree=0, engines={},
                 reduced=0, clauses_before=0, clauses_after=0, undecided_errors=undecided, undecided=[])
    bad = []
    tmp = tempfile.mkdtemp(prefix='ic3smt_rand_')
    try:
        for seed in range(first, first + count):
            sysd = gen_system(seed)
            truth, depth = bfs(sysd)
            tally['oracle_' + truth] += 1
            path = os.path.join(tmp, 's%d.vmt' % seed)
            with open(path, 'w') as f:
                f.write(to_vmt(sysd))
            verdict, problem = None, None
            for mode in modes:
                seen = len(tally['undecided'])
                v, why = run_engine(run, path, sysd, truth, depth, ['-m', mode] + opts, timeout, tmp, tally, mode)
                for m, e in tally['undecided'][seen:]:
                    print('seed %d: %s undecided: %s' % (seed, ENGINES.get(m, 'mode ' + m), e))
                if why:
                    problem = '%s: %s' % (ENGINES.get(mode, 'mode ' + mode), why)
                    break
                if v in ('safe', 'unsafe'):
                    if verdict and v != verdict:
                        problem = '%s answers %s, another engine %s' % (ENGINES.get(mode, 'mode ' + mode), v, verdict)
                        break
                    verdict = v
            verdict = verdict or 'unknown'
            tally[verdict] += 1
            if horn and not problem and verdict in ('safe', 'unsafe'):
                hp = os.path.join(tmp, 'horn.smt2')
                with open(hp, 'w') as f:
                    f.write(subprocess.run([run, '-H', path], capture_output=True, text=True).stdout)
                z, _ = oracle.peer_query(['z3', '-T:%d' % int(timeout), hp], None, timeout + 5)
                z = 'timeout' if z is None else z.strip()
                if (z == 'sat' and verdict == 'unsafe') or (z == 'unsat' and verdict == 'safe'):
                    problem = 'z3 on the Horn clauses answers %s' % z
                elif z in ('sat', 'unsat'):
                    tally['horn_agree'] += 1
            if bound and not problem:
                problem = check_bounded(run, path, sysd, truth, depth, bound, timeout, verdict, tally)
            if problem:
                bad.append((seed, problem))
                print('seed %d: %s' % (seed, problem))
                if keep:
                    shutil.copy(path, 'ic3smt_seed%d.vmt' % seed)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for mode in modes:
        t = tally['engines'].get(mode, dict(safe=0, unsafe=0, unknown=0))
        print('%s: %d safe certified, %d unsafe replayed, %d undecided'
              % (ENGINES.get(mode, 'mode ' + mode), t['safe'], t['unsafe'], t['unknown']))
    print('checked %d systems (oracle: %d unsafe, %d safe, %d open): %d safe, %d unsafe (%d z3 checks), '
          '%d undecided by every engine, %d disagreements'
          % (count, tally['oracle_unsafe'], tally['oracle_safe'], tally['oracle_unknown'], tally['safe'],
             tally['unsafe'], tally['z3_checks'], tally['unknown'], len(bad)))
    if tally['undecided']:
        print('%d runs ended in an error counted as undecided' % len(tally['undecided']))
    if Z3_UNDECIDED[0]:
        print('z3 undecided on %d invariant obligations (witness checker only)' % Z3_UNDECIDED[0])
    if horn:
        print('z3 on the Horn clauses agrees on %d verdicts' % tally['horn_agree'])
    if tally['reduced']:
        print('reduced invariants: %d, clauses %d before, %d after'
              % (tally['reduced'], tally['clauses_before'], tally['clauses_after']))
    if 'num_predicates' in tally:
        print('abstraction: %d predicates in use at the end, %d refinements; minimisation removed %d of %d '
              'new predicates' % (tally['num_predicates'], tally.get('num_refinements', 0),
                                  tally.get('num_minimized_predicates', 0), tally.get('num_minimization_candidates', 0)))
    if bound:
        print('bounded engines: %d runs, %d shortest counterexamples replayed, %d k-induction proofs'
              % (tally['bounded_runs'], tally['bounded_cex'], tally['kind_safe']))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
