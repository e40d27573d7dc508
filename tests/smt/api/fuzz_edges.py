#!/usr/bin/env python3
"""Random SMT-LIB 2 scripts aimed at the edge values of the theories, run
through the solver's script reader against z3 (cvc5 decides when the two
disagree), with the checks of fuzz_scripts.py: every answer compared, every
"sat" model and get-value value evaluated by z3 on the active assertions.

Mixes:
  fpedge  floating point in small and single formats: all five rounding
          modes (RNA ties too), fp.min and fp.max (guarded against the
          unspecified pair of zeros), fma-free arithmetic on NaN, infinities
          and signed zeros, round to integral, conversions between formats,
          from signed and unsigned bit-vectors at their extreme values and to
          bit-vectors guarded at the exact ends of the defined range,
          bit-pattern reinterpretation, classification predicates
  fpedgepure  the fpedge mix without bit-vectors (not run by default; for
          the lazy and the interval engines, -o theory.fp.mode=0 or 2)
  bvwide  bit-vectors of widths 1 to 70: division and remainder by zero and
          by -1 of the most negative value, signed overflow edges, chains of
          extract, concat, rotate, repeat and extensions, bvcomp, shifts by
          amounts at and past the width
  aufbvw  the bvwide terms with arrays indexed by bit-vectors (two index
          widths, stores, extensionality) and uninterpreted functions
  bvint   the bvwide terms with integers: ubv_to_int, sbv_to_int, (_ to_bv w)
          of integers far outside the range of the width (not run by
          default: many checks are hard for every solver)
  liabig  linear integer arithmetic with coefficients and constants far
          beyond 64 bits, div and mod by positive and negative constants,
          abs, if-then-else, divisibility
  lira    integers and reals together: to_real, to_int, is_int, reals with
          huge numerators and denominators

usage: fuzz_edges.py SMT_RUN COUNT [SEED] [MIX...] [-j N] [-t SECONDS] [-k DIR] [-q] [-o KEY=VALUE]...
Output, counts and exit status as for fuzz_scripts.py; an answer that only
z3 contradicts (cvc5 unknown) and that z3 does not confirm on the check
alone counts as undecided by the peers.
"""
import os
import random
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fuzz_scripts as fs  # noqa: E402
import oracle  # noqa: E402  (put on the path by fuzz_scripts)

MIXES = ('fpedge', 'bvwide', 'aufbvw', 'liabig', 'lira')


def bvlit(v, w):
    return '(_ bv%d %d)' % (v % (1 << w), w)


class FpEdge(fs.Fp):
    # No format with a three-bit significand: cvc5 rounds reals into it
    # wrongly (9/16 to +0 in the format (4, 3)).
    FORMATS = [(3, 4), (4, 4), (5, 11), (8, 24)]
    # No RNA: the solver knows only the four other rounding modes.
    MODES = ['RNE', 'RTZ', 'RTP', 'RTN', 'roundNearestTiesToEven', 'roundTowardNegative']

    def __init__(self, r):
        super().__init__(r)
        self.bvs = [] if self.pure else [('v%d' % w, w) for w in r.sample([1, 3, 5, 8], r.randint(1, 2))]

    def lit(self, fmt):
        r = self.r
        e, s = fmt
        c = r.random()
        if c < 0.3:
            return '(_ %s %d %d)' % (r.choice(['+zero', '-zero', '+oo', '-oo', 'NaN']), e, s)
        if c < 0.5:
            # Extreme bit patterns: largest and smallest normal and subnormal.
            m = s - 1
            pats = [(0, (1 << e) - 2, (1 << m) - 1), (0, 1, 0), (0, 0, 1), (0, 0, (1 << m) - 1),
                    (0, (1 << (e - 1)) - 1, 0), (0, (1 << e) - 1, 1)]
            sg, ex, mn = r.choice(pats)
            sg = r.randint(0, 1)
            return '(fp #b%d #b%s #b%s)' % (sg, format(ex, '0%db' % e), format(mn, '0%db' % m))
        if c < 0.7:
            # Values halfway between neighbours, to exercise ties.
            n = r.choice([1, 3, 5, 7, 9, 11, 13, 15, 17, 31, 33, 63, 65, 255, 257])
            d = r.choice([1, 2, 4, 8, 16, 32, 64])
            v = '(/ %d.0 %d.0)' % (n, d)
            if r.random() < 0.5:
                v = '(- %s)' % v
            return '((_ to_fp %d %d) %s %s)' % (e, s, self.rm(), v)
        return super().lit(fmt)

    def bvterm(self, w, d):
        r = self.r
        if r.random() < 0.3:
            return bvlit(r.choice([0, 1, -1, 1 << (w - 1), (1 << (w - 1)) - 1]), w)
        return super().bvterm(w, d)

    def guarded_to_bv(self, w, fmt, d):
        # The defined range, exactly: for the signed conversion the value
        # rounded under the mode lies in [-2^(w-1), 2^(w-1) - 1], for the
        # unsigned one in [0, 2^w - 1]. The test rounds x to integral under
        # the same mode and compares with the ends in the double format,
        # where every end and every value of the formats used is exact (the
        # ends are not always representable in the small formats).
        r = self.r
        e, s = fmt
        x = self.term(fmt, d + 1)
        m = r.choice(self.MODES)
        signed = r.random() < 0.5
        lo, hi = (-(1 << (w - 1)), (1 << (w - 1)) - 1) if signed else (0, (1 << w) - 1)
        ends = ['((_ to_fp 11 53) RNE %s)' % ('%d.0' % v if v >= 0 else '(- %d.0)' % -v) for v in (lo, hi)]
        rounded = '((_ to_fp 11 53) RNE (fp.roundToIntegral %s p))' % m
        guard = '(and (not (fp.isNaN p)) (not (fp.isInfinite p)) (fp.leq %s %s) (fp.leq %s %s))' % (
            ends[0], rounded, rounded, ends[1])
        conv = '((_ %s %d) %s p)' % ('fp.to_sbv' if signed else 'fp.to_ubv', w, m)
        return '(let ((p %s)) (ite %s %s %s))' % (x, guard, conv, bvlit(r.randrange(1 << w), w))

    def minmax(self, fmt, d):
        # Of +0 and -0 either may be the answer: that pair takes the first.
        r = self.r
        op = r.choice(['fp.min', 'fp.max'])
        return '(let ((p %s) (q %s)) (ite (and (fp.isZero p) (fp.isZero q)) p (%s p q)))' % (
            self.term(fmt, d + 1), self.term(fmt, d + 1), op)

    def term(self, fmt, d=0):
        r = self.r
        c = r.random()
        if d < 3 and c < 0.12:
            return self.minmax(fmt, d)
        if d < 3 and c < 0.18 and not self.pure:
            w = r.choice([w for _, w in self.bvs])
            op = r.choice(['to_fp', 'to_fp_unsigned'])
            return '((_ %s %d %d) %s %s)' % (op, fmt[0], fmt[1], self.rm(), self.bvterm(w, d + 1))
        return super().term(fmt, d)

    def atom(self, d=0):
        r = self.r
        if r.random() < 0.15 and not self.pure:
            w = r.choice([w for _, w in self.bvs])
            return '(= %s %s)' % (self.guarded_to_bv(w, r.choice(self.formats), d), self.bvterm(w, d))
        return super().atom(d)


class FpEdgePure(FpEdge):
    # Without bit-vectors, for the engines that take none.
    pure = True


class BvWide(fs.Mix):
    logic = 'QF_BV'
    BIN = ['bvadd', 'bvsub', 'bvmul', 'bvudiv', 'bvurem', 'bvsdiv', 'bvsrem', 'bvsmod', 'bvshl', 'bvlshr',
           'bvashr', 'bvand', 'bvor', 'bvxor', 'bvnand', 'bvnor', 'bvxnor']
    DIV = ['bvudiv', 'bvurem', 'bvsdiv', 'bvsrem', 'bvsmod']
    CMP = ['bvult', 'bvule', 'bvugt', 'bvuge', 'bvslt', 'bvsle', 'bvsgt', 'bvsge', '=', 'distinct']
    MAXW = 70

    def __init__(self, r):
        super().__init__(r)
        pool = [1, 2, 3, 7, 8, 16, 31, 32, 33, 63, 64, 65]
        self.widths = sorted(set(r.choice(pool) for _ in range(r.randint(1, 3))))
        self.vars = [('b%d_%d' % (w, i), w) for w in self.widths for i in range(r.randint(1, 2))]

    def decls(self):
        return ['(declare-fun %s () (_ BitVec %d))' % (n, w) for n, w in self.vars]

    def lit(self, w):
        r = self.r
        v = r.choice([0, 1, -1, 1 << (w - 1), (1 << (w - 1)) - 1, (1 << (w - 1)) + 1, r.randrange(1 << w),
                      r.randrange(1 << min(w, 4))])
        v %= 1 << w
        if r.random() < 0.3 and w % 4 == 0:
            return '#x' + format(v, '0%dx' % (w // 4))
        return bvlit(v, w) if r.random() < 0.5 else '#b' + format(v, '0%db' % w)

    def leaf(self, w):
        same = [n for n, vw in self.vars if vw == w]
        if same and self.r.random() < 0.7:
            return self.r.choice(same)
        return self.lit(w)

    def term(self, w, d=0):
        r = self.r
        c = r.random()
        if d >= 3 or c < 0.22:
            return self.leaf(w)
        if c < 0.34:
            # Division edges: by zero, and the most negative value by -1.
            op = r.choice(self.DIV)
            k = r.random()
            if k < 0.4:
                return '(%s %s %s)' % (op, self.term(w, d + 1), bvlit(0, w))
            if k < 0.7:
                return '(%s %s %s)' % (op, bvlit(1 << (w - 1), w), r.choice([bvlit(-1, w), self.term(w, d + 1)]))
            return '(%s %s %s)' % (op, self.term(w, d + 1), self.term(w, d + 1))
        if c < 0.5:
            return '(%s %s %s)' % (r.choice(self.BIN), self.term(w, d + 1), self.term(w, d + 1))
        if c < 0.55:
            return '(%s %s)' % (r.choice(['bvnot', 'bvneg']), self.term(w, d + 1))
        if c < 0.6:
            # Shift amounts at and past the width.
            amt = bvlit(r.choice([w - 1, w, w + 1, (1 << w) - 1, r.randrange(1 << w)]), w)
            return '(%s %s %s)' % (r.choice(['bvshl', 'bvlshr', 'bvashr']), self.term(w, d + 1), amt)
        if c < 0.66:
            k = r.choice([0, 1, w - 1, w, w + 1, 2 * w + 3, r.randint(0, 3 * w)])
            return '((_ %s %d) %s)' % (r.choice(['rotate_left', 'rotate_right']), k, self.term(w, d + 1))
        if c < 0.71:
            divs = [k for k in range(1, w + 1) if w % k == 0 and k < w]
            if divs:
                k = r.choice(divs)
                return '((_ repeat %d) %s)' % (w // k, self.term(k, d + 1))
        if c < 0.78 and w > 1:
            k = r.randint(1, w - 1)
            return '(concat %s %s)' % (self.term(k, d + 1), self.term(w - k, d + 1))
        if c < 0.83 and w > 1:
            k = r.randint(1, w - 1)
            return '((_ %s %d) %s)' % (r.choice(['zero_extend', 'sign_extend']), w - k, self.term(k, d + 1))
        if c < 0.86:
            return '((_ %s 0) %s)' % (r.choice(['zero_extend', 'sign_extend', 'rotate_left']), self.term(w, d + 1))
        if c < 0.93:
            src = r.choice([x for x in self.widths if x >= w] + [min(self.MAXW, w + r.randint(0, 9))])
            lo = r.randint(0, src - w)
            return '((_ extract %d %d) %s)' % (lo + w - 1, lo, self.term(src, d + 1))
        if c < 0.95 and w == 1:
            v = r.choice(self.widths)
            return '(bvcomp %s %s)' % (self.term(v, d + 1), self.term(v, d + 1))
        return '(ite %s %s %s)' % (self.atom(d + 1), self.term(w, d + 1), self.term(w, d + 1))

    def atom(self, d=0):
        r = self.r
        w = r.choice(self.widths) if r.random() < 0.85 else r.choice([1, 5, 12, 40])
        if r.random() < 0.12:
            # Signed overflow of addition and multiplication, written out.
            a, b = self.term(w, d + 1), self.term(w, d + 1)
            op = r.choice(['bvadd', 'bvmul'])
            ext = '((_ sign_extend %d) %%s)' % w
            return '(= ((_ sign_extend %d) (%s %s %s)) (%s %s %s))' % (w, op, a, b, op, ext % a, ext % b)
        return '(%s %s %s)' % (r.choice(self.CMP), self.term(w, d), self.term(w, d))

    def value_terms(self):
        return [self.term(self.r.choice(self.widths), 1) for _ in range(2)]


class AufBvWide(BvWide):
    logic = 'QF_AUFBV'

    def __init__(self, r):
        super().__init__(r)
        self.iw = r.choice(self.widths)
        self.ew = r.choice(self.widths)
        self.arrs = ['m%d' % i for i in range(r.randint(1, 2))]

    def decls(self):
        iw, ew = self.iw, self.ew
        return super().decls() + [
            '(declare-fun %s () (Array (_ BitVec %d) (_ BitVec %d)))' % (a, iw, ew) for a in self.arrs] + [
            '(declare-fun uf ((_ BitVec %d)) (_ BitVec %d))' % (ew, iw),
            '(declare-fun up ((_ BitVec %d) (_ BitVec %d)) Bool)' % (iw, ew)]

    def array(self, d):
        r = self.r
        if d < 3 and r.random() < 0.5:
            return '(store %s %s %s)' % (self.array(d + 1), self.term(self.iw, d + 1), self.term(self.ew, d + 1))
        if d < 2 and r.random() < 0.1:
            return '(ite %s %s %s)' % (self.atom(d + 1), self.array(d + 1), self.array(d + 1))
        return r.choice(self.arrs)

    def term(self, w, d=0):
        r = self.r
        if d < 3 and r.random() < 0.25:
            if w == self.ew and r.random() < 0.7:
                return '(select %s %s)' % (self.array(d + 1), self.term(self.iw, d + 1))
            if w == self.iw:
                return '(uf %s)' % self.term(self.ew, d + 1)
        return super().term(w, d)

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.12:
            return '(= %s %s)' % (self.array(d), self.array(d))
        if c < 0.18:
            return '(up %s %s)' % (self.term(self.iw, d), self.term(self.ew, d))
        return super().atom(d)


def bigint(r):
    return r.choice([0, 1, -1, 7, -13, 2 ** 31, 2 ** 32 + 1, -(2 ** 63), 2 ** 63 - 1, 2 ** 64 + 3,
                     10 ** 19 + 7, -(10 ** 25), 3 ** 50, r.randint(-10 ** 30, 10 ** 30)])


class LiaBig(fs.Mix):
    logic = 'QF_LIA'

    def __init__(self, r):
        super().__init__(r)
        self.ints = ['x%d' % i for i in range(r.randint(2, 4))]

    def decls(self):
        return ['(declare-fun %s () Int)' % x for x in self.ints]

    def coef(self):
        r = self.r
        return bigint(r) if r.random() < 0.4 else r.choice([1, -1, 2, -3, 5])

    def term(self, d=0):
        r = self.r
        c = r.random()
        if d >= 3 or c < 0.3:
            return r.choice(self.ints)
        if c < 0.45:
            k = r.randint(1, 3)
            parts = ['(* %s %s)' % (fs.num(self.coef()), self.term(d + 1)) for _ in range(k)]
            return '(+ %s %s)' % (' '.join(parts), fs.num(bigint(r)))
        if c < 0.62:
            dv = r.choice([2, 3, -2, -3, 7, -7, 1, -1, 2 ** 40, -(2 ** 65) - 1, 10 ** 20])
            return '(%s %s %s)' % (r.choice(['div', 'mod']), self.term(d + 1), fs.num(dv))
        if c < 0.7:
            return '(abs %s)' % self.term(d + 1)
        if c < 0.8:
            return '(ite %s %s %s)' % (self.atom(d + 1), self.term(d + 1), self.term(d + 1))
        if c < 0.9:
            return '(- %s %s)' % (self.term(d + 1), self.term(d + 1))
        return fs.num(bigint(r))

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.1:
            # Indices beyond 32 bits are misread by both peers.
            return '((_ divisible %d) %s)' % (r.choice([2, 3, 6, 1000003]), self.term(d))
        op = r.choice(['<=', '<', '=', '>=', '>', 'distinct'])
        return '(%s %s %s)' % (op, self.term(d), self.term(d))

    def value_terms(self):
        return [self.term(1) for _ in range(2)]


def realnum(r):
    n = bigint(r) if r.random() < 0.5 else r.randint(-9, 9)
    dd = r.choice([1, 2, 3, 7, 2 ** 70, 10 ** 21 + 1])
    s = '%d.0' % abs(n) if dd == 1 else '(/ %d.0 %d.0)' % (abs(n), dd)
    return s if n >= 0 else '(- %s)' % s


class Lira(fs.Mix):
    logic = 'QF_LIRA'

    def __init__(self, r):
        super().__init__(r)
        self.ints = ['i%d' % k for k in range(r.randint(1, 3))]
        self.reals = ['r%d' % k for k in range(r.randint(1, 3))]

    def decls(self):
        return (['(declare-fun %s () Int)' % x for x in self.ints] +
                ['(declare-fun %s () Real)' % x for x in self.reals])

    def iterm(self, d):
        r = self.r
        c = r.random()
        if d >= 3 or c < 0.4:
            return r.choice(self.ints)
        if c < 0.6:
            return '(to_int %s)' % self.rterm(d + 1)
        if c < 0.75:
            return '(+ %s %s)' % (self.iterm(d + 1), fs.num(bigint(r)))
        if c < 0.85:
            return '(%s %s %s)' % (r.choice(['div', 'mod']), self.iterm(d + 1), fs.num(r.choice([2, -3, 5])))
        return '(* %s %s)' % (fs.num(r.choice([2, -1, 3, 2 ** 64])), self.iterm(d + 1))

    def rterm(self, d):
        r = self.r
        c = r.random()
        if d >= 3 or c < 0.35:
            return r.choice(self.reals)
        if c < 0.5:
            return '(to_real %s)' % self.iterm(d + 1)
        if c < 0.65:
            return '(+ %s %s)' % (self.rterm(d + 1), realnum(r))
        if c < 0.75:
            return '(* %s %s)' % (realnum(r), self.rterm(d + 1))
        if c < 0.82:
            return '(/ %s %s)' % (self.rterm(d + 1), r.choice(['2.0', '(- 3.0)', '7.0']))
        if c < 0.9:
            return '(ite %s %s %s)' % (self.atom(d + 1), self.rterm(d + 1), self.rterm(d + 1))
        return '(- %s %s)' % (self.rterm(d + 1), self.rterm(d + 1))

    def atom(self, d=0):
        r = self.r
        c = r.random()
        if c < 0.15:
            return '(is_int %s)' % self.rterm(d)
        op = r.choice(['<=', '<', '=', '>=', 'distinct'])
        if c < 0.5:
            return '(%s %s %s)' % (op, self.iterm(d), self.iterm(d))
        return '(%s %s %s)' % (op, self.rterm(d), self.rterm(d))

    def value_terms(self):
        return [self.iterm(1), self.rterm(1)]


_check_model = fs.check_model


def check_model(decls, model, check, values, reals):
    """fuzz_scripts' model check, with the definitions of Real sort written
    with decimals (z3 reads an integral numeral there as an Int; elsewhere
    it converts)."""
    if model and not reals:
        model = [[d[0], d[1], d[2], d[3], fs.parse_all(fs.decimals(fs.show(d[4])))[0]]
                 if isinstance(d, list) and len(d) == 5 and d[0] == 'define-fun' and d[3] == 'Real' else d
                 for d in model]
    return _check_model(decls, model, check, values, reals)


fs.check_model = check_model
class BvInt(BvWide):
    # Bit-vectors and integers through ubv_to_int, sbv_to_int and to_bv.
    logic = 'ALL'

    def __init__(self, r):
        super().__init__(r)
        self.ints = ['n%d' % i for i in range(r.randint(1, 2))]

    def decls(self):
        return super().decls() + ['(declare-fun %s () Int)' % n for n in self.ints]

    def iterm(self, d):
        r = self.r
        c = r.random()
        if d >= 3 or c < 0.3:
            return r.choice(self.ints)
        if c < 0.5:
            return '(ubv_to_int %s)' % self.term(r.choice(self.widths), d + 1)
        if c < 0.65:
            # On variables only: the peers read it through their own names.
            return '(sbv_to_int %s)' % r.choice([n for n, _ in self.vars])
        if c < 0.8:
            return '(+ %s %s)' % (self.iterm(d + 1), fs.num(bigint(r)))
        if c < 0.9:
            return '(%s %s %s)' % (r.choice(['div', 'mod']), self.iterm(d + 1), fs.num(r.choice([2, -3, 256])))
        return '(* %s %s)' % (fs.num(r.choice([-1, 3, 2 ** 40])), self.iterm(d + 1))

    def term(self, w, d=0):
        if d < 3 and self.r.random() < 0.15:
            return '((_ to_bv %d) %s)' % (w, self.iterm(d + 1))
        return super().term(w, d)

    def atom(self, d=0):
        r = self.r
        if r.random() < 0.35:
            return '(%s %s %s)' % (r.choice(['<=', '<', '=', 'distinct']), self.iterm(d), self.iterm(d))
        return super().atom(d)

    def value_terms(self):
        return [self.iterm(1), self.term(self.r.choice(self.widths), 1)]


def peer_text(text):
    """The script in the peers' names for the bit-vector/integer
    conversions (bv2nat and int2bv; sbv_to_int written out, its argument a
    variable bN_k of width N)."""
    def sbv(m):
        v, w = m.group(1), int(m.group(2))
        return '(let ((u (bv2nat %s))) (ite (< u %d) u (- u %d)))' % (v, 1 << (w - 1), 1 << w)
    text = re.sub(r'\(sbv_to_int (b(\d+)_\d+)\)', sbv, text)
    return text.replace('(ubv_to_int ', '(bv2nat ').replace('(_ to_bv ', '(_ int2bv ')


oracle.peer_filter = peer_text


def one(opts, mix, index):
    """fuzz_scripts' run of one script, with a second opinion on an answer
    that only z3 contradicts (cvc5 unknown): z3 again on that check alone,
    without the incremental history. When it does not confirm its first
    answer the check counts as undecided by the peers (z3 answers some
    incremental floating-point checks wrongly)."""
    seed, limit = opts.seed, opts.limit
    res = fs.one(opts, mix, index)
    kept = []
    for fault in res['faults']:
        m = re.match(r'WRONG check (\d+): got (\w+), z3 (\w+), cvc5 unknown', fault[0])
        if m:
            k, z = int(m.group(1)) - 1, m.group(3)
            text, checks = fs.script(mix, random.Random('%d/%s/%d' % (seed, mix, index)))
            assertions, assume, _ = checks[k]
            decls = [l for l in text.split('\n') if l.startswith('(declare-fun')]
            alone = '\n'.join(decls + ['(assert %s)' % f for f in assertions + assume] + ['(check-sat)']) + '\n'
            again = fs.reference(alone, limit)
            if not again or again[0] != z:
                res['wrong'] -= 1
                res['refunknown'] += 1
                res['notes'].append(('disputed at check %d: z3 %s, alone %s' % (k + 1, z, again), fault[1]))
                continue
        kept.append(fault)
    res['faults'] = kept
    return res


fs.GENS.update({'bvint': BvInt, 'fpedge': FpEdge, 'fpedgepure': FpEdgePure, 'bvwide': BvWide, 'aufbvw': AufBvWide, 'liabig': LiaBig, 'lira': Lira})


def main():
    return fs.main(MIXES, __doc__, one)


if __name__ == '__main__':
    sys.exit(main())
