#!/usr/bin/env python3
"""Two-check incremental arithmetic scripts under every option of the
linear-arithmetic solver. A script asserts a first formula (most often
equalities between variables and numerals under a Boolean choice, the
shape that the EUF-fragment detection accepts), checks, then asserts a
second formula (inequalities, equalities over sums, perhaps inside a push)
and checks again; over the integers, the reals, and the integers with an
uninterpreted function. Each script runs with the default options and with
every setting of SETTINGS (each option of the solver away from its default,
alone and together with the EUF-fragment detection). Every decided answer
must agree with z3 (cvc5 decides a disagreement), every sat answer's values
or model must satisfy the active assertions (exact rationals), and no run
may end in an error. An unknown is allowed only where the setting gives up
completeness (integer reasoning off).

usage: fuzz_la_options.py SMT_RUN COUNT [SEED] [MIX...] [-j N] [-t SECONDS] [-q]
Mixes: int, real, uf. Counts per mix; exit 1 on any fault, 77 without z3."""

import os
import random
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', '..'))
import fuzz_arith as fa  # noqa: E402
import oracle  # noqa: E402

MIXES = ('int', 'real', 'uf')

# Every option of the linear-arithmetic solver away from its default.
SINGLE = [
    ['theory.la.detect_euf_fragment=true'],
    ['theory.la.split_rat_eq=false'],
    ['theory.la.delay_alien=true'],
    ['theory.la.pivoting_greedy_threshold=1'],
    ['theory.la.pivoting_greedy_threshold=1000'],
    ['theory.la.lazy_expl_threshold=0'],
    ['theory.la.lazy_expl_threshold=2'],
    ['theory.la.interpolation_laz_use_floor=false'],
    ['theory.la.pure_equality_filtering=false'],
    ['theory.la.deduction_enabled=false'],
    ['theory.la.laz_equality_elimination=false'],
    ['theory.la.laz_internal_branch_and_bound=false'],
    ['theory.la.laz_internal_branch_and_bound_limit=0'],
    ['theory.la.laz_internal_branch_and_bound_limit=8'],
    ['theory.la.laz_cuts_from_proofs_mode=0'],
    ['theory.la.laz_cuts_from_proofs_mode=1'],
    ['theory.la.laz_cuts_from_proofs_mode=2'],
    ['theory.la.laz_enabled=false'],
    ['theory.la.laz_unit_cube_test=false'],
    ['theory.la.interpolation_mode=1'],
    ['theory.la.interpolation_mode=2'],
    ['theory.la.interpolation_laz_split_mixed_eq=false'],
]
EUF = 'theory.la.detect_euf_fragment=true'
SETTINGS = SINGLE + [[EUF] + s for s in SINGLE[1:]] + [
    [EUF, 'theory.pure_literal_filtering=true', 'theory.la.pure_equality_filtering=false'],
    [EUF, 'theory.la.split_rat_eq=false', 'theory.la.deduction_enabled=false'],
    [EUF, 'theory.la.delay_alien=true', 'theory.la.lazy_expl_threshold=0'],
    [EUF, 'theory.eq_propagation=false'],
    [EUF, 'theory.interface_eq_policy=1'],
]


class Gen:
    def __init__(self, rnd, mix):
        self.rnd = rnd
        self.mix = mix
        self.sort = 'Real' if mix == 'real' else 'Int'
        self.vars = ['x%d' % i for i in range(rnd.randint(2, 3))]
        self.bools = ['p%d' % i for i in range(rnd.randint(1, 2))]

    def num(self):
        v = self.rnd.randint(-4, 6)
        if self.sort == 'Real':
            if self.rnd.random() < 0.3:
                s = '(/ %d.0 %d.0)' % (abs(v), self.rnd.randint(2, 3))
            else:
                s = '%d.0' % abs(v)
        else:
            s = str(abs(v))
        return s if v >= 0 else '(- %s)' % s

    def var(self):
        if self.mix == 'uf' and self.rnd.random() < 0.25:
            return '(f %s)' % self.rnd.choice(self.vars)
        return self.rnd.choice(self.vars)

    def eq_atom(self):
        # An equality between two variables or a variable and a numeral.
        r = self.rnd
        a = self.var()
        b = self.var() if r.random() < 0.5 else self.num()
        return '(= %s %s)' % (a, b)

    def linear(self):
        r = self.rnd
        parts = []
        for v in r.sample(self.vars, r.randint(1, len(self.vars))):
            c = r.choice([1, 1, -1, 2, -2, 3])
            if self.mix == 'uf' and r.random() < 0.2:
                v = '(f %s)' % v
            parts.append(v if c == 1 else '(* %s %s)' % (('%d' if self.sort == 'Int' else '%d.0') % c
                                                        if c > 0 else '(- %s)' % (('%d' if self.sort == 'Int'
                                                                                   else '%d.0') % -c), v))
        if r.random() < 0.3:
            parts.append(self.num())
        return parts[0] if len(parts) == 1 else '(+ %s)' % ' '.join(parts)

    def arith_atom(self):
        r = self.rnd
        op = r.choice(['<', '<=', '>', '>=', '=', 'distinct'])
        lhs = self.linear()
        rhs = self.linear() if r.random() < 0.4 else self.num()
        return '(%s %s %s)' % (op, lhs, rhs)

    def formula(self, atom, depth=0):
        r = self.rnd
        if depth >= 2 or r.random() < 0.35:
            a = atom() if r.random() < 0.8 else r.choice(self.bools)
            return a if r.random() < 0.75 else '(not %s)' % a
        op = r.choice(['or', 'or', 'and', '=>', 'ite', 'not'])
        if op == 'not':
            return '(not %s)' % self.formula(atom, depth + 1)
        if op == 'ite':
            return '(ite %s %s %s)' % tuple(self.formula(atom, depth + 1) for _ in range(3))
        return '(%s %s %s)' % (op, self.formula(atom, depth + 1), self.formula(atom, depth + 1))

    def choice_of_equalities(self):
        # The pattern that ends the EUF fragment late: equalities under a
        # Boolean choice, a Boolean fallback beside them.
        r = self.rnd
        shapes = ['(or %s %s)' % (self.eq_atom(), r.choice(self.bools)),
                  '(=> (not %s) %s)' % (self.eq_atom(), r.choice(self.bools)),
                  '(or %s %s)' % (self.eq_atom(), self.eq_atom()),
                  self.formula(self.eq_atom)]
        return r.choice(shapes)

    def script(self):
        """(text, active assertions of each check)."""
        r = self.rnd
        logic = {'int': 'QF_LIA', 'real': 'QF_LRA', 'uf': 'QF_UFLIA'}[self.mix]
        lines = ['(set-option :produce-models true)', '(set-logic %s)' % logic]
        lines += ['(declare-fun %s () %s)' % (v, self.sort) for v in self.vars]
        lines += ['(declare-fun %s () Bool)' % b for b in self.bools]
        if self.mix == 'uf':
            lines.append('(declare-fun f (Int) Int)')
        query = '(get-model)' if self.mix == 'uf' else '(get-value (%s))' % ' '.join(self.vars + self.bools)
        active, checks = [], []

        def assert_and_check(formulas):
            lines.extend('(assert %s)' % f for f in formulas)
            active.extend(formulas)
            lines.extend(['(check-sat)', query])
            checks.append(list(active))

        assert_and_check([self.choice_of_equalities() if r.random() < 0.8 else self.formula(self.arith_atom)
                          for _ in range(r.randint(1, 2))])
        if r.random() < 0.3:
            lines.append('(push 1)')
        assert_and_check([self.formula(self.arith_atom) if r.random() < 0.7 else self.arith_atom()
                          for _ in range(r.randint(1, 2))])
        return '\n'.join(lines) + '\n', checks


KEYS = ['runs', 'checks', 'agree', 'unknown', 'undecided', 'refunknown', 'disputed', 'wrong', 'badmodel', 'error']


def incomplete(options):
    return 'theory.la.laz_enabled=false' in options


def one(opts, mix, index):
    rnd = random.Random('la-options/%d/%s/%d' % (opts.seed, mix, index))
    gen = Gen(rnd, mix)
    text, checks = gen.script()
    ints = set(gen.vars) if gen.sort == 'Int' else set()
    res = oracle.new_result(KEYS)
    peers = oracle.Peers(text, opts.limit)
    with tempfile.NamedTemporaryFile('w', suffix='.smt2', delete=False) as f:
        f.write(text)
        path = f.name
    try:
        for options in [[]] + SETTINGS:
            options = list(opts.forced) + options
            tag = ' '.join(options) or 'default'
            res['runs'] += 1
            out, crash = oracle.solver_run(opts.smt_run, path, opts.limit, options, len(checks))
            # (The queries after an unsat or unknown answer have no model.)
            errors = [l for l in (out or '').splitlines()
                      if l.startswith('(error') and 'no model (the last check' not in l]
            if crash or errors:
                res['error'] += 1
                res['faults'].append(('%s: %s' % (tag, crash or 'error'), text, out))
                continue
            got = fa.answers(out)
            if len(got) != len(checks):
                res['error'] += 1
                res['faults'].append(('%s: %d answers for %d checks' % (tag, len(got), len(checks)), text, out))
                continue
            for k, ans in enumerate(got):
                res['checks'] += 1
                if ans == 'unknown':
                    # Only a setting without integer reasoning may give up;
                    # elsewhere these small scripts are always decided.
                    if incomplete(options):
                        res['unknown'] += 1
                    else:
                        res['undecided'] += 1
                        res['faults'].append(('%s: unknown at check %d' % (tag, k + 1), text, out))
                    continue
                if oracle.judge(res, peers, k, ans, text, out, tag):
                    res['agree'] += 1
            problems = (fa.check_models if mix == 'uf' else fa.check_values)(out, checks, got, ints)
            for p in problems:
                res['badmodel'] += 1
                res['faults'].append(('%s: %s' % (tag, p), text, out))
    finally:
        os.unlink(path)
    return res


def main():
    return oracle.campaign_main(__doc__, MIXES, one, KEYS,
                                '%(mix)-5s %(scripts)4d scripts, %(runs)5d runs, %(checks)6d checks: '
                                '%(agree)d agree, %(unknown)d unknown (integer reasoning off), %(undecided)d UNKNOWN, '
                                '%(refunknown)d undecided by the peers, '
                                '%(disputed)d disputed, %(wrong)d WRONG, %(badmodel)d BAD MODEL, %(error)d ERROR',
                                ['wrong', 'badmodel', 'error', 'undecided'])


if __name__ == '__main__':
    sys.exit(main())
