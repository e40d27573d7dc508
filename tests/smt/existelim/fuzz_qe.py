#!/usr/bin/env python3
"""Random checks of quantifier elimination with z3 as the oracle: for random
linear real formulas phi (Boolean structure, strict and non-strict
inequalities, equalities and disequalities) and a random set V of its
variables, qe_run eliminates V with each algorithm (Fourier-Motzkin and
virtual substitution, also with redundancy removal) and z3 proves, in both
directions, that the result R is equivalent to (exists V. phi): R and not
(exists V. phi) is unsat, and (exists V. phi) and not R is unsat; R must
not mention V. Model-based projection (-m) must hold in the model and
imply (exists V. phi).

The family rich draws the formulas of gen_rich (rational coefficients,
if-then-else terms, let, Boolean and integer constants kept free); the
family lia linear integer formulas (coefficients other than 1, divisibility
and mod, if-then-else terms), the family mixed linear integer formulas
with Boolean variables, eliminated and kept, under the Boolean structure,
and the family intreal integer and real variables in the same atoms
(model-based projection only).
z3 decides every query with its qe tactic; an answer of that tactic that
finds a fault is asked again of z3's default tactic and of cvc5, and
counted as the oracle's error when they agree against it. A round whose
redundancy removal (-r) is refused for want of an interpolant is counted
and checks its elimination without -r.

usage: fuzz_qe.py QE_RUN ROUNDS [SEED] [plain|rich|lia|mixed|intreal]
Prints the counts and every failure; exit 1 on any, or when more than one
round in twenty (at least two) passes the CPU limit."""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
import oracle  # noqa: E402

# The processor time one elimination may take; a CPU-time limit, so that a
# loaded machine does not make a slow wall clock count as a slow run.
QE_CPU_LIMIT = 60
# The message of a redundancy removal that finds no interpolant.
REFUSAL = 'qe_run: the environment status is not UNSAT'


def gen(rnd):
    n = rnd.randint(2, 4)
    vs = ['x%d' % i for i in range(n)]

    def const():
        v = rnd.randint(-6, 6)
        return '%d.0' % v if v >= 0 else '(- %d.0)' % -v

    def lin():
        terms = []
        for v in rnd.sample(vs, rnd.randint(1, min(3, n))):
            c = rnd.choice((1, 1, 2, -1, -3))
            terms.append(v if c == 1 else '(* %s %s)' % (('%d.0' % c) if c > 0 else '(- %d.0)' % -c, v))
        return terms[0] if len(terms) == 1 else '(+ %s)' % ' '.join(terms)

    def atom():
        op = rnd.choice(('<=', '<', '>=', '>', '=', 'distinct'))
        return '(%s %s %s)' % (op, lin(), const())

    def formula(d=0):
        if d >= 2 or rnd.random() < 0.45:
            return atom()
        op = rnd.choice(('and', 'and', 'or', 'not'))
        if op == 'not':
            return '(not %s)' % formula(d + 1)
        return '(%s %s %s)' % (op, formula(d + 1), formula(d + 1))

    phi = '(and %s)' % ' '.join(formula() for _ in range(rnd.randint(1, 3)))
    elim = rnd.sample(vs, rnd.randint(1, n))
    return vs, phi, elim


def gen_rich(rnd):
    """A richer formula: rational coefficients, linear terms on both sides,
    if-then-else terms, let bindings, Boolean constants, implications,
    equivalences and n-ary distinct, and integer constants (never
    eliminated, seen through to_real) next to the real ones."""
    n = rnd.randint(2, 4)
    vs = ['x%d' % i for i in range(n)]
    ints = ['n%d' % i for i in range(rnd.randint(0, 2))]
    bools = ['b0'] if rnd.random() < 0.5 else []

    def num():
        v = rnd.randint(-6, 6)
        d = rnd.choice((1, 1, 1, 2, 3))
        t = '%d.0' % abs(v) if d == 1 else '(/ %d.0 %d.0)' % (abs(v), d)
        return t if v >= 0 else '(- %s)' % t

    def leaf():
        if ints and rnd.random() < 0.2:
            return '(to_real %s)' % rnd.choice(ints)
        return rnd.choice(vs)

    def lin(d=0):
        c = rnd.random()
        if d == 0 and c < 0.1:
            return '(ite %s %s %s)' % (atom(1), lin(1), lin(1))
        terms = []
        for _ in range(rnd.randint(1, 3)):
            k = rnd.random()
            terms.append(leaf() if k < 0.5 else '(* %s %s)' % (num(), leaf()))
        if rnd.random() < 0.4:
            terms.append(num())
        if rnd.random() < 0.15:
            return '(- %s %s)' % (terms[0], lin(1)) if d == 0 else terms[0]
        return terms[0] if len(terms) == 1 else '(+ %s)' % ' '.join(terms)

    def atom(d=0):
        if bools and rnd.random() < 0.1:
            return rnd.choice(bools)
        op = rnd.choice(('<=', '<', '>=', '>', '=', '=', 'distinct'))
        rhs = lin(d + 1) if rnd.random() < 0.4 else num()
        if op == 'distinct' and rnd.random() < 0.3:
            return '(distinct %s %s %s)' % (lin(d + 1), rhs, num())
        return '(%s %s %s)' % (op, lin(d), rhs)

    def formula(d=0):
        if d >= 2 or rnd.random() < 0.4:
            return atom()
        c = rnd.random()
        if c < 0.1:
            nm = 'l%d' % rnd.randint(0, 99)
            return '(let ((%s %s)) (or (< %s %s) %s))' % (nm, lin(1), nm, num(), formula(d + 1))
        op = rnd.choice(('and', 'and', 'or', 'or', 'not', '=>', '='))
        if op == 'not':
            return '(not %s)' % formula(d + 1)
        return '(%s %s %s)' % (op, formula(d + 1), formula(d + 1))

    phi = '(and %s)' % ' '.join(formula() for _ in range(rnd.randint(1, 3)))
    elim = rnd.sample(vs, rnd.randint(1, n))
    sorts = [(v, 'Real') for v in vs] + [(v, 'Int') for v in ints] + [(v, 'Bool') for v in bools]
    return sorts, phi, elim


def gen_lia(rnd, bools=False):
    """A linear integer formula: coefficients 1 to 3 of both signs,
    divisibility, mod by a numeral and if-then-else terms; with bools, also
    Boolean variables (eliminated ones among them) as atoms, in
    equivalences and in if-then-else conditions."""
    n = rnd.randint(2, 4)
    vs = ['x%d' % i for i in range(n)]
    bs = ['b%d' % i for i in range(rnd.randint(1, 2))] if bools else []

    def num(lo=-6, hi=6):
        v = rnd.randint(lo, hi)
        return str(v) if v >= 0 else '(- %d)' % -v

    def lin(d=0):
        if d == 0 and rnd.random() < 0.08:
            return '(ite %s %s %s)' % (atom(1), lin(1), lin(1))
        terms = []
        for v in rnd.sample(vs, rnd.randint(1, min(3, n))):
            c = rnd.choice((1, 1, 1, 2, -1, 3, -2, -3))
            terms.append(v if c == 1 else '(* %s %s)' % (num(c, c), v))
        if rnd.random() < 0.3:
            terms.append(num())
        return terms[0] if len(terms) == 1 else '(+ %s)' % ' '.join(terms)

    def atom(d=0):
        if bs and rnd.random() < 0.2:
            return rnd.choice(bs)
        c = rnd.random()
        if c < 0.08:
            return '((_ divisible %d) %s)' % (rnd.randint(2, 4), lin(d + 1))
        if c < 0.12:
            k = rnd.randint(2, 3)
            return '(= (mod %s %d) %d)' % (lin(d + 1), k, rnd.randint(0, k - 1))
        op = rnd.choice(('<=', '<', '>=', '>', '=', 'distinct'))
        rhs = lin(d + 1) if rnd.random() < 0.3 else num()
        return '(%s %s %s)' % (op, lin(d), rhs)

    def formula(d=0):
        if d >= 2 or rnd.random() < 0.4:
            return atom()
        op = rnd.choice(('and', 'and', 'or', 'or', 'not', '=>', '=') if bs else ('and', 'and', 'or', 'not'))
        if op == 'not':
            return '(not %s)' % formula(d + 1)
        return '(%s %s %s)' % (op, formula(d + 1), formula(d + 1))

    phi = '(and %s)' % ' '.join(formula() for _ in range(rnd.randint(1, 3)))
    cands = vs + bs
    elim = rnd.sample(cands, rnd.randint(1, len(cands) - (1 if len(cands) > 1 else 0)))
    sorts = [(v, 'Int') for v in vs] + [(v, 'Bool') for v in bs]
    return sorts, phi, elim


def gen_intreal(rnd):
    """A linear formula over integer and real variables together: an atom
    may compare integer and real terms (so a real term can fix the value of
    an integer variable), divisibility stays over integers."""
    n = rnd.randint(3, 4)
    vs = ['x%d' % i for i in range(n)]
    ints = rnd.sample(vs, rnd.randint(1, n - 1))
    reals = [v for v in vs if v not in ints]

    def lin(pool):
        terms = []
        for v in rnd.sample(pool, rnd.randint(1, min(3, len(pool)))):
            c = rnd.choice((1, 1, 2, -1, 3, -2))
            terms.append(v if c == 1 else '(* %s %s)' % (str(c) if c > 0 else '(- %d)' % -c, v))
        return terms[0] if len(terms) == 1 else '(+ %s)' % ' '.join(terms)

    def real_lin():
        t = lin(vs)
        if rnd.random() < 0.3:
            t = '(+ %s %s)' % (t, rnd.choice(('0.5', '1.5', '(- 0.5)', '2')))
        return t

    def atom():
        if rnd.random() < 0.1:
            return '((_ divisible %d) %s)' % (rnd.randint(2, 3), lin(ints))
        op = rnd.choice(('<=', '<', '>=', '>', '=', '=', 'distinct'))
        return '(%s %s %s)' % (op, lin(ints), real_lin())

    def formula(d=0):
        if d >= 2 or rnd.random() < 0.5:
            return atom()
        op = rnd.choice(('and', 'and', 'or', 'not'))
        if op == 'not':
            return '(not %s)' % formula(d + 1)
        return '(%s %s %s)' % (op, formula(d + 1), formula(d + 1))

    phi = '(and %s)' % ' '.join(formula() for _ in range(rnd.randint(1, 3)))
    elim = rnd.sample(vs, rnd.randint(1, n - 1))
    sorts = [(v, 'Int') for v in ints] + [(v, 'Real') for v in reals]
    return sorts, phi, elim


def sexprs(text):
    """The s-expressions of a text, as nested lists of atoms."""
    out, stack = [], [[]]
    for tok in re.findall(r'\(|\)|[^\s()]+', text):
        if tok == '(':
            stack.append([])
        elif tok == ')':
            e = stack.pop()
            stack[-1].append(e)
        else:
            stack[-1].append(tok)
    return stack[0]


def unparse(e, rewrite=None):
    """The text of an s-expression; rewrite(e), when given, maps a list to
    its replacement before it is written (its parts are then written, and
    rewritten, in turn). The walk keeps its own stack: an elimination
    result may nest lets deeper than the interpreter's recursion limit."""
    out, todo = [], [e]
    while todo:
        x = todo.pop()
        if isinstance(x, str):
            out.append(x)
            continue
        if rewrite:
            x = rewrite(x)
        todo.append(')')
        for k in range(len(x) - 1, -1, -1):
            todo.append(x[k])
            if k:
                todo.append(' ')
        todo.append('(')
    return ''.join(out)


def without_divisible(text):
    """((_ divisible k) t) written as (= (mod t k) 0), for a z3 that lacks
    the indexed divisibility predicate."""
    if 'divisible' not in text:
        return text

    def tr(e):
        if len(e) == 2 and isinstance(e[0], list) and e[0][:2] == ['_', 'divisible']:
            return ['=', ['mod', e[1], e[0][2]], '0']
        return e
    return '\n'.join(unparse(e, tr) for e in sexprs(text))


def z3(text):
    out, _ = oracle.peer_query(['z3', '-in', '-T:30'], without_divisible(text))
    return out.strip()


def second_opinions(text):
    """The answers of z3's default tactic and of cvc5 (when installed) to a
    query that z3's qe tactic answered against the expectation: that tactic
    is itself wrong now and then on formulas with mod (for instance
    "x0 = 2 and not exists x1. phi" answered sat where both of the others,
    and a hand count, give unsat)."""
    body = without_divisible(text)
    answers = [z3(body + '(check-sat)\n')]
    if shutil.which('cvc5'):
        out, _ = oracle.peer_query(['cvc5', '--tlimit=30000'], '(set-logic ALL)\n' + body + '(check-sat)\n')
        answers.append((out or '').strip())
    return [a for a in answers if a in ('sat', 'unsat')]


def modes_of(family):
    """The qe_run options of the rounds, taken in turn: round N runs
    modes_of(family)[N % len(...)]."""
    if family == 'intreal':
        # Complete elimination over the integers beside the reals needs
        # floors, which the projections do not make: one model at a time.
        return (['-m'],)
    if family in ('lia', 'mixed'):
        return (['-a', 'vts'], ['-a', 'fm'], ['-a', 'vts', '-r', '-b'], ['-a', 'fm', '-b', '-M'],
                ['-a', 'vts', '-p'], ['-m'])
    return (['-a', 'fm'], ['-a', 'vts'], ['-a', 'fm', '-r'], ['-a', 'vts', '-r'], ['-m'])


def generate(rnd, family):
    """The next round's (sorts, formula, eliminated variables). Every round
    draws from the one generator seeded once, so round N depends on the
    rounds before it."""
    if family == 'rich':
        return gen_rich(rnd)
    if family in ('lia', 'mixed'):
        return gen_lia(rnd, family == 'mixed')
    if family == 'intreal':
        return gen_intreal(rnd)
    vs, phi, elim = gen(rnd)
    return [(v, 'Real') for v in vs], phi, elim


def declarations(sorts):
    return ''.join('(declare-fun %s () %s)\n' % vs for vs in sorts)


def main():
    qe_run = sys.argv[1]
    rounds = int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    family = sys.argv[4] if len(sys.argv) > 4 else 'plain'
    if not shutil.which('z3'):
        print('z3 not installed: skipped')
        return 77
    rnd = random.Random(seed)
    tmp = tempfile.mkdtemp()
    bad = checks = undecided = overruled = slow = refused = 0
    modes = modes_of(family)
    for rd in range(rounds):
        sorts, phi, elim = generate(rnd, family)
        decls = declarations(sorts)
        path = os.path.join(tmp, 'q%d.smt2' % rd)
        with open(path, 'w') as f:
            f.write(decls + '(assert %s)\n' % phi)
        mode = modes[rd % len(modes)]
        cmd = [qe_run] + mode + [path] + elim
        out, rc = oracle.run_cpu_limited(cmd, None, QE_CPU_LIMIT)
        if out is None:
            print('round %d %s: qe_run took more than %d CPU-s (%s)' % (rd, ' '.join(mode), QE_CPU_LIMIT, path))
            slow += 1
            continue
        if rc != 0:
            # Run again for the message: run_cpu_limited keeps only stdout.
            try:
                err = subprocess.run(cmd, capture_output=True, text=True, timeout=10 * QE_CPU_LIMIT).stderr
            except subprocess.TimeoutExpired:
                err = ''
            if '-r' in mode and err.strip() == REFUSAL:
                # The redundancy removal refuses a result whose Boolean
                # abstraction the stored theory lemmas do not refute (no
                # interpolant; divisibility atoms get no primed twin). The
                # round checks the elimination without it instead.
                refused += 1
                mode = [m for m in mode if m != '-r']
                cmd = [qe_run] + mode + [path] + elim
                out, rc = oracle.run_cpu_limited(cmd, None, QE_CPU_LIMIT)
                if out is None:
                    print('round %d %s: qe_run took more than %d CPU-s (%s)' % (rd, ' '.join(mode), QE_CPU_LIMIT, path))
                    slow += 1
                    continue
            if rc != 0:
                print('round %d %s: qe_run failed (exit %d): %s (%s)' % (rd, ' '.join(mode), rc, err.strip(), path))
                bad += 1
                continue
        lines = out.strip().split('\n')
        res = lines[0]
        sort_of = dict(sorts)
        ex = '(exists (%s) %s)' % (' '.join('(%s %s)' % (v, sort_of[v]) for v in elim), phi)
        problems = []
        used = set(re.findall(r'[xb]\d+', res))
        if used & set(elim):
            problems.append('result mentions eliminated %s' % sorted(used & set(elim)))

        def expect(query, want, why):
            nonlocal undecided, overruled
            got = z3(decls + query + '(check-sat-using (then qe smt))\n')
            if got == want:
                return
            if got not in ('sat', 'unsat'):
                undecided += 1
                return
            others = second_opinions(decls + query)
            if others and all(a == want for a in others):
                overruled += 1
                print('round %d %s: z3\'s qe tactic answered %s, its default tactic%s %s (%s)' % (
                    rd, ' '.join(mode), got, ' and cvc5' if len(others) > 1 else '', want, path))
                return
            problems.append(why)

        if res == 'unsat':
            expect('(assert %s)\n' % phi, 'unsat', 'qe_run found no model of a satisfiable formula')
        else:
            expect('(assert %s)\n(assert (not %s))\n' % (res, ex), 'unsat', 'result does not imply exists V. phi')
            if mode == ['-m']:
                expect('(assert %s)\n(assert %s)\n' % (res, lines[1]), 'sat', 'projection false in the model')
            else:
                expect('(assert %s)\n(assert (not %s))\n' % (ex, res), 'unsat', 'exists V. phi does not imply the result')
        checks += 1
        for pr in problems:
            print('round %d %s: %s (%s, eliminating %s)' % (rd, ' '.join(mode), pr, path, ' '.join(elim)))
            bad += 1
        if not problems:
            os.remove(path)
    # Both algorithms are exponential in the worst case (Fourier-Motzkin
    # doubly so), and a few random formulas of the integer families blow up
    # past the CPU limit: those rounds are counted, and only a share above
    # one in twenty fails the run.
    too_slow = slow > max(2, rounds // 20)
    print('%s: %d eliminations checked with z3 in both directions (%d queries z3 could not decide, %d answers of its qe '
          'tactic overruled by the others); %d redundancy removals refused; %d rounds past the CPU limit%s; '
          'failures: %d' % (family, checks, undecided, overruled, refused, slow, ' (too many)' if too_slow else '', bad))
    return 1 if bad or too_slow else 0


if __name__ == '__main__':
    sys.exit(main())
