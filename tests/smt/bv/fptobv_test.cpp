// Conversions from floating point to bit-vectors through each bit-blaster,
// against IEEEFloat: every value of a small format in every rounding mode
// (given as a constant and as a rounding-mode variable), sampled values of
// half precision. The result is the integer rounded by the mode, taken
// modulo 2^w with the sign applied; infinities and NaNs give 0 in the
// formats whose fraction width is below 2^(e-1).
#include "tests/smt/bv/bvblast_fixture.h"

#include <cmath>
#include <cstring>

namespace trux {
namespace bvtest {
namespace {

// Gives the reference answer for one bit pattern. The early return of 0 for NaN and infinity holds
// just for formats with m < 2^(e-1); check_format drops those patterns for the other formats
// before it calls this.
QNumber expected(const QNumber &bits, const IEEEFloat::format &f, int mode, unsigned long w, bool is_signed)
{
    IEEEFloat x = IEEEFloat::from_bits(bits, f);
    if (x.is_nan() || x.is_inf()) return QNumber(0);
    x.set_rounding_mode(static_cast<IEEEFloat::rounding_mode>(mode));
    unsigned long ww = is_signed ? w : w + 1;
    QNumber v = x.to_integer(ww);
    // Turns a negative integer into its w-bit pattern: -2 at w = 8 becomes 254.
    return mod2w(v, w);
}

const Term_ *rounding_constant(TermManager &mgr, int mode)
{
    // The numbering has to agree with the enum cast in expected() and with the number check_format
    // fixes for the rounding-mode variable. Anything outside 0 to 2 lands on minus infinity.
    switch (mode) {
    case 0: return mgr.make_fprounding_even();
    case 1: return mgr.make_fprounding_zero();
    case 2: return mgr.make_fprounding_plus_inf();
    default: return mgr.make_fprounding_minus_inf();
    }
}

// With samples = 0 all 2^n patterns are run, else that many random ones. One solver per mode holds
// the equation z = conversion(x); a pattern goes in as literals passed to solve(), not as an
// assertion, so nothing has to be retracted before the next one.
void check_format(int blast_mode, unsigned long e, unsigned long m, unsigned long w, bool is_signed, bool var_rm,
                  unsigned long samples)
{
    IEEEFloat::format f(e, m);
    // Seeded by format and width and kept across the mode loop: a run is repeatable, yet the four
    // modes of a sampled run draw their own patterns.
    std::mt19937_64 rng(e * 100 + m + w);
    unsigned long n = e + m + 1;
    for (int mode = 0; mode < 4; ++mode) {
        TermManager mgr;
        mgr.simplification_enabled = false;
        const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.get_fp_type(e, m)));
        const Term_ *rmv = mgr.make_constant(mgr.make_symbol("r", mgr.get_fprounding_type()));
        const Term_ *rm = var_rm ? rmv : rounding_constant(mgr, mode);
        const Term_ *t = is_signed ? mgr.make_fp_to_sbv(w, rm, x) : mgr.make_fp_to_ubv(w, rm, x);
        const Term_ *z = mgr.make_constant(mgr.make_symbol("z", mgr.get_bv_type(w)));
        Blast b(&mgr, blast_mode);
        b.assert_atom(mgr.make_equal(t, z));
        unsigned long count = samples ? samples : (1UL << n);
        for (unsigned long k = 0; k < count; ++k) {
            QNumber bits = samples ? random_bv(rng, n) : QNumber(static_cast<long>(k));
            // Infinities and NaNs convert to 0 only when m < 2^(e-1); the
            // conversion of the other formats leaves them open.
            IEEEFloat xv = IEEEFloat::from_bits(bits, f);
            // For (3,5), 5 >= 4, so these patterns are skipped; for (4,2), 2 < 8, and for (5,11),
            // 11 < 16, so they are checked against 0.
            if ((xv.is_nan() || xv.is_inf()) && m >= (1UL << (e - 1))) continue;
            std::vector<dpll::Lit> as;
            b.fix(x, bits, as);
            if (var_rm) b.fix(rmv, QNumber(mode), as);
            ASSERT_TRUE(b.dpll->solve(as));
            QNumber want = expected(bits, f, mode, w, is_signed);
            ASSERT_EQ(b.value(z), want) << "blast " << blast_mode << " (" << e << "," << m << ") mode " << mode
                                        << " w " << w << (is_signed ? " signed " : " unsigned ")
                                        << IEEEFloat::from_bits(bits, f).to_float_str() << " bits " << bits;
        }
    }
}

class FpToBv : public ::testing::TestWithParam<int> {};

TEST_P(FpToBv, SmallFormatEveryValueEveryMode)
{
    // The largest finite value of (3,5) is 15.75. Three bits make results wrap (15 becomes 7),
    // while six and nine bits hold every rounded result, at most 16 in magnitude.
    for (unsigned long w : {3UL, 6UL, 9UL}) {
        check_format(GetParam(), 3, 5, w, true, false, 0);
        check_format(GetParam(), 3, 5, w, false, false, 0);
    }
    check_format(GetParam(), 3, 5, 5, true, true, 0);
    check_format(GetParam(), 2, 3, 4, true, true, 0);
    // The one small format here whose infinities and NaNs are compared too. Its largest finite
    // value, 224, is far beyond 4 bits.
    check_format(GetParam(), 4, 2, 4, false, false, 0);
}

TEST_P(FpToBv, HalfPrecisionSampled)
{
    check_format(GetParam(), 5, 11, 8, true, false, 200);
    check_format(GetParam(), 5, 11, 16, false, false, 200);
    check_format(GetParam(), 5, 11, 12, true, true, 200);
}

INSTANTIATE_TEST_SUITE_P(Modes, FpToBv, ::testing::Values(0, 1, 2));

// Worked cases in binary32 to 8 bits.
TEST(FpToBvCases, Binary32)
{
    // Modes are numbered as in rounding_constant. 2.5 and 3.5 are ties and go to the even
    // neighbours 2 and 4; 1e-40 is subnormal in binary32 and still rounds up to 1 towards plus
    // infinity.
    struct C {
        float v;
        int mode;
        long want;
    } cases[] = {{2.5f, 0, 2},  {3.5f, 0, 4},  {-2.5f, 0, -2}, {0.5f, 0, 0},   {0.75f, 0, 1},
                 {-1.75f, 1, -1}, {1.25f, 2, 2}, {-1.75f, 2, -1}, {0.25f, 2, 1}, {1.25f, 3, 1},
                 {-1.25f, 3, -2}, {-0.25f, 3, -1}, {1e-40f, 2, 1}, {-1e-40f, 3, -1}, {0.0f, 2, 0},
                 {INFINITY, 2, 0}, {-INFINITY, 3, 0}, {NAN, 0, 0},   {NAN, 2, 0}};
    for (const C &c : cases) {
        TermManager mgr;
        mgr.simplification_enabled = false;
        const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.get_fp_type(8, 23)));
        const Term_ *z = mgr.make_constant(mgr.make_symbol("z", mgr.get_bv_type(8)));
        Blast b(&mgr, 0);
        b.assert_atom(mgr.make_equal(mgr.make_fp_to_sbv(8, rounding_constant(mgr, c.mode), x), z));
        uint32_t pattern;
        // Copies the bit pattern, where a cast would convert the number. The unsigned type keeps a
        // set sign bit from making the value negative when it is widened to a 64-bit long.
        std::memcpy(&pattern, &c.v, 4);
        std::vector<dpll::Lit> as;
        b.fix(x, QNumber(static_cast<long>(pattern)), as);
        ASSERT_TRUE(b.dpll->solve(as));
        EXPECT_EQ(b.value(z), mod2w(QNumber(c.want), 8)) << c.v << " mode " << c.mode;
    }
}

// fp.to_ubv to 4 bits: the low bits of the rounded value.
TEST(FpToBvCases, Binary32Unsigned)
{
    // 17 is 10001 in binary, and its low four bits are 1.
    for (auto [v, want] : {std::pair<float, long>{5.0f, 5}, {17.0f, 1}}) {
        TermManager mgr;
        mgr.simplification_enabled = false;
        const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.get_fp_type(8, 23)));
        const Term_ *z = mgr.make_constant(mgr.make_symbol("z", mgr.get_bv_type(4)));
        Blast b(&mgr, 0);
        b.assert_atom(mgr.make_equal(mgr.make_fp_to_ubv(4, rounding_constant(mgr, 0), x), z));
        uint32_t pattern;
        std::memcpy(&pattern, &v, 4);
        std::vector<dpll::Lit> as;
        b.fix(x, QNumber(static_cast<long>(pattern)), as);
        ASSERT_TRUE(b.dpll->solve(as));
        EXPECT_EQ(b.value(z), QNumber(want)) << v;
    }
}

} // namespace
} // namespace bvtest
} // namespace trux
