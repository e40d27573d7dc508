#!/usr/bin/env python3
"""Random SMT-LIB 2 scripts through the solver's script reader, against z3
(cvc5 decides when the two disagree). Each script declares its symbols,
then mixes assertions, push/pop, check-sat and check-sat-assuming over
Boolean selector literals; after every check it asks for the model and for
the values of a few terms. Every answer is compared with z3's, and every
satisfiable answer is checked: the model's definitions replace the
declarations, the active assertions, the assumptions and the equalities
term = value of get-value are asserted, and z3 must find them satisfiable.

Mixes:
  auflia  arrays of integers, uninterpreted functions and linear integer
          arithmetic with store chains, reads, if-then-else and extensionality
  uflra   uninterpreted functions over the reals, if-then-else over reals,
          rational coefficients
  bv      bit-vectors of widths 1 to 9: division and remainder (signed and
          unsigned, by zero too), shifts, rotations, extensions, extracts,
          signed and unsigned comparisons
  fp      small floating-point formats: arithmetic under constant and
          variable rounding modes, square root, rounding to integral,
          conversions between formats, from and to bit-vectors (guarded to
          their defined range), classification predicates
  nia     small integer polynomials with bounds, div and mod by constants
  aufbv   the bit-vector mix with an array and a function (not run by default)
  fppure  the floating-point mix without bit-vectors (not run by default;
          for the interval engine, -o theory.fp.mode=2)
  freebv  the aufbv mix with many inputs used once, numerals at the
          extremes of both orders, one input twice in an operator and writes
          of an index at itself (not run by default; for free-input
          propagation, -o preprocessor.free_input_propagation=true)

usage: fuzz_scripts.py SMT_RUN COUNT [SEED] [MIX...] [-j N] [-t SECONDS] [-k DIR] [-q] [-o KEY=VALUE]...
(-o passes a solver option to every run)
Prints counts per mix (scripts, checks, agreeing, unknown to the solver,
unknown to both peers, models z3 could not evaluate, wrong answers,
bad models, get-value values that contradict the model) and every fault;
-k keeps the failing scripts in DIR. Exit 1 on any wrong answer or bad
model, 77 when z3 is missing.
"""
import os
import random
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
import oracle  # noqa: E402

MIXES = ('auflia', 'uflra', 'bv', 'fp', 'nia')


# --- S-expressions ------------------------------------------------------------------------

def tokens(text):
    return re.findall(r'\|[^|]*\||"(?:[^"]|"")*"|\(|\)|[^\s()]+', text)


def parse_all(text):
    """Top-level items of a text: atoms as strings, lists as lists."""
    out, stack = [], []
    for t in tokens(text):
        if t == '(':
            stack.append([])
        elif t == ')':
            if not stack:
                continue
            x = stack.pop()
            (stack[-1] if stack else out).append(x)
        elif stack:
            stack[-1].append(t)
        else:
            out.append(t)
    return out


def show(e):
    return e if isinstance(e, str) else '(' + ' '.join(show(x) for x in e) + ')'


# --- generators ---------------------------------------------------------------------------

class Mix:
    logic = 'ALL'

    def __init__(self, r):
        self.r = r

    def decls(self):
        return []

    def atom(self):
        raise NotImplementedError

    def value_terms(self):
        return []

    def formula(self, d=0):
        r = self.r
        c = r.random()
        if d < 2 and c < 0.25:
            return '(%s %s %s)' % (r.choice(['and', 'or', '=>', 'xor']), self.formula(d + 1), self.formula(d + 1))
        if d < 2 and c < 0.32:
            return '(not %s)' % self.formula(d + 1)
        if d < 2 and c < 0.37:
            return '(ite %s %s %s)' % (self.formula(d + 1), self.formula(d + 1), self.formula(d + 1))
        return self.atom()


def num(v):
    return str(v) if v >= 0 else '(- %d)' % -v


class AufLia(Mix):
    logic = 'QF_AUFLIA'

    def __init__(self, r):
        super().__init__(r)
        self.ints = ['x%d' % i for i in range(r.randint(2, 4))]
        self.arrs = ['a%d' % i for i in range(r.randint(1, 3))]

    def decls(self):
        return (['(declare-fun %s () Int)' % x for x in self.ints] +
                ['(declare-fun %s () (Array Int Int))' % a for a in self.arrs] +
                ['(declare-fun f (Int) Int)', '(declare-fun g (Int Int) Int)', '(declare-fun h (Int) Bool)'])

    def array(self, d):
        r = self.r
        if d < 3 and r.random() < 0.45:
            return '(store %s %s %s)' % (self.array(d + 1), self.term(d + 1), self.term(d + 1))
        if d < 2 and r.random() < 0.1:
            return '(ite %s %s %s)' % (self.atom(d + 1), self.array(d + 1), self.array(d + 1))
        return r.choice(self.arrs)

    def term(self, d=0):
        r = self.r
        c = r.random()
        if d >= 3 or c < 0.3:
            return r.choice(self.ints)
        if c < 0.4:
            return num(r.randint(-3, 5))
        if c < 0.55:
            return '(select %s %s)' % (self.array(d + 1), self.term(d + 1))
        if c < 0.65:
            return '(f %s)' % self.term(d + 1)
        if c < 0.7:
            return '(g %s %s)' % (self.term(d + 1), self.term(d + 1))
        if c < 0.8:
            return '(ite %s %s %s)' % (self.atom(d + 1), self.term(d + 1), self.term(d + 1))
        if c < 0.9:
            return '(+ %s %s)' % (self.term(d + 1), self.term(d + 1))
        if c < 0.95:
            return '(- %s %s)' % (self.term(d + 1), self.term(d + 1))
        return '(* %s %s)' % (num(r.randint(-3, 3)), self.term(d + 1))

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.3:
            return '(<= %s %s)' % (self.term(d), self.term(d))
        if c < 0.45:
            return '(< %s %s)' % (self.term(d), self.term(d))
        if c < 0.7:
            return '(= %s %s)' % (self.term(d), self.term(d))
        if c < 0.8:
            return '(distinct %s %s)' % (self.term(d), self.term(d))
        if c < 0.9:
            return '(= %s %s)' % (self.array(d), self.array(d))
        return '(h %s)' % self.term(d)

    def value_terms(self):
        return [self.term(1) for _ in range(2)]


class UfLra(Mix):
    logic = 'QF_UFLRA'

    def __init__(self, r):
        super().__init__(r)
        self.reals = ['y%d' % i for i in range(r.randint(2, 4))]

    def decls(self):
        return (['(declare-fun %s () Real)' % x for x in self.reals] +
                ['(declare-fun f (Real) Real)', '(declare-fun g (Real Real) Real)', '(declare-fun q (Real) Bool)'])

    def const(self):
        r = self.r
        n, d = r.randint(-7, 7), r.choice([1, 1, 2, 3, 4])
        s = '%d.0' % abs(n) if d == 1 else '(/ %d.0 %d.0)' % (abs(n), d)
        return s if n >= 0 else '(- %s)' % s

    def term(self, d=0):
        r = self.r
        c = r.random()
        if d >= 3 or c < 0.3:
            return r.choice(self.reals)
        if c < 0.4:
            return self.const()
        if c < 0.52:
            return '(f %s)' % self.term(d + 1)
        if c < 0.58:
            return '(g %s %s)' % (self.term(d + 1), self.term(d + 1))
        if c < 0.72:
            return '(ite %s %s %s)' % (self.atom(d + 1), self.term(d + 1), self.term(d + 1))
        if c < 0.84:
            return '(+ %s %s)' % (self.term(d + 1), self.term(d + 1))
        if c < 0.9:
            return '(- %s)' % self.term(d + 1)
        return '(* %s %s)' % (self.const(), self.term(d + 1))

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.35:
            return '(<= %s %s)' % (self.term(d), self.term(d))
        if c < 0.55:
            return '(< %s %s)' % (self.term(d), self.term(d))
        if c < 0.8:
            return '(= %s %s)' % (self.term(d), self.term(d))
        if c < 0.9:
            return '(distinct %s %s)' % (self.term(d), self.term(d))
        return '(q %s)' % self.term(d)

    def value_terms(self):
        return [self.term(1) for _ in range(2)]


class Bv(Mix):
    logic = 'QF_BV'
    BIN = ['bvadd', 'bvsub', 'bvmul', 'bvudiv', 'bvurem', 'bvsdiv', 'bvsrem', 'bvsmod', 'bvshl', 'bvlshr',
           'bvashr', 'bvand', 'bvor', 'bvxor', 'bvnand', 'bvnor', 'bvxnor']
    CMP = ['bvult', 'bvule', 'bvugt', 'bvuge', 'bvslt', 'bvsle', 'bvsgt', 'bvsge', '=', 'distinct']

    def __init__(self, r):
        super().__init__(r)
        self.widths = sorted(set(r.randint(1, 9) for _ in range(r.randint(1, 3))))
        self.vars = [('b%d_%d' % (w, i), w) for w in self.widths for i in range(r.randint(1, 3))]

    def decls(self):
        return ['(declare-fun %s () (_ BitVec %d))' % (n, w) for n, w in self.vars]

    def lit(self, w):
        r = self.r
        v = r.choice([0, 1, (1 << w) - 1, 1 << (w - 1), r.randrange(1 << w)])
        return '(_ bv%d %d)' % (v, w) if r.random() < 0.5 else '#b' + format(v, '0%db' % w)

    def term(self, w, d=0):
        r = self.r
        c = r.random()
        same = [n for n, vw in self.vars if vw == w]
        if d >= 3 or c < 0.25:
            if same and r.random() < 0.8:
                return r.choice(same)
            return self.lit(w)
        if c < 0.6:
            return '(%s %s %s)' % (r.choice(self.BIN), self.term(w, d + 1), self.term(w, d + 1))
        if c < 0.67:
            return '(%s %s)' % (r.choice(['bvnot', 'bvneg']), self.term(w, d + 1))
        if c < 0.72:
            k = r.randint(0, w + 1)
            return '((_ %s %d) %s)' % (r.choice(['rotate_left', 'rotate_right']), k, self.term(w, d + 1))
        if c < 0.8 and w > 1:
            k = r.randint(1, w - 1)
            return '(concat %s %s)' % (self.term(k, d + 1), self.term(w - k, d + 1))
        if c < 0.86 and w > 1:
            k = r.randint(1, w - 1)
            return '((_ %s %d) %s)' % (r.choice(['zero_extend', 'sign_extend']), w - k, self.term(k, d + 1))
        if c < 0.93:
            src = r.randint(w, 9)
            lo = r.randint(0, src - w)
            return '((_ extract %d %d) %s)' % (lo + w - 1, lo, self.term(src, d + 1))
        return '(ite %s %s %s)' % (self.atom(d + 1), self.term(w, d + 1), self.term(w, d + 1))

    def atom(self, d=0):
        r = self.r
        w = r.choice(self.widths) if r.random() < 0.8 else r.randint(1, 9)
        return '(%s %s %s)' % (r.choice(self.CMP), self.term(w, d), self.term(w, d))

    def value_terms(self):
        return [self.term(self.r.choice(self.widths), 1) for _ in range(2)]


class AufBv(Bv):
    # Bit-vectors with an array and a function over one width.
    logic = 'QF_AUFBV'

    def __init__(self, r):
        super().__init__(r)
        self.w = r.choice(self.widths)

    def decls(self):
        w = self.w
        return super().decls() + ['(declare-fun bf ((_ BitVec %d)) (_ BitVec %d))' % (w, w),
                                  '(declare-fun bm () (Array (_ BitVec %d) (_ BitVec %d)))' % (w, w)]

    def array(self, d):
        r = self.r
        if d < 3 and r.random() < 0.5:
            return '(store %s %s %s)' % (self.array(d + 1), self.term(self.w, d + 1), self.term(self.w, d + 1))
        return 'bm'

    def term(self, w, d=0):
        r = self.r
        if w == self.w and d < 3 and r.random() < 0.25:
            if r.random() < 0.6:
                return '(select %s %s)' % (self.array(d + 1), self.term(w, d + 1))
            return '(bf %s)' % self.term(w, d + 1)
        return super().term(w, d)

    def atom(self, d=0):
        if self.r.random() < 0.1:
            return '(= %s %s)' % (self.array(d), self.array(d))
        return super().atom(d)


class FreeBv(AufBv):
    """The bit-vector mix with an array and a function, written as the
    free-input eliminator meets it: many inputs used once (freely chosen
    values), numerals at the extremes of the unsigned and signed orders,
    one input twice in an operator or a comparison, writes whose index is
    also their element."""

    def __init__(self, r):
        super().__init__(r)
        self.fresh = {w: ['u%d_%d' % (w, i) for i in range(8)] for w in self.widths}

    def decls(self):
        return super().decls() + ['(declare-fun %s () (_ BitVec %d))' % (n, w)
                                  for w, names in sorted(self.fresh.items()) for n in names]

    def lit(self, w):
        r = self.r
        v = r.choice([0, 1, (1 << w) - 1, 1 << (w - 1), (1 << (w - 1)) - 1, r.randrange(1 << w)])
        return '(_ bv%d %d)' % (v, w) if r.random() < 0.5 else '#b' + format(v, '0%db' % w)

    def term(self, w, d=0):
        r = self.r
        if self.fresh.get(w) and r.random() < 0.35:
            return self.fresh[w].pop()
        if d < 3 and r.random() < 0.06:
            x = self.term(w, d + 1)
            return '(%s %s %s)' % (r.choice(self.BIN), x, x)
        return super().term(w, d)

    def array(self, d):
        r = self.r
        if d < 3 and r.random() < 0.2:
            k = self.term(self.w, d + 1)
            return '(store %s %s %s)' % (self.array(d + 1), k, k)
        return super().array(d)

    def atom(self, d=0):
        r = self.r
        w = r.choice(self.widths)
        c = r.random()
        if c < 0.3:
            x, k = self.term(w, d), self.lit(w)
            return '(%s %s %s)' % (r.choice(self.CMP), x, k) if r.random() < 0.5 else \
                '(%s %s %s)' % (r.choice(self.CMP), k, x)
        if c < 0.38:
            x = self.term(w, d)
            return '(%s %s %s)' % (r.choice(self.CMP), x, x)
        return super().atom(d)


class Fp(Mix):
    logic = 'QF_FP'
    # No format with a two-bit exponent: both peers answer wrongly there
    # (cvc5 rounds -0.75 to integral toward zero as -0.75, z3 refuses
    # some conversions to it).
    FORMATS = [(3, 4), (3, 5), (4, 5), (5, 11)]
    MODES = ['RNE', 'RTZ', 'RTP', 'RTN']
    pure = False

    def __init__(self, r):
        super().__init__(r)
        self.formats = r.sample(self.FORMATS, r.choice([1, 1, 2]))
        self.vars = [('f%d%d_%d' % (e, s, i), (e, s)) for (e, s) in self.formats for i in range(r.randint(1, 3))]
        self.rms = ['rm%d' % i for i in range(r.randint(0, 2))]
        self.bvs = [] if self.pure else [('v%d' % w, w) for w in r.sample([3, 4, 6], r.randint(0, 2))]

    def decls(self):
        return (['(declare-fun %s () (_ FloatingPoint %d %d))' % (n, e, s) for n, (e, s) in self.vars] +
                ['(declare-fun %s () RoundingMode)' % m for m in self.rms] +
                ['(declare-fun %s () (_ BitVec %d))' % (n, w) for n, w in self.bvs])

    def rm(self):
        r = self.r
        if self.rms and r.random() < 0.5:
            return r.choice(self.rms)
        return r.choice(self.MODES)

    def lit(self, fmt):
        r = self.r
        e, s = fmt
        c = r.random()
        if c < 0.15:
            return '(_ %s %d %d)' % (r.choice(['+zero', '-zero', '+oo', '-oo', 'NaN']), e, s)
        if c < 0.55:
            n, d = r.randint(-9, 9), r.choice([1, 1, 2, 3, 4, 8])
            v = '%d.0' % abs(n) if d == 1 else '(/ %d.0 %d.0)' % (abs(n), d)
            if n < 0:
                v = '(- %s)' % v
            return '((_ to_fp %d %d) %s %s)' % (e, s, self.rm(), v)
        bits = r.randrange(1 << (e + s))
        b = format(bits, '0%db' % (e + s))
        return '(fp #b%s #b%s #b%s)' % (b[0], b[1:1 + e], b[1 + e:])

    def bvterm(self, w, d):
        r = self.r
        same = [n for n, vw in self.bvs if vw == w]
        if same and r.random() < 0.6:
            return r.choice(same)
        if d < 3 and r.random() < 0.4:
            fmt = r.choice(self.formats)
            return self.guarded_to_bv(w, fmt, d + 1)
        return '#b' + format(r.randrange(1 << w), '0%db' % w)

    def guarded_to_bv(self, w, fmt, d):
        # Conversions to bit-vectors outside the range of the result are
        # unspecified: guard them so that only the defined range counts.
        r = self.r
        e, s = fmt
        x = self.term(fmt, d + 1)
        signed = r.random() < 0.5
        m = r.choice(self.MODES)
        if signed:
            k = (1 << (w - 1)) - 1
            guard = '(and (fp.lt %s ((_ to_fp %d %d) RTZ %d.0)) (fp.gt %s ((_ to_fp %d %d) RTZ (- %d.0))))' % (
                x, e, s, k, x, e, s, k)
            conv = '((_ fp.to_sbv %d) %s %s)' % (w, m, x)
        else:
            k = (1 << w) - 1
            guard = '(and (fp.lt %s ((_ to_fp %d %d) RTZ %d.0)) (fp.geq %s ((_ to_fp %d %d) RNE 0.0)))' % (
                x, e, s, k, x, e, s)
            conv = '((_ fp.to_ubv %d) %s %s)' % (w, m, x)
        return '(ite %s %s #b%s)' % (guard, conv, '0' * w)

    def term(self, fmt, d=0):
        r = self.r
        c = r.random()
        same = [n for n, f in self.vars if f == fmt]
        if d >= 3 or c < 0.3:
            if same and r.random() < 0.75:
                return r.choice(same)
            return self.lit(fmt)
        if c < 0.55:
            return '(%s %s %s %s)' % (r.choice(['fp.add', 'fp.sub', 'fp.mul', 'fp.div']), self.rm(),
                                      self.term(fmt, d + 1), self.term(fmt, d + 1))
        if c < 0.62:
            return '(%s %s %s)' % (r.choice(['fp.sqrt', 'fp.roundToIntegral']), self.rm(), self.term(fmt, d + 1))
        if c < 0.68:
            return '(%s %s)' % (r.choice(['fp.neg', 'fp.abs']), self.term(fmt, d + 1))
        if c < 0.76:
            other = r.choice(self.FORMATS)
            return '((_ to_fp %d %d) %s %s)' % (fmt[0], fmt[1], self.rm(), self.term(other, d + 1))
        if c < 0.84 and not self.pure:
            w = r.choice([w for _, w in self.bvs] or [3, 4])
            op = r.choice(['to_fp', 'to_fp_unsigned'])
            return '((_ %s %d %d) %s %s)' % (op, fmt[0], fmt[1], self.rm(), self.bvterm(w, d + 1))
        if c < 0.88 and not self.pure:
            # The bit pattern read back as a number of the format.
            return '((_ to_fp %d %d) %s)' % (fmt[0], fmt[1], self.bvterm(fmt[0] + fmt[1], d + 1))
        return '(ite %s %s %s)' % (self.atom(d + 1), self.term(fmt, d + 1), self.term(fmt, d + 1))

    def atom(self, d=0):
        r = self.r
        fmt = r.choice(self.formats)
        c = r.random()
        if c < 0.45:
            op = r.choice(['fp.lt', 'fp.leq', 'fp.gt', 'fp.geq', 'fp.eq', '='])
            return '(%s %s %s)' % (op, self.term(fmt, d), self.term(fmt, d))
        if c < 0.7:
            op = r.choice(['fp.isNaN', 'fp.isInfinite', 'fp.isZero', 'fp.isSubnormal', 'fp.isNormal',
                           'fp.isPositive', 'fp.isNegative'])
            return '(%s %s)' % (op, self.term(fmt, d))
        if c < 0.8 and self.rms:
            return '(= %s %s)' % (r.choice(self.rms), self.rm())
        if c < 0.9 and not self.pure:
            w = r.choice([w for _, w in self.bvs] or [4])
            return '(%s %s %s)' % (r.choice(['=', 'bvult', 'bvslt']), self.bvterm(w, d), self.bvterm(w, d))
        return '(fp.eq %s %s)' % (self.term(fmt, d), self.term(fmt, d))

    def value_terms(self):
        return [self.term(self.r.choice(self.formats), 1) for _ in range(2)]


class FpPure(Fp):
    # Floating point without bit-vectors (the interval engine refuses them).
    pure = True


class Nia(Mix):
    logic = 'QF_NIA'

    def __init__(self, r):
        super().__init__(r)
        self.ints = ['n%d' % i for i in range(r.randint(2, 3))]

    def decls(self):
        return ['(declare-fun %s () Int)' % x for x in self.ints]

    def mono(self):
        r = self.r
        k = r.randint(1, 3)
        fs = [r.choice(self.ints) for _ in range(k)]
        c = r.choice([1, 1, -1, 2, -2, 3])
        m = fs[0] if k == 1 else '(* %s)' % ' '.join(fs)
        return m if c == 1 else '(* %s %s)' % (num(c), m)

    def term(self, d=0):
        r = self.r
        c = r.random()
        if d >= 2 or c < 0.5:
            t = ' '.join(self.mono() for _ in range(r.randint(1, 3)))
            return '(+ %s %s)' % (t, num(r.randint(-6, 6)))
        if c < 0.65:
            return '(%s %s %s)' % (r.choice(['div', 'mod']), self.term(d + 1), num(r.choice([2, 3, 5, -2])))
        if c < 0.75:
            return '(abs %s)' % self.term(d + 1)
        if c < 0.85:
            return '(ite %s %s %s)' % (self.atom(d + 1), self.term(d + 1), self.term(d + 1))
        return '(* %s %s)' % (self.term(d + 1), self.term(d + 1))

    def atom(self, d=0):
        r = self.r
        op = r.choice(['<=', '<', '=', '>=', 'distinct'])
        return '(%s %s %s)' % (op, self.term(d), self.term(d))

    def bounds(self):
        r = self.r
        b = r.randint(2, 8)
        return ['(and (<= (- %d) %s) (<= %s %d))' % (b, x, x, b) for x in self.ints if r.random() < 0.8]

    def value_terms(self):
        return [self.term(1) for _ in range(2)]


GENS = {'auflia': AufLia, 'uflra': UfLra, 'bv': Bv, 'fp': Fp, 'nia': Nia, 'fppure': FpPure, 'aufbv': AufBv,
        'freebv': FreeBv}


def script(mix, rnd):
    """The script text, and for each check the active assertions, its
    assumptions and the get-value terms."""
    g = GENS[mix](rnd)
    lines = ['(set-option :produce-models true)', '(set-logic %s)' % g.logic] + g.decls()
    sels = ['s%d' % i for i in range(rnd.randint(0, 3))]
    lines += ['(declare-fun %s () Bool)' % s for s in sels]
    frames = [[]]
    if isinstance(g, Nia):
        frames[0] += g.bounds()
        lines += ['(assert %s)' % b for b in frames[0]]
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
        checks.append(([f for fr in frames for f in fr], assume, terms))

    for _ in range(rnd.randint(2, 7)):
        c = rnd.random()
        if c < 0.45:
            for _ in range(rnd.randint(1, 3)):
                f = g.formula()
                if sels and rnd.random() < 0.35:
                    f = '(=> %s %s)' % (rnd.choice(sels), f)
                frames[-1].append(f)
                lines.append('(assert %s)' % f)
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


# --- running ------------------------------------------------------------------------------

run = oracle.run


def reference(text, limit):
    """z3's answers to the checks of a script."""
    return oracle.z3_answers(text, limit)


def peer(text, limit):
    return oracle.cvc5_answers(text, limit)


def decimals(text):
    """The text with every integer numeral written as a decimal: z3 wants
    decimals in definitions of Real sort (the solver writes integral reals
    without a decimal point)."""
    return re.sub(r'(?<![\w.#!@])(\d+)(?![\w.])', r'\1.0', text)


z3_holds = oracle.holds


def check_model(decls, model, check, values, reals):
    """None when z3 finds the model satisfying the active assertions and
    the assumptions, and the values equal to their terms; else the reason
    ('UNDECIDED' first when z3 cannot tell)."""
    assertions, assume, terms = check
    defs = [decimals(show(d)) if reals else show(d) for d in model if isinstance(d, list) and d and d[0] == 'define-fun']
    defined = {d[1] for d in model if isinstance(d, list) and d and d[0] == 'define-fun'}
    keep = [l for l in decls if not (parse_all(l)[0][1] in defined)]
    ok = z3_holds(keep + defs, assertions + assume)
    if ok is None:
        return 'UNDECIDED model'
    if not ok:
        return 'model refuted'
    if values is None:
        return None
    vals = ['(= %s %s)' % (t, decimals(show(v)) if reals else show(v)) for t, v in values]
    ok = z3_holds(keep + defs, vals)
    if ok is None:
        return 'UNDECIDED values'
    if not ok:
        return 'VALUE: get-value contradicts the model'
    return None


KEYS = ['checks', 'agree', 'unknown', 'refunknown', 'undecided', 'wrong', 'badmodel', 'badvalue', 'error']


def one(opts, mix, index):
    seed, limit = opts.seed, opts.limit
    rnd = random.Random('%d/%s/%d' % (seed, mix, index))
    text, checks = script(mix, rnd)
    res = oracle.new_result(KEYS)
    with tempfile.NamedTemporaryFile('w', suffix='.smt2', delete=False) as f:
        f.write(text)
        path = f.name
    try:
        # Each check may use its whole limit.
        out, crash = oracle.solver_run(opts.smt_run, path, limit, opts.forced, len(checks))
    finally:
        os.unlink(path)
    peers = oracle.Peers(text, limit)
    items = parse_all(out or '')
    if crash:
        res['error'] += 1
        res['faults'].append((crash, text, out))
        return res
    decls = [l for l in text.split('\n') if l.startswith('(declare-fun')]
    # Walk the output: an answer, then a model (or an error), then values.
    got = []
    i = 0
    while i < len(items):
        x = items[i]
        if x in ('sat', 'unsat', 'unknown'):
            model = items[i + 1] if i + 1 < len(items) and isinstance(items[i + 1], list) else None
            values = items[i + 2] if i + 2 < len(items) and isinstance(items[i + 2], list) else None
            got.append((x, model, values))
            i += 3
            continue
        if isinstance(x, list) and x and x[0] == 'error':
            res['error'] += 1
            res['faults'].append(('ERROR ' + show(x), text, out))
        i += 1
    if len(got) != len(checks):
        res['error'] += 1
        res['faults'].append(('answers: %d for %d checks' % (len(got), len(checks)), text, out))
        return res
    for k, ((ans, model, values), chk) in enumerate(zip(got, checks)):
        res['checks'] += 1
        # z3 alone against the answer is a fault here (no dispute).
        if not oracle.judge(res, peers, k, ans, text, out, disputes=False):
            continue
        if ans == 'sat':
            if model is None or (model and model[0] == 'error'):
                res['badmodel'] += 1
                res['faults'].append(('NO MODEL at check %d' % (k + 1), text, out))
                continue
            vals = None
            if values and not (values[0] == 'error'):
                vals = [(show(p[0]), p[1]) for p in values if isinstance(p, list) and len(p) == 2]
            why = check_model(decls, model, chk, vals, mix == 'uflra')
            if why and why.startswith('UNDECIDED'):
                res['undecided'] += 1
                continue
            if why:
                key = 'badvalue' if why.startswith('VALUE') else 'badmodel'
                res[key] += 1
                res['faults'].append(('%s at check %d' % (why, k + 1), text, out))
                continue
        res['agree'] += 1
    return res


def main(mixes=MIXES, doc=__doc__, one_script=None):
    return oracle.campaign_main(
        doc, mixes, one_script or one, KEYS,
        '%(mix)-6s scripts %(scripts)d checks %(checks)d agree %(agree)d unknown %(unknown)d (peers unknown '
        '%(refunknown)d, model undecided %(undecided)d) wrong %(wrong)d bad-model %(badmodel)d bad-value '
        '%(badvalue)d errors %(error)d', ['wrong', 'badmodel', 'error'])


if __name__ == '__main__':
    sys.exit(main())
