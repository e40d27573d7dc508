// BVNumber operators against GMP for every width from 1 to 130 and some far
// beyond, on random and boundary values; results must be exact and in the
// small form whenever they fit a machine word.
#include "smt/numbers/bvnumber.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>

using trux::BVNumber;
using trux::QNumber;

namespace {

mpz_class Z(const QNumber &q)
{
    mpz_class r;
    q.get_mpz_num(r.get_mpz_t());
    return r;
}

QNumber Q(const mpz_class &z) { return QNumber::from_mpz(z.get_mpz_t()); }

mpz_class pow2(unsigned long n) { return mpz_class(1) << n; }

// Checks value and canonical form.
::testing::AssertionResult same(const mpz_class &want, const QNumber &got)
{
    if (Z(got) != want) {
        return ::testing::AssertionFailure() << "want " << want.get_str() << " got " << got.to_str();
    }
    // The small form spans -(2^63 - 1) to 2^63 - 1. -2^63 would fit a word as well, but it counts
    // as not small, so the lower bound is one above the word minimum.
    bool fits = want >= mpz_class("-9223372036854775807") && want <= mpz_class("9223372036854775807");
    if (got.is_small() != fits) {
        return ::testing::AssertionFailure() << "form of " << got.to_str();
    }
    return ::testing::AssertionSuccess();
}

mpz_class random_bits(std::mt19937_64 &rng, unsigned long w)
{
    mpz_class z = 0;
    // Each round appends 64 random bits. A width of 130 takes three rounds and gives 192 bits, and
    // the remainder below cuts them to the low 130.
    for (unsigned long i = 0; i < w; i += 64) {
        z = (z << 64) + mpz_class(std::to_string(rng()));
    }
    mpz_fdiv_r_2exp(z.get_mpz_t(), z.get_mpz_t(), w);
    // Half of the draws return a boundary value or a shortened one: zero, all ones, the sign bit
    // alone, or z shifted down by less than w. Plain random values would hardly hit these at large
    // widths.
    switch (rng() % 6) {
    case 0: return 0;
    case 1: return pow2(w) - 1;
    case 2: return pow2(w - 1);
    case 3: return z >> (rng() % w);
    default: return z;
    }
}

// The floor remainder is non-negative for negative z too: -1 at width 8 gives 255. That makes it
// the reference for x - y and -x as well as for sums.
mpz_class mod2(const mpz_class &z, unsigned long w)
{
    mpz_class r;
    mpz_fdiv_r_2exp(r.get_mpz_t(), z.get_mpz_t(), w);
    return r;
}

} // namespace

TEST(BVNumber, OperatorsMatchGmpForAllWidths)
{
    std::mt19937_64 rng(7);
    std::vector<unsigned long> widths;
    for (unsigned long w = 1; w <= 130; ++w) {
        widths.push_back(w);
    }
    for (unsigned long w : {191UL, 256UL, 1000UL}) {
        widths.push_back(w);
    }
    for (unsigned long w : widths) {
        for (int i = 0; i < 60; ++i) {
            mpz_class x = random_bits(rng, w), y = random_bits(rng, w);
            QNumber qx = Q(x), qy = Q(y);

            // The operators + and * know no width, so the result is exact until trim cuts it. At
            // width 8, 200 + 100 is 300 and trims to 44.
            QNumber r = qx + qy;
            BVNumber::trim(r, w);
            ASSERT_TRUE(same(mod2(x + y, w), r)) << "add w=" << w;
            r = qx * qy;
            BVNumber::trim(r, w);
            ASSERT_TRUE(same(mod2(x * y, w), r)) << "mul w=" << w;
            ASSERT_TRUE(same(mod2(x - y, w), BVNumber::twos_complement(qx - qy, w))) << "sub w=" << w;
            ASSERT_TRUE(same(mod2(-x, w), BVNumber::neg(w, qx))) << "neg w=" << w;

            // The same r takes one result after another, so each call has to replace whatever
            // value and form the previous one left there.
            BVNumber::bit_op(qx, qy, BVNumber::bit_and_l, mpz_and, r);
            ASSERT_TRUE(same(x & y, r)) << "and w=" << w;
            BVNumber::bit_op(qx, qy, BVNumber::bit_or_l, mpz_ior, r);
            ASSERT_TRUE(same(x | y, r)) << "or w=" << w;
            BVNumber::bit_op(qx, qy, BVNumber::bit_xor_l, mpz_xor, r);
            ASSERT_TRUE(same(x ^ y, r)) << "xor w=" << w;

            // Amounts run from 0 to w + 2, so shifts by exactly the width and just past it occur,
            // and both must give zero.
            unsigned long s = rng() % (w + 3);
            BVNumber::lshl(w, qx, QNumber(static_cast<long>(s)), r);
            ASSERT_TRUE(same(s >= w ? mpz_class(0) : mod2(x << s, w), r)) << "lshl w=" << w << " s=" << s;
            BVNumber::lshr(w, qx, QNumber(static_cast<long>(s)), r);
            ASSERT_TRUE(same(s >= w ? mpz_class(0) : mpz_class(x >> s), r)) << "lshr w=" << w;
            // The low 64 bits of this amount are just s. Code that read only the low word would
            // shift by s and return a nonzero value for many x.
            QNumber huge = Q(pow2(80) + s);
            BVNumber::lshl(w, qx, huge, r);
            ASSERT_TRUE(same(0, r));
            BVNumber::lshr(w, qx, huge, r);
            ASSERT_TRUE(same(0, r));

            // These two shifts take no width. The left shift keeps every bit, and with n up to w +
            // 69 even a one-bit operand can grow past a word.
            unsigned long n = rng() % (w + 70);
            BVNumber::bit_left_shift(qx, n, r);
            ASSERT_TRUE(same(x << n, r)) << "shl n=" << n;
            ASSERT_TRUE(same(x >> n, BVNumber::bit_right_shift(qx, n))) << "shr n=" << n;

            // The index may lie up to four places above the width. Setting such a bit lengthens
            // the number, and clearing it must leave the number as it was.
            unsigned long bit = rng() % (w + 5);
            bool b = rng() & 1;
            r = qx;
            BVNumber::set_bit(r, bit, b);
            mpz_class xb = x;
            if (b) {
                mpz_setbit(xb.get_mpz_t(), bit);
            } else {
                mpz_clrbit(xb.get_mpz_t(), bit);
            }
            ASSERT_TRUE(same(xb, r)) << "set_bit " << bit;

            // mpz_sizeinbase reports 1 for zero, so zero gets length 0 by hand and the expected
            // count becomes the full width.
            size_t len = x == 0 ? 0 : mpz_sizeinbase(x.get_mpz_t(), 2);
            ASSERT_EQ(w - len, BVNumber::count_leading_zeros(qx, w)) << x.get_str() << " w=" << w;
            // Signed values back to unsigned form.
            mpz_class sx = x >= pow2(w - 1) ? mpz_class(x - pow2(w)) : x;
            // At width 8, x = 200 becomes sx = -56, and twos_complement must bring back 200.
            ASSERT_TRUE(same(x, BVNumber::twos_complement(Q(sx), w)));
            // The added power of two sits between bit w + 1 and bit w + 100, wholly above the
            // width, so trim must return x itself.
            r = Q(x + (pow2(w + rng() % 100) << 1));
            BVNumber::trim(r, w);
            ASSERT_TRUE(same(x, r)) << "trim w=" << w;
        }
    }
    for (unsigned long n = 0; n <= 200; ++n) {
        ASSERT_TRUE(same(pow2(n), BVNumber::pow2(n))) << n;
    }
}

TEST(BVNumber, EdgeCases)
{
    EXPECT_TRUE(BVNumber::pow2(61).is_small());
    EXPECT_TRUE(BVNumber::pow2(62).is_small());
    EXPECT_FALSE(BVNumber::pow2(63).is_small());

    QNumber x(5L);
    BVNumber::set_bit(x, 63, true);
    EXPECT_FALSE(x.is_small());
    EXPECT_EQ(Z(x), pow2(63) + 5);
    QNumber y(5L);
    // Bit 100 of a small non-negative number is already clear, so the value stays 5 and must not
    // move to the big form.
    BVNumber::set_bit(y, 100, false);
    EXPECT_TRUE(same(5, y));

    QNumber r;
    BVNumber::bit_left_shift(QNumber(1L), 200, r);
    EXPECT_TRUE(same(pow2(200), r));
    EXPECT_TRUE(same(0, BVNumber::bit_right_shift(QNumber(5L), 64)));
    QNumber t = Q(pow2(70) + 5);
    BVNumber::trim(t, 8);
    EXPECT_TRUE(same(5, t));
    QNumber t2(200L);
    BVNumber::trim(t2, 8);
    EXPECT_TRUE(same(200, t2));

    BVNumber::lshl(8, QNumber(1L), QNumber(8L), r);
    EXPECT_TRUE(same(0, r));
    BVNumber::lshl(8, QNumber(0xFFL), QNumber(4L), r);
    EXPECT_TRUE(same(0xF0, r));
    BVNumber::lshr(8, QNumber(0x80L), QNumber(7L), r);
    EXPECT_TRUE(same(1, r));
    EXPECT_TRUE(same(255, BVNumber::neg(8, QNumber(1L))));
    EXPECT_TRUE(same(0, BVNumber::neg(8, QNumber())));
    EXPECT_TRUE(same(255, BVNumber::twos_complement(QNumber(-1L), 8)));

    // The most negative word never stays in the small form.
    BVNumber::bit_op(QNumber(-(1L << 62) - 2), QNumber(-(1L << 62) + 1), BVNumber::bit_and_l, mpz_and, r);
    // The first operand has bit 62 and bit 0 clear, the second has bits 61 to 1 clear. Only the
    // sign bit survives the AND, which gives -2^63.
    EXPECT_FALSE(r.is_small());
    EXPECT_EQ(Z(r), -pow2(63));

    EXPECT_EQ(24u, BVNumber::count_leading_zeros(QNumber(), 24));
    EXPECT_EQ(23u, BVNumber::count_leading_zeros(QNumber(1L), 24));
    // These values are longer than 24 bits, and the count stops at 0 instead of wrapping below it.
    EXPECT_EQ(0u, BVNumber::count_leading_zeros(QNumber(1L << 30), 24));
    EXPECT_EQ(0u, BVNumber::count_leading_zeros(Q(pow2(100)), 24));
}

// Negative operands keep two's-complement semantics on unbounded integers,
// and a shift amount beyond a machine word ends at once.
TEST(BVNumber, NegativeOperandsAndHugeShifts)
{
    QNumber x(-1L);
    // In two's complement -1 has ones without end, so clearing bit 100 subtracts 2^100 and the
    // small operand must turn into a big one.
    BVNumber::set_bit(x, 100, false);
    EXPECT_TRUE(same(-1 - pow2(100), x));
    // The shift rounds toward minus infinity, so a negative number shifted past its length ends at
    // -1 and not at 0.
    EXPECT_TRUE(same(-1, BVNumber::bit_right_shift(QNumber(-5L), 64)));
    QNumber t(-1L);
    BVNumber::trim(t, 100);
    EXPECT_TRUE(same(pow2(100) - 1, t));
    QNumber t2(-3L);
    // 2^63 - 3 still fits a word, so the result has to be small, unlike the 100-bit case above.
    BVNumber::trim(t2, 63);
    EXPECT_TRUE(same(pow2(63) - 3, t2));
    QNumber r;
    BVNumber::lshl(~0UL, QNumber(1L), Q(pow2(63)), r);
    EXPECT_TRUE(same(0, r));
    BVNumber::lshr(~0UL, QNumber(1L), Q(pow2(63)), r);
    EXPECT_TRUE(same(0, r));
}
