// IEEEFloat: the integer form against the soft-float (binary32/binary64
// patterns, all four modes, random and special operands), every format
// against an independent exact rounding of the GMP rational result, the
// hardware for the mode mapping, and the edge cases of classification,
// stepping, conversions and text.
#include "smt/numbers/ieeefloat.h"
#include "smt/utils/softfloat.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>

using trux::IEEEFloat;
using trux::QNumber;
using Fmt = IEEEFloat::format;
using Mode = IEEEFloat::rounding_mode;

namespace {

// The arguments are the exponent width and the fraction width without the implied leading bit, so
// a pattern has one bit more than their sum.
const Fmt kF32(8, 23), kF64(11, 52), kHalf(5, 10);
// PackedModesMatchHardware pairs this array with the hardware modes by index, so the order here
// must match the one there.
const Mode kModes[4] = {IEEEFloat::ROUND_NEAREST_EVEN, IEEEFloat::ROUND_ZERO,
                        IEEEFloat::ROUND_PLUS_INF, IEEEFloat::ROUND_MINUS_INF};

mpz_class Z(const QNumber &q)
{
    mpz_class r;
    q.get_mpz_num(r.get_mpz_t());
    return r;
}
// Numerator and denominator are written straight into r with no canonicalize call, so the mpq
// arithmetic on the result relies on QNumber giving lowest terms.
mpq_class MQ(const QNumber &q)
{
    mpq_class r;
    q.get_mpz_num(r.get_num_mpz_t());
    q.get_mpz_den(r.get_den_mpz_t());
    return r;
}
QNumber Q(const mpz_class &z) { return QNumber::from_mpz(z.get_mpz_t()); }
QNumber Q(const mpq_class &q) { return QNumber(q.get_num_mpz_t(), q.get_den_mpz_t()); }

// from_bits takes no rounding mode, so the mode is set afterwards. Operations on the returned
// value then round by it.
IEEEFloat bits(const mpz_class &b, const Fmt &f, Mode mode = IEEEFloat::ROUND_NEAREST_EVEN)
{
    IEEEFloat x = IEEEFloat::from_bits(Q(b), f);
    x.set_rounding_mode(mode);
    return x;
}
IEEEFloat bits(uint64_t b, const Fmt &f, Mode mode = IEEEFloat::ROUND_NEAREST_EVEN)
{
    return bits(mpz_class(std::to_string(b)), f, mode);
}
// The same pattern held in the integer form, whatever the format.
IEEEFloat int_form(const mpz_class &pattern, const Fmt &f, Mode mode)
{
    IEEEFloat x(f, IEEEFloat::REPR_QNUMBER, mode);
    x.set_bits(Q(pattern));
    return x;
}
// Comparing patterns is stricter than comparing values: it tells -0 from +0, and it can match two
// NaNs, which == cannot.
mpz_class B(const IEEEFloat &x) { return Z(x.get_bits()); }

// Independent reference: the pattern of the exact rational q rounded into
// format f under mode, by rational arithmetic.
mpz_class ref_round(const mpq_class &q, const Fmt &f, Mode mode)
{
    const long e = static_cast<long>(f.exp_width), m = static_cast<long>(f.mant_width);
    mpz_class signbit = mpz_class(1) << (e + m);
    // A rational zero carries no sign, so this returns +0. Callers whose exact result is zero must
    // check the sign themselves.
    if (q == 0) {
        return 0;
    }
    bool neg = q < 0;
    mpq_class a = abs(q);
    // For the (5, 10) format the bias is 15 and the smallest normal exponent is -14.
    long bias = (1L << (e - 1)) - 1, emin = 1 - bias;
    // The difference of bit lengths is floor(log2(a)) or one more. For 1/3 it gives 1 - 2 = -1,
    // and the loop below lowers that to -2, since 1/4 <= 1/3 < 1/2.
    long E = static_cast<long>(mpz_sizeinbase(a.get_num_mpz_t(), 2)) -
             static_cast<long>(mpz_sizeinbase(a.get_den_mpz_t(), 2));
    // Returns 2^k exactly. A negative k scales the denominator, so no precision is lost for tiny
    // values.
    auto p2 = [](long k) {
        mpq_class r(1);
        if (k >= 0) {
            mpz_mul_2exp(r.get_num_mpz_t(), r.get_num_mpz_t(), k);
        } else {
            mpz_mul_2exp(r.get_den_mpz_t(), r.get_den_mpz_t(), -k);
        }
        return r;
    };
    while (a < p2(E)) {
        --E;
    }
    while (a >= p2(E + 1)) {
        ++E;
    }
    // Below the normal range the exponent stays fixed, which gives subnormals their constant
    // spacing. In the (5, 10) format each value under 2^-14 is counted in units of 2^-24.
    if (E < emin) {
        E = emin;
    }
    // quantum is one unit in the last place. The division splits a into k whole units and a rest
    // smaller than one unit, and the mode decides only what happens to that rest.
    mpq_class quantum = p2(E - m);
    mpq_class ratio = a / quantum;
    mpz_class k;
    mpz_fdiv_q(k.get_mpz_t(), ratio.get_num_mpz_t(), ratio.get_den_mpz_t());
    mpq_class rest = a - mpq_class(k) * quantum;
    bool inc = false;
    // k counts units of the magnitude, so the directed modes depend on the sign: toward plus
    // infinity raises only positive values. Rounding to zero takes the default and drops the rest.
    if (rest != 0) {
        switch (mode) {
        case IEEEFloat::ROUND_NEAREST_EVEN: {
            // Doubling the rest avoids a division, and a tie goes to the even k. In the (3, 1)
            // format 5/4 is 2.5 units of 1/2; k = 2 is even, so the result is 1.
            int c = cmp(mpq_class(rest * 2), quantum);
            inc = c > 0 || (c == 0 && mpz_odd_p(k.get_mpz_t()));
            break;
        }
        case IEEEFloat::ROUND_PLUS_INF: inc = !neg; break;
        case IEEEFloat::ROUND_MINUS_INF: inc = neg; break;
        default: break;
        }
    }
    k += inc ? 1 : 0;
    // Rounding up can carry into the next power of two. In the (3, 1) format 7/4 is 3.5 units; k
    // goes from 3 to 4, then becomes 2 with E raised from 0 to 1, which is the value 2.
    if (k == (mpz_class(1) << (m + 1))) {
        k >>= 1;
        ++E;
    }
    mpz_class pattern;
    long emax = bias;
    // k holds the leading bit here, so the result is normal. A subnormal rounded up to 2^m also
    // takes this path with E at emin and correctly becomes the smallest normal number.
    if (k >= (mpz_class(1) << m)) {
        if (E > emax) {
            bool to_inf = mode == IEEEFloat::ROUND_NEAREST_EVEN || (mode == IEEEFloat::ROUND_PLUS_INF && !neg) ||
                          (mode == IEEEFloat::ROUND_MINUS_INF && neg);
            // Overflow gives infinity only when the mode rounds away from zero for this sign, or
            // to nearest. Otherwise the result is the largest finite value, whose pattern is one
            // below infinity: 0x7C00 - 1 = 0x7BFF.
            pattern = ((mpz_class(1) << e) - 1) << m;
            if (!to_inf) {
                pattern -= 1;
            }
            return neg ? mpz_class(pattern | signbit) : pattern;
        }
        pattern = (mpz_class(E + bias) << m) | (k - (mpz_class(1) << m));
    } else {
        // Without the leading bit the exponent field is 0, so k alone is the pattern.
        pattern = k;
    }
    return neg ? mpz_class(pattern | signbit) : pattern;
}

// Produces operand patterns weighted toward special cases. The seed is fixed and each test builds
// its own generator, so a failing operand pair comes up again in the next run.
struct Gen {
    std::mt19937_64 rng{99};
    mpz_class random_pattern(const Fmt &f)
    {
        const unsigned long e = f.exp_width, m = f.mant_width;
        mpz_class frac = 0;
        for (unsigned long i = 0; i < m; i += 64) {
            frac = (frac << 64) + mpz_class(std::to_string(rng()));
        }
        frac = frac & ((mpz_class(1) << m) - 1);
        mpz_class emax = (mpz_class(1) << e) - 1;
        mpz_class ex;
        switch (rng() % 8) {
        case 0: ex = 0; break;                       // zeros and subnormals
        // Half of these draws are infinities. The rest keep the random fraction, which makes a NaN
        // unless it happens to be zero.
        case 1: ex = emax; frac = (rng() & 1) ? mpz_class(0) : frac; break;  // inf, NaN
        case 2: ex = emax - 1 - (rng() % 2); break;  // near overflow
        case 3: ex = 1 + rng() % 2; break;           // near underflow
        // Keeps only the top four fraction bits of a longer fraction, so that exact results and
        // ties come up more often. The exponent is then chosen by the default branch.
        case 4: frac = frac & ~((mpz_class(1) << (m > 4 ? m - 4 : 0)) - 1); [[fallthrough]];
        default: {
            // Exponents around the middle, close to each other.
            mpz_class mid = (mpz_class(1) << (e - 1)) - 1;
            // For binary32 the exponents spread 54 steps to either side of the bias. Some pairs
            // are close enough to cancel, others so far apart that one operand lies entirely below
            // the last bit of the other.
            long spread = e > 4 ? 2 * static_cast<long>(m) + 8 : 3;
            long off = static_cast<long>(rng() % (2 * spread + 1)) - spread;
            ex = mid + off;
            // The spread can exceed the range of the format. With 5 exponent bits and 10 fraction
            // bits it is 28 around a bias of 15, so both clamps are needed to keep the number
            // normal.
            if (ex < 1) ex = 1;
            if (ex > emax - 1) ex = emax - 1;
        }
        }
        // Tiny fractions put operands at or next to a power of two. With a one-bit fraction the
        // value 2 falls on the lowest exponent bit, and the OR below still gives a pattern within
        // the format.
        if (rng() % 8 == 0) {
            frac = rng() % 3;
        }
        mpz_class p = (ex << m) | frac;
        if (rng() & 1) {
            p |= mpz_class(1) << (e + m);
        }
        return p;
    }
};

enum Op { ADD, SUB, MUL, DIV, SQRT };

// Works in place on a, and SQRT ignores b, so callers pass a copy when they still need the
// operand.
void apply(IEEEFloat &a, const IEEEFloat &b, Op op)
{
    switch (op) {
    case ADD: a += b; break;
    case SUB: a -= b; break;
    case MUL: a *= b; break;
    case DIV: a /= b; break;
    case SQRT: a.sqrt(); break;
    }
}

} // namespace

// The integer form computes binary32/binary64 results bit for bit like the
// soft-float routines (themselves checked against the hardware): arithmetic,
// comparison, stepping and conversions, on random and special operands.
TEST(IEEEFloat, IntegerFormMatchesPackedForm)
{
    Gen gen;
    for (const Fmt &f : {kF32, kF64}) {
        for (Mode mode : kModes) {
            for (int i = 0; i < 1500; ++i) {
                IEEEFloat a = bits(gen.random_pattern(f), f, mode);
                IEEEFloat b = bits(gen.random_pattern(f), f, mode);
                // The integer copies are built from the patterns the packed objects report, not
                // from the raw random ones, so both forms start from the same bits even when a NaN
                // was rewritten on input.
                IEEEFloat ia = int_form(B(a), f, mode), ib = int_form(B(b), f, mode);
                // If the integer form quietly switched to the packed one for these formats, the
                // test would compare the soft-float with itself and pass for nothing.
                ASSERT_EQ(IEEEFloat::REPR_QNUMBER, ia.get_repr());
                for (Op op : {ADD, SUB, MUL, DIV, SQRT}) {
                    IEEEFloat p = a, q = ia;
                    apply(p, b, op);
                    apply(q, ib, op);
                    ASSERT_EQ(B(p), B(q)) << op << " mode " << mode << " " << a.to_str() << " " << b.to_str();
                }
                ASSERT_EQ(a < b, ia < ib) << a.to_str() << " " << b.to_str();
                ASSERT_EQ(a <= b, ia <= ib);
                ASSERT_EQ(a == b, ia == ib);
                ASSERT_EQ(ieee_cmp(a, b), ieee_cmp(ia, ib));
                // Both stepping functions are checked, since they differ around zero and infinity;
                // the table in SteppingAndComparison shows how.
                for (bool up : {false, true}) {
                    IEEEFloat p = a, q = ia;
                    p.next_representable(up);
                    q.next_representable(up);
                    ASSERT_EQ(B(p), B(q));
                    p = a;
                    q = ia;
                    p.packed_next(up);
                    q.packed_next(up);
                    ASSERT_EQ(B(p), B(q));
                }
                // to_number throws for NaN and infinity, so only finite operands reach the
                // conversions.
                if (!a.is_nan() && !a.is_inf()) {
                    ASSERT_EQ(a.to_integer(0), ia.to_integer(0));
                    ASSERT_EQ(a.to_integer(16), ia.to_integer(16));
                    ASSERT_EQ(a.to_number(), ia.to_number());
                }
                // Narrowing and widening: packed through the soft-float,
                // integer form through an exact widening and one rounding.
                Fmt other = f == kF32 ? kF64 : kF32;
                IEEEFloat p = a;
                p.set_format(other);
                IEEEFloat r = ia;
                // 60 fraction bits and 15 exponent bits hold every binary32 and binary64 value
                // exactly, subnormals included. Only the second set_format can round, so the
                // result is comparable with the single packed conversion.
                r.set_format(Fmt(15, 60));
                r.set_format(other);
                ASSERT_EQ(B(p), B(r)) << a.to_str() << " mode " << mode;
            }
        }
    }
}

// Square root in every small format, every pattern, every mode, against the
// exact answer: a positive root is rounded from floor(sqrt(a) * 2^k) / 2^k
// plus half a unit below when inexact (never a midpoint of the format for k
// this large), an exact one from itself.
TEST(IEEEFloat, SqrtOfEverySmallFormatIsExact)
{
    const long k = 64;
    for (unsigned e = 2; e <= 4; ++e) {
        for (unsigned m = 1; m <= 6; ++m) {
            const Fmt f(e, m);
            // Counts all patterns of the format, sign included: at most 2^11 = 2048, for 4
            // exponent and 6 fraction bits.
            const unsigned long n = 1UL << (1 + e + m);
            for (Mode mode : kModes) {
                for (unsigned long p = 0; p < n; ++p) {
                    IEEEFloat a = int_form(mpz_class(std::to_string(p)), f, mode);
                    IEEEFloat r = a;
                    r.sqrt();
                    // The root of a NaN, of either zero and of plus infinity is the operand
                    // itself. Comparing patterns also checks that -0 keeps its sign.
                    if (a.is_nan() || a.is_zero() || (a.is_inf() && !a.get_sign())) {
                        ASSERT_EQ(B(a), B(r)) << e << "," << m << " " << p;
                        continue;
                    }
                    // What is left with a sign is below zero, minus infinity included, and has no
                    // real root.
                    if (a.get_sign()) {
                        ASSERT_TRUE(r.is_nan()) << e << "," << m << " " << p;
                        continue;
                    }
                    mpq_class qa = MQ(a.to_number());
                    // Scaling by 2^(2k) before the integer square root gives a root with k
                    // fraction bits, because sqrt(a * 2^(2k)) is sqrt(a) * 2^k.
                    mpq_class scaled = qa * mpq_class(mpz_class(1) << (2 * k));
                    mpz_class fl;
                    mpz_fdiv_q(fl.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
                    mpz_class root, rem;
                    mpz_sqrtrem(root.get_mpz_t(), rem.get_mpz_t(), fl.get_mpz_t());
                    // The root is exact only if the scaling left no fraction behind and the
                    // integer root left no remainder.
                    bool exact = rem == 0 && mpq_class(fl) == scaled;
                    mpq_class approx(root, mpz_class(1) << k);
                    if (!exact) {
                        approx += mpq_class(1, mpz_class(1) << (k + 1));
                    }
                    // The mpq constructor does not reduce, and GMP expects lowest terms when it
                    // compares values, as ref_round does.
                    approx.canonicalize();
                    ASSERT_EQ(ref_round(approx, f, mode), B(r))
                        << "sqrt in (" << e << "," << m << ") mode " << mode << " of " << a.to_str();
                }
            }
        }
    }
}

// Other formats: every finite result equals the exact rational result
// rounded by an independent rational rounding.
TEST(IEEEFloat, OtherFormatsMatchExactRounding)
{
    Gen gen;
    // The list has very narrow formats, formats one bit wider or narrower than binary32 and
    // binary64 in a single field, and a wide one with 112 fraction bits. The two packed formats
    // are run in integer form too.
    const Fmt formats[] = {Fmt(3, 1), Fmt(2, 3), Fmt(3, 4), kHalf, Fmt(8, 24), Fmt(11, 53), Fmt(10, 52), Fmt(12, 52),
                           Fmt(15, 112), kF32, kF64};
    for (const Fmt &f : formats) {
        for (Mode mode : kModes) {
            for (int i = 0; i < 400; ++i) {
                IEEEFloat a = int_form(gen.random_pattern(f), f, mode);
                IEEEFloat b = int_form(gen.random_pattern(f), f, mode);
                if (a.is_nan() || a.is_inf() || b.is_nan() || b.is_inf()) {
                    continue;
                }
                mpq_class qa = MQ(a.to_number()), qb = MQ(b.to_number());
                // The quotient stays 0 until b is known to be nonzero, because GMP traps on a
                // rational division by zero.
                mpq_class exact[4] = {qa + qb, qa - qb, qa * qb, 0};
                for (int op = ADD; op <= DIV; ++op) {
                    if (op == DIV) {
                        if (b.is_zero()) {
                            continue;
                        }
                        exact[3] = qa / qb;
                    }
                    IEEEFloat r = a;
                    apply(r, b, static_cast<Op>(op));
                    mpz_class want = ref_round(exact[op], f, mode);
                    if (exact[op] == 0) {
                        // Signs of exact zeros.
                        bool neg;
                        // Subtraction is treated as adding the negated operand, so the sign of b
                        // is flipped for it. Then one rule covers both: two zeros of equal sign
                        // keep it, and other zero sums are +0, or -0 toward minus infinity.
                        bool sa = a.get_sign(), sb = b.get_sign() != (op == SUB);
                        if (op == MUL || op == DIV) {
                            neg = a.get_sign() != b.get_sign();
                        } else if (a.is_zero() && b.is_zero() && sa == sb) {
                            neg = sa;
                        } else {
                            neg = mode == IEEEFloat::ROUND_MINUS_INF;
                        }
                        ASSERT_TRUE(r.is_zero());
                        ASSERT_EQ(neg, r.get_sign()) << op << " " << a.to_str() << " " << b.to_str();
                        continue;
                    }
                    ASSERT_EQ(want, B(r)) << "op " << op << " mode " << mode << " " << a.to_str() << " "
                                          << b.to_str() << " got " << r.to_str();
                }
                // Square root: bracketed by the neighbours (no ties exist).
                if (!a.get_sign() && !a.is_zero()) {
                    IEEEFloat r = a;
                    r.sqrt();
                    ASSERT_FALSE(r.is_inf() || r.is_nan() || r.is_zero());
                    IEEEFloat lo = r, hi = r;
                    lo.next_representable(false);
                    hi.next_representable(true);
                    mpq_class vr = MQ(r.to_number()), vlo = MQ(lo.to_number());
                    // Infinity has no rational value, so a number clearly above r takes its place
                    // as the upper neighbour.
                    mpq_class vhi = hi.is_inf() ? vr * 2 : MQ(hi.to_number());
                    switch (mode) {
                    case IEEEFloat::ROUND_NEAREST_EVEN: {
                        // Squaring the bounds keeps the check rational. For 1/2 in the (5, 10)
                        // format r is 0.70703125, and the midpoints to its neighbours square to
                        // about 0.49955 and 0.50024, on either side of 0.5.
                        mpq_class l = (vlo + vr) / 2, h = (vr + vhi) / 2;
                        ASSERT_TRUE(l * l < qa && qa < h * h) << "sqrt " << a.to_str() << " -> " << r.to_str();
                        break;
                    }
                    // Rounded up, the true root lies above the lower neighbour and at most at r,
                    // where equality means an exact root.
                    case IEEEFloat::ROUND_PLUS_INF:
                        ASSERT_TRUE(vlo * vlo < qa && qa <= vr * vr) << "sqrt+ " << a.to_str();
                        break;
                    default:
                        // Toward zero and toward minus infinity agree for a positive root: r is
                        // the largest representable value not above it.
                        ASSERT_TRUE(vr * vr <= qa && qa < vhi * vhi) << "sqrt- " << a.to_str();
                        break;
                    }
                }
            }
            // Rationals into the format, rounded once.
            for (int i = 0; i < 200; ++i) {
                // The random right shift varies the length of the number, so short and long
                // numerators both occur. The denominator gets its low bit set because it must not
                // be zero.
                mpz_class n(std::to_string(gen.rng() >> (gen.rng() % 64)));
                mpz_class d(std::to_string((gen.rng() >> (gen.rng() % 64)) | 1));
                // Scaling one side by up to 199 bits reaches past both ends of binary32, whose
                // smallest subnormal is 2^-149, so overflow and underflow are covered as well.
                if (gen.rng() & 1) {
                    n <<= gen.rng() % 200;
                } else {
                    d <<= gen.rng() % 200;
                }
                mpq_class q(n, d);
                q.canonicalize();
                if (gen.rng() & 1) {
                    q = -q;
                }
                IEEEFloat x = IEEEFloat::from_number(Q(q), f, mode);
                if (q == 0) {
                    // A zero numerator must give +0 in every mode, toward minus infinity included.
                    ASSERT_TRUE(x.is_zero() && !x.get_sign());
                    continue;
                }
                ASSERT_EQ(ref_round(q, f, mode), B(x)) << q.get_str() << " mode " << mode;
                ASSERT_EQ(mode, x.get_rounding_mode());
            }
        }
    }
}

// The rounding modes map to the right hardware directions.
TEST(IEEEFloat, PackedModesMatchHardware)
{
    // Same order as kModes, since both arrays are indexed by k.
    const int hw[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::mt19937_64 rng(5);
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 2000; ++i) {
            // Sign and fraction are random, but the exponent field lies between 1000 and 1047,
            // which means powers from -23 to 24. Products and quotients stay normal in binary64,
            // and x stays within the binary32 range.
            uint64_t ua = (rng() & 0x800FFFFFFFFFFFFFULL) | ((1000 + rng() % 48) << 52);
            uint64_t ub = (rng() & 0x800FFFFFFFFFFFFFULL) | ((1000 + rng() % 48) << 52);
            double da, db;
            std::memcpy(&da, &ua, 8);
            std::memcpy(&db, &ub, 8);
            // volatile keeps the compiler from computing the results in advance or moving them
            // past fesetround, where they would be rounded in the wrong mode.
            volatile double x = da, y = db;
            std::fesetround(hw[k]);
            volatile double rs[5] = {x + y, x - y, x * y, x / y, std::sqrt(std::fabs(static_cast<double>(x)))};
            volatile float nf = static_cast<float>(static_cast<double>(x));
            // The hardware mode stays in force until changed, so it is put back before any code
            // under test or any assertion runs.
            std::fesetround(FE_TONEAREST);
            IEEEFloat a = bits(ua, kF64, kModes[k]), b = bits(ub, kF64, kModes[k]);
            IEEEFloat got[5] = {a, a, a, a, a};
            got[0] += b;
            got[1] -= b;
            got[2] *= b;
            got[3] /= b;
            // The hardware took the root of fabs(x), so the sign is dropped here too; otherwise
            // negative operands would give NaN.
            got[4].set_sign(false);
            got[4].sqrt();
            for (int j = 0; j < 5; ++j) {
                double r = rs[j];
                uint64_t ur;
                std::memcpy(&ur, &r, 8);
                ASSERT_EQ(mpz_class(std::to_string(ur)), B(got[j])) << "op " << j << " mode " << k;
            }
            IEEEFloat n = a;
            // The copy carries the mode of a, so narrowing rounds in the same direction as the
            // hardware cast above.
            n.set_format(kF32);
            float f = nf;
            uint32_t uf;
            std::memcpy(&uf, &f, 4);
            ASSERT_EQ(mpz_class(uf), B(n));
        }
    }
}

TEST(IEEEFloat, ClassificationAndSpecialValues)
{
    IEEEFloat n = bits(0x7FC00000, kF32);
    EXPECT_TRUE(n.is_nan());
    // The canonical NaN has the sign set, an all-ones exponent and fraction 1. Whatever payload
    // came in is gone as soon as the pattern is read.
    EXPECT_EQ(mpz_class(0xFF800001u), B(n));
    IEEEFloat h(kHalf, IEEEFloat::ROUND_NEAREST_EVEN);
    EXPECT_EQ(IEEEFloat::REPR_QNUMBER, h.get_repr());
    h.self_nan();
    EXPECT_EQ(mpz_class(0xFC01), B(h));
    EXPECT_EQ(mpz_class(0xFC01), B(bits(0x7E00, kHalf)));  // any NaN becomes canonical
    // Negation leaves a NaN as it is, while set_sign does change its sign bit and so gives a
    // pattern that is not canonical but still a NaN.
    n.self_neg();
    EXPECT_EQ(mpz_class(0xFF800001u), B(n));
    n.set_sign(false);
    EXPECT_EQ(mpz_class(0x7F800001u), B(n));
    EXPECT_TRUE(n.is_nan());
    for (const Fmt &f : {kF32, kF64, kHalf}) {
        IEEEFloat z(f, IEEEFloat::ROUND_NEAREST_EVEN);
        z.self_zero(true);
        EXPECT_TRUE(z.is_zero() && z.get_sign());
        EXPECT_EQ(mpz_class(1) << (f.exp_width + f.mant_width), B(z));
        z.self_inf(true);
        EXPECT_TRUE(z.is_inf() && z.get_sign() && !z.is_normal());
        IEEEFloat s = bits(1, f);
        EXPECT_TRUE(s.is_subnormal() && !s.is_normal());
        // A lone 1 just above the fraction is exponent field 1, the smallest normal number.
        EXPECT_TRUE(bits(mpz_class(1) << f.mant_width, f).is_normal());
        // The minus binds tighter than the shift, so the right side is (2^e - 1) << m, the
        // infinity pattern. The largest finite value is one below it: 0x7F7FFFFF + 1 = 0x7F800000
        // for binary32.
        EXPECT_EQ(B(IEEEFloat::max_value(f)) + 1, (mpz_class(1) << f.exp_width) - 1 << f.mant_width);
        EXPECT_EQ(B(IEEEFloat::max_subnormal_value(f)), (mpz_class(1) << f.mant_width) - 1);
    }
    EXPECT_EQ(QNumber(15L), kHalf.bias());
    EXPECT_EQ(QNumber(31L), kHalf.max_exponent());
    EXPECT_EQ(QNumber(1023L), kHalf.max_mantissa());
    // A binary64 pattern with the sign set is a big integer.
    EXPECT_EQ(mpz_class("18442240474082181120"), B(bits(mpz_class("18442240474082181120"), kF64)));

    IEEEFloat x = bits(0x3F800000, kF32, IEEEFloat::ROUND_PLUS_INF);
    EXPECT_EQ(IEEEFloat::ROUND_PLUS_INF, x.get_rounding_mode());
    EXPECT_EQ(IEEEFloat::REPR_FLOAT32, x.get_repr());
    EXPECT_EQ(mpz_class(0x3F800000), B(x));
}

TEST(IEEEFloat, SteppingAndComparison)
{
    // One stepping case: packed selects packed_next, otherwise next_representable is called, and
    // up gives the direction for either.
    struct Step {
        uint64_t from;
        bool up, packed;
        uint64_t to;
    };
    // next_representable goes by value: both zeros step up to 0x00000001, and plus infinity stays
    // where it is. packed_next also visits the neighbouring patterns: +0 steps down to -0 first,
    // and infinity steps up into the NaN patterns.
    const Step steps[] = {
        {0x00000000, true, false, 0x00000001},  {0x80000000, true, false, 0x00000001},
        {0x00000000, false, false, 0x80000001}, {0x80000000, false, false, 0x80000001},
        {0x7F7FFFFF, true, false, 0x7F800000},  {0xFF800000, true, false, 0xFF7FFFFF},
        {0x7F800000, false, false, 0x7F7FFFFF}, {0x7F800000, true, false, 0x7F800000},
        {0x00000001, false, false, 0x00000000}, {0x80000001, true, false, 0x80000000},
        {0xBF800000, true, false, 0xBF7FFFFF},
        {0x00000000, false, true, 0x80000000},  {0x80000000, false, true, 0x80000001},
        {0x80000000, true, true, 0x00000000},   {0x7F800000, true, true, 0x7F800001},
        {0x00000001, false, true, 0x00000000},
    };
    for (const Step &s : steps) {
        for (bool int_repr : {false, true}) {
            IEEEFloat x = int_repr ? int_form(s.from, kF32, IEEEFloat::ROUND_ZERO)
                                   : bits(s.from, kF32, IEEEFloat::ROUND_ZERO);
            if (s.packed) {
                x.packed_next(s.up);
            } else {
                x.next_representable(s.up);
            }
            EXPECT_EQ(mpz_class(std::to_string(s.to)), B(x)) << std::hex << s.from << " " << s.up << " " << s.packed;
            EXPECT_EQ(IEEEFloat::ROUND_ZERO, x.get_rounding_mode());
        }
    }
    // binary64 steps in its own word, the sign at bit 63.
    IEEEFloat d = bits(0xFFF0000000000000ULL, kF64);
    // Upward from minus infinity the magnitude shrinks, so the pattern drops by one to the most
    // negative finite value.
    d.next_representable(true);
    EXPECT_EQ(mpz_class("18442240474082181119"), B(d));  // 0xFFEFFFFFFFFFFFFF
    d = bits(0, kF64);
    // The first step only moves from +0 to -0; the second reaches the smallest negative subnormal.
    d.packed_next(false);
    d.packed_next(false);
    EXPECT_EQ(mpz_class("9223372036854775809"), B(d));  // 0x8000000000000001
    IEEEFloat nan = bits(0xFF800001, kF32);
    nan.next_representable(true);
    EXPECT_TRUE(nan.is_nan());

    IEEEFloat p0 = bits(0, kF32), m0 = bits(0x80000000, kF32), one = bits(0x3F800000, kF32);
    EXPECT_TRUE(m0 == p0);
    EXPECT_FALSE(m0 < p0);
    EXPECT_TRUE(m0 <= p0);
    EXPECT_FALSE(nan == nan);
    // -2 stands for unordered. The other results are -1, 0 and 1, so callers must not read every
    // negative value as less.
    EXPECT_EQ(-2, ieee_cmp(nan, one));
    EXPECT_EQ(-1, ieee_cmp(m0, one));
    EXPECT_EQ(1, ieee_cmp(one, p0));
    EXPECT_EQ(0, ieee_cmp(m0, p0));
    // The flags are global, so one left set by an earlier call in the same process would show up
    // here.
    EXPECT_EQ(0, trux::swflt::float_exception_flags);
    IEEEFloat hm1 = bits(0xBC00, kHalf), hmh = bits(0xB800, kHalf);
    // -1 has the larger pattern (0xBC00 against 0xB800) but the smaller value, so the order of
    // patterns must be reversed for negative numbers.
    EXPECT_TRUE(hm1 < hmh);
    EXPECT_FALSE(hmh < hm1);
    EXPECT_TRUE(bits(0x8000, kHalf) == bits(0, kHalf));
}

TEST(IEEEFloat, HalfFormatArithmetic)
{
    const Mode RNE = IEEEFloat::ROUND_NEAREST_EVEN, RZ = IEEEFloat::ROUND_ZERO;
    const Mode RUP = IEEEFloat::ROUND_PLUS_INF, RDN = IEEEFloat::ROUND_MINUS_INF;
    auto h = [](const char *q, Mode m) { return IEEEFloat::from_number(QNumber::from_str(q), kHalf, m); };
    auto add = [](IEEEFloat a, const IEEEFloat &b) { a += b; return B(a); };
    // 1 + 1/2048 is exactly halfway between 0x3C00 and 0x3C01 and goes to the even one. The next
    // sum, 1 + 3/4096, is past the middle and rounds up.
    EXPECT_EQ(mpz_class(0x3C00), add(h("1", RNE), h("1/2048", RNE)));
    EXPECT_EQ(mpz_class(0x3C01), add(h("1", RNE), h("3/4096", RNE)));
    // 65504 is the largest finite value and the spacing there is 32. Adding 16 gives a tie with
    // 65536, which rounds to infinity, while rounding to zero stays at 0x7BFF.
    EXPECT_EQ(mpz_class(0x7C00), add(h("65504", RNE), h("16", RNE)));
    EXPECT_EQ(mpz_class(0x7BFF), add(h("65504", RZ), h("16", RZ)));
    IEEEFloat m = h("-65504", RUP);
    m -= h("16", RUP);
    // Toward plus infinity a negative overflow is pulled back to the most negative finite value
    // instead of reaching minus infinity.
    EXPECT_EQ(mpz_class(0xFBFF), B(m));
    for (Mode mode : kModes) {
        for (const char *v : {"3/7", "-1000", "1/16384"}) {
            IEEEFloat x = h(v, mode);
            IEEEFloat d = x;
            d -= x;
            EXPECT_TRUE(d.is_zero());
            // An exact difference of zero is +0 in every mode but the one toward minus infinity.
            // The sum of +0 and -0 below follows the same rule, while two negative zeros stay
            // negative in each mode.
            EXPECT_EQ(mode == RDN, d.get_sign());
        }
        IEEEFloat z = h("0", mode), mz = z;
        mz.self_zero(true);
        IEEEFloat s = z;
        s += mz;
        EXPECT_EQ(mode == RDN, s.get_sign());
        s = mz;
        s += mz;
        EXPECT_TRUE(s.is_zero() && s.get_sign());
    }
    IEEEFloat tiny = bits(1, kHalf, RNE), half = h("1/2", RNE);
    IEEEFloat t = tiny;
    // 2^-24 times 1/2 is a tie between 0 and the smallest subnormal, and 0 is the even choice.
    // Toward plus infinity the same product goes back up to 2^-24, and a negative one underflows
    // to -0.
    t *= half;
    EXPECT_EQ(mpz_class(0), B(t));
    t = bits(1, kHalf, RUP);
    t *= half;
    EXPECT_EQ(mpz_class(1), B(t));
    t = tiny;
    t *= h("-1/2", RNE);
    EXPECT_EQ(mpz_class(0x8000), B(t));

    // zero is given no value after construction, so the 0/0 and infinity times 0 cases rely on a
    // new object being zero.
    IEEEFloat inf(kHalf, RNE), zero(kHalf, RNE), one = h("1", RNE);
    inf.self_inf(false);
    auto is_canonical_nan = [](const IEEEFloat &x) { return B(x) == 0xFC01; };
    IEEEFloat r = inf;
    r *= zero;
    EXPECT_TRUE(is_canonical_nan(r));
    r = inf;
    r -= inf;
    EXPECT_TRUE(is_canonical_nan(r));
    r = zero;
    r /= zero;
    EXPECT_TRUE(is_canonical_nan(r));
    r = inf;
    r /= inf;
    EXPECT_TRUE(is_canonical_nan(r));
    r = h("-1", RNE);
    r.sqrt();
    EXPECT_TRUE(is_canonical_nan(r));
    IEEEFloat mzero = zero;
    mzero.self_zero(true);
    r = one;
    // The sign of a zero divisor counts: 1 / -0 is minus infinity.
    r /= mzero;
    EXPECT_TRUE(r.is_inf() && r.get_sign());
    r = mzero;
    r.sqrt();
    EXPECT_TRUE(r.is_zero() && r.get_sign());
    r = h("1/2", RNE);
    r.sqrt();
    // Exponent field 14 and fraction 424 give (1 + 424/1024) / 2. The root of 1/8 is half of this
    // one, so its pattern has the same fraction and an exponent one lower.
    EXPECT_EQ(mpz_class(0x39A8), B(r));  // 0.70703125
    r = h("1/8", RNE);
    r.sqrt();
    EXPECT_EQ(mpz_class(0x35A8), B(r));  // 0.353515625

    // An invalid mode fails only when rounding is needed, and leaves the value.
    IEEEFloat a = h("1", RNE), b = h("1/4096", RNE), c = h("1/2", RNE);
    // set_rounding_mode accepts the bad value without complaint; the error appears only in an
    // operation that has to round.
    a.set_rounding_mode(static_cast<Mode>(7));
    IEEEFloat before = a;
    try {
        a += b;
        ADD_FAILURE() << "inexact sum with mode 7";
    } catch (const IEEEFloat::error &e) {
        EXPECT_EQ("bad rounding mode: 7", e.get_msg());
    }
    // The failed sum must not leave a half-written result. The exact sum 1 + 1/2 then succeeds
    // with mode 7 still set.
    EXPECT_EQ(B(before), B(a));
    a += c;
    EXPECT_EQ(mpz_class(0x3E00), B(a));

    // With one fraction bit the quotient still carries a round bit:
    // 1.0 / 1.5 is 0.75, not the 0.5 of a quotient cut at two bits.
    IEEEFloat q = bits(0x06, Fmt(3, 1), RNE);
    // In this format 0x06 is 1 and 0x07 is 1.5. The quotient 2/3 lies above 0.625, the midpoint of
    // 0.5 and 0.75, so it rounds to 0.75, which is 0x05.
    q /= bits(0x07, Fmt(3, 1), RNE);
    EXPECT_EQ(mpz_class(0x05), B(q));
}

TEST(IEEEFloat, Conversions)
{
    const Mode RNE = IEEEFloat::ROUND_NEAREST_EVEN, RZ = IEEEFloat::ROUND_ZERO;
    const Mode RUP = IEEEFloat::ROUND_PLUS_INF, RDN = IEEEFloat::ROUND_MINUS_INF;
    auto fn = [](const char *q, const Fmt &f, Mode m) { return B(IEEEFloat::from_number(QNumber::from_str(q), f, m)); };
    EXPECT_EQ(mpz_class(0x3EAAAAAB), fn("1/3", kF32, RNE));
    // Toward plus infinity a negative value loses magnitude, so the pattern ends in A; toward
    // minus infinity it gains and ends in B.
    EXPECT_EQ(mpz_class(0xBEAAAAAAu), fn("-1/3", kF32, RUP));
    EXPECT_EQ(mpz_class(0xBEAAAAABu), fn("-1/3", kF32, RDN));
    std::string p200 = mpz_class(mpz_class(1) << 200).get_str();
    EXPECT_EQ(mpz_class(0x7F800000), fn(p200.c_str(), kF32, RNE));
    EXPECT_EQ(mpz_class(0x7F7FFFFF), fn(p200.c_str(), kF32, RZ));
    EXPECT_EQ(mpz_class(0), fn("0", kHalf, RDN));
    // Rounded once: two roundings (to 25 bits, then 24) would give 0x475DACEE.
    EXPECT_EQ(mpz_class(0x475DACEF), fn("9250076/163", kF32, RNE));

    // The sign of -0 is lost here because a rational has no negative zero. The smallest subnormal
    // converts exactly to 2^-149.
    EXPECT_EQ(QNumber(), bits(0x80000000, kF32).to_number());
    EXPECT_EQ(QNumber(1L) / QNumber::from_str(mpz_class(mpz_class(1) << 149).get_str()), bits(1, kF32).to_number());
    for (auto [pattern, msg] : {std::pair<uint64_t, const char *>{0x7FC00000, "can't convert NaN to a Number"},
                                {0xFF800000, "can't convert infinity to a Number"}}) {
        try {
            bits(pattern, kF32).to_number();
            ADD_FAILURE();
        } catch (const IEEEFloat::error &e) {
            EXPECT_EQ(msg, e.get_msg());
        }
    }

    struct Int {
        const char *value;
        Mode mode;
        unsigned long width;
        long want;
    };
    // A nonzero width keeps the low bits of the magnitude and then puts the sign back: 300 at
    // width 8 gives 44 and -300 gives -44, not the two's complement 212. The fraction is rounded
    // by the mode of the value, so 5/2 gives 2 and 7/2 gives 4 to nearest even.
    const Int ints[] = {
        {"5/2", RNE, 0, 2},    {"7/2", RNE, 0, 4},    {"-5/2", RNE, 0, -2},  {"12/5", RUP, 0, 3},
        {"-12/5", RUP, 0, -2}, {"-12/5", RDN, 0, -3}, {"300", RNE, 8, 44},   {"-300", RNE, 8, -44},
        {"256", RNE, 8, 0},    {"-7/2", RZ, 0, -3},   {"3/10", RUP, 8, 1},   {"-3/10", RDN, 64, -1},
        {"1099511627776", RNE, 128, 1099511627776L},
    };
    for (const Int &c : ints) {
        IEEEFloat x = IEEEFloat::from_number(QNumber::from_str(c.value), kF32, c.mode);
        EXPECT_EQ(QNumber(c.want), x.to_integer(c.width)) << c.value << " " << c.mode << " " << c.width;
        // Each row runs again in a format that is neither binary32 nor binary64, and must give the
        // same integer.
        IEEEFloat h = IEEEFloat::from_number(QNumber::from_str(c.value), Fmt(8, 30), c.mode);
        EXPECT_EQ(QNumber(c.want), h.to_integer(c.width)) << c.value;
    }
    // Unlike to_number, to_integer does not throw for NaN and infinity but returns 0.
    EXPECT_EQ(QNumber(), bits(0x7FC00000, kF32).to_integer(0));
    EXPECT_EQ(QNumber(), bits(0xFF800000, kF32).to_integer(8));
    // A positive subnormal rounds up to 1 toward +infinity, at any width.
    EXPECT_EQ(QNumber(1L), bits(1, kF32, RUP).to_integer(0));
    EXPECT_EQ(QNumber(1L), bits(1, kF32, RUP).to_integer(128));
    EXPECT_EQ(QNumber(), bits(1, kF32, RNE).to_integer(128));
    // 2^-120, normal but far below 1, also rounds to 1 toward +infinity.
    EXPECT_EQ(QNumber(1L), bits(0x03800000, kF32, RUP).to_integer(8));
    EXPECT_EQ(QNumber(-1L), bits(0x83800000, kF32, RDN).to_integer(8));
    EXPECT_EQ(QNumber(), bits(0x00800000, kF32, RZ).to_integer(200));

    IEEEFloat m03 = IEEEFloat::from_number(QNumber::from_str("-3/10"), kF32, RNE);
    IEEEFloat r = trux::round(m03);
    // The rounded value is zero but keeps the sign of -3/10.
    EXPECT_TRUE(r.is_zero() && r.get_sign());
    // round uses the mode stored in its argument: 5/2 becomes 2 to nearest even, and 3 toward plus
    // infinity in the next line.
    EXPECT_EQ(mpz_class(0x40000000), B(trux::round(IEEEFloat::from_number(QNumber(5, 2), kF32, RNE))));
    EXPECT_EQ(mpz_class(0x40400000), B(trux::round(IEEEFloat::from_number(QNumber(5, 2), kF32, RUP))));

    IEEEFloat d = IEEEFloat::from_number(QNumber(1, 10), kF64, RNE);
    d.set_format(kF32);
    EXPECT_EQ(mpz_class(0x3DCCCCCD), B(d));
    EXPECT_EQ(IEEEFloat::REPR_FLOAT32, d.get_repr());
    IEEEFloat mz = bits(0x8000000000000000ULL, kF64);
    mz.set_format(kHalf);
    EXPECT_EQ(mpz_class(0x8000), B(mz));
    // 65520 is exactly halfway between 65504 and 65536. To nearest it overflows to infinity,
    // toward zero it stays at 0x7BFF, so set_format must use the mode of the value.
    for (auto [mode, want] : {std::pair<Mode, int>{RNE, 0x7C00}, {RZ, 0x7BFF}}) {
        IEEEFloat big = IEEEFloat::from_number(QNumber(65520L), kF32, mode);
        big.set_format(kHalf);
        EXPECT_EQ(mpz_class(want), B(big));
        EXPECT_EQ(IEEEFloat::REPR_QNUMBER, big.get_repr());
    }
    IEEEFloat nan = bits(0x7FC00000, kF32);
    nan.set_format(kHalf);
    EXPECT_EQ(mpz_class(0xFC01), B(nan));
    nan.set_format(kF64);
    EXPECT_EQ(mpz_class("18442240474082181121"), B(nan));
    IEEEFloat w = bits(0xFFC00003, kF32);
    w.set_format(kF64);
    EXPECT_EQ(mpz_class("18442240474082181121"), B(w));  // no payload survives
}

TEST(IEEEFloat, FloatText)
{
    struct Case {
        uint64_t pattern;
        const char *text;
    };
    // The text has just enough digits to identify the value, never an exponent, and zeros fill the
    // remaining places. 0x71800000 is 2^100, printed as nine significant digits and a run of
    // zeros.
    const Case cases[] = {
        {0x3F800000, "1"},         {0x42C80000, "100"},        {0x3F000000, "0.5"},
        {0x3DCCCCCD, "0.1"},       {0x3E99999A, "0.3"},        {0xC0200000, "-2.5"},
        {0x80000000, "-0"},        {0x501502F9, "10000000000"}, {0x3CF28830, "0.029605955"},
        {0x3F7FFFFF, "0.99999994"}, {0x42C7FFFF, "99.99999"},  {0x447A0000, "1000"},
        {0x71800000, "1267650600000000000000000000000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.text, bits(c.pattern, kF32).to_float_str()) << std::hex << c.pattern;
    }
    EXPECT_EQ("0." + std::string(44, '0') + "1", bits(1, kF32).to_float_str());
    // The smallest binary64 value prints as "0.", 323 zeros and one digit, which makes 326
    // characters.
    EXPECT_EQ(326u, bits(1, kF64).to_float_str().size());

    // The brackets hold the exponent and fraction widths, then come the value and, in braces, the
    // sign, exponent and fraction fields in binary.
    EXPECT_EQ("[8:23]1{0_01111111_00000000000000000000000}", bits(0x3F800000, kF32).to_str());
    EXPECT_EQ("[8:23]-0{1_00000000_00000000000000000000000}", bits(0x80000000, kF32).to_str());
    EXPECT_EQ("[8:23]NaN{1_11111111_00000000000000000000001}", bits(0x7FC00000, kF32).to_str());
    EXPECT_EQ("[8:23]-Inf{1_11111111_00000000000000000000000}", bits(0xFF800000, kF32).to_str());
    EXPECT_EQ("[0:0]+0{0}", IEEEFloat().to_str());
    EXPECT_EQ("0", IEEEFloat().to_float_str());
    // With no fraction bits the last field is empty, but its separator is still printed.
    EXPECT_EQ("[3:0]-0{1_000_}", bits(0x8, Fmt(3, 0)).to_str());
    IEEEFloat copy = IEEEFloat();
    EXPECT_EQ("[0:0]+0{0}", copy.to_str());

    for (auto [pattern, msg] : {std::pair<uint64_t, const char *>{0x7FC00000, "can't convert NaN to float str"},
                                {0x7F800000, "can't convert Infinity to float str"}}) {
        try {
            bits(pattern, kF32).to_float_str();
            ADD_FAILURE();
        } catch (const IEEEFloat::error &e) {
            EXPECT_EQ(msg, e.get_msg());
        }
    }
}

// The text of a finite value reads back to the same value, and for binary64
// it has no more significant digits than the shortest round-tripping
// printf form.
TEST(IEEEFloat, FloatTextRoundTrips)
{
    Gen gen;
    for (const Fmt &f : {kF32, kF64, kHalf, Fmt(15, 112), Fmt(3, 2)}) {
        for (int i = 0; i < 300; ++i) {
            IEEEFloat x = int_form(gen.random_pattern(f), f, IEEEFloat::ROUND_NEAREST_EVEN);
            if (x.is_nan() || x.is_inf()) {
                continue;
            }
            std::string text = x.to_float_str();
            ASSERT_EQ(std::string::npos, text.find_first_of("eE+"));
            IEEEFloat back = IEEEFloat::from_number(QNumber::from_str(text), f, IEEEFloat::ROUND_NEAREST_EVEN);
            if (x.is_zero()) {
                // Zero is checked by its text, since the way back goes through a rational, which
                // cannot carry the sign of -0.
                ASSERT_EQ(x.get_sign() ? "-0" : "0", text);
                continue;
            }
            ASSERT_EQ(B(x), B(back)) << text << " " << x.to_str();
            if (f == kF64 && x.is_normal()) {
                mpz_class p = B(x);
                // At a power of two the spacing below is half the spacing above, so the digit
                // count is not compared there.
                if ((p & ((mpz_class(1) << 52) - 1)) == 0) {
                    continue;  // first value of a binade: asymmetric interval
                }
                double d;
                uint64_t u = mpz_get_ui(p.get_mpz_t());
                std::memcpy(&d, &u, 8);
                int prec = 1;
                char buf[64];
                // Finds the fewest significant digits with which printf and strtod give d back. %e
                // prints one digit before the point, hence prec - 1; 17 digits are enough for any
                // binary64 value, so the search stops there.
                for (; prec < 17; ++prec) {
                    std::snprintf(buf, sizeof buf, "%.*e", prec - 1, d);
                    if (std::strtod(buf, nullptr) == d) {
                        break;
                    }
                }
                std::string digits;
                for (char ch : text) {
                    if (ch >= '0' && ch <= '9') {
                        digits.push_back(ch);
                    }
                }
                // Zeros at either end only place the decimal point. Of the digits of 0.0295 only
                // the three from 2 to 5 count.
                size_t first = digits.find_first_not_of('0');
                size_t last = digits.find_last_not_of('0');
                if (static_cast<int>(last - first + 1) > prec) {
                    // Only a shorter text exactly half a unit away (which reads
                    // back by the tie rule) lies outside the open interval.
                    IEEEFloat up = x;
                    // Steps away from zero for either sign. x is not a power of two here, so this
                    // gap equals the one on the other side and serves as the unit.
                    up.next_representable(!x.get_sign());
                    mpq_class unit = abs(MQ(up.to_number()) - MQ(x.to_number()));
                    mpq_class dist = abs(MQ(QNumber::from_str(buf)) - MQ(x.to_number()));
                    ASSERT_EQ(unit, dist * 2) << text << " vs " << buf;
                }
            }
        }
    }
}
