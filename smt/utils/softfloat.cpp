// Software binary32/binary64 arithmetic. Both formats share one template:
// an operation reduces its finite operands to integer significands and
// exponents (value = sig * 2^exp), forms the exact result, or a 128-bit
// approximation of it whose lowest bit is a sticky bit standing for every bit
// dropped below, narrows it to the destination precision plus 7 (binary32) or
// 10 (binary64) extra bits with a sticky lowest bit, and hands that to one
// rounding step that also decides the exception flags. Square roots start
// from a table-driven estimate. No allocation; everything is integer
// arithmetic.
#include "smt/utils/softfloat.h"

#include <utility>

namespace trux {
namespace swflt {

signed char float_exception_flags = 0;
signed char float_detect_tininess = 0;

void float_raise(signed char flags)
{
    float_exception_flags = static_cast<signed char>(float_exception_flags | flags);
}

namespace {

using u128 = unsigned __int128;

template <class U, int EW, int MW, int XW>
struct Fmt {
    using Word = U;
    static constexpr int E = EW;
    static constexpr int M = MW;
    static constexpr int BIAS = (1 << (EW - 1)) - 1;
    static constexpr int EMAX = (1 << EW) - 1;  // all-ones exponent field
    static constexpr int EMIN = 1 - BIAS;       // smallest normal exponent
    static constexpr U SIGN = U(1) << (EW + MW);
    static constexpr U FRAC = (U(1) << MW) - 1;
    static constexpr U EXP = U(EMAX) << MW;
    static constexpr U QUIET = U(1) << (MW - 1);
    static constexpr U DEFAULT_NAN = SIGN | EXP | 1;
    static constexpr U INF = EXP;
    static constexpr U ONE = U(BIAS) << MW;
    static constexpr int X = XW;  // extra bits carried into the rounding step
};
using F32 = Fmt<uint32_t, 8, 23, 7>;
using F64 = Fmt<uint64_t, 11, 52, 10>;

template <class F>
inline bool is_nan(typename F::Word a)
{
    return (a & F::EXP) == F::EXP && (a & F::FRAC) != 0;
}
template <class F>
inline bool is_snan(typename F::Word a)
{
    return is_nan<F>(a) && !(a & F::QUIET);
}
template <class F>
inline bool is_inf(typename F::Word a)
{
    return (a & ~F::SIGN) == F::INF;
}
template <class F>
inline bool is_zero(typename F::Word a)
{
    return (a & ~F::SIGN) == 0;
}
template <class F>
inline bool sign_of(typename F::Word a)
{
    return (a & F::SIGN) != 0;
}
template <class F>
inline typename F::Word signed_word(bool s, typename F::Word mag)
{
    return s ? (mag | F::SIGN) : mag;
}

inline int count_leading_zeros64(uint64_t a);

inline int bitlen(u128 v)
{
    uint64_t hi = static_cast<uint64_t>(v >> 64);
    if (hi) {
        return 128 - count_leading_zeros64(hi);
    }
    uint64_t lo = static_cast<uint64_t>(v);
    return lo ? 64 - count_leading_zeros64(lo) : 0;
}

// 8 minus the bit length of each byte value: the leading zeros of a byte.
constexpr struct LeadingZeroTable {
    int8_t v[256];
    constexpr LeadingZeroTable() : v()
    {
        for (int i = 0; i < 256; ++i) {
            int len = 0;
            for (int x = i; x; x >>= 1) {
                ++len;
            }
            v[i] = static_cast<int8_t>(8 - len);
        }
    }
} countLeadingZerosHigh;

// Leading zeros of a word, narrowing it in steps of 16 and 8 bits down to the
// top byte and finishing with the byte table (32 for 0).
inline int count_leading_zeros32(uint32_t a)
{
    int n = 0;
    if (a < 0x10000) {
        n += 16;
        a <<= 16;
    }
    if (a < 0x1000000) {
        n += 8;
        a <<= 8;
    }
    return n + countLeadingZerosHigh.v[a >> 24];
}

inline int count_leading_zeros64(uint64_t a)
{
    int n = 0;
    if (a < (uint64_t(1) << 32)) {
        n += 32;
    } else {
        a >>= 32;
    }
    return n + count_leading_zeros32(static_cast<uint32_t>(a));
}

template <class U>
inline int count_leading_zeros(U a)
{
    if constexpr (sizeof(U) == 4)
        return count_leading_zeros32(a);
    else
        return count_leading_zeros64(a);
}

// The full 128-bit product of two 64-bit words, from four products of their
// 32-bit halves.
inline u128 mul64_to_128(uint64_t a, uint64_t b)
{
    uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
    uint64_t lo = a_lo * b_lo, mid1 = a_lo * b_hi, mid2 = a_hi * b_lo, hi = a_hi * b_hi;
    uint64_t mid = mid1 + mid2;
    if (mid < mid1) {
        hi += uint64_t(1) << 32;  // carry out of the middle sum
    }
    uint64_t low = lo + (mid << 32);
    if (low < lo) {
        ++hi;
    }
    hi += mid >> 32;
    return (u128(hi) << 64) | low;
}

// Right shift by n with the dropped bits ORed into bit 0.
inline u128 shift_jam(u128 v, int n)
{
    if (n <= 0) {
        return v;
    }
    if (n >= 128) {
        return v != 0;
    }
    return (v >> n) | ((v & ((u128(1) << n) - 1)) != 0);
}

// Finite operand as sig * 2^exp.
template <class F>
inline void unpack(typename F::Word a, u128 &sig, int &exp)
{
    int bexp = static_cast<int>((a >> F::M) & F::EMAX);
    sig = a & F::FRAC;
    if (bexp) {
        sig |= u128(1) << F::M;
        exp = bexp - F::BIAS - F::M;
    } else {
        exp = F::EMIN - F::M;
    }
}

// Finite non-zero operand with its most significant bit moved to bit M.
template <class F>
inline void unpack_normalised(typename F::Word a, u128 &sig, int &exp)
{
    using U = typename F::Word;
    constexpr int W = static_cast<int>(sizeof(U)) * 8;
    unpack<F>(a, sig, exp);
    int sh = count_leading_zeros<U>(static_cast<U>(sig)) - (W - 1 - F::M);
    sig <<= sh;
    exp -= sh;
}

// The rounding step. The result arrives as a sign, the biased exponent its
// leading bit would have, and a significand of M + 1 + X bits: the leading bit
// at bit M + X (below that only when the exponent is at or under 0), then the
// destination precision, then X extra bits whose lowest is sticky (the OR of
// every bit dropped before). X is 7 for binary32, 10 for binary64.
template <class F>
typename F::Word round_pack_format(bool sign, int exp, typename F::Word sig, int mode)
{
    using U = typename F::Word;
    constexpr int X = F::X;
    constexpr U HALF = U(1) << (X - 1);
    constexpr U EXTRA = (U(1) << X) - 1;
    constexpr U CARRY = U(1) << (F::M + X + 1);  // the bit a rounding carry reaches
    U inc;
    switch (static_cast<signed char>(mode)) {
    case float_round_down:
        inc = sign ? EXTRA : 0;
        break;
    case float_round_up:
        inc = sign ? 0 : EXTRA;
        break;
    case float_round_to_zero:
        inc = 0;
        break;
    default:
        inc = HALF;
        break;
    }
    if (exp > F::EMAX - 1 || (exp == F::EMAX - 1 && sig + inc >= CARRY)) {
        float_raise(float_flag_overflow | float_flag_inexact);
        return signed_word<F>(sign, inc ? F::INF : F::INF - 1);
    }
    U base;  // exponent field below the leading bit, so that a carry moves it up
    if (exp < 1) {
        // Tiny unless rounding with an unbounded exponent reaches the
        // smallest normal number (or always, when detected before rounding).
        bool tiny = float_detect_tininess == 1 || exp < 0 || sig + inc < CARRY;
        int n = 1 - exp;
        sig = n < F::M + X + 2 ? (sig >> n) | ((sig & ((U(1) << n) - 1)) != 0) : U(sig != 0);
        if (tiny && (sig & EXTRA)) {
            float_raise(float_flag_underflow);
        }
        base = 0;
    } else {
        base = U(exp - 1) << F::M;
    }
    U extra = sig & EXTRA;
    if (extra) {
        float_raise(float_flag_inexact);
    }
    U z = (sig + inc) >> X;
    if (extra == HALF && inc == HALF) {
        z &= ~U(1);  // a tie goes to the even neighbour
    }
    if (z == 0) {
        return signed_word<F>(sign, 0);
    }
    return signed_word<F>(sign, base + z);
}

// The rounding step of each format.
float32 roundAndPackFloat32(bool sign, int exp, uint32_t sig, int mode) { return round_pack_format<F32>(sign, exp, sig, mode); }
float64 roundAndPackFloat64(bool sign, int exp, uint64_t sig, int mode) { return round_pack_format<F64>(sign, exp, sig, mode); }

template <class F>
typename F::Word round_pack_bits(bool sign, int exp, typename F::Word sig, int mode)
{
    if constexpr (F::M == F32::M)
        return roundAndPackFloat32(sign, exp, sig, mode);
    else
        return roundAndPackFloat64(sign, exp, sig, mode);
}

// Rounds (-1)^sign * sig * 2^exp, sig an exact value or one whose lowest bit
// is sticky with at least M + X + 1 significant bits above it: brings it to
// the rounding step's form, jamming the bits below the extra ones.
template <class F>
typename F::Word round_pack(bool sign, int exp, u128 sig, int mode)
{
    using U = typename F::Word;
    if (sig == 0) {
        return signed_word<F>(sign, 0);
    }
    int msb = bitlen(sig) - 1;
    int top = F::M + F::X;
    sig = msb > top ? shift_jam(sig, msb - top) : sig << (top - msb);
    return round_pack_bits<F>(sign, exp + msb + F::BIAS, static_cast<U>(sig), mode);
}

// NaN result of a two-operand operation with at least one NaN operand.
template <class F>
typename F::Word propagate_nan_format(typename F::Word a, typename F::Word b)
{
    using U = typename F::Word;
    bool a_nan = is_nan<F>(a), b_nan = is_nan<F>(b);
    bool a_sig = is_snan<F>(a), b_sig = is_snan<F>(b);
    U aq = a | F::QUIET, bq = b | F::QUIET;
    if (a_sig || b_sig) {
        float_raise(float_flag_invalid);
    }
    if (a_sig) {
        if (!b_sig) {
            return b_nan ? bq : aq;
        }
    } else if (a_nan) {
        if (!b_nan || b_sig) {
            return aq;
        }
    } else {
        return bq;
    }
    U am = aq & ~F::SIGN, bm = bq & ~F::SIGN;
    if (am != bm) {
        return am > bm ? aq : bq;
    }
    return aq < bq ? aq : bq;
}

float32 propagateFloat32NaN(float32 a, float32 b) { return propagate_nan_format<F32>(a, b); }
float64 propagateFloat64NaN(float64 a, float64 b) { return propagate_nan_format<F64>(a, b); }

template <class F>
typename F::Word propagate_nan(typename F::Word a, typename F::Word b)
{
    if constexpr (F::M == F32::M)
        return propagateFloat32NaN(a, b);
    else
        return propagateFloat64NaN(a, b);
}

template <class F>
typename F::Word propagate_nan1(typename F::Word a)
{
    if (is_snan<F>(a)) {
        float_raise(float_flag_invalid);
    }
    return a | F::QUIET;
}

template <class F>
typename F::Word invalid()
{
    float_raise(float_flag_invalid);
    return F::DEFAULT_NAN;
}

template <class F>
typename F::Word add_sub(typename F::Word a, typename F::Word b, bool negate_b, int mode)
{
    using U = typename F::Word;
    if (is_nan<F>(a) || is_nan<F>(b)) {
        return propagate_nan<F>(a, b);
    }
    bool sa = sign_of<F>(a);
    bool sb = sign_of<F>(b) != negate_b;
    if (is_inf<F>(a)) {
        if (is_inf<F>(b) && sa != sb) {
            return invalid<F>();
        }
        return a;
    }
    if (is_inf<F>(b)) {
        return signed_word<F>(sb, F::INF);
    }
    U ma = a & ~F::SIGN, mb = b & ~F::SIGN;
    if (ma == 0 && mb == 0) {
        if (sa == sb) {
            return signed_word<F>(sa, 0);
        }
        return signed_word<F>(static_cast<signed char>(mode) == float_round_down, 0);
    }
    if (mb == 0) {
        return a;
    }
    if (ma == 0) {
        return signed_word<F>(sb, mb);
    }
    u128 siga, sigb;
    int ea, eb;
    unpack<F>(a, siga, ea);
    unpack<F>(b, sigb, eb);
    if (ea < eb) {
        std::swap(siga, sigb);
        std::swap(ea, eb);
        std::swap(sa, sb);
    }
    // The operand with the larger exponent goes to the top of the word; the
    // other is aligned below it, its far-out bits jammed into a sticky bit.
    constexpr int S = 123 - F::M;
    u128 x = siga << S;
    int d = ea - eb;
    u128 y = d <= S ? sigb << (S - d) : shift_jam(sigb, d - S);
    int exp = ea - S;
    u128 r;
    bool sign;
    if (sa == sb) {
        r = x + y;
        sign = sa;
    } else if (x >= y) {
        r = x - y;
        sign = sa;
    } else {
        r = y - x;
        sign = sb;
    }
    if (r == 0) {
        return signed_word<F>(static_cast<signed char>(mode) == float_round_down, 0);
    }
    return round_pack<F>(sign, exp, r, mode);
}

template <class F>
typename F::Word mul(typename F::Word a, typename F::Word b, int mode)
{
    if (is_nan<F>(a) || is_nan<F>(b)) {
        return propagate_nan<F>(a, b);
    }
    bool sign = sign_of<F>(a) != sign_of<F>(b);
    if (is_inf<F>(a) || is_inf<F>(b)) {
        if (is_zero<F>(a) || is_zero<F>(b)) {
            return invalid<F>();
        }
        return signed_word<F>(sign, F::INF);
    }
    if (is_zero<F>(a) || is_zero<F>(b)) {
        return signed_word<F>(sign, 0);
    }
    u128 siga, sigb;
    int ea, eb;
    unpack<F>(a, siga, ea);
    unpack<F>(b, sigb, eb);
    if constexpr (sizeof(typename F::Word) == 8) {
        return round_pack<F>(sign, ea + eb, mul64_to_128(static_cast<uint64_t>(siga), static_cast<uint64_t>(sigb)),
                             mode);
    } else {
        return round_pack<F>(sign, ea + eb, u128(static_cast<uint64_t>(siga) * static_cast<uint64_t>(sigb)), mode);
    }
}

template <class F>
typename F::Word div(typename F::Word a, typename F::Word b, int mode)
{
    if (is_nan<F>(a) || is_nan<F>(b)) {
        return propagate_nan<F>(a, b);
    }
    bool sign = sign_of<F>(a) != sign_of<F>(b);
    if (is_inf<F>(a)) {
        if (is_inf<F>(b)) {
            return invalid<F>();
        }
        return signed_word<F>(sign, F::INF);
    }
    if (is_inf<F>(b)) {
        return signed_word<F>(sign, 0);
    }
    if (is_zero<F>(b)) {
        if (is_zero<F>(a)) {
            return invalid<F>();
        }
        float_raise(float_flag_divbyzero);
        return signed_word<F>(sign, F::INF);
    }
    if (is_zero<F>(a)) {
        return signed_word<F>(sign, 0);
    }
    u128 siga, sigb;
    int ea, eb;
    unpack_normalised<F>(a, siga, ea);
    unpack_normalised<F>(b, sigb, eb);
    if constexpr (sizeof(typename F::Word) == 4) {
        // One 64-by-32-bit division: the 24-bit dividend moved to the top of
        // the 64-bit word leaves a quotient of at least 40 bits, and a
        // non-zero remainder becomes its sticky bit.
        uint64_t n = static_cast<uint64_t>(siga) << 40;
        uint32_t d = static_cast<uint32_t>(sigb);
        uint64_t q = n / d;
        q = (q << 1) | (n % d != 0);
        return round_pack<F>(sign, ea - eb - 41, q, mode);
    }
    constexpr int K = 125 - F::M;
    u128 n = siga << K;
    u128 q = n / sigb;
    u128 r = n % sigb;
    q = (q << 1) | (r != 0);
    return round_pack<F>(sign, ea - eb - K - 1, q, mode);
}

// Square-root seed: adjustments, indexed by the top four fraction bits of the
// normalised operand, to a linear guess at the root. With t the leading bit
// and the next 14 fraction bits of the operand (0x4000 to 0x7FFF), the guess
// is 0x4000 + t - odd[i] for an odd biased exponent and 0x8000 + t - even[i]
// for an even one: the root's top 16 bits to within about 2^-7.8.
const uint16_t sqrtOddAdjustments[16] = {0x0004, 0x0022, 0x005D, 0x00B1, 0x011D, 0x019F, 0x0236, 0x02E0,
                                         0x039C, 0x0468, 0x0545, 0x0631, 0x072B, 0x0832, 0x0946, 0x0A67};
const uint16_t sqrtEvenAdjustments[16] = {0x0A2D, 0x08AF, 0x075A, 0x0629, 0x051A, 0x0429, 0x0356, 0x029E,
                                          0x0200, 0x0179, 0x0109, 0x00AF, 0x0068, 0x0034, 0x0012, 0x0002};

// Double-width word for the square root's radicand.
template <class U>
struct Wide;
template <>
struct Wide<uint32_t> {
    using type = uint64_t;
};
template <>
struct Wide<uint64_t> {
    using type = u128;
};

template <class F>
typename F::Word sqrt(typename F::Word a, int mode)
{
    using U = typename F::Word;
    using D = typename Wide<U>::type;
    constexpr int W = static_cast<int>(sizeof(U)) * 8;
    if (is_nan<F>(a)) {
        return propagate_nan1<F>(a);
    }
    if (is_zero<F>(a)) {
        return a;
    }
    if (sign_of<F>(a)) {
        return invalid<F>();
    }
    if (is_inf<F>(a)) {
        return a;
    }
    u128 s;
    int e;
    unpack_normalised<F>(a, s, e);
    int bexp = e + F::M + F::BIAS;  // biased exponent, below 1 for subnormals
    bool odd = bexp & 1;
    // The operand's significand fills a word; the root of n = sig * 2^(W-1)
    // (odd exponent) or sig * 2^W (even) is the result's significand, in
    // [2^(W-1), 2^W), with one bit more than the rounding step takes.
    U sig = static_cast<U>(s) << (W - 1 - F::M);
    int idx = static_cast<int>(sig >> (W - 5)) & 15;
    uint32_t top = static_cast<uint32_t>(sig >> (W - 15));
    uint32_t guess = odd ? 0x4000 + top - sqrtOddAdjustments[idx] : 0x8000 + top - sqrtEvenAdjustments[idx];
    D n = D(sig) << (odd ? W - 1 : W);
    D z = D(guess) << (W - 16);
    // Newton steps, each squaring the relative error; with the floor divisions
    // z stays at or above the integer root and ends at most 1 above it.
    for (int step = 0; step < (W == 32 ? 2 : 3); ++step) {
        z = (z + n / z) >> 1;
    }
    // The estimate decides the rounding unless its low bits lie next to a
    // rounding boundary (a multiple of 2^X: the halfway point or an exact
    // value); there the integer root and its remainder settle it.
    constexpr D NEAR = (D(1) << F::X) - 1;
    D jam = 1;
    if ((z & NEAR) <= 2) {
        while (z * z > n) {
            --z;
        }
        jam = (z & 1) | (z * z != n);
    }
    U root = static_cast<U>(z >> 1) | static_cast<U>(jam);
    return round_pack_bits<F>(false, ((bexp - F::BIAS) >> 1) + F::BIAS, root, mode);
}

template <class F>
typename F::Word rem(typename F::Word a, typename F::Word b, int mode)
{
    if (is_nan<F>(a) || is_nan<F>(b)) {
        return propagate_nan<F>(a, b);
    }
    if (is_inf<F>(a) || is_zero<F>(b)) {
        return invalid<F>();
    }
    if (is_inf<F>(b) || is_zero<F>(a)) {
        return a;
    }
    bool sa = sign_of<F>(a);
    u128 siga, sigb;
    int ea, eb;
    unpack<F>(a, siga, ea);
    unpack<F>(b, sigb, eb);
    u128 r, unit;
    bool q_odd;
    int e;
    if (ea >= eb) {
        // |a| mod |b| one quotient bit at a time, in units of 2^eb.
        r = siga % sigb;
        q_odd = (siga / sigb) & 1;
        for (int i = 0; i < ea - eb; ++i) {
            r <<= 1;
            q_odd = r >= sigb;
            if (q_odd) {
                r -= sigb;
            }
        }
        unit = sigb;
        e = eb;
    } else {
        int d = eb - ea;
        if (d > 60) {
            return a;
        }
        unit = sigb << d;
        r = siga % unit;
        q_odd = (siga / unit) & 1;
        e = ea;
    }
    bool sign = sa;
    if (2 * r > unit || (2 * r == unit && q_odd)) {
        r = unit - r;
        sign = !sign;
    }
    if (r == 0) {
        return signed_word<F>(sa, 0);
    }
    return round_pack<F>(sign, e, r, mode);
}

template <class F>
typename F::Word round_to_int(typename F::Word a, signed char mode)
{
    using U = typename F::Word;
    int bexp = static_cast<int>((a >> F::M) & F::EMAX);
    bool sign = sign_of<F>(a);
    if (bexp >= F::BIAS + F::M) {
        return is_nan<F>(a) ? propagate_nan1<F>(a) : a;
    }
    if (bexp <= F::BIAS - 1) {
        if (is_zero<F>(a)) {
            return a;
        }
        float_raise(float_flag_inexact);
        switch (mode) {
        case float_round_down:
            return sign ? (F::SIGN | F::ONE) : 0;
        case float_round_up:
            return sign ? F::SIGN : F::ONE;
        case float_round_to_zero:
            return signed_word<F>(sign, 0);
        default:
            if (bexp == F::BIAS - 1 && (a & F::FRAC) != 0) {
                return signed_word<F>(sign, F::ONE);
            }
            return signed_word<F>(sign, 0);
        }
    }
    U unit = U(1) << (F::BIAS + F::M - bexp);
    U z = a;
    switch (mode) {
    case float_round_down:
        if (sign) {
            z += unit - 1;
        }
        break;
    case float_round_up:
        if (!sign) {
            z += unit - 1;
        }
        break;
    case float_round_to_zero:
        break;
    default:
        z += unit >> 1;
        if ((z & (unit - 1)) == 0) {
            z &= ~unit;
        }
        break;
    }
    z &= ~(unit - 1);
    if (z != a) {
        float_raise(float_flag_inexact);
    }
    return z;
}

template <class F>
bool eq(typename F::Word a, typename F::Word b, bool signaling)
{
    if (is_nan<F>(a) || is_nan<F>(b)) {
        if (signaling || is_snan<F>(a) || is_snan<F>(b)) {
            float_raise(float_flag_invalid);
        }
        return false;
    }
    return a == b || ((a | b) & ~F::SIGN) == 0;
}

template <class F>
bool cmp(typename F::Word a, typename F::Word b, bool or_equal, bool signaling)
{
    if (is_nan<F>(a) || is_nan<F>(b)) {
        if (signaling || is_snan<F>(a) || is_snan<F>(b)) {
            float_raise(float_flag_invalid);
        }
        return false;
    }
    bool sa = sign_of<F>(a), sb = sign_of<F>(b);
    bool both_zero = ((a | b) & ~F::SIGN) == 0;
    if (sa != sb) {
        return or_equal ? (sa || both_zero) : (sa && !both_zero);
    }
    if (a == b) {
        return or_equal;
    }
    return (a < b) != sa;
}

} // namespace

// ---------------------------------------------------------------------------
// binary32

float32 float32_add(float32 a, float32 b, int mode) { return add_sub<F32>(a, b, false, mode); }
float32 float32_sub(float32 a, float32 b, int mode) { return add_sub<F32>(a, b, true, mode); }
float32 float32_mul(float32 a, float32 b, int mode) { return mul<F32>(a, b, mode); }
float32 float32_div(float32 a, float32 b, int mode) { return div<F32>(a, b, mode); }
float32 float32_rem(float32 a, float32 b, int mode) { return rem<F32>(a, b, mode); }
float32 float32_sqrt(float32 a, int mode) { return sqrt<F32>(a, mode); }
float32 float32_round_to_int(float32 a, signed char mode) { return round_to_int<F32>(a, mode); }

float64 float32_to_float64(float32 a)
{
    bool s = sign_of<F32>(a);
    if (is_nan<F32>(a)) {
        if (is_snan<F32>(a)) {
            float_raise(float_flag_invalid);
        }
        return signed_word<F64>(s, F64::EXP | F64::QUIET | (float64(a & F32::FRAC) << 29));
    }
    if (is_inf<F32>(a)) {
        return signed_word<F64>(s, F64::INF);
    }
    if (is_zero<F32>(a)) {
        return signed_word<F64>(s, 0);
    }
    u128 sig;
    int e;
    unpack<F32>(a, sig, e);
    return round_pack<F64>(s, e, sig, float_round_nearest_even);
}

float32 float64_to_float32(float64 a, int mode)
{
    bool s = sign_of<F64>(a);
    if (is_nan<F64>(a)) {
        if (is_snan<F64>(a)) {
            float_raise(float_flag_invalid);
        }
        return signed_word<F32>(s, F32::EXP | F32::QUIET | static_cast<float32>((a >> 29) & 0x3FFFFF));
    }
    if (is_inf<F64>(a)) {
        return signed_word<F32>(s, F32::INF);
    }
    if (is_zero<F64>(a)) {
        return signed_word<F32>(s, 0);
    }
    u128 sig;
    int e;
    unpack<F64>(a, sig, e);
    return round_pack<F32>(s, e, sig, mode);
}

bool float32_eq(float32 a, float32 b) { return eq<F32>(a, b, false); }
bool float32_eq_signaling(float32 a, float32 b) { return eq<F32>(a, b, true); }
bool float32_le(float32 a, float32 b) { return cmp<F32>(a, b, true, true); }
bool float32_lt(float32 a, float32 b) { return cmp<F32>(a, b, false, true); }
bool float32_le_quiet(float32 a, float32 b) { return cmp<F32>(a, b, true, false); }
bool float32_lt_quiet(float32 a, float32 b) { return cmp<F32>(a, b, false, false); }

bool float32_is_nan(float32 a) { return is_nan<F32>(a); }
bool float32_is_signaling_nan(float32 a) { return is_snan<F32>(a); }
bool float32_is_inf(float32 a) { return is_inf<F32>(a); }
bool float32_is_zero(float32 a) { return is_zero<F32>(a); }
bool float32_is_subnormal(float32 a) { return (a & F32::EXP) == 0 && (a & F32::FRAC) != 0; }
int float32_sign(float32 a) { return sign_of<F32>(a); }
float32 float32_set_sign(float32 a, char s) { return s ? (a | F32::SIGN) : (a & ~F32::SIGN); }
float32 float32_negate(float32 a) { return a ^ F32::SIGN; }
float32 float32_make_nan() { return F32::DEFAULT_NAN; }
float32 float32_make_inf() { return F32::INF; }

// ---------------------------------------------------------------------------
// binary64

float64 float64_add(float64 a, float64 b, int mode) { return add_sub<F64>(a, b, false, mode); }
float64 float64_sub(float64 a, float64 b, int mode) { return add_sub<F64>(a, b, true, mode); }
float64 float64_mul(float64 a, float64 b, int mode) { return mul<F64>(a, b, mode); }
float64 float64_div(float64 a, float64 b, int mode) { return div<F64>(a, b, mode); }
float64 float64_rem(float64 a, float64 b, int mode) { return rem<F64>(a, b, mode); }
float64 float64_sqrt(float64 a, int mode) { return sqrt<F64>(a, mode); }
float64 float64_round_to_int(float64 a, signed char mode) { return round_to_int<F64>(a, mode); }

bool float64_eq(float64 a, float64 b) { return eq<F64>(a, b, false); }
bool float64_eq_signaling(float64 a, float64 b) { return eq<F64>(a, b, true); }
bool float64_le(float64 a, float64 b) { return cmp<F64>(a, b, true, true); }
bool float64_lt(float64 a, float64 b) { return cmp<F64>(a, b, false, true); }
bool float64_le_quiet(float64 a, float64 b) { return cmp<F64>(a, b, true, false); }
bool float64_lt_quiet(float64 a, float64 b) { return cmp<F64>(a, b, false, false); }

bool float64_is_nan(float64 a) { return is_nan<F64>(a); }
bool float64_is_signaling_nan(float64 a) { return is_snan<F64>(a); }
bool float64_is_inf(float64 a) { return is_inf<F64>(a); }
bool float64_is_zero(float64 a) { return is_zero<F64>(a); }
bool float64_is_subnormal(float64 a) { return (a & F64::EXP) == 0 && (a & F64::FRAC) != 0; }
int float64_sign(float64 a) { return sign_of<F64>(a); }
float64 float64_set_sign(float64 a, char s) { return s ? (a | F64::SIGN) : (a & ~F64::SIGN); }
float64 float64_negate(float64 a) { return a ^ F64::SIGN; }
float64 float64_make_nan() { return F64::DEFAULT_NAN; }
float64 float64_make_inf() { return F64::INF; }

} // namespace swflt
} // namespace trux
