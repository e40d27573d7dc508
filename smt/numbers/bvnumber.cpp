// Bit-vector arithmetic: machine-word paths for values below bit 62, GMP
// (through the rational type's shared scratch integers) beyond.
#include "smt/numbers/bvnumber.h"

namespace trux {

namespace {

inline bool small_int(const QNumber &x, long *v)
{
    return x.is_small() && x.get_long(v);
}

inline int bitlen(unsigned long v) { return v ? 64 - __builtin_clzl(v) : 0; }

} // namespace

QNumber BVNumber::pow2(unsigned long n)
{
    QNumber r;
    pow2(n, r);
    return r;
}

void BVNumber::pow2(unsigned long n, QNumber &out)
{
    if (n <= 61) {
        out = 1L << n;
        out.self_shrink();
        return;
    }
    mpz_set_ui(QNumber::gmp_tmp.t[0], 0);
    mpz_setbit(QNumber::gmp_tmp.t[0], n);
    out.set_mpz(QNumber::gmp_tmp.t[0]);
}

// A word holds bits up to 62 directly. Clearing a higher bit of a
// non-negative word changes nothing; a negative word has every high bit
// set, so clearing one goes through GMP like any other two's-complement
// operation (set_bit(-1, 100, false) is -1 - 2^100, not -1).
void BVNumber::set_bit(QNumber &x, unsigned long i, bool b)
{
    long v;
    if (small_int(x, &v) && (i <= 62 || (!b && v >= 0))) {
        if (i <= 62) {
            x = b ? (v | (1L << i)) : (v & ~(1L << i));
            x.self_shrink();
        }
        return;
    }
    x.get_mpz_num(QNumber::gmp_tmp.t[0]);
    if (b) {
        mpz_setbit(QNumber::gmp_tmp.t[0], i);
    } else {
        mpz_clrbit(QNumber::gmp_tmp.t[0], i);
    }
    x.set_mpz(QNumber::gmp_tmp.t[0]);
}

void BVNumber::bit_left_shift(const QNumber &x, unsigned long n, QNumber &out)
{
    long v;
    if (n == 0) {
        out = x;
        out.self_shrink();
        return;
    }
    if (small_int(x, &v) && v >= 0 && n < 62 && bitlen(static_cast<unsigned long>(v)) + n <= 62) {
        out = v << n;
        out.self_shrink();
        return;
    }
    x.get_mpz_num(QNumber::gmp_tmp.t[0]);
    mpz_mul_2exp(QNumber::gmp_tmp.t[0], QNumber::gmp_tmp.t[0], n);
    out.set_mpz(QNumber::gmp_tmp.t[0]);
}

QNumber BVNumber::bit_right_shift(const QNumber &x, unsigned long n)
{
    QNumber r;
    bit_right_shift(x, n, r);
    return r;
}

void BVNumber::bit_right_shift(const QNumber &x, unsigned long n, QNumber &out)
{
    long v;
    if (n == 0) {
        out = x;
        out.self_shrink();
        return;
    }
    // floor(x / 2^n) of a negative word is -1 once every bit is shifted
    // out (bit_right_shift(-5, 64) is -1), not 0.
    if (small_int(x, &v)) {
        out = n <= 63 ? (v >> n) : (v < 0 ? -1L : 0L);
        out.self_shrink();
        return;
    }
    x.get_mpz_num(QNumber::gmp_tmp.t[0]);
    mpz_fdiv_q_2exp(QNumber::gmp_tmp.t[0], QNumber::gmp_tmp.t[0], n);
    out.set_mpz(QNumber::gmp_tmp.t[0]);
}

// A negative x never fits w bits: it always becomes x mod 2^w, whatever
// the width (trim(-1, 100) is 2^100 - 1; left alone it would stay -1).
void BVNumber::trim(QNumber &x, unsigned long w)
{
    long v;
    if (small_int(x, &v)) {
        if (v >= 0) {
            if (w <= 63 && (v >> w) != 0) {
                x = static_cast<long>(static_cast<unsigned long>(v) & ((1UL << w) - 1));
                x.self_shrink();
            }
            return;
        }
        if (w <= 62) {
            x = static_cast<long>(static_cast<unsigned long>(v) & ((1UL << w) - 1));
            x.self_shrink();
            return;
        }
    }
    x.get_mpz_num(QNumber::gmp_tmp.t[0]);
    if (mpz_sgn(QNumber::gmp_tmp.t[0]) >= 0 && mpz_sizeinbase(QNumber::gmp_tmp.t[0], 2) <= w) {
        x.self_shrink();
        return;
    }
    mpz_fdiv_r_2exp(QNumber::gmp_tmp.t[0], QNumber::gmp_tmp.t[0], w);
    x.set_mpz(QNumber::gmp_tmp.t[0]);
}

QNumber BVNumber::neg(unsigned long w, const QNumber &x)
{
    if (x.sign() == 0) {
        return QNumber();
    }
    QNumber r = pow2(w);
    r -= x;
    r.self_shrink();
    return r;
}

QNumber BVNumber::twos_complement(const QNumber &x, unsigned long w)
{
    QNumber r(x);
    if (r.sign() < 0) {
        r += pow2(w);
    }
    r.self_shrink();
    return r;
}

namespace {

// True when s >= w (s a non-negative integer).
bool shift_covers_width(const QNumber &s, unsigned long w, unsigned long *shift)
{
    long v;
    if (s.get_long(&v)) {
        if (v < 0 || static_cast<unsigned long>(v) >= w) {
            return v >= 0;
        }
        *shift = static_cast<unsigned long>(v);
        return false;
    }
    // A shift amount beyond a machine word covers every width a value can
    // have in memory: the result is 0 at once, where shifting one bit at a
    // time would take 2^63 steps (lshl(2^64 - 1, 1, 2^63)).
    return true;
}

} // namespace

void BVNumber::lshl(unsigned long w, QNumber x, QNumber s, QNumber &out)
{
    unsigned long n = 0;
    if (shift_covers_width(s, w, &n)) {
        out = 0L;
        out.self_shrink();
        return;
    }
    bit_left_shift(x, n, out);
    trim(out, w);
}

void BVNumber::lshr(unsigned long w, QNumber x, QNumber s, QNumber &out)
{
    unsigned long n = 0;
    if (shift_covers_width(s, w, &n)) {
        out = 0L;
        out.self_shrink();
        return;
    }
    bit_right_shift(x, n, out);
}

unsigned long BVNumber::count_leading_zeros_big(const QNumber &x, unsigned long w)
{
    if (x.sign() == 0) {
        return w;
    }
    x.get_mpz_num(QNumber::gmp_tmp.t[0]);
    size_t bits = mpz_sizeinbase(QNumber::gmp_tmp.t[0], 2);
    return bits > w ? 0 : w - bits;
}

mpz_ptr BVNumber::gmp_scratch(int i)
{
    return i == 0 ? QNumber::gmp_tmp.t[0] : QNumber::gmp_tmp.t[1];
}

static constexpr unsigned char clz_byte(unsigned v)
{
    unsigned char n = 8;
    while (v) {
        --n;
        v >>= 1;
    }
    return n;
}

#define TRUX_CLZ4(b) clz_byte(b), clz_byte(b + 1), clz_byte(b + 2), clz_byte(b + 3)
#define TRUX_CLZ16(b) TRUX_CLZ4(b), TRUX_CLZ4(b + 4), TRUX_CLZ4(b + 8), TRUX_CLZ4(b + 12)
#define TRUX_CLZ64(b) TRUX_CLZ16(b), TRUX_CLZ16(b + 16), TRUX_CLZ16(b + 32), TRUX_CLZ16(b + 48)
const unsigned char BVNumber::count_tbl[256] = {TRUX_CLZ64(0), TRUX_CLZ64(64), TRUX_CLZ64(128),
                                                TRUX_CLZ64(192)};
#undef TRUX_CLZ64
#undef TRUX_CLZ16
#undef TRUX_CLZ4

} // namespace trux
