#!/usr/bin/env python3
"""Random differential testing of the arithmetic solvers against z3 (and
cvc5 when installed): random SMT-LIB 2 scripts with push/pop and several
check-sat commands over linear real arithmetic, linear integer arithmetic,
difference logic (with negative cycles) and mixed integer/real problems,
Boolean structure, strict and non-strict bounds, equalities and
disequalities, and integer problems that need cuts and branching. Every
answer of smt_run is compared with the peers', and every sat answer's values
(get-value) are checked against the active assertions with exact rationals.

usage: fuzz_arith.py SMT_RUN ROUNDS [SEED] [FAMILY...] [-o KEY=VALUE]...
(-o: a solver option for every run of smt_run, repeatable)
Prints the counts per family and every disagreement; exit 1 on any."""

import os
import random
import shutil
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_smt_model as cm  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
import campaign  # noqa: E402
import oracle  # noqa: E402

FAMILIES = ('lra', 'lia', 'idl', 'rdl', 'cuts', 'lira', 'uflia')


class Gen:
    def __init__(self, rnd, family):
        self.rnd = rnd
        self.family = family
        n = rnd.randint(2, 4)
        if family in ('lia', 'idl', 'cuts', 'uflia'):
            self.vars = [('x%d' % i, 'Int') for i in range(n)]
        elif family == 'lira':
            self.vars = [('x%d' % i, 'Int') for i in range(n)] + [('r%d' % i, 'Real') for i in range(2)]
        else:
            self.vars = [('x%d' % i, 'Real') for i in range(n)]

    def const(self, sort):
        r = self.rnd
        if sort == 'Int':
            v = r.randint(-6, 6)
            return str(v) if v >= 0 else '(- %d)' % -v
        if r.random() < 0.6:
            v = r.randint(-6, 6)
            return '%d.0' % v if v >= 0 else '(- %d.0)' % -v
        num, den = r.randint(-12, 12), r.randint(1, 4)
        s = '(/ %d.0 %d.0)' % (abs(num), den)
        return s if num >= 0 else '(- %s)' % s

    def app(self):
        # An application of f (unary) or g (binary) to variables, perhaps
        # shifted by a constant.
        r = self.rnd
        names = [v[0] for v in self.vars]
        arg = r.choice(names)
        if r.random() < 0.3:
            arg = '(+ %s %d)' % (arg, r.randint(1, 2))
        if r.random() < 0.5:
            return '(f %s)' % arg
        return '(g %s %s)' % (arg, r.choice(names))

    def term(self, name, c):
        if c == 1:
            return name
        return '(* %d %s)' % (c, name) if c > 0 else '(* (- %d) %s)' % (-c, name)

    def linear(self):
        r = self.rnd
        if self.family in ('idl', 'rdl'):
            a, b = r.sample(self.vars, 2)
            if r.random() < 0.2:
                return a[0], a[1]
            return '(- %s %s)' % (a[0], b[0]), a[1]
        lo, hi = (-3, 3) if self.family != 'cuts' else (-7, 7)
        mixed = self.family == 'lira' and r.random() < 0.6
        terms = []
        cands = list(self.vars)
        if self.family == 'uflia':
            cands += [(self.app(), 'Int') for _ in range(2)]
        for name, sort in cands:
            if sort == 'Real' and not mixed:
                continue
            if r.random() < 0.6:
                c = r.randint(lo, hi)
                if c == 0:
                    continue
                if self.family == 'cuts' and r.random() < 0.5:
                    c *= 2
                x = '(to_real %s)' % name if mixed and sort == 'Int' else name
                terms.append(self.term(x, c))
        if not terms:
            terms.append(self.vars[0][0] if not mixed else '(to_real %s)' % self.vars[0][0])
        if self.family in ('lra', 'rdl'):
            sort = 'Real'
        else:
            sort = 'Real' if mixed else 'Int'
        return (terms[0] if len(terms) == 1 else '(+ %s)' % ' '.join(terms)), sort

    def atom(self):
        r = self.rnd
        if self.family == 'uflia' and r.random() < 0.25:
            a, b = self.app(), r.choice([self.app(), r.choice(self.vars)[0]])
            return '(= %s %s)' % (a, b) if r.random() < 0.7 else '(not (= %s %s))' % (a, b)
        lhs, sort = self.linear()
        k = self.const(sort)
        ops = ['<', '<=', '=', '>=', '>', 'distinct'] if self.family != 'cuts' else ['<=', '=', '>=', '=']
        op = r.choice(ops)
        if op == 'distinct':
            return '(not (= %s %s))' % (lhs, k)
        return '(%s %s %s)' % (op, lhs, k)

    def formula(self, depth=0):
        r = self.rnd
        if depth > 2 or r.random() < 0.4:
            a = self.atom()
            return a if r.random() < 0.8 else '(not %s)' % a
        op = r.choice(['and', 'or', 'or', 'not', '=>', 'ite'])
        if op == 'not':
            return '(not %s)' % self.formula(depth + 1)
        if op == 'ite':
            return '(ite %s %s %s)' % (self.formula(depth + 1), self.formula(depth + 1), self.formula(depth + 1))
        if op == '=>':
            return '(=> %s %s)' % (self.formula(depth + 1), self.formula(depth + 1))
        return '(%s %s %s)' % (op, self.formula(depth + 1), self.formula(depth + 1))

    def cycle(self):
        # A difference cycle x0 -> x1 -> ... -> x0 whose total may be negative.
        r = self.rnd
        names = [v[0] for v in self.vars]
        r.shuffle(names)
        parts = []
        for a, b in zip(names, names[1:] + names[:1]):
            parts.append('(<= (- %s %s) %s)' % (a, b, self.const(self.vars[0][1])))
        return '(and %s)' % ' '.join(parts)

    def bounds(self):
        out = []
        for name, sort in self.vars:
            b = 8 if sort == 'Int' else '8.0'
            out.append('(and (<= (- %s) %s) (<= %s %s))' % (b, name, name, b) if sort == 'Int'
                       else '(and (<= (- 8.0) %s) (<= %s 8.0))' % (name, name))
        return out

    def script(self):
        """Returns (text, checks): checks lists, for each check-sat, the
        active assertions."""
        r = self.rnd
        logic = {'lra': 'QF_LRA', 'rdl': 'QF_RDL', 'lia': 'QF_LIA', 'idl': 'QF_IDL', 'cuts': 'QF_LIA',
                 'lira': 'QF_LIRA', 'uflia': 'QF_UFLIA'}[self.family]
        lines = ['(set-option :produce-models true)', '(set-logic %s)' % logic]
        for name, sort in self.vars:
            lines.append('(declare-fun %s () %s)' % (name, sort))
        if self.family == 'uflia':
            lines.append('(declare-fun f (Int) Int)')
            lines.append('(declare-fun g (Int Int) Int)')
        stack = [[]]
        checks = []
        if self.family in ('lia', 'cuts', 'lira', 'uflia') and r.random() < 0.7:
            for b in self.bounds():
                lines.append('(assert %s)' % b)
                stack[-1].append(b)
        for _ in range(r.randint(2, 6)):
            act = r.random()
            if act < 0.15 and len(stack) > 1:
                lines.append('(pop 1)')
                stack.pop()
            elif act < 0.35:
                lines.append('(push 1)')
                stack.append([])
            else:
                for _ in range(r.randint(1, 3)):
                    f = self.cycle() if self.family in ('idl', 'rdl') and r.random() < 0.3 else self.formula()
                    lines.append('(assert %s)' % f)
                    stack[-1].append(f)
            lines.append('(check-sat)')
            if self.family == 'uflia':
                lines.append('(get-model)')
            else:
                lines.append('(get-value (%s))' % ' '.join(v[0] for v in self.vars))
            checks.append([f for level in stack for f in level])
        return '\n'.join(lines) + '\n', checks


def answers(out):
    return [l.strip() for l in out.splitlines() if l.strip() in ('sat', 'unsat', 'unknown')]


def run(cmd, path, timeout=int(os.environ.get("FUZZ_TIMEOUT", "60"))):
    out, _ = oracle.peer_query(cmd + [path], None, timeout)
    return 'timeout' if out is None else out


def check_models(out, checks, answer_list, ints):
    """Evaluates the active assertions of every sat check under its model
    (get-model, with function tables)."""
    tree = cm.parse(out)
    models = [x for x in tree if isinstance(x, list) and all(isinstance(e, list) and e[:1] == ['define-fun'] for e in x)]
    problems = []
    mi = 0
    for i, ans in enumerate(answer_list):
        if ans != 'sat':
            continue
        if mi >= len(models):
            problems.append('check %d: no model' % i)
            continue
        ev = cm.Evaluator()
        # A function the model leaves out is unconstrained: any
        # interpretation (here 0) must do.
        ev.funs['f'] = (['a'], '0')
        ev.funs['g'] = (['a', 'b'], '0')
        for e in models[mi]:
            ev.funs[cm.name(e[1])] = ([cm.name(p[0]) for p in e[2]], e[4])
            if not e[2] and cm.name(e[1]) in ints:
                v = ev.ev(e[4], {})
                if v.denominator != 1:
                    problems.append('check %d: non-integer value %s for %s' % (i, v, cm.name(e[1])))
        mi += 1
        for f in checks[i]:
            try:
                ok = ev.ev(cm.parse(f)[0], {})
            except KeyError as ex:
                problems.append('check %d: %s' % (i, ex))
                continue
            if ok is not True:
                problems.append('check %d: assertion false in the model: %s' % (i, f))
    return problems


def check_values(out, checks, answer_list, ints):
    """Evaluates the active assertions of every sat check under its values."""
    tree = cm.parse(out)
    # The value lists follow the answers in order: one per check.
    values = [x for x in tree if isinstance(x, list) and x and isinstance(x[0], list) and len(x[0]) == 2]
    problems = []
    vi = 0
    for i, ans in enumerate(answer_list):
        if ans != 'sat':
            vi += 0
            continue
        if vi >= len(values):
            problems.append('check %d: no values' % i)
            continue
        ev = cm.Evaluator()
        for name, val in values[vi]:
            ev.consts[cm.name(name)] = ev.ev(val, {})
            if cm.name(name) in ints and ev.consts[cm.name(name)].denominator != 1:
                problems.append('check %d: non-integer value %s for %s' % (i, ev.consts[cm.name(name)], cm.name(name)))
        vi += 1
        for f in checks[i]:
            try:
                ok = ev.ev(cm.parse(f)[0], {})
            except KeyError as e:
                problems.append('check %d: %s' % (i, e))
                continue
            if ok is not True:
                problems.append('check %d: assertion false in the values: %s' % (i, f))
    return problems


def main():
    argv, forced = campaign.solver_options(sys.argv)
    smt_run = argv[1]
    rounds = int(argv[2])
    seed = int(argv[3]) if len(argv) > 3 else 1
    families = argv[4:] or list(FAMILIES)
    if not shutil.which('z3'):
        print('z3 not installed: skipped')
        return 77
    peers = [('z3', ['z3'])]
    if shutil.which('cvc5'):
        peers.append(('cvc5', ['cvc5', '--incremental', '--lang=smt2']))
    rnd = random.Random(seed)
    tmp = tempfile.mkdtemp()
    stats = {f: [0, 0, 0] for f in families}  # checks, sat, unsat
    bad = 0
    for rd in range(rounds):
        fam = families[rd % len(families)]
        gen = Gen(rnd, fam)
        text, checks = gen.script()
        ints = set(n for n, sort in gen.vars if sort == 'Int')
        path = os.path.join(tmp, 'r%d.smt2' % rd)
        with open(path, 'w') as f:
            f.write(text)
        ours_out = run([smt_run] + forced, path)
        ours = answers(ours_out)
        if len(ours) != len(checks):
            print('round %d (%s): smt_run gave %d answers for %d checks (%s)\n%s' % (rd, fam, len(ours), len(checks), path, ours_out[-500:]))
            bad += 1
            continue
        for pname, pcmd in peers:
            theirs = answers(run(pcmd, path))
            for i, (a, b) in enumerate(zip(ours, theirs)):
                if b in ('sat', 'unsat') and a != b:
                    print('round %d (%s) check %d: smt_run %s, %s %s: %s' % (rd, fam, i, a, pname, b, path))
                    bad += 1
        problems = (check_models if fam == 'uflia' else check_values)(ours_out, checks, ours, ints)
        for p in problems:
            print('round %d (%s): %s (%s)' % (rd, fam, p, path))
            bad += 1
        st = stats[fam]
        st[0] += len(ours)
        st[1] += ours.count('sat')
        st[2] += ours.count('unsat')
        if not problems:
            os.remove(path)
    for fam in families:
        st = stats[fam]
        print('%-5s %6d checks (%d sat, %d unsat)' % (fam, st[0], st[1], st[2]))
    print('peers: %s; disagreements and bad models: %d' % (', '.join(p for p, _ in peers), bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
