#!/usr/bin/env python3
"""Random SMT-LIB 2 scripts over theory combinations and script commands
that the other campaigns leave aside, run under several option settings
against z3 (cvc5 decides when the solver and z3 disagree).

Mixes:
  uf      uninterpreted sorts (declared, and aliased by define-sort) with
          many constants, functions between two sorts, predicates, deep
          nested applications that force chains of congruences, distinct
          over up to eight terms, if-then-else chains
  auf     integers, an uninterpreted sort and arrays between them, arrays
          of arrays with nested stores (a store into a read of the outer
          array), extensionality (equalities and distinct of stores), the
          array sorts written through a parametric define-sort
  ufbvm   bit-vectors of widths 1 to 16 with functions whose arguments and
          results have different widths, applied to extracts, concatenations
          and extensions of one another, so that equal arguments show only
          at the bit level
  lraeq   linear real arithmetic with many variables: systems of equalities,
          strict bounds, coefficients and constants up to 10^15 and
          fractions, distinct over many terms, if-then-else chains
  liaeq   the same over the integers (equalities whose coefficients share
          factors, so that only some have integer solutions)
Every script declares through declare-fun and declare-const, defines macros
with parameters (define-fun) and applies them, names its assertions and
some of their subformulas (and uses those names in later formulas), opens
and closes frames one or two levels at a time, sometimes clears its
assertions with reset-assertions (declarations made global), and checks
with check-sat and check-sat-assuming over selector constants, their
negations and atoms. After every check it asks get-model, get-value,
get-assignment, get-unsat-core and get-unsat-assumptions.

What is checked, for every run (default options, then settings drawn for
the script from the pools the other campaigns vary, plus a few of their
own): every decided answer against z3 (cvc5 on disagreement); every "sat"
model with its values by substitution (z3 evaluates the active assertions
and assumptions under the model's definitions, the values of the universe
of each uninterpreted sort being distinct constants); every get-assignment
pair against the model, and its names against the named Boolean terms in
scope; every unsat core (active names only, and those assertions with the
assumptions unsatisfiable for z3); every set of unsat assumptions (no more
than were given, and unsatisfiable with the active assertions for z3).

usage: fuzz_combos.py SMT_RUN COUNT [SEED] [MIX...] [-j N] [-t SECONDS] [-v VARIANTS] [-k DIR] [-q] [-o KEY=VALUE]... [-S]
(-S sweeps the option pool: script N runs with its N-th setting instead of drawn ones)
Counts per mix; exit 1 on any fault, 77 when z3 is missing.
Environment: ZELK_CAMPAIGN_ROUNDS overrides COUNT, ZELK_CAMPAIGN_SEED the seed.
"""
import os
import random
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzz_scripts as fs  # noqa: E402
import fuzz_mixed as fm  # noqa: E402
import oracle  # noqa: E402  (put on the path by fuzz_scripts)

MIXES = ('uf', 'auf', 'ufbvm', 'lraeq', 'liaeq')

# Settings the other campaigns do not draw.
EXTRA_OPTIONS = [
    ['theory.euf.dyn_ack=2', 'theory.euf.dyn_ack_threshold=0'],
    ['theory.euf.dyn_ack=1', 'theory.euf.dyn_ack_limit=3'],
    ['theory.interface_eq_batch_size=1'],
    ['dpll.branching_cache_phase=0'], ['dpll.branching_cache_phase=2'],
    ['dpll.pop_btpoint_reset_var_order=true'],
    ['dpll.glucose_var_activity=false'],
    ['dpll.preprocessor.mode=2', 'dpll.preprocessor.try_reelimination=true'],
    ['preprocessor.toplevel_propagation_limit=1'],
    ['preprocessor.simplification=0'],
    ['model_generation=true'],
]
EUF_OPTIONS = [['theory.la.detect_euf_fragment=true'], ['theory.euf.low_priority=true', 'theory.eq_propagation=false']]
ARRAY_OPTIONS = fm.ARRAY_OPTIONS + [['theory.arr.max_ext_lemmas=1'], ['theory.arr.enable_ext_polarity=false'],
                                    ['theory.arr.mode=2', 'theory.arr.enable_witness=false']]
MIX_OPTIONS = {
    'uf': EUF_OPTIONS,
    'auf': fm.ARITH_OPTIONS + ARRAY_OPTIONS,
    'ufbvm': fm.BV_OPTIONS,
    'lraeq': fm.ARITH_OPTIONS,
    'liaeq': fm.ARITH_OPTIONS,
}


def sort_text(s):
    if s in ('Int', 'Real', 'Bool'):
        return s
    if s[0] == 'u':
        return s[1]
    if s[0] == 'bv':
        return '(_ BitVec %d)' % s[1]
    return '(Array %s %s)' % (sort_text(s[1]), sort_text(s[2]))


def is_arr(s):
    return isinstance(s, tuple) and s[0] == 'arr'


def big(r, lo=2):
    """A coefficient: small most of the time, else up to 10^15."""
    if r.random() < 0.6:
        return r.randint(lo, 9)
    return r.choice([10 ** r.randint(3, 15) + r.randint(-3, 3), 2 ** r.choice([31, 32, 48, 53, 63]) + r.randint(-1, 1),
                     r.randint(100, 99999)])


NAME = re.compile(r'(?<![\w.@|])[AB]\d+(?![\w.@|])')


class Gen(fm.Gen):
    """Typed terms as in fuzz_mixed, with uninterpreted sorts, macros,
    names and if-then-else chains."""
    depth = 3
    max_distinct = 8

    def __init__(self, r):
        super().__init__(r)
        self.usorts = []     # declared uninterpreted sort names
        self.macros = []     # (name, [(param, sort)], result sort, body text)
        self.names = []      # names of Boolean terms that formulas may mention
        self.scope = list    # the names in scope now (set by the script)

    def usable(self, t):
        # A shared term may mention a name of a frame popped since.
        names = NAME.findall(t)
        if not names:
            return True
        scope = set(self.scope())
        return all(n in scope for n in names)

    def decls(self):
        out = []
        for n, s in self.syms:
            if self.r.random() < 0.5:
                out.append('(declare-const %s %s)' % (n, self.sort_text(s)))
            else:
                out.append('(declare-fun %s () %s)' % (n, self.sort_text(s)))
        out += ['(declare-fun %s (%s) %s)' % (n, ' '.join(self.sort_text(a) for a in args), self.sort_text(res))
                for n, args, res in self.funs]
        return out

    def sort_text(self, s):
        return sort_text(s)

    def check_decls(self):
        """The declarations in one form, with the plain sort texts, for the
        model checks."""
        out = ['(declare-fun %s () %s)' % (n, sort_text(s)) for n, s in self.syms]
        macros = {m[0] for m in self.macros}
        out += ['(declare-fun %s (%s) %s)' % (n, ' '.join(sort_text(a) for a in args), sort_text(res))
                for n, args, res in self.funs if n not in macros]
        return out

    def add_macros(self, count):
        """Macros with parameters over the declared symbols; later macros
        may apply earlier ones."""
        r = self.r
        out = []
        for k in range(count):
            res = r.choice(self.sorts() + ['Bool'])
            # Parameter names of their own: a let in the body may shadow a
            # parameter, and a let may not reuse a declared symbol's name.
            params = [('z%d' % j, r.choice(self.sorts())) for j in range(r.randint(1, 3))]
            self.env.extend(params)
            body = self.term(res, 1) if res != 'Bool' else self.formula(1)
            del self.env[len(self.env) - len(params):]
            name = 'm%d' % k
            out.append('(define-fun %s (%s) %s %s)' % (
                name, ' '.join('(%s %s)' % (p, self.sort_text(s)) for p, s in params), self.sort_text(res), body))
            self.macros.append((name, params, res, body))
            self.funs.append((name, [s for _, s in params], res))
        return out

    def const(self, s):
        if isinstance(s, tuple) and s[0] == 'u':
            return self.r.choice([n for n, vs in self.syms if vs == s])
        if is_arr(s):
            # Plain sort text: z3 does not resolve a defined sort after as.
            return '((as const %s) %s)' % (sort_text(s), self.const(s[2]))
        return super().const(s)

    def op(self, s, d):
        if isinstance(s, tuple) and s[0] == 'u':
            return self.leaf(s)
        return super().op(s, d)

    def term(self, s, d=0):
        r = self.r
        if s != 'Bool' and d < self.depth and r.random() < 0.06:
            # An if-then-else chain.
            k = r.randint(2, 5)
            t = self.term(s, d + 1)
            for _ in range(k):
                t = '(ite %s %s %s)' % (self.formula(self.depth), self.term(s, d + 1), t)
            return t
        return super().term(s, d)

    def formula(self, d=0):
        r = self.r
        c = r.random()
        if self.names and c < 0.06:
            return r.choice(self.names)
        if c < 0.12:
            s = r.choice(self.sorts() + [a for _, a in self.syms if is_arr(a)])
            return '(distinct %s)' % ' '.join(self.term(s, d + 1) for _ in range(r.randint(2, self.max_distinct)))
        if c < 0.16:
            bm = [m for m in self.macros if m[2] == 'Bool']
            if bm:
                name, params, _, _ = r.choice(bm)
                return '(%s %s)' % (name, ' '.join(self.term(ps, d + 1) for _, ps in params))
        return super().formula(d)

    def lit(self):
        """An assumption that is an atom rather than a selector: an
        equality of two constants, or a bound on one."""
        r = self.r
        s = r.choice(self.sorts())
        xs = [n for n, vs in self.syms if vs == s]
        if s in ('Int', 'Real') and r.random() < 0.5:
            return '(%s %s %s)' % (r.choice(['<', '<=', '>']), r.choice(xs), self.const(s))
        if len(xs) < 2:
            # (= x x) is true, not a literal: the solver refuses it.
            return r.choice([n for n, vs in self.syms if vs == 'Bool'])
        return '(= %s %s)' % tuple(r.sample(xs, 2))

    def value_terms(self):
        return [self.term(self.r.choice(self.sorts()), 1) for _ in range(2)]


class Uf(Gen):
    logic = 'QF_UF'
    depth = 4

    def __init__(self, r):
        super().__init__(r)
        self.usorts = ['U'] + (['W'] if r.random() < 0.6 else [])
        U = ('u', 'U')
        W = ('u', self.usorts[-1])
        self.syms = [('a%d' % k, U) for k in range(r.randint(4, 8))]
        if len(self.usorts) > 1:
            self.syms += [('w%d' % k, W) for k in range(r.randint(1, 3))]
        self.syms += [('p%d' % k, 'Bool') for k in range(r.randint(0, 2))]
        self.funs = [('f', [U], U), ('g', [U, U], U), ('h', [U], W), ('k', [W], U), ('p', [U], 'Bool'),
                     ('q', [W, U], 'Bool')]
        self.alias = r.random() < 0.5

    def sort_text(self, s):
        # The alias V of U in some declarations.
        if self.alias and s == ('u', 'U') and self.r.random() < 0.5:
            return 'V'
        return sort_text(s)

    def sort_lines(self):
        out = ['(declare-sort %s 0)' % u for u in self.usorts]
        if self.alias:
            out.append('(define-sort V () U)')
        return out

    def sorts(self):
        return [('u', u) for u in self.usorts]

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.15:
            return '(p %s)' % self.term(('u', 'U'), d)
        if c < 0.22:
            return '(q %s %s)' % (self.term(('u', self.usorts[-1]), d), self.term(('u', 'U'), d))
        if c < 0.45:
            # A deep application on one side, to force congruence chains.
            t = r.choice([n for n, s in self.syms if s == ('u', 'U')])
            for _ in range(r.randint(1, 4)):
                t = r.choice(['(f %s)' % t, '(g %s %s)' % (t, self.leaf(('u', 'U'))),
                              '(g %s %s)' % (self.leaf(('u', 'U')), t), '(k (h %s))' % t])
            return '(= %s %s)' % (t, self.term(('u', 'U'), d + 1))
        s = r.choice(self.sorts())
        return '(%s %s %s)' % (r.choice(['=', '=', 'distinct']), self.term(s, d), self.term(s, d))


class Auf(Gen):
    logic = 'QF_AUFLIA'

    def __init__(self, r):
        super().__init__(r)
        self.usorts = ['U']
        U = ('u', 'U')
        AII = ('arr', 'Int', 'Int')
        AIU = ('arr', 'Int', U)
        AUI = ('arr', U, 'Int')
        AA = ('arr', 'Int', AII)
        self.syms = [('i%d' % k, 'Int') for k in range(r.randint(2, 4))]
        self.syms += [('u%d' % k, U) for k in range(r.randint(2, 3))]
        self.syms += [('b%d' % k, AII) for k in range(r.randint(1, 3))]
        self.syms += [('c0', AIU), ('d0', AUI)] + [('n%d' % k, AA) for k in range(r.randint(1, 2))]
        self.syms += [('p0', 'Bool')] if r.random() < 0.5 else []
        self.funs = [('f', ['Int'], U), ('g', [U], 'Int'), ('fa', [AII], 'Int')]
        self.alias = r.random() < 0.6

    def sort_text(self, s):
        if self.alias and is_arr(s) and self.r.random() < 0.6:
            return '(Arr %s %s)' % (self.sort_text(s[1]), self.sort_text(s[2]))
        return sort_text(s)

    def sort_lines(self):
        out = ['(declare-sort U 0)']
        if self.alias:
            out.append('(define-sort Arr (X Y) (Array X Y))')
        return out

    def sorts(self):
        return ['Int', ('u', 'U')]

    def int_op(self, d):
        r = self.r
        c = r.random()
        if c < 0.3:
            return '(+ %s %s)' % (self.term('Int', d + 1), self.term('Int', d + 1))
        if c < 0.45:
            return '(- %s %s)' % (self.term('Int', d + 1), self.term('Int', d + 1))
        if c < 0.55:
            return '(* %s %s)' % (fm.num(r.choice([-2, 2, 3])), self.term('Int', d + 1))
        if c < 0.75:
            return '(g %s)' % self.term(('u', 'U'), d + 1)
        if c < 0.85:
            return '(fa %s)' % self.term(('arr', 'Int', 'Int'), d + 1)
        return self.leaf('Int')

    def op(self, s, d):
        if s == ('u', 'U') and self.r.random() < 0.5:
            return '(f %s)' % self.term('Int', d + 1)
        return super().op(s, d)

    def arr_op(self, s, d):
        r = self.r
        AA = ('arr', 'Int', ('arr', 'Int', 'Int'))
        if s == AA and r.random() < 0.5:
            # A store into a read of the outer array.
            a = self.term(AA, d + 1)
            i = self.term('Int', d + 1)
            inner = '(store (select %s %s) %s %s)' % (a, i, self.term('Int', d + 1), self.term('Int', d + 1))
            return '(store %s %s %s)' % (a, r.choice([i, self.term('Int', d + 1)]), inner)
        if r.random() < 0.75:
            t = self.term(s, d + 1)
            for _ in range(r.randint(1, 3)):
                t = '(store %s %s %s)' % (t, self.term(s[1], d + 1), self.term(s[2], d + 1))
            return t
        if s[1] == 'Int' and s[2] == 'Int' and r.random() < 0.5:
            return '(select %s %s)' % (self.term(AA, d + 1), self.term('Int', d + 1))
        return self.leaf(s)

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.25:
            a = r.choice([s for _, s in self.syms if is_arr(s)])
            op = r.choice(['=', '=', 'distinct'])
            n = 2 if op == '=' else r.randint(2, 4)
            return '(%s %s)' % (op, ' '.join(self.term(a, d) for _ in range(n)))
        if c < 0.4:
            return '(= %s %s)' % (self.term(('u', 'U'), d), self.term(('u', 'U'), d))
        return '(%s %s %s)' % (r.choice(['<=', '<', '=', 'distinct', '>']), self.term('Int', d), self.term('Int', d))


class UfBvm(Gen):
    logic = 'QF_UFBV'
    BIN = fm.UfBv.BIN
    CMP = fm.UfBv.CMP

    def __init__(self, r):
        super().__init__(r)
        self.widths = sorted(set(r.choice([1, 2, 3, 4, 5, 8, 12, 16]) for _ in range(3)))
        while len(self.widths) < 2:
            self.widths = sorted(set(self.widths + [r.choice([3, 4, 8])]))
        self.syms = [('v%d_%d' % (w, k), ('bv', w)) for w in self.widths for k in range(r.randint(1, 2))]
        ws = [('bv', w) for w in self.widths]
        self.funs = []
        for k in range(r.randint(3, 5)):
            args = [r.choice(ws) for _ in range(r.randint(1, 3))]
            self.funs.append(('bf%d' % k, args, r.choice(ws)))
        self.pred = ('bp', [r.choice(ws)], 'Bool')
        self.funs.append(self.pred)

    def sorts(self):
        return [('bv', w) for w in self.widths]

    def sort_lines(self):
        return []

    def bv_op(self, w, d):
        r = self.r
        s = ('bv', w)
        c = r.random()
        if c < 0.3:
            # A function applied to arguments rebuilt from other widths.
            fs_ = [f for f in self.funs if f[2] == s]
            if fs_:
                n, args, _ = r.choice(fs_)
                return '(%s %s)' % (n, ' '.join(self.reshape(a[1], d + 1) for a in args))
        if c < 0.55:
            return '(%s %s %s)' % (r.choice(self.BIN), self.term(s, d + 1), self.term(s, d + 1))
        if c < 0.65:
            return '(%s %s)' % (r.choice(['bvnot', 'bvneg']), self.term(s, d + 1))
        return self.reshape(w, d)

    def reshape(self, w, d):
        """A term of width w made from terms of other widths."""
        r = self.r
        c = r.random()
        if c < 0.3 and w > 1:
            k = r.randint(1, w - 1)
            return '(concat %s %s)' % (self.term(('bv', k), d + 1), self.term(('bv', w - k), d + 1))
        if c < 0.55:
            src = r.choice([x for x in self.widths if x >= w] + [w + r.randint(0, 4)])
            lo = r.randint(0, src - w)
            return '((_ extract %d %d) %s)' % (lo + w - 1, lo, self.term(('bv', src), d + 1))
        if c < 0.75 and w > 1:
            smaller = [x for x in self.widths if x < w] or [r.randint(1, w - 1)]
            k = r.choice(smaller)
            return '((_ %s %d) %s)' % (r.choice(['zero_extend', 'sign_extend']), w - k, self.term(('bv', k), d + 1))
        if c < 0.85 and w > 1:
            # The same value written two ways: x + 1 against x - (-1).
            t = self.leaf(('bv', w))
            one = '(_ bv1 %d)' % w
            return r.choice(['(bvadd %s %s)' % (t, one), '(bvsub %s (bvneg %s))' % (t, one),
                             '(bvnot (bvneg %s))' % t])
        return self.term(('bv', w), d + 1)

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.12:
            n, args, _ = self.pred
            return '(%s %s)' % (n, ' '.join(self.reshape(a[1], d) for a in args))
        if c < 0.35:
            # Two applications of one function: equal when their arguments are.
            n, args, res = r.choice([f for f in self.funs if f[2] != 'Bool'])
            a1 = ' '.join(self.reshape(a[1], d + 1) for a in args)
            a2 = ' '.join(self.reshape(a[1], d + 1) for a in args)
            return '(%s (%s %s) (%s %s))' % (r.choice(['=', 'distinct']), n, a1, n, a2)
        w = r.choice(self.widths)
        return '(%s %s %s)' % (r.choice(self.CMP), self.term(('bv', w), d), self.term(('bv', w), d))


class LraEq(Gen):
    logic = 'QF_LRA'
    S = 'Real'
    depth = 2

    def __init__(self, r):
        super().__init__(r)
        self.syms = [('x%d' % k, self.S) for k in range(r.randint(4, 8))]
        self.syms += [('p%d' % k, 'Bool') for k in range(r.randint(0, 1))]

    def sort_lines(self):
        return []

    def sorts(self):
        return [self.S]

    def numeral(self, v):
        if self.S == 'Int':
            return fm.num(v)
        if self.r.random() < 0.3:
            return fm.real(v, self.r.choice([3, 7, 1000, 10 ** 9 + 7]))
        return fm.real(v)

    def const(self, s):
        if s == self.S:
            return self.numeral(self.r.choice([1, -1]) * (big(self.r, 0) if self.r.random() < 0.5 else
                                                       self.r.randint(0, 6)))
        return super().const(s)

    def lin(self, d, n=None):
        """A linear sum with coefficients, some big."""
        r = self.r
        xs = [x for x, s in self.syms if s == self.S]
        k = n or r.randint(1, min(4, len(xs)))
        parts = []
        for x in r.sample(xs, k):
            c = r.choice([1, -1]) * big(r, 1)
            parts.append(x if c == 1 else '(* %s %s)' % (self.numeral(c), x if r.random() < 0.8 else self.term(self.S, d + 1)))
        return parts[0] if len(parts) == 1 else '(+ %s)' % ' '.join(parts)

    def op(self, s, d):
        if s != self.S:
            return super().op(s, d)
        r = self.r
        c = r.random()
        if c < 0.5:
            return self.lin(d)
        if c < 0.7:
            return '(- %s %s)' % (self.term(s, d + 1), self.term(s, d + 1))
        if c < 0.8:
            return '(- %s)' % self.term(s, d + 1)
        return '(+ %s %s)' % (self.term(s, d + 1), self.const(s))

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.35:
            # An equation of a linear system.
            return '(= %s %s)' % (self.lin(d), self.const(self.S) if r.random() < 0.7 else self.lin(d))
        if c < 0.6:
            # A strict bound.
            x = r.choice([x for x, s in self.syms if s == self.S])
            return '(%s %s %s)' % (r.choice(['<', '>']), x if r.random() < 0.6 else self.lin(d), self.const(self.S))
        return '(%s %s %s)' % (r.choice(['<=', '<', '>=', '>', '=', 'distinct']), self.term(self.S, d),
                               self.term(self.S, d))

    def value_terms(self):
        return [self.term(self.S, 1), self.lin(1)]


class LiaEq(LraEq):
    logic = 'QF_LIA'
    S = 'Int'

    def atom(self, d=0):
        r = self.r
        if r.random() < 0.25:
            # Coefficients with a common factor: solvable only for some constants.
            g = r.choice([2, 3, 6, 10 ** 6])
            xs = r.sample([x for x, s in self.syms if s == 'Int'], 2)
            return '(= (+ (* %s %s) (* %s %s)) %s)' % (fm.num(g * r.randint(1, 5)), xs[0], fm.num(-g * r.randint(1, 5)),
                                                     xs[1], fm.num(r.randint(-20, 20)))
        return super().atom(d)


GENS = {'uf': Uf, 'auf': Auf, 'ufbvm': UfBvm, 'lraeq': LraEq, 'liaeq': LiaEq}
QUERIES = ('(get-model)', '(get-value', '(get-assignment)', '(get-unsat-core)', '(get-unsat-assumptions)')


def strip_names(e):
    """An s-expression without its annotations."""
    if isinstance(e, list):
        if len(e) >= 2 and e[0] == '!':
            return strip_names(e[1])
        return [strip_names(x) for x in e]
    return e


def plain(text):
    return fs.show(strip_names(fs.parse_all(text)[0]))


def script(mix, rnd):
    """The script text, the generator, and for each check: (active (name,
    formula) pairs, assumptions, get-value terms, names in scope)."""
    g = GENS[mix](rnd)
    resets = rnd.random() < 0.3
    lines = ['(set-option :produce-models true)', '(set-option :produce-unsat-cores true)',
             '(set-option :produce-assignments true)', '(set-option :produce-unsat-assumptions true)']
    if resets:
        lines.append('(set-option :global-declarations true)')
    lines.append('(set-logic %s)' % g.logic)
    lines += g.sort_lines() + g.decls()
    sels = ['s%d' % i for i in range(rnd.randint(1, 3))]
    lines += ['(declare-const %s Bool)' % s for s in sels]
    g.syms += [(s, 'Bool') for s in sels]
    lines += g.add_macros(rnd.randint(1, 3))
    frames = [[]]        # per frame: (name, formula)
    nframes = [[]]       # per frame: names of Boolean subterms
    named = []           # every name ever made: (name, formula), in order
    count = [0]
    checks = []

    def name_sub(f):
        # Name a Boolean subformula: the outermost argument that is one.
        e = fs.parse_all(f)[0]
        if not isinstance(e, list) or e[0] not in ('and', 'or', 'not', '=>', 'xor'):
            return f
        k = rnd.randrange(1, len(e))
        n = 'B%d' % count[0]
        count[0] += 1
        named.append((n, plain(fs.show(e[k]))))
        e[k] = ['!', e[k], ':named', n]
        nframes[-1].append(n)
        return fs.show(e)

    def add(f):
        if rnd.random() < 0.25:
            f = name_sub(f)
        if rnd.random() < 0.8:
            n = 'A%d' % count[0]
            count[0] += 1
            frames[-1].append((n, f))
            named.append((n, plain(f)))
            nframes[-1].append(n)
            lines.append('(assert (! %s :named %s))' % (f, n))
        else:
            frames[-1].append((None, f))
            lines.append('(assert %s)' % f)

    def in_scope():
        # Names made under global declarations outlive their frames.
        if resets:
            return [n for n, _ in named]
        return [n for fr in nframes for n in fr]

    def check():
        # A pop since the names were drawn may have taken some out of scope.
        live = set(in_scope())
        g.names = [n for n in g.names if n in live]
        terms = g.value_terms()
        if rnd.random() < 0.55:
            assume = []
            for s in rnd.sample(sels, rnd.randint(1, len(sels))):
                assume.append(s if rnd.random() < 0.6 else '(not %s)' % s)
            if rnd.random() < 0.4:
                assume.append(g.lit())
            lines.append('(check-sat-assuming (%s))' % ' '.join(assume))
        else:
            assume = []
            lines.append('(check-sat)')
        lines.append('(get-model)')
        lines.append('(get-value (%s))' % ' '.join(terms))
        lines.append('(get-assignment)')
        lines.append('(get-unsat-core)')
        lines.append('(get-unsat-assumptions)')
        checks.append(([a for fr in frames for a in fr], assume, terms, in_scope()))

    g.scope = in_scope
    for _ in range(rnd.randint(4, 10)):
        g.names = in_scope() if rnd.random() < 0.5 else []
        c = rnd.random()
        if c < 0.45:
            for _ in range(rnd.randint(1, 3)):
                f = g.formula()
                if rnd.random() < 0.35:
                    f = '(=> %s %s)' % (rnd.choice(sels), f)
                add(f)
        elif c < 0.58:
            k = rnd.choice([1, 1, 2])
            for _ in range(k):
                frames.append([])
                nframes.append([])
            lines.append('(push %d)' % k)
        elif c < 0.7 and len(frames) > 1:
            k = rnd.randint(1, min(2, len(frames) - 1))
            for _ in range(k):
                frames.pop()
                nframes.pop()
            lines.append('(pop %d)' % k)
        elif c < 0.74 and resets:
            # The assertions go; the declarations, macros and names stay
            # (global declarations), but the names are no longer used.
            frames[:] = [[]]
            kept = [n for fr in nframes for n in fr]
            nframes[:] = [kept]
            lines.append('(reset-assertions)')
        else:
            check()
    check()
    return '\n'.join(lines) + '\n', g, checks, named


# --- reading the output --------------------------------------------------------------------

def parse_run(out, nchecks):
    """[(answer, model, values, assignment, core, unsat assumptions)], or None."""
    items = fs.parse_all(out)
    got = []
    i = 0
    while i < len(items):
        x = items[i]
        if x not in ('sat', 'unsat', 'unknown'):
            return None
        rest = items[i + 1:i + 6]
        if len(rest) < 5 or not all(isinstance(y, list) for y in rest):
            return None
        got.append((x,) + tuple(rest))
        i += 6
    return got if len(got) == nchecks else None


UNIVERSE = re.compile(r'\(as (@[^\s()|]+) (\|[^|]*\||[^\s()]+)\)')


def universe(texts):
    """The texts with the solver's values of uninterpreted sorts written as
    constants, and the declarations of those constants with their
    distinctness."""
    seen = {}

    def sub(m):
        sort = m.group(2).strip('|')
        seen.setdefault(sort, set()).add(m.group(1))
        return '|%s|' % m.group(1)

    out = [UNIVERSE.sub(sub, t) for t in texts]
    decls, facts = [], []
    for sort, vals in sorted(seen.items()):
        vals = sorted(vals)
        decls += ['(declare-fun |%s| () %s)' % (v, sort) for v in vals]
        if len(vals) > 1:
            facts.append('(distinct %s)' % ' '.join('|%s|' % v for v in vals))
    return out, decls, facts


def sexp(s):
    return fs.parse_all(sort_text(s))[0]


def signatures(g):
    """name -> ([argument sorts], result sort) as s-expressions, macros too."""
    funs = {n: ([], sexp(s)) for n, s in g.syms}
    funs.update({n: ([sexp(a) for a in args], sexp(res)) for n, args, res in g.funs})
    return funs


def definitions(g, named):
    """The macros and the names, as definitions over the declared symbols."""
    lines = ['(define-fun %s (%s) %s %s)' % (n, ' '.join('(%s %s)' % (p, sort_text(s)) for p, s in ps),
                                             sort_text(res), body) for n, ps, res, body in g.macros]
    return lines + ['(define-fun %s () Bool %s)' % (n, f) for n, f in named]


def model_preamble(g, model, named, funs, extra):
    """Declarations and definitions that fix every symbol as the model
    says, followed by the macros and the names; the facts on the universe;
    and the extra texts (values) with the universe written as constants."""
    macros = {m[0] for m in g.macros}
    defs = [d for d in model if isinstance(d, list) and len(d) == 5 and d[0] == 'define-fun' and d[1] in funs and
            d[1] not in macros]
    defined = {d[1] for d in defs}
    keep = [l for l in g.check_decls() if fs.parse_all(l)[0][1] not in defined]
    texts = [fs.show(fm.fix_definition(d, funs)) for d in defs]
    texts, udecls, facts = universe(texts + extra)
    lines = g.sort_lines() + udecls + keep + texts[:len(defs)] + definitions(g, named)
    return lines, facts, texts[len(defs):]


def z3_unsat(lines, formulas):
    text = '(set-logic ALL)\n' + '\n'.join(lines) + '\n' + ''.join('(assert %s)\n' % f for f in formulas) + \
        '(check-sat)\n'
    out, _ = oracle.peer_run(['z3', '-in', '-T:20'], text, 30)
    return (out or '').strip()


def bare(text):
    """The script for the peers: no queries (z3 refuses cores after sat)."""
    return '\n'.join(l for l in text.split('\n') if not l.startswith(QUERIES) and not l.startswith('(set-logic'))


KEYS = ['runs', 'checks', 'agree', 'unknown', 'refunknown', 'undecided', 'disputed', 'wrong', 'badmodel',
        'badassign', 'cores', 'badcore', 'badassume', 'error']


def one(opts, mix, index):
    smt_run, seed, limit, nvariants, forced = opts.smt_run, opts.seed, opts.limit, opts.flags['-v'], opts.forced
    rnd = random.Random('combos/%d/%s/%d' % (seed, mix, index))
    text, g, checks, named = script(mix, rnd)
    pool = fm.COMMON_OPTIONS + EXTRA_OPTIONS + MIX_OPTIONS[mix]
    if mix == 'ufbvm':
        pool = [o for o in pool if o not in (['proof_generation=true'], ['unsat_core_generation=1'])]
    variants = oracle.option_variants(rnd, pool, nvariants, forced, index if opts.sweep else None)
    res = oracle.new_result(KEYS)
    peers = oracle.Peers(bare(text), limit)
    funs = signatures(g)
    with tempfile.NamedTemporaryFile('w', suffix='.smt2', delete=False) as f:
        f.write(text)
        path = f.name

    def fault(key, why, out):
        res[key] += 1
        res['faults'].append((why, text, out))

    try:
        for options in variants:
            res['runs'] += 1
            tag = ' '.join(options) or 'default options'
            out, crash = oracle.solver_run(smt_run, path, limit, options, len(checks))
            if crash:
                fault('error', '%s: %s' % (tag, crash), out)
                continue
            got = parse_run(out, len(checks))
            if got is None:
                fault('error', '%s: unreadable output' % tag, out)
                continue
            for k, ((ans, model, values, assign, core, unsat_assume), chk) in enumerate(zip(got, checks)):
                res['checks'] += 1
                active, assume, terms, scope = chk
                if not oracle.judge(res, peers, k, ans, text, out, tag):
                    continue
                formulas = [plain(f) for _, f in active] + [plain(a) for a in assume]
                if ans == 'sat':
                    if fm.is_error(model):
                        fault('badmodel', '%s: NO MODEL at check %d' % (tag, k + 1), out)
                        continue
                    if fm.is_error(values):
                        fault('badmodel', '%s: NO VALUES at check %d' % (tag, k + 1), out)
                        continue
                    pairs = [p for p in values if isinstance(p, list) and len(p) == 2]
                    pre, facts, vals = model_preamble(g, model, named, funs, [fs.show(p[1]) for p in pairs])
                    ok = fs.z3_holds(pre, facts + formulas)
                    if ok is None:
                        res['undecided'] += 1
                        continue
                    if not ok:
                        fault('badmodel', '%s: model refuted at check %d' % (tag, k + 1), out)
                        continue
                    eqs = [fs.show(fm.coerce(fs.parse_all('(= %s %s)' % (fs.show(p[0]), v))[0], {}, funs)[0])
                           for p, v in zip(pairs, vals)]
                    if fm.is_error(assign):
                        fault('badassign', '%s: NO ASSIGNMENT at check %d' % (tag, k + 1), out)
                        continue
                    listed = [p[0] for p in assign if isinstance(p, list) and len(p) == 2]
                    strange = [n for n in listed if n not in scope]
                    missing = [n for n in scope if n not in listed]
                    if strange or missing:
                        fault('badassign', '%s: assignment at check %d names %s not in scope, leaves out %s' % (
                            tag, k + 1, strange, missing), out)
                        continue
                    eqs += ['(= %s %s)' % (p[0], p[1]) for p in assign if isinstance(p, list) and len(p) == 2]
                    ok = fs.z3_holds(pre, facts + eqs)
                    if ok is None:
                        res['undecided'] += 1
                        continue
                    if not ok:
                        fault('badmodel', '%s: VALUE or assignment contradicts the model at check %d' % (tag, k + 1),
                              out)
                        continue
                else:
                    if fm.is_error(core) or fm.is_error(unsat_assume):
                        fault('badcore', '%s: NO CORE or NO UNSAT ASSUMPTIONS at check %d' % (tag, k + 1), out)
                        continue
                    act = {n: f for n, f in active if n}
                    extra = [n for n in core if n not in act]
                    if extra:
                        fault('badcore', '%s: core names %s, not active at check %d' % (tag, extra, k + 1), out)
                        continue
                    pre = g.sort_lines() + g.check_decls() + definitions(g, named)
                    res['cores'] += 1
                    unnamed = [plain(f) for n, f in active if not n]
                    zc = z3_unsat(pre, [plain(act[n]) for n in core] + unnamed + [plain(a) for a in assume])
                    if zc == 'sat':
                        fault('badcore', '%s: core %s satisfiable at check %d' % (tag, core, k + 1), out)
                        continue
                    ua = [fs.show(x) for x in unsat_assume]
                    if len(ua) > len(assume):
                        fault('badassume', '%s: %d unsat assumptions of %d at check %d' % (
                            tag, len(ua), len(assume), k + 1), out)
                        continue
                    zc = z3_unsat(pre, [plain(f) for _, f in active] + ua)
                    if zc == 'sat':
                        fault('badassume', '%s: unsat assumptions %s satisfiable at check %d' % (tag, ua, k + 1), out)
                        continue
                res['agree'] += 1
    finally:
        os.unlink(path)
    return res


def main():
    return oracle.campaign_main(
        __doc__, MIXES, one, KEYS,
        '%(mix)-6s scripts %(scripts)d runs %(runs)d checks %(checks)d agree %(agree)d unknown %(unknown)d (peers '
        'unknown %(refunknown)d, model undecided %(undecided)d, disputed by z3 alone %(disputed)d) wrong %(wrong)d '
        'bad-model %(badmodel)d bad-assignment %(badassign)d cores %(cores)d bad-core %(badcore)d '
        'bad-unsat-assumptions %(badassume)d errors %(error)d',
        ['wrong', 'badmodel', 'badassign', 'badcore', 'badassume', 'error'], flags={'-v': 2})


if __name__ == '__main__':
    sys.exit(main())
