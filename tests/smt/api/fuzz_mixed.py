#!/usr/bin/env python3
"""Random incremental SMT-LIB 2 scripts over mixed theories, run under
several solver option settings, against z3 (cvc5 decides when the solver
and z3 disagree).

Every script names its assertions, mixes push/pop, check-sat and
check-sat-assuming, and after every check asks for the model, the values
of a few terms and the unsat core. Terms are typed and built with let
bindings (some shadowing an outer binding), textual sharing of earlier
subterms, n-ary distinct, and if-then-else at every sort. Mixes:
  lira     integers and reals together: to_real, to_int, is_int, div and
           mod by constants and by (bounded) variables, abs, division of
           reals by constants
  auflira  the lira terms with arrays from integers to integers and to
           reals, stores and extensionality, and uninterpreted functions
           between the two sorts
  ufbv     bit-vectors of widths 1 to 12 with uninterpreted functions,
           shifts by variable amounts, extract, concat, extensions
  abv      bit-vectors with arrays whose indices are extracts or
           concatenations of wider terms, arrays of different widths
Every check is run once with the default options and once per option
setting drawn for the script from a pool (preprocessing off, array modes,
arithmetic and bit-vector modes, interface equality policies, restarts,
unsat core algorithms, ...). Every decided answer must agree with z3 (and
so with the other settings); every "sat" model, with its get-value values,
must satisfy the active assertions and assumptions (z3 evaluates them with
the model's definitions); every unsat core must name active assertions
only, and those assertions with the assumptions must be unsatisfiable for
z3.

usage: fuzz_mixed.py SMT_RUN COUNT [SEED] [MIX...] [-j N] [-t SECONDS] [-v VARIANTS] [-k DIR] [-q] [-o KEY=VALUE]... [-S]
(-o forces an option setting: every drawn setting of a script gets it too;
-S sweeps the pool: script N runs with its N-th setting instead of drawn ones)
Counts per mix: scripts, runs, checks, agreeing, unknown, disputed (z3
decided against the solver and cvc5 could not tell: not a fault, kept
with -k as note_*.smt2), wrong, bad models, bad cores, errors. Exit 1 on any fault, 77 when z3 is missing.
Environment: ZELK_CAMPAIGN_ROUNDS overrides COUNT, ZELK_CAMPAIGN_SEED the seed.
"""
import os
import re
import random
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzz_scripts as fs  # noqa: E402
import oracle  # noqa: E402  (put on the path by fuzz_scripts)

MIXES = ('lira', 'auflira', 'ufbv', 'abv')

# Option settings: every one must leave the answers unchanged. (Not the
# division-by-zero modes other than the default: they change the meaning.)
COMMON_OPTIONS = [
    ['preprocessor.toplevel_propagation=false', 'preprocessor.simplification=0'],
    ['preprocessor.free_input_propagation=true'],
    ['preprocessor.ite_minimization=true'],
    ['preprocessor.partial_nnf_conversion=true'],
    ['preprocessor.full_cnf_conversion=true'],
    ['dpll.preprocessor.mode=1'],
    ['dpll.preprocessor.mode=2'],
    ['dpll.restart_strategy=0'], ['dpll.restart_strategy=2'], ['dpll.restart_strategy=3'],
    ['dpll.branching_initial_phase=0'], ['dpll.branching_initial_phase=2'],
    ['dpll.branching_random_frequency=0.3', 'random_seed=7'],
    ['dpll.minimize_model=true'],
    ['dpll.ghost_filtering=false'],
    ['dpll.ghost_filtering=true'], ['dpll.ghost_filtering=true', 'dpll.minimize_model=true'],
    ['dpll.store_tlemmas=true'],
    ['theory.eq_propagation=false'],
    ['theory.interface_eq_policy=0'], ['theory.interface_eq_policy=1'], ['theory.interface_eq_policy=3'],
    ['theory.pairwise_interface_eq=false'],
    ['theory.pure_literal_filtering=true'],
    ['theory.euf.dyn_ack=0'], ['theory.euf.dyn_ack=1'], ['theory.euf.dyn_ack=2'],
    ['theory.euf.low_priority=true'],
    ['unsat_core_generation=1'], ['unsat_core_generation=2'], ['unsat_core_generation=3'],
    ['proof_generation=true'],
    ['shallow_incrementality=true'],
]
ARITH_OPTIONS = [
    ['theory.la.split_rat_eq=true'], ['theory.la.split_rat_eq=false'],
    ['theory.la.delay_alien=true'],
    ['theory.la.deduction_enabled=false'],
    ['theory.la.detect_euf_fragment=true'],
    ['theory.la.pure_equality_filtering=true'],
    ['theory.la.laz_equality_elimination=false'],
    ['theory.la.laz_internal_branch_and_bound=false'],
    ['theory.la.laz_cuts_from_proofs_mode=0'], ['theory.la.laz_cuts_from_proofs_mode=1'],
    ['theory.la.laz_cuts_from_proofs_mode=2'],
    ['theory.la.laz_unit_cube_test=false'],
    ['theory.la.pivoting_greedy_threshold=0'],
    ['theory.na.div_by_zero_mode=1'],
]
ARRAY_OPTIONS = [
    ['theory.arr.mode=1'], ['theory.arr.mode=2'],
    ['theory.arr.lazy_lemmas=true'],
    ['theory.arr.enable_ext_polarity=true'], ['theory.arr.enable_ext_arg=true'],
    ['theory.arr.enable_witness=false'],
    ['theory.arr.mode=1', 'theory.arr.lazy_lemmas=true'],
]
BV_OPTIONS = [
    ['theory.bv.eager=false'], ['theory.bv.eager=true'],
    ['theory.bv.bit_blast_mode=0'], ['theory.bv.bit_blast_mode=2'],
    ['theory.bv.delay_propagated_eqs=false'],
    ['theory.bv.eager=false', 'theory.bv.bit_blast_mode=0'],
    ['theory.bv.div_by_zero_mode=0'],
]
MIX_OPTIONS = {
    'lira': ARITH_OPTIONS,
    'auflira': ARITH_OPTIONS + ARRAY_OPTIONS,
    'ufbv': BV_OPTIONS,
    'abv': BV_OPTIONS + ARRAY_OPTIONS,
}


def num(v):
    return str(v) if v >= 0 else '(- %d)' % -v


def real(n, d=1):
    s = '%d.0' % abs(n) if d == 1 else '(/ %d.0 %d.0)' % (abs(n), d)
    return s if n >= 0 else '(- %s)' % s


def sort_text(s):
    if s in ('Int', 'Real', 'Bool'):
        return s
    if s[0] == 'bv':
        return '(_ BitVec %d)' % s[1]
    return '(Array %s %s)' % (sort_text(s[1]), sort_text(s[2]))


class Gen:
    """Typed random terms over the declared symbols of a mix."""
    logic = 'ALL'
    depth = 3

    def __init__(self, r):
        self.r = r
        self.syms = []      # (name, sort)
        self.funs = []      # (name, [arg sorts], result sort)
        self.env = []       # let-bound (name, sort), innermost last
        self.shared = {}    # sort -> earlier terms, reused for sharing
        self.nlet = 0

    def decls(self):
        out = ['(declare-fun %s () %s)' % (n, sort_text(s)) for n, s in self.syms]
        out += ['(declare-fun %s (%s) %s)' % (n, ' '.join(sort_text(a) for a in args), sort_text(res))
                for n, args, res in self.funs]
        return out

    def sorts(self):
        return sorted({s for _, s in self.syms if s != 'Bool' and (s in ('Int', 'Real') or s[0] == 'bv')}, key=str)

    def leaf(self, s):
        r = self.r
        bound = [n for n, bs in self.env if bs == s]
        if bound and r.random() < 0.5:
            return r.choice(bound)
        names = [n for n, vs in self.syms if vs == s]
        if names and r.random() < 0.8:
            return r.choice(names)
        return self.const(s)

    def const(self, s):
        r = self.r
        if s == 'Int':
            return num(r.randint(-4, 6))
        if s == 'Real':
            return real(r.randint(-6, 6), r.choice([1, 1, 2, 3]))
        if s == 'Bool':
            return r.choice(['true', 'false'])
        if s[0] == 'bv':
            w = s[1]
            v = r.choice([0, 1, (1 << w) - 1, 1 << (w - 1), r.randrange(1 << w)])
            return '(_ bv%d %d)' % (v, w) if r.random() < 0.5 else '#b' + format(v, '0%db' % w)
        return '((as const %s) %s)' % (sort_text(s), self.const(s[2]))

    def term(self, s, d=0):
        r = self.r
        if s == 'Bool':
            return self.formula(d)
        shared = self.shared.setdefault(s, [])
        pool = [t for t in shared if self.usable(t)]
        if pool and d > 0 and r.random() < 0.12:
            return r.choice(pool)
        if d >= self.depth or r.random() < 0.25:
            return self.leaf(s)
        c = r.random()
        if c < 0.08 and d < self.depth - 1:
            t = self.let(lambda: self.term(s, d + 1), d)
        elif c < 0.18:
            t = '(ite %s %s %s)' % (self.formula(d + 1), self.term(s, d + 1), self.term(s, d + 1))
        elif c < 0.28 and any(res == s for _, _, res in self.funs):
            n, args, _ = r.choice([f for f in self.funs if f[2] == s])
            t = '(%s %s)' % (n, ' '.join(self.term(a, d + 1) for a in args))
        elif c < 0.38 and any(isinstance(a, tuple) and a[0] == 'arr' and a[2] == s for _, a in self.syms):
            a = r.choice([a for _, a in self.syms if isinstance(a, tuple) and a[0] == 'arr' and a[2] == s])
            t = '(select %s %s)' % (self.term(a, d + 1), self.term(a[1], d + 1))
        else:
            t = self.op(s, d)
        # Terms under a let may name its bindings: they are not shared.
        if len(t) < 120 and not self.env:
            shared.append(t)
        return t

    def usable(self, t):
        """Whether an earlier term may be shared here (a mix whose terms
        mention scoped names keeps those out once they are gone)."""
        return True

    def let(self, body, d):
        r = self.r
        binds = []
        for _ in range(r.randint(1, 2)):
            s = r.choice(self.sorts())
            # Sometimes the same name as an outer binding: shadowing.
            outer = [n for n, bs in self.env if bs == s and n not in [b[0] for b in binds]]
            name = r.choice(outer) if outer and r.random() < 0.3 else 'l%d' % self.nlet
            self.nlet += 1
            binds.append((name, s, self.term(s, d + 1)))
        self.env.extend((n, s) for n, s, _ in binds)
        text = body()
        del self.env[len(self.env) - len(binds):]
        return '(let (%s) %s)' % (' '.join('(%s %s)' % (n, t) for n, _, t in binds), text)

    def op(self, s, d):
        if s == 'Int':
            return self.int_op(d)
        if s == 'Real':
            return self.real_op(d)
        if s[0] == 'bv':
            return self.bv_op(s[1], d)
        return self.arr_op(s, d)

    def arr_op(self, s, d):
        r = self.r
        if r.random() < 0.7:
            return '(store %s %s %s)' % (self.term(s, d + 1), self.term(s[1], d + 1), self.term(s[2], d + 1))
        return self.leaf(s)

    def formula(self, d=0):
        r = self.r
        c = r.random()
        if d < 2 and c < 0.22:
            return '(%s %s %s)' % (r.choice(['and', 'or', '=>', 'xor', '=']), self.formula(d + 1), self.formula(d + 1))
        if d < 2 and c < 0.28:
            return '(not %s)' % self.formula(d + 1)
        if d < 2 and c < 0.33:
            return '(ite %s %s %s)' % (self.formula(d + 1), self.formula(d + 1), self.formula(d + 1))
        if d < 2 and c < 0.40:
            return self.let(lambda: self.formula(d + 1), d)
        if c < 0.46:
            bools = [n for n, s in self.syms if s == 'Bool'] + [n for n, s in self.env if s == 'Bool']
            if bools:
                return r.choice(bools)
        if c < 0.52:
            s = r.choice(self.sorts() + [a for _, a in self.syms if isinstance(a, tuple) and a[0] == 'arr'])
            return '(distinct %s)' % ' '.join(self.term(s, d + 1) for _ in range(r.randint(2, 4)))
        return self.atom(d)


class Lira(Gen):
    logic = 'QF_LIRA'

    def __init__(self, r):
        super().__init__(r)
        self.syms = [('i%d' % k, 'Int') for k in range(r.randint(2, 3))]
        self.syms += [('r%d' % k, 'Real') for k in range(r.randint(1, 3))]
        self.syms += [('p%d' % k, 'Bool') for k in range(r.randint(0, 1))]
        self.divisors = [n for n, s in self.syms if s == 'Int'][:1]

    def bounds(self):
        # Variables used as divisors stay small, so that z3 decides, and
        # non-zero: the solver reads (mod a 0) as a and (div a 0) as the
        # floor of an uninterpreted real, where z3 leaves both open.
        return ['(and (<= (- 4) %s) (<= %s 4) (distinct %s 0))' % (x, x, x) for x in self.divisors]

    def int_op(self, d):
        r = self.r
        c = r.random()
        if c < 0.2:
            return '(+ %s %s)' % (self.term('Int', d + 1), self.term('Int', d + 1))
        if c < 0.3:
            return '(- %s %s)' % (self.term('Int', d + 1), self.term('Int', d + 1))
        if c < 0.4:
            return '(* %s %s)' % (num(r.choice([-3, -2, 2, 3])), self.term('Int', d + 1))
        if c < 0.55:
            return '(%s %s %s)' % (r.choice(['div', 'mod']), self.term('Int', d + 1), num(r.choice([2, 3, -2, 5, 1, -1])))
        if c < 0.65:
            return '(%s %s %s)' % (r.choice(['div', 'mod']), self.term('Int', d + 1), r.choice(self.divisors))
        if c < 0.8:
            return '(to_int %s)' % self.term('Real', d + 1)
        if c < 0.88:
            return '(abs %s)' % self.term('Int', d + 1)
        return '(- %s)' % self.term('Int', d + 1)

    def real_op(self, d):
        r = self.r
        c = r.random()
        if c < 0.25:
            return '(+ %s %s)' % (self.term('Real', d + 1), self.term('Real', d + 1))
        if c < 0.35:
            return '(- %s %s)' % (self.term('Real', d + 1), self.term('Real', d + 1))
        if c < 0.5:
            return '(* %s %s)' % (real(r.choice([-3, -1, 2, 3]), r.choice([1, 2])), self.term('Real', d + 1))
        if c < 0.6:
            return '(/ %s %s)' % (self.term('Real', d + 1), real(r.choice([2, 3, -4])))
        return '(to_real %s)' % self.term('Int', d + 1)

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.12:
            return '(is_int %s)' % self.term('Real', d)
        s = r.choice(['Int', 'Real'])
        op = r.choice(['<=', '<', '>=', '>', '=', '=', 'distinct'])
        return '(%s %s %s)' % (op, self.term(s, d), self.term(s, d))

    def value_terms(self):
        return [self.term(self.r.choice(['Int', 'Real']), 1) for _ in range(2)]


class AufLira(Lira):
    logic = 'QF_AUFLIRA'

    def __init__(self, r):
        super().__init__(r)
        self.syms += [('ai', ('arr', 'Int', 'Int')), ('ar', ('arr', 'Int', 'Real'))]
        if r.random() < 0.5:
            self.syms.append(('ai2', ('arr', 'Int', 'Int')))
        self.funs = [('f', ['Int'], 'Real'), ('g', ['Real'], 'Int'), ('q', ['Int', 'Real'], 'Bool')]

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.08:
            return '(q %s %s)' % (self.term('Int', d), self.term('Real', d))
        if c < 0.18:
            a = r.choice([s for _, s in self.syms if isinstance(s, tuple)])
            return '(= %s %s)' % (self.term(a, d), self.term(a, d))
        return super().atom(d)

    def sorts(self):
        return ['Int', 'Real']


class UfBv(Gen):
    logic = 'QF_UFBV'
    BIN = ['bvadd', 'bvsub', 'bvmul', 'bvudiv', 'bvurem', 'bvsdiv', 'bvsrem', 'bvsmod', 'bvshl', 'bvlshr',
           'bvashr', 'bvand', 'bvor', 'bvxor', 'bvnand', 'bvnor', 'bvxnor']
    CMP = ['bvult', 'bvule', 'bvugt', 'bvuge', 'bvslt', 'bvsle', 'bvsgt', 'bvsge', '=', 'distinct']
    MAXW = 12

    def __init__(self, r):
        super().__init__(r)
        self.widths = sorted(set(r.choice([1, 2, 3, 4, 4, 5, 8, 8, 12]) for _ in range(r.randint(2, 3))))
        self.syms = [('v%d_%d' % (w, k), ('bv', w)) for w in self.widths for k in range(r.randint(1, 2))]
        self.syms += [('p0', 'Bool')] if r.random() < 0.5 else []
        self.setup()

    def setup(self):
        r = self.r
        w1, w2 = r.choice(self.widths), r.choice(self.widths)
        self.funs = [('bf', [('bv', w1)], ('bv', w2)), ('bg', [('bv', w2), ('bv', w1)], ('bv', w1)),
                     ('bp', [('bv', w1)], 'Bool')]

    def bv_op(self, w, d):
        r = self.r
        s = ('bv', w)
        c = r.random()
        if c < 0.4:
            op = r.choice(self.BIN)
            if op in ('bvshl', 'bvlshr', 'bvashr') and r.random() < 0.5:
                # A shift by a small variable amount.
                amt = '(bvurem %s %s)' % (self.term(s, d + 1), self.const_of(w, w + 1))
                return '(%s %s %s)' % (op, self.term(s, d + 1), amt)
            return '(%s %s %s)' % (op, self.term(s, d + 1), self.term(s, d + 1))
        if c < 0.47:
            return '(%s %s)' % (r.choice(['bvnot', 'bvneg']), self.term(s, d + 1))
        if c < 0.52:
            return '((_ %s %d) %s)' % (r.choice(['rotate_left', 'rotate_right']), r.randint(0, w + 1),
                                       self.term(s, d + 1))
        if c < 0.65 and w > 1:
            k = r.randint(1, w - 1)
            return '(concat %s %s)' % (self.term(('bv', k), d + 1), self.term(('bv', w - k), d + 1))
        if c < 0.73 and w > 1:
            k = r.randint(1, w - 1)
            return '((_ %s %d) %s)' % (r.choice(['zero_extend', 'sign_extend']), w - k, self.term(('bv', k), d + 1))
        if c < 0.88:
            src = r.choice([x for x in self.widths if x >= w] + [min(self.MAXW, w + r.randint(0, 4))])
            lo = r.randint(0, src - w)
            return '((_ extract %d %d) %s)' % (lo + w - 1, lo, self.term(('bv', src), d + 1))
        if c < 0.94 and w == 1:
            x = r.choice(self.widths)
            return '(ite (%s %s %s) #b1 #b0)' % (r.choice(self.CMP[:8]), self.term(('bv', x), d + 1),
                                                  self.term(('bv', x), d + 1))
        return '(bvcomp %s %s)' % (self.term(s, d + 1), self.term(s, d + 1)) if w == 1 else \
            '(%s %s %s)' % (r.choice(self.BIN), self.term(s, d + 1), self.leaf(s))

    def const_of(self, w, v):
        return '(_ bv%d %d)' % (v % (1 << w), w) if v % (1 << w) else '(_ bv1 %d)' % w

    def sorts(self):
        return [('bv', w) for w in self.widths]

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.1:
            n, args, _ = [f for f in self.funs if f[2] == 'Bool'][0]
            return '(%s %s)' % (n, ' '.join(self.term(a, d) for a in args))
        w = r.choice(self.widths) if r.random() < 0.85 else r.randint(1, self.MAXW)
        return '(%s %s %s)' % (r.choice(self.CMP), self.term(('bv', w), d), self.term(('bv', w), d))

    def value_terms(self):
        return [self.term(('bv', self.r.choice(self.widths)), 1) for _ in range(2)]


class Abv(UfBv):
    logic = 'QF_ABV'

    def setup(self):
        r = self.r
        iw, ew = r.choice([2, 3, 4]), r.choice(self.widths)
        if iw not in self.widths:
            self.widths = sorted(self.widths + [iw])
        self.arrs = [('m0', ('arr', ('bv', iw), ('bv', ew)))]
        if r.random() < 0.5:
            self.arrs.append(('m1', ('arr', ('bv', ew), ('bv', iw))))
        if r.random() < 0.4:
            self.arrs.append(('m2', ('arr', ('bv', iw), ('bv', ew))))
        self.syms += self.arrs
        self.funs = []

    def atom(self, d=0):
        r = self.r
        if r.random() < 0.15:
            a = r.choice(self.arrs)[1]
            return '(%s %s %s)' % (r.choice(['=', 'distinct']), self.term(a, d), self.term(a, d))
        w = r.choice(self.widths)
        return '(%s %s %s)' % (r.choice(self.CMP), self.term(('bv', w), d), self.term(('bv', w), d))


GENS = {'lira': Lira, 'auflira': AufLira, 'ufbv': UfBv, 'abv': Abv}


def script(mix, rnd):
    """The script text and, for each check, (active (name, formula) pairs,
    assumptions, get-value terms)."""
    g = GENS[mix](rnd)
    lines = ['(set-option :produce-models true)', '(set-option :produce-unsat-cores true)',
             '(set-logic %s)' % g.logic] + g.decls()
    sels = ['s%d' % i for i in range(rnd.randint(0, 3))]
    lines += ['(declare-fun %s () Bool)' % s for s in sels]
    frames = [[]]
    count = [0]

    def add(f):
        name = 'A%d' % count[0]
        count[0] += 1
        frames[-1].append((name, f))
        lines.append('(assert (! %s :named %s))' % (f, name))

    for b in getattr(g, 'bounds', lambda: [])():
        add(b)
    checks = []

    def check():
        terms = g.value_terms()
        if sels and rnd.random() < 0.5:
            assume = [s if rnd.random() < 0.6 else '(not %s)' % s for s in rnd.sample(sels, rnd.randint(1, len(sels)))]
            lines.append('(check-sat-assuming (%s))' % ' '.join(assume))
        else:
            assume = []
            lines.append('(check-sat)')
        lines.append('(get-model)')
        lines.append('(get-value (%s))' % ' '.join(terms))
        lines.append('(get-unsat-core)')
        checks.append(([a for fr in frames for a in fr], assume, terms))

    for _ in range(rnd.randint(3, 8)):
        c = rnd.random()
        if c < 0.45:
            for _ in range(rnd.randint(1, 3)):
                f = g.formula()
                if sels and rnd.random() < 0.35:
                    f = '(=> %s %s)' % (rnd.choice(sels), f)
                add(f)
        elif c < 0.6:
            frames.append([])
            lines.append('(push 1)')
        elif c < 0.7 and len(frames) > 1:
            frames.pop()
            lines.append('(pop 1)')
        else:
            check()
    check()
    return '\n'.join(lines) + '\n', checks


def parse_run(out, nchecks):
    """[(answer, model, values, core)] from the driver's output, or None."""
    items = fs.parse_all(out)
    got = []
    i = 0
    while i < len(items):
        x = items[i]
        if x in ('sat', 'unsat', 'unknown'):
            rest = items[i + 1:i + 4]
            if len(rest) < 3 or not all(isinstance(y, list) for y in rest):
                return None
            got.append((x, rest[0], rest[1], rest[2]))
            i += 4
            continue
        return None
    return got if len(got) == nchecks else None


# --- models with reals -------------------------------------------------------------------------
# The solver writes integral reals without a decimal point; z3 reads them
# only as integers. Numerals are rewritten as decimals where their context
# wants a real, from the sorts of the declarations and of the arguments of
# each definition.

ARITH = ('+', '-', '*', '/', '<=', '<', '>=', '>', '=', 'distinct')


def realify(e):
    if isinstance(e, str):
        return e + '.0' if e.isdigit() else e
    if e and e[0] in ('-', '+', '*', '/'):
        return [e[0]] + [realify(x) for x in e[1:]]
    if e and e[0] == 'ite':
        return ['ite', e[1], realify(e[2]), realify(e[3])]
    return e


def coerce(e, env, funs):
    """(e with numerals fixed, its sort) under the bound sorts env and the
    declared function signatures funs (name -> ([args], result))."""
    if isinstance(e, str):
        if e.isdigit():
            return e, 'Int'
        if re.fullmatch(r'\d+\.\d+', e):
            return e, 'Real'
        if e in env:
            return e, env[e]
        if e in funs and not funs[e][0]:
            return e, funs[e][1]
        if e in ('true', 'false'):
            return e, 'Bool'
        return e, None
    if not e:
        return e, None
    op = e[0]
    if isinstance(op, list) and len(op) == 3 and op[0] == 'as' and op[1] == 'const':
        arr = op[2]
        v, _ = coerce(e[1], env, funs)
        return [op, realify(v) if arr[2] == 'Real' else v], arr
    if op in ARITH or op == 'ite':
        kids = [coerce(x, env, funs) for x in (e[1:] if op != 'ite' else e[2:])]
        want_real = op == '/' or any(s == 'Real' for _, s in kids)
        fixed = [realify(x) if want_real and s == 'Int' else x for x, s in kids]
        if op == 'ite':
            c, _ = coerce(e[1], env, funs)
            sort = 'Real' if want_real else kids[0][1]
            return [op, c] + fixed, sort
        if op in ('+', '-', '*', '/'):
            return [op] + fixed, 'Real' if want_real else 'Int'
        return [op] + fixed, 'Bool'
    if op in ('select', 'store'):
        a, asort = coerce(e[1], env, funs)
        i, _ = coerce(e[2], env, funs)
        if op == 'select':
            return [op, a, i], asort[2] if isinstance(asort, list) else None
        v, vs = coerce(e[3], env, funs)
        if isinstance(asort, list) and asort[2] == 'Real' and vs == 'Int':
            v = realify(v)
        return [op, a, i, v], asort
    if op == 'let':
        inner = dict(env)
        binds = []
        for b in e[1]:
            t, s = coerce(b[1], env, funs)
            inner[b[0]] = s
            binds.append([b[0], t])
        body, s = coerce(e[2], inner, funs)
        return ['let', binds, body], s
    if op == 'to_real':
        x, _ = coerce(e[1], env, funs)
        return [op, x], 'Real'
    if op in ('to_int',):
        x, _ = coerce(e[1], env, funs)
        return [op, realify(x)], 'Int'
    if op == 'is_int':
        x, _ = coerce(e[1], env, funs)
        return [op, realify(x)], 'Bool'
    if isinstance(op, str) and op in funs:
        args, res = funs[op]
        out = [op]
        for x, srt in zip(e[1:], args):
            t, s = coerce(x, env, funs)
            out.append(realify(t) if srt == 'Real' and s == 'Int' else t)
        return out, res
    return [op] + [coerce(x, env, funs)[0] for x in e[1:]], None


def signatures(decls):
    funs = {}
    for l in decls:
        d = fs.parse_all(l)[0]
        funs[d[1]] = (d[2], d[3])
    return funs


def fix_definition(d, funs):
    """A define-fun of the model with real numerals where they belong."""
    _, name, params, res, body = d
    env = {p[0]: p[1] for p in params}
    b, s = coerce(body, env, funs)
    if res == 'Real' and s == 'Int':
        b = realify(b)
    return ['define-fun', name, params, res, b]


def check_model(decls, model, formulas, values):
    """None when z3 finds the model satisfying the formulas and the values
    equal to their terms, else the reason ('UNDECIDED' first when z3 cannot
    tell)."""
    funs = signatures(decls)
    defs = [d for d in model if isinstance(d, list) and len(d) == 5 and d[0] == 'define-fun' and d[1] in funs]
    defined = {d[1] for d in defs}
    keep = [l for l in decls if fs.parse_all(l)[0][1] not in defined]
    defs = [fs.show(fix_definition(d, funs)) for d in defs]
    ok = fs.z3_holds(keep + defs, formulas)
    if ok is None:
        return 'UNDECIDED model'
    if not ok:
        return 'model refuted'
    if values is None:
        return None
    vals = [fs.show(coerce(fs.parse_all('(= %s %s)' % (t, fs.show(v)))[0], {}, funs)[0]) for t, v in values]
    ok = fs.z3_holds(keep + defs, vals)
    if ok is None:
        return 'UNDECIDED values'
    if not ok:
        return 'VALUE: get-value contradicts the model'
    return None


def is_error(x):
    return isinstance(x, list) and len(x) >= 1 and x[0] == 'error'


def z3_unsat(decls, formulas):
    text = '(set-logic ALL)\n' + '\n'.join(decls) + '\n' + ''.join('(assert %s)\n' % f for f in formulas) + \
        '(check-sat)\n'
    out, _ = oracle.peer_run(['z3', '-in', '-T:20'], text, 30)
    return (out or '').strip()


KEYS = ['runs', 'checks', 'agree', 'unknown', 'refunknown', 'undecided', 'disputed', 'wrong', 'badmodel', 'cores',
        'badcore', 'error']


def one(opts, mix, index):
    seed, limit, nvariants, forced = opts.seed, opts.limit, opts.flags['-v'], opts.forced
    rnd = random.Random('mixed/%d/%s/%d' % (seed, mix, index))
    text, checks = script(mix, rnd)
    pool = COMMON_OPTIONS + MIX_OPTIONS[mix]
    if mix in ('ufbv', 'abv'):
        # The eager bit-vector solver refuses proofs (an error, not an
        # answer).
        pool = [o for o in pool if o not in (['proof_generation=true'], ['unsat_core_generation=1'])]
    variants = oracle.option_variants(rnd, pool, nvariants, forced, index if opts.sweep else None)
    smt_run = opts.smt_run
    res = oracle.new_result(KEYS)
    # The peers are not asked for cores: z3 refuses them after a "sat".
    plain = '\n'.join(l for l in text.split('\n') if not l.startswith('(get-unsat-core'))
    peers = oracle.Peers(plain, limit)
    decls = [l for l in text.split('\n') if l.startswith('(declare-fun')]
    with tempfile.NamedTemporaryFile('w', suffix='.smt2', delete=False) as f:
        f.write(text)
        path = f.name
    try:
        for options in variants:
            res['runs'] += 1
            tag = ' '.join(options) or 'default options'
            out, crash = oracle.solver_run(smt_run, path, limit, options, len(checks))
            if crash:
                res['error'] += 1
                res['faults'].append(('%s: %s' % (tag, crash), text, out))
                continue
            got = parse_run(out, len(checks))
            if got is None:
                res['error'] += 1
                res['faults'].append(('%s: unreadable output' % tag, text, out))
                continue
            for k, ((ans, model, values, core), chk) in enumerate(zip(got, checks)):
                res['checks'] += 1
                active, assume, terms = chk
                # A dispute is z3 alone against the solver: z3 4.8 answers
                # sat on equalities between stores over two different
                # constant arrays that are unsatisfiable, and cvc5 refuses
                # those. Counted, kept with -k, not a fault.
                if not oracle.judge(res, peers, k, ans, text, out, tag, note_unknown=False):
                    continue
                if ans == 'sat':
                    if is_error(model):
                        res['badmodel'] += 1
                        res['faults'].append(('%s: NO MODEL at check %d' % (tag, k + 1), text, out))
                        continue
                    vals = None
                    if not is_error(values):
                        vals = [(fs.show(p[0]), p[1]) for p in values if isinstance(p, list) and len(p) == 2]
                    why = check_model(decls, model, [f for _, f in active] + assume, vals)
                    if why and why.startswith('UNDECIDED'):
                        res['undecided'] += 1
                        continue
                    if why:
                        res['badmodel'] += 1
                        res['faults'].append(('%s: %s at check %d' % (tag, why, k + 1), text, out))
                        continue
                else:
                    if is_error(core):
                        res['badcore'] += 1
                        res['faults'].append(('%s: NO CORE at check %d' % (tag, k + 1), text, out))
                        continue
                    names = dict(active)
                    extra = [n for n in core if n not in names]
                    if extra:
                        res['badcore'] += 1
                        res['faults'].append(('%s: core names %s, not active at check %d' % (tag, extra, k + 1),
                                              text, out))
                        continue
                    res['cores'] += 1
                    zc = z3_unsat(decls, [names[n] for n in core] + assume)
                    if zc == 'sat':
                        res['badcore'] += 1
                        res['faults'].append(('%s: core %s satisfiable at check %d' % (tag, core, k + 1), text, out))
                        continue
                res['agree'] += 1
    finally:
        os.unlink(path)
    return res


def main():
    return oracle.campaign_main(
        __doc__, MIXES, one, KEYS,
        '%(mix)-7s scripts %(scripts)d runs %(runs)d checks %(checks)d agree %(agree)d unknown %(unknown)d (peers '
        'unknown %(refunknown)d, model undecided %(undecided)d, disputed by z3 alone %(disputed)d) wrong %(wrong)d '
        'bad-model %(badmodel)d cores %(cores)d bad-core %(badcore)d errors %(error)d',
        ['wrong', 'badmodel', 'badcore', 'error'], flags={'-v': 2})


if __name__ == '__main__':
    sys.exit(main())
