// Soft-float against the hardware: results and exception flags of binary32 and
// binary64 operations, bit for bit, under the four rounding directions, on
// random and edge operands; plus the NaN, flag and rounding rules the
// hardware cannot show.
#include "smt/utils/softfloat.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace trux::swflt;

namespace {

// Hardware rounding mode for each soft-float rounding code.
const int kHwMode[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

enum Op { ADD, SUB, MUL, DIV, SQRT, REM, CVT };

template <class T, class U>
T from_bits(U u)
{
    // Copying the bytes avoids the undefined behaviour of reading an object through a pointer of
    // another type. U must be at least as wide as T, because sizeof t bytes are read from u.
    T t;
    std::memcpy(&t, &u, sizeof t);
    return t;
}
template <class U, class T>
U to_bits(T t)
{
    U u;
    std::memcpy(&u, &t, sizeof u);
    return u;
}

// Translates the sticky exception bits of the floating-point environment into the soft-float flag
// constants, so both sides can be compared as one value. Call it before any further floating-point
// work, which could add bits of its own.
signed char hw_flags()
{
    int e = std::fetestexcept(FE_ALL_EXCEPT);
    signed char f = 0;
    if (e & FE_INVALID) f |= float_flag_invalid;
    if (e & FE_DIVBYZERO) f |= float_flag_divbyzero;
    if (e & FE_OVERFLOW) f |= float_flag_overflow;
    if (e & FE_UNDERFLOW) f |= float_flag_underflow;
    if (e & FE_INEXACT) f |= float_flag_inexact;
    return f;
}

// The hardware result; volatile operands keep the compiler from folding or
// moving the operation out of the rounding mode.
template <class T, class U>
U hw(Op op, U a, U b, int code, signed char *flags)
{
    volatile T x = from_bits<T>(a), y = from_bits<T>(b);
    volatile T r;
    std::fesetround(kHwMode[code]);
    // Exceptions are sticky, so whatever earlier arithmetic raised must be cleared just before the
    // measured operation.
    std::feclearexcept(FE_ALL_EXCEPT);
    switch (op) {
    case ADD: r = x + y; break;
    case SUB: r = x - y; break;
    case MUL: r = x * y; break;
    case DIV: r = x / y; break;
    // The overload for T is chosen, so a float operand gives a result rounded once to float and
    // not first to double.
    case SQRT: r = std::sqrt(static_cast<T>(x)); break;
    case REM: r = std::remainder(static_cast<T>(x), static_cast<T>(y)); break;
    default: r = x; break;
    }
    *flags = hw_flags();
    // The rounding mode belongs to the thread, so it is put back before the caller, the test
    // framework or the next operand generation does any arithmetic.
    std::fesetround(FE_TONEAREST);
    return to_bits<U>(static_cast<T>(r));
}

// Mirrors the operation switch of hw() on raw bit patterns, with the rounding direction passed as
// an argument instead of set in the environment. SQRT ignores b. Exception flags are left in
// float_exception_flags, which the caller clears beforehand.
uint32_t sw32(Op op, uint32_t a, uint32_t b, int code)
{
    switch (op) {
    case ADD: return float32_add(a, b, code);
    case SUB: return float32_sub(a, b, code);
    case MUL: return float32_mul(a, b, code);
    case DIV: return float32_div(a, b, code);
    case SQRT: return float32_sqrt(a, code);
    default: return float32_rem(a, b, code);
    }
}

// The binary64 counterpart of sw32, with the same treatment of b and of the flags.
uint64_t sw64(Op op, uint64_t a, uint64_t b, int code)
{
    switch (op) {
    case ADD: return float64_add(a, b, code);
    case SUB: return float64_sub(a, b, code);
    case MUL: return float64_mul(a, b, code);
    case DIV: return float64_div(a, b, code);
    case SQRT: return float64_sqrt(a, code);
    default: return float64_rem(a, b, code);
    }
}

// Operand generator: random patterns, special values, short significands
// (products and quotients with ties), values near the subnormal range, and
// pairs at a half unit apart (sums with ties).
template <class U, int E, int M>
struct Gen {
    // The fixed seed makes each run draw the same operands, so a reported failure can be
    // reproduced.
    std::mt19937_64 rng{12345};
    U pick()
    {
        // E is the number of exponent bits and M the number of stored fraction bits. With 8 and
        // 23, sign is 0x80000000 and expmask is 0x7F800000.
        constexpr U sign = U(1) << (E + M);
        constexpr U expmask = ((U(1) << E) - 1) << M;
        // In order: zero, the smallest and largest subnormal, the smallest normal, the largest
        // finite value, infinity, a signaling NaN, a quiet NaN, and 1.0. For binary32 the last is
        // 127 shifted left by 23, which is 0x3F800000.
        static const U specials[] = {0, 1, (U(1) << M) - 1, U(1) << M, expmask - 1, expmask,
                                     expmask | 1, expmask | (U(1) << (M - 1)),
                                     U((U(1) << (E - 1)) - 1) << M};
        U s = (rng() & 1) ? sign : 0;
        switch (rng() % 8) {
        case 0:
            return specials[rng() % (sizeof specials / sizeof specials[0])] | s;
        case 1: {  // short significand
            // Only the top six fraction bits survive; for binary32 the mask clears the low 17.
            U frac = (static_cast<U>(rng()) & ((U(1) << M) - 1)) & ~((U(1) << (M - 6)) - 1);
            // For binary32 the biased exponent runs from 120 to 135, so values lie between 2^-7
            // and just under 2^9.
            U e = (U(1) << (E - 1)) - 8 + rng() % 16;
            return s | (e << M) | frac;
        }
        case 2: {  // near the bottom of the exponent range
            // Biased exponents 0 to 3; 0 gives subnormals, or a zero if the fraction is also zero.
            U e = rng() % 4;
            return s | (e << M) | (static_cast<U>(rng()) & ((U(1) << M) - 1));
        }
        case 3: {  // near the top
            // For binary32 these are the exponents 252 to 254. The all-ones exponent is left out,
            // so the operand is finite and any infinity comes from the operation.
            U e = ((U(1) << E) - 2) - rng() % 3;
            return s | (e << M) | (static_cast<U>(rng()) & ((U(1) << M) - 1));
        }
        case 4: {  // moderate exponents
            U e = (U(1) << (E - 1)) - 30 + rng() % 60;
            return s | (e << M) | (static_cast<U>(rng()) & ((U(1) << M) - 1));
        }
        default:
            // Three draws in eight take raw bits, which cover the whole encoding, NaNs included.
            return static_cast<U>(rng());
        }
    }
    // b relative to a: at a half unit of a, or near a for cancellation.
    U partner(U a)
    {
        constexpr U sign = U(1) << (E + M);
        U ea = (a >> M) & ((U(1) << E) - 1);
        switch (rng() % 4) {
        case 0:
            // The guard keeps the new biased exponent at 1 or more, so b is a normal power of two.
            // For a = 1.0 in binary32, ea is 127 and b gets 127 - 24 = 103, which is 2^-24, half
            // of the spacing 2^-23 above 1.0.
            if (ea > M + 1) {
                return ((ea - M - 1) << M) | ((rng() & 1) ? sign : 0);
            }
            return pick();
        case 1:
            // Changing only the low four bits leaves b within 15 encoding steps of a. The sign may
            // flip as well, so both addition and subtraction meet operands that nearly cancel.
            return (a ^ (static_cast<U>(rng()) & 0xF)) ^ ((rng() & 1) ? sign : 0);
        default:
            return pick();
        }
    }
};

// The comparisons with hardware ask only whether a result is a NaN, because the soft-float default
// NaN has its own bit pattern. Exact NaN patterns are checked in the NaN tests further down.
bool nan32(uint32_t x) { return float32_is_nan(x); }
bool nan64(uint64_t x) { return float64_is_nan(x); }

} // namespace

TEST(SoftFloat, Binary32MatchesHardware)
{
    Gen<uint32_t, 8, 23> gen;
    for (Op op : {ADD, SUB, MUL, DIV, SQRT, REM}) {
        for (int code = 0; code < 4; ++code) {
            for (int i = 0; i < 20000; ++i) {
                uint32_t a = gen.pick();
                uint32_t b = gen.partner(a);
                if (op == REM && code != 0) {
                    continue;  // the remainder is exact: one mode suffices
                }
                signed char hflags;
                uint32_t want = hw<float>(op, a, b, code, &hflags);
                // The soft-float functions add to this global and do not reset it, so without the
                // clear the flags of earlier operands would show up in the comparison below.
                float_exception_flags = 0;
                uint32_t got = sw32(op, a, b, code);
                if (nan32(want)) {
                    ASSERT_TRUE(nan32(got)) << op << " " << code << std::hex << " a=" << a << " b=" << b;
                } else if (op == REM && float32_is_zero(want)) {
                    // The C library's remainder() loses the sign of some zero
                    // results; IEEE gives a zero remainder the dividend's sign.
                    ASSERT_TRUE(float32_is_zero(got));
                    ASSERT_EQ(float32_sign(a), float32_sign(got)) << std::hex << a << " " << b;
                } else {
                    ASSERT_EQ(want, got) << op << " " << code << std::hex << " a=" << a << " b=" << b;
                }
                // Flags are compared for NaN and zero results too, where the value check above is
                // looser.
                ASSERT_EQ(hflags, float_exception_flags)
                    << op << " " << code << std::hex << " a=" << a << " b=" << b;
            }
        }
    }
}

// Same procedure as the binary32 test, with the 11-bit exponent and 52-bit fraction of binary64.
TEST(SoftFloat, Binary64MatchesHardware)
{
    Gen<uint64_t, 11, 52> gen;
    for (Op op : {ADD, SUB, MUL, DIV, SQRT, REM}) {
        for (int code = 0; code < 4; ++code) {
            for (int i = 0; i < 20000; ++i) {
                uint64_t a = gen.pick();
                uint64_t b = gen.partner(a);
                if (op == REM && code != 0) {
                    continue;
                }
                signed char hflags;
                uint64_t want = hw<double>(op, a, b, code, &hflags);
                float_exception_flags = 0;
                uint64_t got = sw64(op, a, b, code);
                if (nan64(want)) {
                    ASSERT_TRUE(nan64(got)) << op << " " << code << std::hex << " a=" << a << " b=" << b;
                } else if (op == REM && float64_is_zero(want)) {
                    // The C library's remainder() loses the sign of some zero
                    // results; IEEE gives a zero remainder the dividend's sign.
                    ASSERT_TRUE(float64_is_zero(got));
                    ASSERT_EQ(float64_sign(a), float64_sign(got)) << std::hex << a << " " << b;
                } else {
                    ASSERT_EQ(want, got) << op << " " << code << std::hex << " a=" << a << " b=" << b;
                }
                ASSERT_EQ(hflags, float_exception_flags)
                    << op << " " << code << std::hex << " a=" << a << " b=" << b;
            }
        }
    }
}

// The square root starts from an estimate that decides the rounding unless it
// lies next to a rounding boundary. These operands sit on or next to the
// boundaries: exact squares and their neighbours, roots a hair from halfway
// between two results, and subnormals; binary32 also a sweep of significands
// under both exponent parities (the estimate depends on nothing else).
TEST(SoftFloat, SqrtNearRoundingBoundariesMatchesHardware)
{
    std::mt19937_64 rng(99);
    std::vector<uint32_t> ops32;
    // The step is odd, so the low fraction bits vary from one operand to the next while about
    // 137,500 fractions are covered for each parity.
    for (uint32_t f = 0; f < (1u << 23); f += 61) {
        ops32.push_back(0x3F000000u | f);  // even biased exponent
        ops32.push_back(0x3F800000u | f);  // odd
    }
    std::vector<uint64_t> ops64;
    for (int i = 0; i < 4000; ++i) {
        // The shift leaves 26 bits, so the square needs at most 52 and fits the 53-bit significand
        // of a double.
        uint64_t k = (rng() >> 38) | 1;  // squares of up to 26 bits are exact
        // Dropping 14 more bits leaves 12, whose square needs at most 24 bits, just what a float
        // holds.
        uint32_t k32 = static_cast<uint32_t>(k >> 14) | 1;
        uint64_t sq64 = to_bits<uint64_t>(static_cast<double>(k) * static_cast<double>(k));
        uint32_t sq32 = to_bits<uint32_t>(static_cast<float>(k32) * static_cast<float>(k32));
        // A root halfway between two neighbours, squared and rounded: the
        // operand's root lies within a fraction of a unit of the halfway point.
        uint64_t r64 = 0x3FF0000000000000ULL | (rng() & 0xFFFFFFFFFFFFFULL);
        // r64 lies in [1, 2), where doubles are 2^-52 apart, so adding 2^-53 reaches the midpoint.
        // That point needs 54 significant bits, one more than a double has, hence long double.
        long double h64 = static_cast<long double>(from_bits<double>(r64)) + std::ldexp(1.0L, -53);
        uint64_t half64 = to_bits<uint64_t>(static_cast<double>(h64 * h64));
        uint32_t r32 = 0x3F800000u | static_cast<uint32_t>(rng() & 0x7FFFFF);
        // Here double is wide enough: the midpoint has 25 significant bits and its square at most
        // 50, so the cast to float is the only rounding.
        double h32 = static_cast<double>(from_bits<float>(r32)) + std::ldexp(1.0, -24);
        uint32_t half32 = to_bits<uint32_t>(static_cast<float>(h32 * h32));
        // Adding to the bit pattern of a positive finite value steps through adjacent
        // representable numbers, so each operand is joined by its two neighbours on either side.
        for (int d = -2; d <= 2; ++d) {
            ops64.push_back(sq64 + d);
            ops64.push_back(half64 + d);
            ops32.push_back(sq32 + d);
            ops32.push_back(half32 + d);
        }
        ops64.push_back(rng() & 0xFFFFFFFFFFFFFULL);  // subnormal
        ops32.push_back(static_cast<uint32_t>(rng() & 0x7FFFFF));
    }
    for (int code = 0; code < 4; ++code) {
        for (uint32_t a : ops32) {
            signed char hflags;
            // The second operand is unused by SQRT; it is there to fill the shared signature and
            // must have the same type as a for U to be deduced.
            uint32_t want = hw<float>(SQRT, a, 0u, code, &hflags);
            float_exception_flags = 0;
            // No operand is negative or a NaN, so the results can be compared bit for bit without
            // a NaN branch.
            ASSERT_EQ(want, float32_sqrt(a, code)) << code << std::hex << " a=" << a;
            ASSERT_EQ(hflags, float_exception_flags) << code << std::hex << " a=" << a;
        }
        for (uint64_t a : ops64) {
            signed char hflags;
            uint64_t want = hw<double>(SQRT, a, uint64_t(0), code, &hflags);
            float_exception_flags = 0;
            ASSERT_EQ(want, float64_sqrt(a, code)) << code << std::hex << " a=" << a;
            ASSERT_EQ(hflags, float_exception_flags) << code << std::hex << " a=" << a;
        }
    }
}

TEST(SoftFloat, ConversionsAndRoundToIntMatchHardware)
{
    Gen<uint64_t, 11, 52> gen64;
    Gen<uint32_t, 8, 23> gen32;
    for (int code = 0; code < 4; ++code) {
        for (int i = 0; i < 20000; ++i) {
            uint64_t a = gen64.pick();
            // Narrowing: also values in and around the binary32 range.
            if (i % 2) {
                // The unbiased exponent runs from -160 to 139, past both ends of the binary32
                // range, so narrowing meets underflow to zero, subnormals, normals and overflow.
                uint64_t e = 1023 - 160 + gen64.rng() % 300;
                // The mask keeps the sign and fraction and replaces just the exponent field.
                a = (a & 0x800FFFFFFFFFFFFFULL) | (e << 52);
            }
            volatile double x = from_bits<double>(a);
            std::fesetround(kHwMode[code]);
            std::feclearexcept(FE_ALL_EXCEPT);
            volatile float r = static_cast<float>(x);
            // Read before nearbyint() runs, so that the flags belong to the narrowing alone.
            signed char hflags = hw_flags();
            // Still under the rounding mode set above; restoring it earlier would make this a
            // round to nearest for each code.
            volatile double ri = std::nearbyint(static_cast<double>(x));
            std::fesetround(FE_TONEAREST);
            float_exception_flags = 0;
            uint32_t got = float64_to_float32(a, code);
            uint32_t want = to_bits<uint32_t>(static_cast<float>(r));
            if (nan32(want)) {
                ASSERT_TRUE(nan32(got));
            } else {
                ASSERT_EQ(want, got) << code << std::hex << " a=" << a;
            }
            ASSERT_EQ(hflags, float_exception_flags) << code << std::hex << " a=" << a;
            // Only the value is compared here. The soft-float function raises inexact for a
            // fractional operand, which nearbyint() does not, so flags are left to the table test.
            uint64_t rti = float64_round_to_int(a, static_cast<signed char>(code));
            if (!nan64(rti)) {
                ASSERT_EQ(to_bits<uint64_t>(static_cast<double>(ri)), rti) << code << std::hex << " a=" << a;
            }

            uint32_t b = gen32.pick();
            volatile float y = from_bits<float>(b);
            if (!nan32(b)) {
                // Widening is exact, so there is no rounding code to pass. NaNs are skipped
                // because their bits have a test of their own.
                ASSERT_EQ(to_bits<uint64_t>(static_cast<double>(y)), float32_to_float64(b));
            }
            std::fesetround(kHwMode[code]);
            volatile float yi = std::nearbyintf(static_cast<float>(y));
            std::fesetround(FE_TONEAREST);
            uint32_t rti32 = float32_round_to_int(b, static_cast<signed char>(code));
            if (!nan32(rti32)) {
                ASSERT_EQ(to_bits<uint32_t>(static_cast<float>(yi)), rti32) << code << std::hex << " b=" << b;
            }
        }
    }
}

TEST(SoftFloat, NaNChoiceAndInvalidOperations)
{
    struct Case {
        uint32_t a, b, want;
        signed char flags;
    };
    // A signaling operand raises invalid and the returned NaN is quiet. Swapping the operands does
    // not change the choice: with equal significands the positive NaN wins, and between two NaNs
    // of one kind the larger significand does. A quiet NaN beats a signaling one, so the third row
    // gives 0x7FC00001 and not 0x7FC00003.
    const Case cases[] = {
        {0x7FC00005, 0xFFC00005, 0x7FC00005, 0},
        {0xFFC00005, 0x7FC00005, 0x7FC00005, 0},
        {0x7F800003, 0x7FC00001, 0x7FC00001, float_flag_invalid},
        {0x7FC00001, 0x7F800003, 0x7FC00001, float_flag_invalid},
        {0x7FC00001, 0x7FC00009, 0x7FC00009, 0},
        {0x7F800001, 0x7F800009, 0x7FC00009, float_flag_invalid},
        {0xFF800001, 0x3F800000, 0xFFC00001, float_flag_invalid},
    };
    for (const Case &c : cases) {
        float_exception_flags = 0;
        EXPECT_EQ(c.want, float32_add(c.a, c.b, 0)) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(c.flags, float_exception_flags);
    }
    float_exception_flags = 0;
    EXPECT_EQ(0xFFF8000000000001ULL, float64_add(0xFFF0000000000001ULL, 0x3FF0000000000000ULL, 0));

    const uint32_t one = 0x3F800000, zero = 0;
    // Captureless lambdas convert to plain function pointers, which lets different operations
    // share one loop. The cases are 0/0, inf/inf, inf - inf, 0 * inf, 1 rem 0, inf rem 1, and the
    // roots of -1 and -inf.
    uint32_t (*const invalid[])() = {
        [] { return float32_div(0, 0, 0); },
        [] { return float32_div(0x7F800000, 0x7F800000, 0); },
        [] { return float32_sub(0x7F800000, 0x7F800000, 0); },
        [] { return float32_mul(0, 0x7F800000, 0); },
        [] { return float32_rem(0x3F800000, 0, 0); },
        [] { return float32_rem(0x7F800000, 0x3F800000, 0); },
        [] { return float32_sqrt(0xBF800000, 0); },
        [] { return float32_sqrt(0xFF800000, 0); },
    };
    for (auto op : invalid) {
        float_exception_flags = 0;
        // With no NaN operand to pass on, the result is the default NaN, which has the sign set
        // and the quiet bit clear.
        EXPECT_EQ(0xFF800001u, op());
        EXPECT_EQ(float_flag_invalid, float_exception_flags);
    }
    // Division by a zero of either sign raises division by zero alone.
    float_exception_flags = 0;
    EXPECT_EQ(0xFF800000u, float32_div(one, 0x80000000, 0));
    EXPECT_EQ(float_flag_divbyzero, float_exception_flags);
    float_exception_flags = 0;
    EXPECT_EQ(0xFFF0000000000001ULL, float64_div(0, 0, 0));
    EXPECT_TRUE(float32_is_signaling_nan(float32_make_nan()));
    // Negation flips the sign bit even on a NaN and does not quiet it.
    EXPECT_EQ(0x7F800001u, float32_negate(0xFF800001));

    float_exception_flags = 0;
    // A NaN operand is quieted and returned with its payload, not replaced by the default NaN.
    EXPECT_EQ(0x7FC00003u, float32_sqrt(0x7F800003, 0));
    EXPECT_EQ(float_flag_invalid, float_exception_flags);
    // Flags accumulate until a caller clears them.
    EXPECT_EQ(0x7F800000u, float32_div(one, zero, 0));
    EXPECT_EQ(float_flag_invalid | float_flag_divbyzero, float_exception_flags);
}

TEST(SoftFloat, NaNConversionsKeepPayloadBits)
{
    float_exception_flags = 0;
    // The 23-bit fraction moves up by 29 places, so payload bit 0 becomes 0x20000000, and the
    // quiet bit is set on top.
    EXPECT_EQ(0x7FF8000020000000ULL, float32_to_float64(0x7F800001));
    EXPECT_EQ(float_flag_invalid, float_exception_flags);
    float_exception_flags = 0;
    EXPECT_EQ(0xFFF8000060000000ULL, float32_to_float64(0xFFC00003));
    EXPECT_EQ(0, float_exception_flags);
    // The only payload bit, bit 28, falls off in the shift down by 29. The quiet bit keeps the
    // result a NaN; an empty fraction would encode infinity.
    EXPECT_EQ(0x7FC00000u, float64_to_float32(0x7FF0000010000000ULL, 0));
    EXPECT_EQ(float_flag_invalid, float_exception_flags);
    float_exception_flags = 0;
    EXPECT_EQ(0xFFC00001u, float64_to_float32(0xFFF8000020000000ULL, 0));
    EXPECT_EQ(0, float_exception_flags);
}

TEST(SoftFloat, TininessAfterRounding)
{
    auto pow2 = [](int e) { return std::ldexp(1.0, e); };
    struct Case {
        double x;
        int code;
        uint32_t want;
        signed char flags;
    };
    // The first row ties between two 24-bit values and rounds up to 2^-126, so it is not tiny. The
    // fifth, 2^-126 - 2^-150, fits in 24 bits with an unbounded exponent, so it is tiny, although
    // the coarser subnormal spacing of 2^-149 then rounds it to the same 0x00800000. The exact
    // 2^-140 is 0x200 units of 2^-149 and raises nothing.
    const Case cases[] = {
        {pow2(-126) * (1 - pow2(-25)), 0, 0x00800000, float_flag_inexact},
        {pow2(-126) * (1 - pow2(-25)), 2, 0x00800000, float_flag_inexact},
        {pow2(-126) * (1 - pow2(-25)), 1, 0x007FFFFF, 0x30},
        {pow2(-126) * (1 - pow2(-25)), 3, 0x007FFFFF, 0x30},
        {pow2(-126) * (1 - pow2(-24)), 0, 0x00800000, 0x30},
        {pow2(-140), 0, 0x00000200, 0},
        {pow2(-140) * (1 + pow2(-30)), 0, 0x00000200, 0x30},
        {std::ldexp(1.0, -1074), 0, 0x00000000, 0x30},
        {std::ldexp(1.0, -1074), 2, 0x00000001, 0x30},
        {-std::ldexp(1.0, -1074), 1, 0x80000001, 0x30},
    };
    for (const Case &c : cases) {
        float_exception_flags = 0;
        EXPECT_EQ(c.want, float64_to_float32(to_bits<uint64_t>(c.x), c.code)) << c.x << " " << c.code;
        EXPECT_EQ(c.flags, float_exception_flags) << c.x << " " << c.code;
    }
    // Detected before rounding, a result that rounds up to the smallest
    // normal number is still tiny; an exact normal one is not.
    float_detect_tininess = 1;
    float_exception_flags = 0;
    EXPECT_EQ(0x00800000u, float64_to_float32(to_bits<uint64_t>(pow2(-126) * (1 - pow2(-25))), 0));
    EXPECT_EQ(0x30, float_exception_flags);
    float_exception_flags = 0;
    EXPECT_EQ(0x00800000u, float64_to_float32(to_bits<uint64_t>(pow2(-126)), 0));
    EXPECT_EQ(0, float_exception_flags);
    // The setting is global and the hardware comparisons expect it to be 0. The checks above are
    // EXPECT and not ASSERT, so a failed one does not return before this reset.
    float_detect_tininess = 0;
}

TEST(SoftFloat, RoundToIntAndRemainderTables)
{
    const float in[] = {0.5f, 1.5f, 2.5f, -0.5f, 0.3f, -0.3f, 0.7f, -0.7f};
    // One row per rounding code, in the order nearest, down, up, toward zero. Ties in the first
    // row go to even, so 0.5 gives 0 while 1.5 and 2.5 both give 2. Negative inputs that round to
    // zero keep their sign, which the comparison of bits can see.
    const float want[4][8] = {
        {0.0f, 2.0f, 2.0f, -0.0f, 0.0f, -0.0f, 1.0f, -1.0f},
        {0.0f, 1.0f, 2.0f, -1.0f, 0.0f, -1.0f, 0.0f, -1.0f},
        {1.0f, 2.0f, 3.0f, -0.0f, 1.0f, -0.0f, 1.0f, -0.0f},
        {0.0f, 1.0f, 2.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f},
    };
    for (int code = 0; code < 4; ++code) {
        for (int i = 0; i < 8; ++i) {
            float_exception_flags = 0;
            EXPECT_EQ(to_bits<uint32_t>(want[code][i]),
                      float32_round_to_int(to_bits<uint32_t>(in[i]), static_cast<signed char>(code)))
                << code << " " << in[i];
            EXPECT_EQ(float_flag_inexact, float_exception_flags);
        }
        float_exception_flags = 0;
        EXPECT_EQ(to_bits<uint32_t>(3.0f), float32_round_to_int(to_bits<uint32_t>(3.0f), static_cast<signed char>(code)));
        EXPECT_EQ(0, float_exception_flags);
    }
    // Each row is dividend, divisor and remainder, with the quotient rounded to nearest even. 7/2
    // = 3.5 rounds to 4 and leaves 7 - 8 = -1, while 5/2 = 2.5 rounds to 2 and leaves 1. An
    // infinite divisor returns the dividend.
    const float rem[][3] = {{5, 2, 1}, {7, 2, -1}, {6, 4, -2}, {10, 4, 2}, {2, 2, 0}, {-2, 2, -0.0f},
                            {-0.0f, 2, -0.0f}, {1, INFINITY, 1}};
    for (const auto &r : rem) {
        float_exception_flags = 0;
        EXPECT_EQ(to_bits<uint32_t>(r[2]), float32_rem(to_bits<uint32_t>(r[0]), to_bits<uint32_t>(r[1]), 0))
            << r[0] << " rem " << r[1];
        EXPECT_EQ(0, float_exception_flags);
    }
}

TEST(SoftFloat, ComparisonsAndQuietness)
{
    const uint32_t p0 = 0, m0 = 0x80000000, one = 0x3F800000, two = 0x40000000;
    const uint32_t m1 = 0xBF800000, m2 = 0xC0000000, qnan = 0x7FC00000, snan = 0x7F800001;
    EXPECT_TRUE(float32_eq(p0, m0));
    EXPECT_FALSE(float32_lt(m0, p0));
    EXPECT_TRUE(float32_le(m0, p0));
    // For negative numbers the encodings run against the values: 0xBF800000 is below 0xC0000000 as
    // an integer, yet -1 is above -2.
    EXPECT_FALSE(float32_le(m1, m2));
    EXPECT_TRUE(float32_lt(m2, m1));
    EXPECT_FALSE(float32_lt(one, one));
    EXPECT_TRUE(float32_le_quiet(one, one));
    EXPECT_TRUE(float32_lt(one, two));
    struct Case {
        bool (*fn)(uint32_t, uint32_t);
        uint32_t a, b;
        signed char flags;
    };
    // Plain less-than raises invalid on a quiet NaN and its quiet variant does not, whereas plain
    // equality is already quiet and has a signaling variant. The quiet less-than still raises
    // invalid for a signaling NaN.
    const Case cases[] = {
        {float32_lt, qnan, one, float_flag_invalid}, {float32_lt_quiet, qnan, one, 0},
        {float32_lt_quiet, snan, one, float_flag_invalid}, {float32_eq, qnan, qnan, 0},
        {float32_eq_signaling, qnan, qnan, float_flag_invalid},
    };
    for (const Case &c : cases) {
        float_exception_flags = 0;
        // A comparison with a NaN is false in each case, even equality of a NaN with itself.
        EXPECT_FALSE(c.fn(c.a, c.b));
        EXPECT_EQ(c.flags, float_exception_flags);
    }
    EXPECT_TRUE(float64_lt(0xBFF0000000000000ULL, 0x3FF0000000000000ULL));
    EXPECT_TRUE(float32_is_inf(0xFF800000) && float32_is_inf(0x7F800000));
    EXPECT_FALSE(float32_is_subnormal(m0));
    EXPECT_TRUE(float32_is_subnormal(0x80000001));
}

TEST(SoftFloat, DirectedOverflowAndExactZeros)
{
    const uint32_t big = 0x7F000000, two = 0x40000000;  // 2^127, 2.0
    // The product 2^128 is out of range. Nearest and upward give infinity, while downward and
    // toward zero stop at the largest finite value; for the negative product, downward and upward
    // trade places.
    const uint32_t want_pos[4] = {0x7F800000, 0x7F7FFFFF, 0x7F800000, 0x7F7FFFFF};
    const uint32_t want_neg[4] = {0xFF800000, 0xFF800000, 0xFF7FFFFF, 0xFF7FFFFF};
    for (int code = 0; code < 4; ++code) {
        float_exception_flags = 0;
        EXPECT_EQ(want_pos[code], float32_mul(big, two, code));
        EXPECT_EQ(0x28, float_exception_flags);
        EXPECT_EQ(want_neg[code], float32_mul(big | 0x80000000, two, code));
        // Zeros of opposite sign add up to +0 except when rounding down, and the exact difference
        // 1.5 - 1.5 below follows the same rule. Two negative zeros stay -0 in each mode.
        EXPECT_EQ(code == 1 ? 0x80000000u : 0u, float32_add(0, 0x80000000, code));
        EXPECT_EQ(0x80000000u, float32_add(0x80000000, 0x80000000, code));
        EXPECT_EQ(code == 1 ? 0x80000000u : 0u, float32_sub(0x3FC00000, 0x3FC00000, code));
    }
    EXPECT_EQ(0x7FEFFFFFFFFFFFFFULL, float64_mul(0x7FEFFFFFFFFFFFFFULL, 0x4000000000000000ULL, 3));
    // The nearest float lies just below the true root of 2, so rounding upward must give the next
    // encoding.
    EXPECT_EQ(0x3FB504F3u, float32_sqrt(two, 0));
    EXPECT_EQ(0x3FB504F4u, float32_sqrt(two, 2));
    EXPECT_EQ(0x3FF6A09E667F3BCDULL, float64_sqrt(0x4000000000000000ULL, 0));
    EXPECT_EQ(0x80000000u, float32_sqrt(0x80000000, 0));
    EXPECT_EQ(0x4000000000000000ULL, float64_round_to_int(0x4004000000000000ULL, 0));  // 2.5
    EXPECT_EQ(0xBFF0000000000000ULL, float64_round_to_int(0xBFD3333333333333ULL, 1));  // -0.3
    // The smallest binary32 subnormal, 2^-149, is a normal binary64 number with biased exponent
    // 1023 - 149 = 874, or 0x36A.
    EXPECT_EQ(0x36A0000000000000ULL, float32_to_float64(1));
    for (int code = 0; code < 4; ++code) {
        EXPECT_EQ(0x80000000u, float64_to_float32(0x8000000000000000ULL, code));
        EXPECT_EQ(0u, float64_to_float32(0, code));
    }
}
