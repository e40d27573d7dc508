#!/usr/bin/env python3
"""Random interpolation campaign through smt_run, with z3 as the oracle.

Each problem is a random partition A, B over shared and local symbols in one
family (LRA, LIA, EUF, EUF with arithmetic, arrays, arrays with integers,
bit-vectors (lazy, also interpolated at the bit level only),
common arrays that differ at an index the sides tie to common terms (by
offsets, linear combinations, fractions or disjunctions of equalities;
integer, real and bit-vector indices), sines of arguments whole periods
apart, a
parameter-rate unrolling x' = x + f(r, d) with linearisation lemmas, pairs
tied by sums on both sides), asserted
in two interpolation groups. A satisfiable answer is checked by z3. For
every unsatisfiable problem the interpolant I must satisfy: A and not I
unsat, I and B unsat (both by z3), and I names shared symbols only. A
refusal (an error of get-interpolant) is counted by its message; a wrong
interpolant or verdict is a failure. Checks that z3 leaves open over sines
go to cvc5 when it is installed.

  fuzz_itp.py [--smt-run PATH] [--count N] [--seed S | --seeds S,T,...]
              [--families f,g] [--jobs J] [--keep DIR] [--incremental] [-v]
With --seeds the campaign runs N problems for each seed and reports each
seed's total line and the table over all of them.
Exit status 1 when some interpolant is wrong, 77 when z3 is missing.
"""
import argparse
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
import oracle  # noqa: E402

FAMILIES = ["lra", "lia", "euf", "uflra", "uflia", "arr", "arrlia", "rate", "ratelia", "rateite", "ite", "ufderiv",
            "tied", "tiedeuf", "tiedvia", "ufeqint", "arridx", "arridxlin", "arridxbv", "arridxreal", "sinper",
            "bv", "bvbits", "bvite"]

# Options every problem of a family gets (the bit-vector solver gives
# proofs only when lazy).
FAMILY_OPTIONS = {"arridxbv": ["-o", "theory.bv.eager=false"], "bv": ["-o", "theory.bv.eager=false"],
                  "bvbits": ["-o", "theory.bv.eager=false", "-o", "theory.bv.interpolation_mode=2"],
                  "bvite": ["-o", "theory.bv.eager=false", "-o", "theory.bv.interpolation_mode=2"]}


class Gen:
    def __init__(self, rng, family):
        self.r = rng
        self.family = family
        self.decls = {}  # name -> declaration text
        self.shared, self.a_loc, self.b_loc = [], [], []

    def pick(self, xs):
        return xs[self.r.randrange(len(xs))]

    def var(self, name, sort, side):
        self.decls[name] = "(declare-fun %s () %s)" % (name, sort)
        {"s": self.shared, "a": self.a_loc, "b": self.b_loc}[side].append(name)
        return name

    def fun(self, name, args, sort, side):
        self.decls[name] = "(declare-fun %s (%s) %s)" % (name, " ".join(args), sort)
        {"s": self.shared, "a": self.a_loc, "b": self.b_loc}[side].append(name)
        return name

    def lin(self, vs, kmax=3, cmin=1, cmax=2):
        t = []
        for v in self.r.sample(vs, min(len(vs), self.r.randint(1, 2))):
            c = self.r.randint(cmin, cmax) * self.pick([1, -1])
            t.append(v if c == 1 else "(* %d %s)" % (c, v) if c > 0 else "(* (- %d) %s)" % (-c, v))
        return t[0] if len(t) == 1 else "(+ %s)" % " ".join(t)

    def num(self, k, real):
        s = str(abs(k)) + (".0" if real else "")
        return s if k >= 0 else "(- %s)" % s

    def arith_atom(self, vs, real, cmax=2):
        lhs = self.lin(vs, cmax=cmax)
        k = self.num(self.r.randint(-3, 3), real)
        op = self.pick(["<=", "<=", "<", "=", ">="] if real else ["<=", "<=", "=", ">="])
        return "(%s %s %s)" % (op, lhs, k)

    def clause(self, atoms):
        lits = [a if self.r.random() < 0.6 else "(not %s)" % a for a in atoms]
        return lits[0] if len(lits) == 1 else "(or %s)" % " ".join(lits)

    def side_formulas(self, atom, n):
        out = []
        for _ in range(n):
            k = self.pick([1, 1, 1, 2, 3])
            out.append(self.clause([atom() for _ in range(k)]))
        return out

    def make(self):
        f = self.family
        r = self.r
        A, B = [], []
        if f in ("lra", "lia"):
            real = f == "lra"
            srt = "Real" if real else "Int"
            S = [self.var("s%d" % i, srt, "s") for i in range(2)]
            a = [self.var("a%d" % i, srt, "a") for i in range(2)]
            b = [self.var("b%d" % i, srt, "b") for i in range(2)]
            cm = 2 if real else 4
            A = self.side_formulas(lambda: self.arith_atom(S + a, real, cm), 5)
            B = self.side_formulas(lambda: self.arith_atom(S + b, real, cm), 5)
            if not real:
                for v in a + S:
                    A.append("(<= (- 6) %s)" % v)
                    A.append("(<= %s 6)" % v)
                for v in b:
                    B.append("(<= (- 6) %s)" % v)
                    B.append("(<= %s 6)" % v)
        elif f == "euf":
            self.decls["U"] = "(declare-sort U 0)"
            S = [self.var("s%d" % i, "U", "s") for i in range(2)]
            a = [self.var("a%d" % i, "U", "a") for i in range(2)]
            b = [self.var("b%d" % i, "U", "b") for i in range(2)]
            g = self.fun("g", ["U"], "U", "s")
            fa = self.fun("fa", ["U"], "U", "a")
            fb = self.fun("fb", ["U"], "U", "b")

            def term(vs, loc):
                x = self.pick(vs)
                k = r.randrange(4)
                return x if k < 2 else "(%s %s)" % (g if k == 2 else loc, x)

            A = self.side_formulas(lambda: "(= %s %s)" % (term(S + a, fa), term(S + a, fa)), 6)
            B = self.side_formulas(lambda: "(= %s %s)" % (term(S + b, fb), term(S + b, fb)), 6)
        elif f in ("uflra", "uflia"):
            real = f == "uflra"
            srt = "Real" if real else "Int"
            S = [self.var("s%d" % i, srt, "s") for i in range(2)]
            a = [self.var("a%d" % i, srt, "a") for i in range(2)]
            b = [self.var("b%d" % i, srt, "b") for i in range(2)]
            g = self.fun("g", [srt], srt, "s")

            def atom(vs):
                if r.random() < 0.4:
                    x, y = self.pick(vs), self.pick(vs)
                    return "(= (%s %s) %s)" % (g, x, y) if r.random() < 0.5 else "(= %s %s)" % (x, y)
                ts = vs + ["(%s %s)" % (g, self.pick(vs))]
                return self.arith_atom(ts, real, 2)

            A = self.side_formulas(lambda: atom(S + a), 5)
            B = self.side_formulas(lambda: atom(S + b), 5)
        elif f in ("arr", "arrlia"):
            S = [self.var("s%d" % i, "Int", "s") for i in range(2)]
            a = [self.var("a%d" % i, "Int", "a") for i in range(2)]
            b = [self.var("b%d" % i, "Int", "b") for i in range(2)]
            AR = "(Array Int Int)"
            SM = [self.var("M%d" % i, AR, "s") for i in range(2)]
            aM = [self.var("P", AR, "a")]
            bM = [self.var("Q", AR, "b")]

            def arr(ms, vs):
                m = self.pick(ms)
                if r.random() < 0.4:
                    return "(store %s %s %s)" % (m, self.pick(vs), self.pick(vs))
                return m

            def atom(ms, vs):
                k = r.randrange(5)
                if k == 0:
                    return "(= %s %s)" % (arr(ms, vs), arr(ms, vs))
                if k == 1 or f == "arr":
                    return "(= (select %s %s) %s)" % (arr(ms, vs), self.pick(vs), self.pick(vs))
                if k == 2:
                    return "(= %s %s)" % (self.pick(vs), self.pick(vs))
                sel = "(select %s %s)" % (arr(ms, vs), self.pick(vs))
                return "(<= %s %s)" % (self.lin([sel, self.pick(vs)]), self.num(r.randint(-2, 2), False))

            A = self.side_formulas(lambda: atom(SM + aM, S + a), 6)
            B = self.side_formulas(lambda: atom(SM + bM, S + b), 6)
        elif f == "arridx":
            # Two common arrays that one side makes differ at most at a
            # local index (or two), which that side ties to common terms by
            # arithmetic (an offset of a common index, a range from one, a
            # range of numerals) or leaves free; the other side makes them
            # differ where the first cannot: at two indices, or at one
            # outside the range. Only an index free of such ties needs an
            # array-difference function to be named.
            S = [self.var("s%d" % i, "Int", "s") for i in range(2)]
            a = [self.var("a%d" % i, "Int", "a") for i in range(3)]
            b = [self.var("b%d" % i, "Int", "b") for i in range(3)]
            AR = "(Array Int Int)"
            M0, M1 = self.var("M0", AR, "s"), self.var("M1", AR, "s")
            W, O = ([], a, "a"), ([], b, "b")
            if r.random() < 0.5:
                W, O = O, W
            wf, wl, _ = W
            of, ol, _ = O
            x, v = wl[0], self.pick([wl[1], S[1], "0"])
            lo, hi = None, None
            tie = r.randrange(5)
            base = self.pick([S[0], S[0], "0"])
            if tie == 0:
                d = r.randint(0, 2)
                wf.append("(= %s (+ %s %s))" % (x, base, self.num(d, False)))
                lo = hi = (base, d)
            elif tie == 1:
                d1, d2 = r.randint(-1, 1), r.randint(1, 3)
                d2 = max(d1 + 1, d2)
                wf.append("(<= (+ %s %s) %s)" % (base, self.num(d1, False), x))
                wf.append("(<= %s (+ %s %s))" % (x, base, self.num(d2, False)))
                lo, hi = (base, d1), (base, d2)
            elif tie == 2:
                d = r.randint(1, 2)
                wf.append("(< %s %s)" % (base, x))
                wf.append("(< %s (+ %s %s))" % (x, base, self.num(d + 1, False)))
                lo, hi = (base, 1), (base, d)
            elif tie == 3:
                wf.append("(= (+ %s %s) %s)" % (x, wl[2], base))
                wf.append("(= %s %s)" % (wl[2], self.num(r.randint(-1, 1), False)))
            if r.random() < 0.5:
                wf.append("(= %s (store %s %s %s))" % (M1, M0, x, v))
            else:
                wf.append("(= %s (store %s %s %s))" % (M0, M1, x, v))
            y, z = ol[0], ol[1]
            of.append("(not (= (select %s %s) (select %s %s)))" % (M0, y, M1, y))
            if lo is None or r.random() < 0.4:
                of.append("(not (= (select %s %s) (select %s %s)))" % (M0, z, M1, z))
                of.append("(not (= %s %s))" % (y, z))
            else:
                # Outside the writing side's range.
                k = r.randrange(2)
                if k == 0:
                    of.append("(< %s (+ %s %s))" % (y, lo[0], self.num(lo[1], False)))
                else:
                    of.append("(> %s (+ %s %s))" % (y, hi[0], self.num(hi[1], False)))
            # Noise over the shared terms, and the shared index on both
            # sides.
            for fs, ls in ((wf, wl), (of, ol)):
                fs.append("(<= %s (+ %s %d))" % (S[0], self.pick(ls), r.randint(3, 9)))
                for _ in range(r.randint(0, 2)):
                    fs.append("(or (= (select %s %s) %s) (not (= %s %s)))" % (
                        self.pick([M0, M1]), self.pick(S + ls), self.pick(S + ls), self.pick(S + ls),
                        self.pick(S + ls)))
            A, B = (wf, of) if W[2] == "a" else (of, wf)
        elif f in ("arridxlin", "arridxbv", "arridxreal"):
            # As "arridx", with ties that are no offset of one common term:
            # linear combinations of common terms, several common terms
            # (x = s0 or x = s1), ranges from a multiple, fractions of
            # common terms (2 x = s0); integer, real or bit-vector indices.
            # The other side makes the arrays differ at two indices, or at
            # one that the tie excludes.
            bv, real = f == "arridxbv", f == "arridxreal"
            srt = "(_ BitVec 8)" if bv else "Real" if real else "Int"
            N = (lambda k: "(_ bv%d 8)" % (k % 256)) if bv else (lambda k: self.num(k, real))
            if real:
                N = lambda k: self.pick(["%d.5" % k if k >= 0 else "(- %d.5)" % -k, self.num(k, True)])
            S = [self.var("s%d" % i, srt, "s") for i in range(2)]
            a = [self.var("a%d" % i, srt, "a") for i in range(3)]
            b = [self.var("b%d" % i, srt, "b") for i in range(3)]
            AR = "(Array %s Int)" % srt
            M0, M1 = self.var("M0", AR, "s"), self.var("M1", AR, "s")
            W, O = ([], a, "a"), ([], b, "b")
            if r.random() < 0.5:
                W, O = O, W
            wf, wl, _ = W
            of, ol, _ = O
            x = wl[0]
            add = (lambda u, v: "(bvadd %s %s)" % (u, v)) if bv else (lambda u, v: "(+ %s %s)" % (u, v))
            mul = (lambda c, u: "(bvmul %s %s)" % (N(c), u)) if bv else (lambda c, u: "(* %s %s)" % (self.num(c, real), u))
            leq = (lambda u, v: "(bvule %s %s)" % (u, v)) if bv else (lambda u, v: "(<= %s %s)" % (u, v))
            tie = r.randrange(7)
            ts = None  # the terms x is one of, when the tie has them
            if tie == 0:
                t = add(mul(self.pick([2, 3, -1]), S[0]), N(r.randint(0, 2)))
                wf.append("(= %s %s)" % (x, t))
                ts = [t]
            elif tie == 1:
                t = add(S[0], S[1]) if r.random() < 0.5 else add(add(S[0], S[1]), N(1))
                wf.append("(= %s %s)" % (x, t))
                ts = [t]
            elif tie == 2:
                ts = [S[0], S[1]] + ([add(S[0], N(1))] if r.random() < 0.5 else [])
                wf.append("(or %s)" % " ".join("(= %s %s)" % (x, t) for t in ts))
            elif tie == 3 and not real:
                # A range from a multiple of a common term.
                base = mul(2, S[0])
                wf.append(leq(base, x))
                wf.append(leq(x, add(base, N(r.randint(0, 2)))))
            elif tie == 3:
                ts = [N(r.randint(-1, 1)), N(r.randint(2, 3))]
                wf.append("(or %s)" % " ".join("(= %s %s)" % (x, t) for t in ts))
            elif tie == 4 and not bv:
                # Through a local term of a few values: x + 2 a2 = 2 s0 + s1.
                wf.append("(= (+ %s (* 2 %s)) (+ (* 2 %s) %s))" % (x, wl[2], S[0], S[1]))
                wf.append("(or (= %s %s) (= %s %s))" % (wl[2], N(0), wl[2], N(1)))
            elif tie == 4:
                t = mul(2, S[0])
                wf.append("(= %s %s)" % (x, t))
                ts = [t]
            elif tie == 5 and not bv:
                # A fraction of common terms: 2 x = s0 + 1.
                wf.append("(= (* %s %s) %s)" % (self.num(self.pick([2, 3]), real), x,
                                                self.pick([S[0], add(S[0], N(1)), add(S[0], S[1])])))
            # tie 6 (and 5 over bit-vectors): free, refused.
            if r.random() < 0.5:
                wf.append("(= %s (store %s %s %s))" % (M1, M0, x, self.pick(["0", "1"])))
            else:
                wf.append("(= %s (store %s %s %s))" % (M0, M1, x, self.pick(["0", "1"])))
            y, z = ol[0], ol[1]
            of.append("(not (= (select %s %s) (select %s %s)))" % (M0, y, M1, y))
            if ts is None or r.random() < 0.4:
                of.append("(not (= (select %s %s) (select %s %s)))" % (M0, z, M1, z))
                of.append("(not (= %s %s))" % (y, z))
            else:
                of.extend("(not (= %s %s))" % (y, t) for t in ts)
            # Both sides name the shared terms.
            for fs, ls in ((wf, wl), (of, ol)):
                for sv in S:
                    fs.append("(or (= (select %s %s) %s) (not (= %s %s)))" % (
                        self.pick([M0, M1]), sv, self.pick(["0", "1", "2"]), sv, self.pick(ls)))
            A, B = (wf, of) if W[2] == "a" else (of, wf)
        elif f == "sinper":
            # Sines of arguments a whole number of periods apart, each side
            # bounding the sine of its own argument, the shared argument
            # bounded on both sides.
            S = [self.var("s0", "Real", "s")]
            a = self.var("a0", "Real", "a")
            b = self.var("b0", "Real", "b")
            ka, kb = r.randint(-1, 2), r.randint(-1, 1)
            per = lambda k: "(* %s pi)" % self.num(2 * k, True)
            A = ["(= %s (+ %s %s))" % (a, S[0], per(ka)) if ka else "(= %s %s)" % (a, S[0]),
                 "(> (sin %s) 0.5)" % a, "(<= 0.0 %s)" % S[0]]
            B = ["(= %s (+ %s %s))" % (b, S[0], per(kb)) if kb else "(= %s %s)" % (b, S[0]),
                 "(< (sin %s) %s)" % (b, self.pick(["0.25", "0.5", "0.0"])), "(<= %s 1.0)" % S[0]]
        elif f == "ufderiv":
            # Equalities that congruence derives across the sides (g(a) =
            # g(b) from a = s = b) and that arithmetic then uses, in
            # conflicts and in implied bounds.
            srt = self.pick(["Int", "Real"])
            real = srt == "Real"
            S = [self.var("s%d" % i, srt, "s") for i in range(2)]
            a = [self.var("a%d" % i, srt, "a") for i in range(2)]
            b = [self.var("b%d" % i, srt, "b") for i in range(2)]
            g = self.fun("g", [srt], srt, "s")

            def atom(vs, loc):
                k = r.randrange(4)
                if k == 0:
                    return "(= %s %s)" % (self.pick(loc), self.pick(vs))
                if k == 1:
                    return "(= (%s %s) %s)" % (g, self.pick(vs), self.pick(vs))
                t = "(%s %s)" % (g, self.pick(vs))
                return self.arith_atom([t, self.pick(vs)], real, 2)

            A = self.side_formulas(lambda: atom(S + a, a), 5)
            B = self.side_formulas(lambda: atom(S + b, b), 5)
        elif f == "ite":
            # Arithmetic over if-then-else terms of shared and local
            # Booleans, which preprocessing names by fresh constants.
            S = [self.var("s%d" % i, "Real", "s") for i in range(2)] + [self.var("p", "Bool", "s")]
            a = [self.var("a%d" % i, "Real", "a") for i in range(2)] + [self.var("pa", "Bool", "a")]
            b = [self.var("b%d" % i, "Real", "b") for i in range(2)] + [self.var("pb", "Bool", "b")]

            def atom(vs, c):
                nums = vs[:2] + vs[3:5]
                if r.random() < 0.5:
                    t = "(ite %s %s %s)" % (self.pick([vs[2], c]), self.pick(nums), self.lin(nums))
                    return "(<= %s %s)" % (self.lin([t, self.pick(nums)]), self.num(r.randint(-3, 3), True))
                return self.arith_atom(nums, True)

            A = self.side_formulas(lambda: atom(S + a[:2], a[2]), 5)
            B = self.side_formulas(lambda: atom(S + b[:2], b[2]), 5)
        elif f == "tied":
            # Pairs a_i, b_i that a shared function makes meet, tied by sums
            # on both sides: A bounds every a_i from one side by s_i + k_i
            # and their sum from the other, B the b_i the other way round,
            # some bounds as a disjunction with a stronger one. The solver
            # then refutes the negations of several mixed inequalities at
            # once through the two sums.
            srt = self.pick(["Int", "Real"])
            real = srt == "Real"
            n = r.randint(3, 5)
            a = [self.var("a%d" % i, srt, "a") for i in range(n)]
            b = [self.var("b%d" % i, srt, "b") for i in range(n)]
            v = []
            for i in range(n):
                si = self.var("s%d" % i, srt, "s")
                k = r.randint(-2, 2)
                v.append("(+ %s %s)" % (si, self.num(k, real)) if k else si)
            se = self.var("se", srt, "s")
            fn = self.fun("f", [srt] * n, srt, "s")
            guard = self.pick([0.0, 0.5, 0.7])

            def bound(x, y):
                if r.random() < guard:
                    return "(or (<= %s %s) (<= (+ %s %s) %s))" % (x, y, x, self.num(1, real), y)
                return "(<= %s %s)" % (x, y)

            def side(x, lower):
                out = [bound(v[i], x[i]) if lower else bound(x[i], v[i]) for i in range(n)]
                sx, sv = "(+ %s)" % " ".join(x), "(+ %s)" % " ".join(v)
                out.append(bound(sx, sv) if lower else bound(sv, sx))
                return out

            lower = r.random() < 0.5
            A = side(a, lower) + ["(= (%s %s) %s)" % (fn, " ".join(a), se)]
            B = side(b, not lower) + ["(not (= (%s %s) %s))" % (fn, " ".join(b), se)]
            r.shuffle(A)
            r.shuffle(B)
        elif f == "ufeqint":
            # Integer equalities with coefficients over applications of a
            # shared function to terms that the sides equate with shared
            # ones: congruence proves g(a) = g(b) across the sides, and
            # equality elimination or branch and bound refutes what the
            # equalities say about it (parity, divisibility).
            S = [self.var("s%d" % i, "Int", "s") for i in range(3)]
            a = [self.var("a%d" % i, "Int", "a") for i in range(2)]
            b = [self.var("b%d" % i, "Int", "b") for i in range(2)]
            g = self.fun("g", ["Int"], "Int", "s")

            def atom(vs, loc):
                k = r.randrange(6)
                if k < 2:
                    return "(= %s %s)" % (self.pick(loc), self.pick(S))
                x = "(%s %s)" % (g, self.pick(vs))
                c, d = r.randint(1, 3), r.randint(-3, 3)
                t = x if c == 1 else "(* %d %s)" % (c, x)
                if d:
                    t = "(+ %s %s)" % (t, self.pick(vs) if d == 1 else "(* %s %s)" % (self.num(d, False), self.pick(vs)))
                op = "=" if k < 5 else self.pick(["<=", ">="])
                return "(%s %s %s)" % (op, t, self.num(r.randint(-3, 3), False))

            A = self.side_formulas(lambda: atom(S + a, a), 5)
            B = self.side_formulas(lambda: atom(S + b, b), 5)
        elif f == "tiedvia":
            # Pairs tied by sums as in "tied", some bounds of a side only
            # through a local middle term under a disjunction (x <= m and
            # m <= y, or x + 1 <= y): the bound x <= y then follows from the
            # side's formulas together but is none of their literals.
            srt = self.pick(["Int", "Real"])
            real = srt == "Real"
            n = r.randint(2, 4)
            a = [self.var("a%d" % i, srt, "a") for i in range(n)]
            b = [self.var("b%d" % i, srt, "b") for i in range(n)]
            v = []
            for i in range(n):
                si = self.var("s%d" % i, srt, "s")
                k = r.randint(-2, 2)
                v.append("(+ %s %s)" % (si, self.num(k, real)) if k else si)
            se = self.var("se", srt, "s")
            fn = self.fun("f", [srt] * n, srt, "s")
            mids = {"a": 0, "b": 0}

            def bound(x, y, loc, via=0.7):
                k = r.random()
                if k < via:
                    m = self.var("m%s%d" % (loc, mids[loc]), srt, loc)
                    mids[loc] += 1
                    return "(or (and (<= %s %s) (<= %s %s)) (<= (+ %s %s) %s))" % (x, m, m, y, x, self.num(1, real), y)
                if k < 0.7:
                    return "(or (<= %s %s) (<= (+ %s %s) %s))" % (x, y, x, self.num(1, real), y)
                return "(<= %s %s)" % (x, y)

            def side(x, lower, loc):
                out = [bound(v[i], x[i], loc) if lower else bound(x[i], v[i], loc) for i in range(n)]
                sx, sv = "(+ %s)" % " ".join(x), "(+ %s)" % " ".join(v)
                out.append(bound(sx, sv, loc, 0.2) if lower else bound(sv, sx, loc, 0.2))
                return out

            lower = r.random() < 0.5
            A = side(a, lower, "a") + ["(= (%s %s) %s)" % (fn, " ".join(a), se)]
            B = side(b, not lower, "b") + ["(not (= (%s %s) %s))" % (fn, " ".join(b), se)]
            r.shuffle(A)
            r.shuffle(B)
        elif f == "tiedeuf":
            # Pairs a_i, b_i tied by sums as in "tied", met by functions in
            # several ways: one n-ary application, unary applications
            # compared with shared constants or bounded by them, and
            # applications to sums of a pair. Equality propagation between
            # the solvers then derives pair equalities (a_i = b_i, g(a_i) =
            # g(b_i)) inside the lemmas that combine the theories.
            srt = self.pick(["Int", "Real"])
            real = srt == "Real"
            n = r.randint(2, 4)
            a = [self.var("a%d" % i, srt, "a") for i in range(n)]
            b = [self.var("b%d" % i, srt, "b") for i in range(n)]
            v = []
            for i in range(n):
                si = self.var("s%d" % i, srt, "s")
                k = r.randint(-2, 2)
                v.append("(+ %s %s)" % (si, self.num(k, real)) if k else si)
            g = self.fun("g", [srt], srt, "s")
            guard = self.pick([0.0, 0.4])

            def bound(x, y):
                if r.random() < guard:
                    return "(or (<= %s %s) (<= (+ %s %s) %s))" % (x, y, x, self.num(1, real), y)
                return "(<= %s %s)" % (x, y)

            def side(x, lower):
                out = []
                for i in range(n):
                    if r.random() < 0.15:
                        out.append("(= %s %s)" % (x[i], v[i]))
                    else:
                        out.append(bound(v[i], x[i]) if lower else bound(x[i], v[i]))
                sx, sv = "(+ %s)" % " ".join(x), "(+ %s)" % " ".join(v)
                out.append(bound(sx, sv) if lower else bound(sv, sx))
                return out

            lower = r.random() < 0.5
            A = side(a, lower)
            B = side(b, not lower)
            meet = self.pick(["nary", "unary", "bound", "sum"])
            if meet == "nary":
                fn = self.fun("f", [srt] * n, srt, "s")
                se = self.var("se", srt, "s")
                A.append("(= (%s %s) %s)" % (fn, " ".join(a), se))
                B.append("(not (= (%s %s) %s))" % (fn, " ".join(b), se))
            elif meet == "unary":
                cs = [self.var("c%d" % i, srt, "s") for i in range(n)]
                for i in range(n):
                    A.append("(= (%s %s) %s)" % (g, a[i], cs[i]))
                B.append("(or %s)" % " ".join("(not (= (%s %s) %s))" % (g, b[i], cs[i]) for i in range(n)))
            elif meet == "bound":
                # g(a_i) <= c_i on A, c_i < g(b_i) for one i on B.
                cs = [self.var("c%d" % i, srt, "s") for i in range(n)]
                for i in range(n):
                    A.append("(<= (%s %s) %s)" % (g, a[i], cs[i]))
                B.append("(or %s)" % " ".join("(< %s (%s %s))" % (cs[i], g, b[i]) for i in range(n)))
            else:
                # g of the sum of two pairs' terms.
                se = self.var("se", srt, "s")
                A.append("(= (%s (+ %s %s)) %s)" % (g, a[0], a[1], se))
                B.append("(not (= (%s (+ %s %s)) %s))" % (g, b[0], b[1], se))
            r.shuffle(A)
            r.shuffle(B)
        elif f in ("rate", "ratelia", "rateite"):
            # x_{i+1} = x_i + m(r, d_i): a parameter rate r (frozen, so
            # shared by every step) times a step length d_i, the product an
            # uninterpreted application as linearisation leaves it, with
            # lemmas of the kinds it adds (zero, sign, tangent planes).
            real = f != "ratelia"
            srt = "Real" if real else "Int"
            n = r.randint(2, 4)
            cut = r.randint(1, n - 1)
            rr = self.var("r", srt, "s")
            mfun = self.fun("m", [srt, srt], srt, "s")
            xs = []
            for i in range(n + 1):
                side = "s" if i == cut else ("a" if i < cut else "b")
                xs.append(self.var("x%d" % i, srt, side))
            ds = [self.var("d%d" % i, srt, "a" if i < cut else "b") for i in range(n)]
            N = lambda k: self.num(k, real)
            # One group per step, as the IC3 refiner unrolls: the initial
            # states and step 0, steps 1 ... n-1, and the bad states.
            steps = [[] for _ in range(n + 1)]
            for i in range(n):
                out = steps[i]
                prod = "(%s %s %s)" % (mfun, rr, ds[i])
                if f == "rateite":
                    # der(x) = r while on, -r while off: the step's rate by
                    # the mode of the step.
                    mode = self.var("on%d" % i, "Bool", "a" if i < cut else "b")
                    out.append("(= %s (+ %s (ite %s %s (- %s))))" % (xs[i + 1], xs[i], mode, prod, prod))
                else:
                    out.append("(= %s (+ %s %s))" % (xs[i + 1], xs[i], prod))
                out.append("(<= %s %s)" % (N(0), ds[i]))
                out.append("(<= %s %s)" % (ds[i], N(r.randint(1, 3))))
                out.append("(=> (= %s %s) (= %s %s))" % (ds[i], N(0), prod, N(0)))
                # Sign: r >= 0 and d >= 0 give m >= 0; r <= 0 gives m <= 0.
                out.append("(=> (<= %s %s) (<= %s %s))" % (N(0), rr, N(0), prod))
                out.append("(=> (<= %s %s) (<= %s %s))" % (rr, N(0), prod, N(0)))
                # A tangent plane at (r0, d0): the order of (r - r0)(d - d0).
                r0, d0 = r.randint(-2, 2), r.randint(0, 2)
                tp = "(+ (* %s %s) (* %s %s) %s)" % (N(d0), rr, N(r0), ds[i], N(-r0 * d0))
                out.append("(=> (and (<= %s %s) (<= %s %s)) (<= %s %s))" % (N(r0), rr, N(d0), ds[i], tp, prod))
                out.append("(=> (and (<= %s %s) (<= %s %s)) (<= %s %s))" % (rr, N(r0), ds[i], N(d0), tp, prod))
                if r.random() < 0.5:
                    out.append("(or (= %s %s) (<= %s %s))" % (ds[i], ds[i - 1] if i else N(1), N(1), ds[i]))
            A = steps[0]
            A.append("(<= %s %s)" % (xs[0], N(r.randint(-1, 1))))
            A.append("(<= %s %s)" % (N(r.randint(-2, 0)), xs[0]))
            lo, hi = r.randint(0, 2), r.randint(1, 3)
            A.append("(<= %s %s)" % (N(lo), rr))
            A.append("(<= %s %s)" % (rr, N(hi)))
            steps[n].append("(%s %s %s)" % (self.pick([">", ">="]) if real else ">=", xs[n], N(r.randint(3, 9))))
            if r.random() < 0.5:
                steps[n].append("(<= %s %s)" % (rr, N(r.randint(0, 2))))
            return steps
        elif f in ("bv", "bvbits", "bvite"):
            # Bit-vector words of width 4 over shared and local constants:
            # arithmetic, bit-wise operators, extracts and concatenations,
            # and (bvite) term if-then-else and reads of a shared array.
            W = "(_ BitVec 4)"
            S = [self.var("s%d" % i, W, "s") for i in range(2)]
            a = [self.var("a%d" % i, W, "a") for i in range(2)]
            b = [self.var("b%d" % i, W, "b") for i in range(2)]
            M = self.var("M", "(Array %s %s)" % (W, W), "s") if f == "bvite" else None

            def num():
                return "#b" + format(r.randrange(16), "04b")

            def term(vs, d=0):
                k = r.randrange(12 if d < 2 else 3)
                if k < 2:
                    return self.pick(vs)
                if k == 2:
                    return num()
                x, y = term(vs, d + 1), term(vs, d + 1)
                if k == 3:
                    return "(bvadd %s %s)" % (x, y)
                if k == 4:
                    return "(bvmul %s %s)" % (x, num())
                if k == 5:
                    return "(%s %s %s)" % (self.pick(["bvand", "bvor", "bvxor"]), x, y)
                if k == 6:
                    return "(bvnot %s)" % x
                if k == 7:
                    return "(concat ((_ extract 1 0) %s) ((_ extract 3 2) %s))" % (x, y)
                if k == 8:
                    return "(bvsub %s %s)" % (x, y)
                if M and k == 9:
                    return "(select %s %s)" % (M, x)
                if M and k == 10:
                    return "(ite (bvult %s %s) %s %s)" % (self.pick(vs), self.pick(vs), x, y)
                return "(bvlshr %s #b0001)" % x

            def atom(vs):
                x, y = term(vs), term(vs)
                op = self.pick(["=", "=", "bvult", "bvule", "bvslt", "distinct"])
                return "(%s %s %s)" % (op, x, y)

            A = self.side_formulas(lambda: atom(S + a), 5)
            B = self.side_formulas(lambda: atom(S + b), 5)
        return [A, B]


def script(gen, groups):
    """Group g<i> holds groups[i]; one get-interpolant per cut, A being the
    groups before it."""
    lines = list(gen.decls.values())
    for g, fs in enumerate(groups):
        for i, f in enumerate(fs):
            lines.append("(assert (! %s :interpolation-group g%d))" % (f, g) if i == 0 else "(assert %s)" % f)
    lines.append("(check-sat)")
    for j in range(1, len(groups)):
        lines.append("(get-interpolant (%s))" % " ".join("g%d" % g for g in range(j)))
    return "\n".join(lines) + "\n"


def incremental_script(rng, gen, groups):
    """An incremental script over the formulas of a problem: they are
    asserted in a random order at random backtrack levels, some of them
    only inside levels that are popped again (also negated: atoms made
    inside a level and freed by its pop), with checks at random points and
    every formula asserted before the last check. Each check is preceded by
    an echo of its number and followed by one get-interpolant per cut, A
    being the groups before the cut. Returns the text and, per check, the
    (group, formula) pairs asserted when it runs."""
    items = [(g, f) for g, fs in enumerate(groups) for f in fs]
    pending = items[:]
    rng.shuffle(pending)
    levels = [[]]
    lines = list(gen.decls.values())
    checks = []

    def assert_one(g, f, real):
        lines.append("(assert (! %s :interpolation-group g%d))" % (f, g))
        levels[-1].append((g, f, real))

    def check():
        lines.append('(echo "@check %d")' % len(checks))
        lines.append("(check-sat)")
        for j in range(1, len(groups)):
            lines.append("(get-interpolant (%s))" % " ".join("g%d" % g for g in range(j)))
        checks.append([(g, f) for lv in levels for (g, f, _) in lv])

    # Every group name is made at level 0 first, by a formula that stays
    # (get-interpolant refuses names it has not seen).
    for g, fs in enumerate(groups):
        assert_one(g, fs[0], True)
        pending.remove((g, fs[0]))
    steps = 0
    while pending or len(levels) > 1:
        steps += 1
        r = rng.random()
        if r < 0.15 and len(levels) < 4 and steps < 40:
            lines.append("(push 1)")
            levels.append([])
        elif r < 0.3 and len(levels) > 1:
            lines.append("(pop 1)")
            for g, f, real in levels.pop():
                if real:
                    pending.insert(rng.randrange(len(pending) + 1), (g, f))
        elif r < 0.45:
            check()
        elif r < 0.55 and len(levels) > 1:
            g, f = items[rng.randrange(len(items))]
            assert_one(rng.randrange(len(groups)), f if rng.random() < 0.5 else "(not %s)" % f, False)
        elif pending:
            g, f = pending.pop()
            assert_one(g, f, True)
        elif len(levels) > 1:
            lines.append("(pop 1)")
            for g, f, real in levels.pop():
                if real:
                    pending.insert(rng.randrange(len(pending) + 1), (g, f))
        if steps > 200:
            break
    while pending:
        g, f = pending.pop()
        assert_one(g, f, True)
    check()
    return "\n".join(lines) + "\n", checks


def run_incremental(args, idx, gen, groups, opts, res):
    """Runs an incremental script and checks every answer: a satisfiable
    check by z3 over the formulas asserted at that point, the interpolants
    of an unsatisfiable one as in the one-shot problems."""
    rng = random.Random(res["seed"] * 7 + 1)
    text, checks = incremental_script(rng, gen, groups)
    # A third of the scripts keep their levels as shallow labels: the
    # label atoms belong to no group and a popped level's unit clause
    # stays in the engine.
    if random.Random(res["seed"] * 7 + 2).random() < 0.34:
        opts = opts + ["-o", "shallow_incrementality=true"]
        res["opts"] = " ".join(opts)
    res["text"] = text
    with tempfile.NamedTemporaryFile("w", suffix=".smt2", delete=False) as fh:
        fh.write(text)
        path = fh.name
    try:
        p = subprocess.run([args.smt_run, "-t", str(args.timeout), "-o", "interpolation=true"] + opts + [path],
                           capture_output=True, text=True, timeout=args.timeout * 3 * len(checks) + 10)
        out = p.stdout.strip().splitlines()
    except subprocess.TimeoutExpired:
        out = []
    finally:
        os.unlink(path)
    decls = list(gen.decls.values())
    names = [n for n in gen.decls if not gen.decls[n].startswith("(declare-sort")]
    blocks = {}
    cur = None
    for ln in out:
        m = re.match(r'^"?@check (\d+)"?$', ln)
        if m:
            cur = int(m.group(1))
            blocks[cur] = []
        elif cur is not None:
            blocks[cur].append(ln)
    res["kind"] = "ok"
    res["checks"] = len(checks)
    for n, active in enumerate(checks):
        block = blocks.get(n)
        if not block:
            res["kind"] = "unknown"
            res["msg"] = "check %d: no answer" % n
            return res
        if block[0] == "sat":
            if z3_unsat(decls, conj([f for _, f in active]), args.timeout * 4) == "unsat":
                res["kind"] = "wrong"
                res["msg"] = "check %d: sat, but z3 finds the formulas unsatisfiable" % n
                return res
            continue
        if block[0] != "unsat":
            continue
        sides = lambda j: ([f for g, f in active if g < j] or ["true"], [f for g, f in active if g >= j] or ["true"])
        if not check_cuts(res, block, len(groups), sides, decls, names, args.timeout * 4, "check %d " % n):
            return res
    return res


def check_cuts(res, lines, ngroups, sides, decls, names, timeout, where=""):
    """Checks the interpolant of each cut j (lines[j]; sides(j) gives A and
    B) into res; false once one is wrong."""
    for j in range(1, ngroups):
        itp = lines[j] if j < len(lines) else "(error \"get-interpolant: no answer\")"
        if itp.startswith("(error"):
            m = re.match(r'\(error "get-interpolant: (.*?)( \(line: \d+\))?"\)', itp)
            res["kind"] = "refused"
            res["msg"] = m.group(1) if m else itp
            continue
        A, B = sides(j)
        res["itps"] += 1
        msg, wrong = check_itp(decls, names, A, B, itp, timeout)
        if msg:
            res["kind"] = "wrong" if wrong else "unchecked"
            res["msg"] = "%scut %d: %s" % (where, j, msg)
            if wrong:
                return False
    return True


def words(fs):
    return set(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", " ".join(fs)))


def check_itp(decls, names, A, B, itp, timeout):
    """None when itp is an interpolant of A and B, else what is wrong; the
    second value tells a wrong interpolant from an undecided check."""
    wa, wb = words(A), words(B)
    bad = [n for n in words([itp]) if n in names and not (n in wa and n in wb)]
    r1 = z3_unsat(decls, "(and %s (not %s))" % (conj(A), itp), timeout)
    r2 = z3_unsat(decls, "(and %s %s)" % (itp, conj(B)), timeout)
    if not bad and r1 == "unsat" and r2 == "unsat":
        return None, False
    return "symbols %s, A and not I: %s, I and B: %s" % (bad, r1, r2), bool(bad) or r1 == "sat" or r2 == "sat"


def conj(fs):
    return "(and %s)" % " ".join(fs) if len(fs) > 1 else fs[0]


def z3_unsat(decls, formula, timeout):
    # This z3 has no (_ divisible k): each one becomes a function of its own.
    pre = []
    for k in sorted(set(re.findall(r"\(_ divisible (\d+)\)", formula))):
        pre.append("(define-fun divisible_%s ((x Int)) Bool (= (mod x %s) 0))" % (k, k))
        formula = formula.replace("(_ divisible %s)" % k, "divisible_%s" % k)
    text = "\n".join(decls + pre) + "\n(assert %s)\n(check-sat)\n" % formula
    out, err, _ = oracle.peer_query_full(["z3", "-in", "-T:%d" % timeout], text, timeout + 5)
    if out is None:
        return "timeout"
    if "(error" in out or not out.strip():
        return "error: " + (out + err).strip()
    answer = out.strip().splitlines()[-1]
    if answer not in ("sat", "unsat") and re.search(r"\b(sin|pi)\b", formula) and shutil.which("cvc5"):
        # z3 gives up on most sines; cvc5 decides many.
        return cvc5_unsat(decls, formula, timeout) or answer
    return answer


def cvc5_unsat(decls, formula, timeout):
    text = "(set-logic ALL)\n" + "\n".join(decls) + "\n(assert %s)\n(check-sat)\n" % formula
    text = re.sub(r"\bpi\b", "real.pi", text)
    try:
        p = subprocess.run(["cvc5", "--tlimit=%d" % (timeout * 1000)], input=text, capture_output=True, text=True,
                           timeout=timeout + 5)
    except subprocess.TimeoutExpired:
        return None
    out = p.stdout.strip().splitlines()
    return out[-1] if out and out[-1] in ("sat", "unsat") else None


OPTION_SETS = [
    [],
    ["-o", "dpll.interpolation_mode=1"],
    ["-o", "dpll.interpolation_mode=2"],
    ["-o", "theory.la.interpolation_laz_use_floor=false"],
    ["-o", "dpll.proof_simplification=true"],
    ["-o", "theory.la.laz_internal_branch_and_bound=false"],
    ["-o", "theory.la.laz_equality_elimination=false", "-o", "theory.la.interpolation_laz_use_floor=false"],
    ["-o", "theory.la.laz_cuts_from_proofs_mode=2", "-o", "dpll.interpolation_mode=1"],
]


def run_one(args, idx):
    seed = args.seed * 1000003 + idx
    rng = random.Random(seed)
    family = args.families[idx % len(args.families)]
    gen = Gen(rng, family)
    groups = gen.make()
    # Half the two-sided problems get a third group, cut from one side: with
    # three groups or more an atom of no group is mixed as soon as two
    # groups do not hold all its symbols, as in the refiners' unrollings.
    if len(groups) == 2 and rng.random() < 0.5:
        side = rng.randrange(2)
        fs = groups[side]
        k = rng.randint(1, max(1, len(fs) - 1))
        groups[side:side + 1] = [fs[:k], fs[k:]] if len(fs) > 1 else [fs]
    opts = OPTION_SETS[rng.randrange(len(OPTION_SETS))] + FAMILY_OPTIONS.get(family, [])
    if args.incremental:
        res = {"family": family, "seed": seed, "opts": " ".join(opts), "itps": 0}
        return run_incremental(args, idx, gen, groups, opts, res)
    text = script(gen, groups)
    res = {"family": family, "seed": seed, "opts": " ".join(opts), "text": text, "itps": 0}
    with tempfile.NamedTemporaryFile("w", suffix=".smt2", delete=False) as fh:
        fh.write(text)
        path = fh.name
    try:
        p = subprocess.run([args.smt_run, "-t", str(args.timeout), "-o", "interpolation=true"] + opts + [path],
                           capture_output=True, text=True, timeout=args.timeout * 3 + 10)
        out = p.stdout.strip().splitlines()
    except subprocess.TimeoutExpired:
        out = ["timeout"]
    finally:
        os.unlink(path)
    decls = list(gen.decls.values())
    if out and out[0] == "sat":
        # A satisfiable answer must be one: the interpolants check the
        # unsatisfiable ones.
        res["kind"] = "sat"
        if z3_unsat(decls, conj([f for fs in groups for f in fs]), args.timeout * 4) == "unsat":
            res["kind"] = "wrong"
            res["msg"] = "sat, but z3 finds the problem unsatisfiable"
        return res
    if not out or out[0] != "unsat":
        res["kind"] = "unknown"
        return res
    names = [n for n in gen.decls if not gen.decls[n].startswith("(declare-sort")]
    res["kind"] = "ok"
    sides = lambda j: ([f for fs in groups[:j] for f in fs], [f for fs in groups[j:] for f in fs])
    check_cuts(res, out, len(groups), sides, decls, names, args.timeout * 4)
    return res


def replay(args, path):
    """Runs one kept script again (options from its first line) and checks
    its interpolants; the groups are read from the assertions."""
    lines = open(path).read().splitlines()
    opts = lines[0][len("; options:"):].split() if lines and lines[0].startswith("; options:") else []
    decls, groups = [], []
    for ln in lines:
        if ln.startswith("(declare"):
            decls.append(ln)
        elif ln.startswith("(assert"):
            m = re.match(r"\(assert \(! (.*) :interpolation-group (\S+)\)\)$", ln)
            if m:
                groups.append([m.group(1)])
            else:
                groups[-1].append(ln[len("(assert "):-1])
    names = [re.match(r"\(declare-fun (\S+)", d).group(1) for d in decls if d.startswith("(declare-fun")]
    p = subprocess.run([args.smt_run, "-t", str(args.timeout), "-o", "interpolation=true"] + opts + [path],
                       capture_output=True, text=True)
    out = p.stdout.strip().splitlines()
    print("%s [%s]: %s" % (path, " ".join(opts), " | ".join(out)))
    bad = 0
    for j in range(1, len(groups)):
        if len(out) <= j or out[0] != "unsat" or out[j].startswith("(error"):
            continue
        A = [f for fs in groups[:j] for f in fs]
        B = [f for fs in groups[j:] for f in fs]
        msg, _ = check_itp(decls, names, A, B, out[j], 20)
        print("  cut %d: %s" % (j, msg or "ok"))
        bad += 1 if msg else 0
    return bad


def main():
    ap = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--smt-run", default=os.path.join(here, "../../../build/tests/smt_run"))
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--seeds", default=None, help="comma-separated seeds, COUNT problems each")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--timeout", type=int, default=5)
    ap.add_argument("--families", default=",".join(FAMILIES))
    ap.add_argument("--keep", default=None, help="directory for the scripts of refused and wrong cases")
    ap.add_argument("-v", action="store_true")
    ap.add_argument("--replay", nargs="*", default=None, help="check kept scripts again")
    ap.add_argument("--incremental", action="store_true",
                    help="incremental scripts: push/pop, several checks, groups asserted at various levels")
    args = ap.parse_args()
    if args.replay is not None:
        return 1 if sum(replay(args, f) for f in args.replay) else 0
    if shutil.which("z3") is None:
        print("z3 not installed")
        return 77
    args.families = args.families.split(",")
    for f in args.families:
        if f not in FAMILIES:
            ap.error("unknown family " + f)
    seeds = [int(x) for x in args.seeds.split(",")] if args.seeds else [args.seed]
    results, by_seed = [], []
    for seed in seeds:
        args.seed = seed
        with ThreadPoolExecutor(max_workers=args.jobs) as ex:
            rs = list(ex.map(lambda i: run_one(args, i), range(args.count)))
        by_seed.append((seed, rs))
        results += rs
    per = collections.defaultdict(collections.Counter)
    msgs = collections.Counter()
    wrong = 0
    for r in results:
        per[r["family"]][r["kind"]] += 1
        if r["kind"] in ("refused", "wrong", "unchecked"):
            msgs[(r["kind"], r.get("msg", ""))] += 1
            if args.keep:
                os.makedirs(args.keep, exist_ok=True)
                name = "%s_%s_%d.smt2" % (r["kind"], r["family"], r["seed"])
                with open(os.path.join(args.keep, name), "w") as fh:
                    fh.write("; options: %s\n; %s\n%s" % (r["opts"], r.get("msg", ""), r["text"]))
            if args.v:
                print("%s %s seed %d [%s]: %s" % (r["kind"], r["family"], r["seed"], r["opts"], r.get("msg", "")))
        if r["kind"] == "wrong":
            wrong += 1
    tot = collections.Counter()
    print("%-8s %6s %6s %6s %8s %6s %9s" % ("family", "unsat", "ok", "wrong", "refused", "sat", "unknown"))
    itps = sum(r["itps"] for r in results)
    for f in args.families:
        c = per[f]
        tot.update(c)
        unsat = c["ok"] + c["wrong"] + c["refused"] + c["unchecked"]
        print("%-8s %6d %6d %6d %8d %6d %9d" % (f, unsat, c["ok"], c["wrong"], c["refused"], c["sat"], c["unknown"]))
    unsat = tot["ok"] + tot["wrong"] + tot["refused"] + tot["unchecked"]
    print("%-8s %6d %6d %6d %8d %6d %9d   (%d problems, %d interpolants checked, %d oracle time-outs)" %
          ("total", unsat, tot["ok"], tot["wrong"], tot["refused"], tot["sat"], tot["unknown"], len(results), itps,
           tot["unchecked"]))
    for (k, m), n in msgs.most_common():
        print("  %s x%d: %s" % (k, n, m))
    if len(by_seed) > 1:
        for seed, rs in by_seed:
            c = collections.Counter(r["kind"] for r in rs)
            print("seed %d: %d problems, %d unsat, %d interpolants checked, %d wrong, %d refused" %
                  (seed, len(rs), c["ok"] + c["wrong"] + c["refused"] + c["unchecked"], sum(r["itps"] for r in rs),
                   c["wrong"], c["refused"]))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
