// Exact rationals: the two-word small form with overflow-checked machine
// arithmetic, and the GMP big form it falls back to. Every operation leaves
// its result normalised (reduced, positive denominator, zero as 0/1).
#include "smt/utils/qnumber.h"

#include "smt/utils/exception.h"

#include <gmpxx.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace trux {

// A value lives in two words: with d_ positive it is n_/d_, and with d_ equal to 0 the word n_
// holds a pointer to an owned pair of GMP integers. The compound operators try the small routines
// first, which report overflow before changing anything, and then run add_big or mul_big from the
// untouched operands. LONG_MIN is kept out of the small form, so negating a small part cannot
// overflow. Fitting a word again does not by itself bring a result back to the small form;
// self_shrink does that on request, and comparison and hashing therefore work by value across both
// forms. The gcd table and the GMP scratch integers are static state shared by all numbers.
int64_t gcd_cache[1024 * 1024];

QNumber::GmpTemporaries::GmpTemporaries()
{
    // GMP requires an mpz_t to be initialised before its first use; doing it once here spares the
    // arithmetic an allocation for each intermediate.
    for (auto &z : t) {
        mpz_init(z);
    }
}

QNumber::GmpTemporaries::~GmpTemporaries()
{
    for (auto &z : t) {
        mpz_clear(z);
    }
}

// Scratch space whose contents do not survive a call to another member that uses it: normalize()
// overwrites t[0], and add_big, mul_big, less_general, divmod, gcd and lcm take the slots from
// t[0] upwards. Copy a value out before calling any of them.
QNumber::GmpTemporaries QNumber::gmp_tmp;

namespace {

inline bool fits_int(long v) { return v >= INT_MIN && v <= INT_MAX; }

inline bool mpz_fits_small(mpz_srcptr z)
{
    // LONG_MIN fits a long but is refused, because the small form must stay negatable.
    return mpz_fits_slong_p(z) && mpz_cmp_si(z, LONG_MIN) != 0;
}

inline unsigned long uabs(long v)
{
    // Negating in unsigned arithmetic is defined for LONG_MIN too and gives 2^63, where -v would
    // overflow.
    return v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
}

inline bool mul_ovf(long a, long b, long *r)
{
    // A product of exactly LONG_MIN counts as overflow although it fits, which keeps it out of the
    // small form. *r is written even when the result is true, so a caller must not use it then.
    return __builtin_mul_overflow(a, b, r) || *r == LONG_MIN;
}

inline bool add_ovf(long a, long b, long *r)
{
    return __builtin_add_overflow(a, b, r) || *r == LONG_MIN;
}

inline uint64_t rotl32(uint64_t x) { return (x << 32) | (x >> 32); }

[[noreturn]] void zero_division()
{
    throw Exception("division by zero", false);
}

} // namespace

long gcd(long a, long b)
{
    unsigned long x = uabs(a);
    unsigned long y = uabs(b);
    // gcd(a, 0) is |a|, so only gcd(0, 0) yields 0. Returning here also guarantees a non-zero y
    // for the remainder below.
    if (y == 0) {
        return static_cast<long>(x);
    }
    for (;;) {
        // Euclid's steps run until both values index the table. For gcd(5000, 35) the first
        // remainder is 30, and the pair (35, 30) is then looked up or computed, giving 5.
        if (x <= 1023 && y <= 1023) {
            // Static storage starts as zeros, and 0 can mark an entry not yet computed because y
            // is non-zero here and the gcd is therefore at least 1.
            int64_t &entry = gcd_cache[x * 1024 + y];
            if (entry) {
                return entry;
            }
            unsigned long u = x, v = y;
            while (v) {
                unsigned long t = u % v;
                u = v;
                v = t;
            }
            // The gcd is symmetric, so one computation fills the entries for both orders of the
            // pair.
            gcd_cache[y * 1024 + x] = static_cast<int64_t>(u);
            entry = static_cast<int64_t>(u);
            return static_cast<long>(u);
        }
        unsigned long r = x % y;
        if (r == 0) {
            return static_cast<long>(y);
        }
        x = y;
        y = r;
    }
}

// ---------------------------------------------------------------------------
// Form changes

void QNumber::make_big()
{
    // Must start from the small form: n_ and d_ are read as numbers before n_ is reused for the
    // pointer. Called on a big number it would take the pointer for a numerator and leak the old
    // pair.
    Big *b = new Big;
    mpz_init_set_si(b->num, n_);
    mpz_init_set_si(b->den, d_);
    n_ = reinterpret_cast<long>(b);
    d_ = 0;
}

void QNumber::copy_big_from(const QNumber &other)
{
    // n_ is overwritten without being freed, so the receiver must not own a big pair; operator=
    // calls this only when its d_ is non-zero.
    Big *b = new Big;
    mpz_init_set(b->num, other.big()->num);
    mpz_init_set(b->den, other.big()->den);
    n_ = reinterpret_cast<long>(b);
    d_ = 0;
}

void QNumber::free_big()
{
    // Leaves n_ dangling and d_ still 0. The caller has to store a new small value in both words
    // at once, as self_shrink, set_mpz and mul_big do.
    Big *b = big();
    mpz_clear(b->num);
    mpz_clear(b->den);
    delete b;
}

void QNumber::set_big_from_mpz(mpz_srcptr num, mpz_srcptr den)
{
    if (d_) {
        make_big();
    }
    // The pair is copied as given, without reduction or sign change, so the caller must pass it
    // already normalised.
    mpz_set(big()->num, num);
    mpz_set(big()->den, den);
}

void QNumber::fix_int_min()
{
    // LONG_MIN can arrive by plain assignment of a long; moving it to the big form restores the
    // rule that small numerators can be negated.
    if (d_ && n_ == LONG_MIN) {
        make_big();
        normalize();
    }
}

void QNumber::self_shrink()
{
    if (!d_ && mpz_fits_small(big()->num) && mpz_fits_small(big()->den)) {
        // Both parts are read out before free_big() destroys them. The test above covers both,
        // since one oversized part is enough to need the big form.
        long n = mpz_get_si(big()->num);
        long d = mpz_get_si(big()->den);
        free_big();
        n_ = n;
        d_ = d;
    }
}

// ---------------------------------------------------------------------------
// Construction

QNumber::QNumber(long num, long den) : n_(num), d_(den)
{
    // A zero denominator would read as the big form and crash later.
    if (den == 0) {
        n_ = 0;
        d_ = 1;
        zero_division();
    }
    // normalize() may negate either word, which overflows for LONG_MIN, so such input is built as
    // GMP integers. The placeholder 0/1 gives make_big() a valid small value to convert.
    // LONG_MIN/2 ends as -2^62/1 and stays big.
    if (num == LONG_MIN || den == LONG_MIN) {
        n_ = 0;
        d_ = 1;
        make_big();
        mpz_set_si(big()->num, num);
        mpz_set_si(big()->den, den);
    }
    normalize();
}

QNumber::QNumber(mpz_srcptr num, mpz_srcptr den, bool) : n_(0), d_(1)
{
    if (mpz_sgn(den) == 0) {
        zero_division();
    }
    // The arguments are copied before normalize() touches gmp_tmp, so gcd and lcm can pass scratch
    // integers directly. The result is big even for values that would fit a word.
    make_big();
    mpz_set(big()->num, num);
    mpz_set(big()->den, den);
    normalize();
}

QNumber::QNumber(const mpz_class &num, const mpz_class &den) : n_(0), d_(1)
{
    if (sgn(den) == 0) {
        zero_division();
    }
    // The small form is chosen only when both parts fit an int, although it could hold any long
    // but LONG_MIN. INT_MIN is harmless here, as its negation fits a long.
    if (num.fits_sint_p() && den.fits_sint_p()) {
        n_ = num.get_si();
        d_ = den.get_si();
    } else {
        make_big();
        mpz_set(big()->num, num.get_mpz_t());
        mpz_set(big()->den, den.get_mpz_t());
    }
    normalize();
}

QNumber &QNumber::operator=(const QNumber &other)
{
    if (this == &other) {
        return *this;
    }
    // The receiver keeps its GMP integers if it has them: a small value assigned to a big number
    // is stored in the existing pair, and the number stays big.
    if (!other.d_) {
        if (d_) {
            copy_big_from(other);
        } else {
            mpz_set(big()->num, other.big()->num);
            mpz_set(big()->den, other.big()->den);
        }
    } else if (!d_) {
        mpz_set_si(big()->num, other.n_);
        mpz_set_si(big()->den, other.d_);
    } else {
        n_ = other.n_;
        d_ = other.d_;
    }
    return *this;
}

QNumber &QNumber::operator=(long n)
{
    if (!d_) {
        mpz_set_si(big()->num, n);
        mpz_set_ui(big()->den, 1);
    } else {
        n_ = n;
        d_ = 1;
        // Only the small branch needs this; the GMP integers above take LONG_MIN as it is.
        fix_int_min();
    }
    return *this;
}

QNumber QNumber::from_mpz(mpz_srcptr z)
{
    QNumber r;
    r.set_mpz(z);
    return r;
}

void QNumber::set_mpz(mpz_srcptr z)
{
    if (mpz_fits_small(z)) {
        // The value is read before free_big(), so z may be this number's own numerator.
        long v = mpz_get_si(z);
        if (!d_) {
            free_big();
        }
        n_ = v;
        d_ = 1;
        return;
    }
    if (d_) {
        make_big();
    }
    mpz_set(big()->num, z);
    mpz_set_ui(big()->den, 1);
}

// ---------------------------------------------------------------------------
// Queries

bool QNumber::is_integer() const
{
    return d_ ? d_ == 1 : mpz_cmp_ui(big()->den, 1) == 0;
}

int QNumber::sign_big() const { return mpz_sgn(big()->num); }

size_t QNumber::num_bits() const
{
    if (d_) {
        // Counts the bits of the numerator's magnitude and ignores sign and denominator: -5/3
        // gives 64 - 61 = 3. Zero is handled apart because __builtin_clzl is undefined for 0.
        return n_ == 0 ? 0 : 64 - __builtin_clzl(uabs(n_));
    }
    // mpz_sizeinbase returns 1 for zero, hence the separate test that keeps both forms in
    // agreement.
    return mpz_sgn(big()->num) == 0 ? 0 : mpz_sizeinbase(big()->num, 2);
}

bool QNumber::get_long(long *out) const
{
    if (d_) {
        // A fraction has no long value; *out is left untouched whenever the result is false.
        if (d_ != 1) {
            return false;
        }
        *out = n_;
        return true;
    }
    // A big number is still accepted when its value fits, and here LONG_MIN counts as fitting,
    // unlike in mpz_fits_small.
    if (mpz_cmp_ui(big()->den, 1) != 0 || !mpz_fits_slong_p(big()->num)) {
        return false;
    }
    *out = mpz_get_si(big()->num);
    return true;
}

bool QNumber::get_int(int *out) const
{
    long v;
    if (!get_long(&v) || !fits_int(v)) {
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

void QNumber::get_mpz_num(mpz_ptr out) const
{
    if (d_) {
        mpz_set_si(out, n_);
    } else {
        mpz_set(out, big()->num);
    }
}

void QNumber::get_mpz_den(mpz_ptr out) const
{
    if (d_) {
        mpz_set_si(out, d_);
    } else {
        mpz_set(out, big()->den);
    }
}

namespace {

// An integer from a GMP integer: small when it fits an int, else big.
QNumber int_from_mpz_part(mpz_srcptr z)
{
    if (mpz_fits_sint_p(z)) {
        return QNumber(mpz_get_si(z));
    }
    QNumber r;
    mpz_t one;
    mpz_init_set_ui(one, 1);
    r = QNumber(z, one);
    mpz_clear(one);
    return r;
}

} // namespace

QNumber QNumber::get_num() const
{
    return d_ ? QNumber(n_) : int_from_mpz_part(big()->num);
}

QNumber QNumber::get_den() const
{
    return d_ ? QNumber(d_) : int_from_mpz_part(big()->den);
}

QNumber QNumber::neg() const
{
    QNumber r(*this);
    r.self_neg();
    return r;
}

void QNumber::self_neg()
{
    if (d_) {
        // Cannot overflow, since a small numerator is never LONG_MIN. Negation also leaves the
        // fraction reduced.
        n_ = -n_;
    } else {
        mpz_neg(big()->num, big()->num);
    }
}

QNumber abs(const QNumber &x)
{
    return x.sign() < 0 ? x.neg() : x;
}

QNumber QNumber::inv() const
{
    if (sign() == 0) {
        zero_division();
    }
    // Swapping the parts can leave a negative denominator, which normalize() repairs: -2/3 becomes
    // 3/-2 and then -3/2. Working on a copy keeps the receiver unchanged.
    QNumber r(*this);
    if (r.d_) {
        long t = r.n_;
        r.n_ = r.d_;
        r.d_ = t;
    } else {
        mpz_swap(r.big()->num, r.big()->den);
    }
    r.normalize();
    return r;
}

QNumber QNumber::floor() const
{
    if (is_integer()) {
        return *this;
    }
    if (d_) {
        // C++ division truncates toward zero, and integers have already returned, so a negative
        // value must go one lower: -7/2 gives -3 and then -4, while 7/2 gives 3 at once.
        long q = n_ / d_;
        return QNumber(n_ < 0 ? q - 1 : q);
    }
    QNumber r;
    // Only the numerator is written below, so this relies on the new number's denominator being 1.
    // The result stays big even if the quotient is short.
    r.make_big();
    mpz_fdiv_q(r.big()->num, big()->num, big()->den);
    return r;
}

QNumber QNumber::ceil() const
{
    if (is_integer()) {
        return *this;
    }
    if (d_) {
        // Truncation already rounds a negative fraction up, so only a positive one is raised: 7/2
        // gives 3 and then 4, and -7/2 gives -3.
        long q = n_ / d_;
        return QNumber(n_ > 0 ? q + 1 : q);
    }
    QNumber r;
    r.make_big();
    mpz_cdiv_q(r.big()->num, big()->num, big()->den);
    return r;
}

QNumber QNumber::self_decompose()
{
    if (d_) {
        ldiv_t qr = ldiv(n_, d_);
        n_ = qr.rem;
        // The remainder of a reduced fraction shares no factor with the denominator, so no gcd is
        // needed; only zero must be reset to 0/1. From 7/2 the receiver keeps 1/2 and 3 is
        // returned.
        if (n_ == 0) {
            d_ = 1;
        }
        return QNumber(qr.quot);
    }
    QNumber q;
    q.make_big();
    mpz_fdiv_qr(q.big()->num, big()->num, big()->num, big()->den);
    normalize();
    return q;
}

uint64_t QNumber::hash() const
{
    if (d_) {
        // Swapping the halves of the numerator moves small values into the high bits, away from
        // the denominator: 3/2 hashes to 3 * 2^32 + 4.
        return rotl32(static_cast<uint64_t>(n_)) + 2 * static_cast<uint64_t>(d_);
    }
    mpz_srcptr num = big()->num;
    mpz_srcptr den = big()->den;
    // A value that the small form could hold hashes as the small form does,
    // so that equal values hash alike whatever their forms. Testing only the
    // 32-bit range would give the big 2^62 left by (2^62 * 4) / 4 the limb
    // hash while the equal small 2^62 hashes by the word formula, and a hash
    // table would hold the two as different keys.
    if (mpz_fits_small(num) && mpz_fits_small(den)) {
        return rotl32(static_cast<uint64_t>(mpz_get_si(num))) +
               2 * static_cast<uint64_t>(mpz_get_si(den));
    }
    uint64_t h = 0;
    for (size_t i = 0; i < mpz_size(num); ++i) {
        h ^= (h << 6) + (h >> 2) + mpz_getlimbn(num, i);
    }
    for (size_t i = 0; i < mpz_size(den); ++i) {
        h ^= (h << 6) + (h >> 2) + mpz_getlimbn(den, i);
    }
    return h;
}

void QNumber::normalize()
{
    if (d_) {
        // Zero has one representation, 0/1, which lets equality compare the parts directly.
        if (n_ == 0) {
            d_ = 1;
            return;
        }
        // gcd() is positive here, so the division keeps the signs and a negative denominator is
        // handled afterwards: 6/-4 becomes 3/-2 and then -3/2.
        long g = gcd(n_, d_);
        n_ /= g;
        d_ /= g;
        if (d_ < 0) {
            n_ = -n_;
            d_ = -d_;
        }
        return;
    }
    mpz_ptr num = big()->num;
    mpz_ptr den = big()->den;
    if (mpz_sgn(num) == 0) {
        mpz_set_ui(den, 1);
        return;
    }
    // A denominator of 1 or -1 is already reduced, which saves big integers the gcd; the sign is
    // still checked below.
    if (mpz_cmpabs_ui(den, 1) != 0) {
        // Overwrites gmp_tmp.t[0], so a caller must not keep a value there across normalize().
        mpz_ptr g = gmp_tmp.t[0];
        mpz_gcd(g, num, den);
        mpz_divexact(num, num, g);
        mpz_divexact(den, den, g);
    }
    if (mpz_sgn(den) < 0) {
        mpz_neg(num, num);
        mpz_neg(den, den);
    }
}

// ---------------------------------------------------------------------------
// Arithmetic

bool QNumber::add_small(long c, long d)
{
    long a = n_, b = d_;
    long s;
    // Two integers need no gcd, and d_ stays 1, which is also right when the sum is 0.
    if (b == 1 && d == 1) {
        if (add_ovf(a, c, &s)) {
            return false;
        }
        n_ = s;
        return true;
    }
    // Dividing by the gcd of the denominators first keeps the products short. For 1/6 + 1/10, g is
    // 2, s is 1*5 + 1*3 = 8, g2 is gcd(8, 2) = 2, and the result is 4 over (10/2)*3, which is
    // 4/15.
    long g = gcd(b, d);
    long bg = b / g, dg = d / g;
    long p1, p2;
    if (mul_ovf(a, dg, &p1) || mul_ovf(c, bg, &p2) || add_ovf(p1, p2, &s)) {
        return false;
    }
    if (s == 0) {
        n_ = 0;
        d_ = 1;
        return true;
    }
    // Only factors of g can still be shared by the sum and the common denominator, so this gcd is
    // enough to reduce the result fully.
    long g2 = gcd(s, g);
    long den;
    if (mul_ovf(d / g2, bg, &den)) {
        return false;
    }
    // The members are written only after the last overflow test. A false return therefore leaves
    // the receiver intact for add_big to start again.
    n_ = s / g2;
    d_ = den;
    return true;
}

bool QNumber::mul_small(long c, long d)
{
    long p;
    if (d_ == 1 && d == 1) {
        if (mul_ovf(n_, c, &p)) {
            return false;
        }
        n_ = p;
        return true;
    }
    // Each numerator is cancelled against the other denominator before multiplying, so the product
    // is already reduced. For 4/9 * 3/8, g1 is 4 and g2 is 3, giving (1*1)/(2*3) = 1/6.
    long g1 = gcd(n_, d);
    long g2 = gcd(c, d_);
    long num, den;
    if (mul_ovf(c / g2, n_ / g1, &num) || mul_ovf(d / g1, d_ / g2, &den)) {
        return false;
    }
    // As in add_small, nothing is stored until both products are known to fit.
    n_ = num;
    d_ = num == 0 ? 1 : den;
    return true;
}

void QNumber::add_big(const QNumber &o, bool subtract)
{
    // The steps below change the receiver while still reading o, so x += x needs a separate
    // operand. The copy has another address, and the recursion ends after one level.
    if (&o == this) {
        QNumber copy(o);
        add_big(copy, subtract);
        return;
    }
    if (d_) {
        make_big();
    }
    mpz_ptr N = big()->num;
    mpz_ptr D = big()->den;
    if (o.d_) {
        // The small operand is negated without overflow because its numerator cannot be LONG_MIN.
        long c = subtract ? -o.n_ : o.n_;
        unsigned long d = static_cast<unsigned long>(o.d_);
        if (d == 1 && mpz_cmp_ui(D, 1) == 0) {
            if (c >= 0) {
                mpz_add_ui(N, N, static_cast<unsigned long>(c));
            } else {
                mpz_sub_ui(N, N, uabs(c));
            }
            return;
        }
        // Same scheme as add_small, with the word-sized d bounding the gcd so that it fits an
        // unsigned long. D holds the reduced denominator while c * D is added, and receives its
        // remaining factor d / g2 only at the end.
        unsigned long g = mpz_gcd_ui(nullptr, D, d);
        mpz_divexact_ui(D, D, g);
        mpz_mul_ui(N, N, d / g);
        if (c >= 0) {
            mpz_addmul_ui(N, D, static_cast<unsigned long>(c));
        } else {
            mpz_submul_ui(N, D, uabs(c));
        }
        unsigned long g2 = mpz_gcd_ui(nullptr, N, g);
        mpz_divexact_ui(N, N, g2);
        mpz_mul_ui(D, D, d / g2);
    } else {
        mpz_srcptr C = o.big()->num;
        mpz_srcptr Dd = o.big()->den;
        if (mpz_cmp_ui(D, 1) == 0 && mpz_cmp_ui(Dd, 1) == 0) {
            if (subtract) {
                mpz_sub(N, N, C);
            } else {
                mpz_add(N, N, C);
            }
            return;
        }
        mpz_ptr g = gmp_tmp.t[0], bp = gmp_tmp.t[1], dp = gmp_tmp.t[2], x = gmp_tmp.t[3];
        mpz_gcd(g, D, Dd);
        mpz_divexact(bp, D, g);
        mpz_divexact(dp, Dd, g);
        mpz_mul(N, N, dp);
        mpz_mul(x, C, bp);
        if (subtract) {
            mpz_sub(N, N, x);
        } else {
            mpz_add(N, N, x);
        }
        mpz_gcd(x, N, g);
        mpz_divexact(N, N, x);
        // dp is recomputed from the full denominator Dd because the factor x is removed from it
        // before it multiplies bp. x divides g, which divides Dd, so the division is exact.
        mpz_divexact(dp, Dd, x);
        mpz_mul(D, bp, dp);
    }
    // The steps above can leave a factor in the denominator of a zero sum; this restores 0/1.
    if (mpz_sgn(N) == 0) {
        mpz_set_ui(D, 1);
    }
}

void QNumber::mul_big(const QNumber &o)
{
    // As in add_big, squaring needs a copy because N and D change while o is still read.
    if (&o == this) {
        QNumber copy(o);
        mul_big(copy);
        return;
    }
    if (d_) {
        make_big();
    }
    mpz_ptr N = big()->num;
    mpz_ptr D = big()->den;
    bool this_int = mpz_cmp_ui(D, 1) == 0;
    if (o.d_) {
        long c = o.n_;
        unsigned long d = static_cast<unsigned long>(o.d_);
        if (d == 1 && this_int) {
            mpz_mul_si(N, N, c);
            return;
        }
        // This must precede the gcds: with a zero word, mpz_gcd_ui returns 0 when D is too large
        // for an unsigned long, and dividing by that would fail. free_big() is followed at once by
        // a valid small 0/1.
        if (c == 0) {
            free_big();
            n_ = 0;
            d_ = 1;
            return;
        }
        unsigned long g1 = mpz_gcd_ui(nullptr, N, d);
        unsigned long g2 = mpz_gcd_ui(nullptr, D, uabs(c));
        mpz_divexact_ui(N, N, g1);
        // g2 is at most |c|, so the cast to long fits, and the signed division keeps the sign of
        // c.
        mpz_mul_si(N, N, c / static_cast<long>(g2));
        mpz_divexact_ui(D, D, g2);
        mpz_mul_ui(D, D, d / g1);
    } else {
        mpz_srcptr C = o.big()->num;
        mpz_srcptr Dd = o.big()->den;
        if (this_int && mpz_cmp_ui(Dd, 1) == 0) {
            mpz_mul(N, N, C);
            return;
        }
        // A big zero operand goes through the same cancellation and leaves
        // a big 0/1: only a small zero operand makes the receiver small.
        mpz_ptr g1 = gmp_tmp.t[0], g2 = gmp_tmp.t[1], x = gmp_tmp.t[2];
        mpz_gcd(g1, N, Dd);
        mpz_gcd(g2, D, C);
        mpz_divexact(N, N, g1);
        mpz_divexact(x, C, g2);
        mpz_mul(N, N, x);
        mpz_divexact(D, D, g2);
        mpz_divexact(x, Dd, g1);
        mpz_mul(D, D, x);
    }
    if (mpz_sgn(N) == 0) {
        mpz_set_ui(D, 1);
    }
}

QNumber &QNumber::operator+=(const QNumber &o)
{
    if (d_ && o.d_ && add_small(o.n_, o.d_)) {
        return *this;
    }
    add_big(o, false);
    return *this;
}

QNumber &QNumber::operator-=(const QNumber &o)
{
    // Subtracting through add_small works because the negated numerator always fits. On overflow
    // add_big starts from the original operand with its subtract flag.
    if (d_ && o.d_ && add_small(-o.n_, o.d_)) {
        return *this;
    }
    add_big(o, true);
    return *this;
}

QNumber &QNumber::operator*=(const QNumber &o)
{
    if (d_ && o.d_ && mul_small(o.n_, o.d_)) {
        return *this;
    }
    mul_big(o);
    return *this;
}

QNumber &QNumber::operator/=(const QNumber &o)
{
    // inv() throws on zero before the receiver is changed, and it returns a separate number, so x
    // /= x works as well.
    return *this *= o.inv();
}

QNumber &QNumber::operator+=(long o)
{
    // A raw LONG_MIN must not reach add_small, which expects operands that obey the small form's
    // range.
    if (o == LONG_MIN) {
        return *this += QNumber(o);
    }
    if (d_ && add_small(o, 1)) {
        return *this;
    }
    add_big(QNumber(o), false);
    return *this;
}

QNumber &QNumber::operator-=(long o)
{
    // Here the check also protects the negation of o below, which would overflow for LONG_MIN.
    if (o == LONG_MIN) {
        return *this -= QNumber(o);
    }
    if (d_ && add_small(-o, 1)) {
        return *this;
    }
    add_big(QNumber(o), true);
    return *this;
}

QNumber &QNumber::operator*=(long o)
{
    if (o == LONG_MIN) {
        return *this *= QNumber(o);
    }
    if (d_ && mul_small(o, 1)) {
        return *this;
    }
    mul_big(QNumber(o));
    return *this;
}

void QNumber::divmod(const QNumber &d, QNumber &q, QNumber &r) const
{
    if (d.sign() == 0) {
        zero_division();
    }
    if (d_ && d.d_) {
        ldiv_t qr = ldiv(n_, d.n_);
        if (q.d_) {
            q.n_ = qr.quot;
            q.d_ = 1;
        } else {
            mpz_set_si(q.big()->num, qr.quot);
            mpz_set_ui(q.big()->den, 1);
        }
        if (r.d_) {
            r.n_ = qr.rem;
            r.d_ = 1;
        } else {
            mpz_set_si(r.big()->num, qr.rem);
            mpz_set_ui(r.big()->den, 1);
        }
        return;
    }
    // The numerators are copied to scratch before q or r is converted or written, so either output
    // may be the receiver or the divisor itself. Denominators are not consulted: the operands are
    // taken as integers.
    mpz_ptr a = gmp_tmp.t[0], b = gmp_tmp.t[1];
    get_mpz_num(a);
    d.get_mpz_num(b);
    if (q.d_) {
        q.make_big();
    }
    if (r.d_) {
        r.make_big();
    }
    mpz_fdiv_qr(q.big()->num, r.big()->num, a, b);
    mpz_set_ui(q.big()->den, 1);
    mpz_set_ui(r.big()->den, 1);
}

QNumber gcd(const QNumber &a, const QNumber &b)
{
    long x, y;
    // xs and ys tell whether x and y hold a value; the lines below read each only when its flag is
    // set.
    bool xs = a.is_small() && a.get_long(&x);
    bool ys = b.is_small() && b.get_long(&y);
    if (xs && ys) {
        return QNumber(gcd(x, y));
    }
    // Zero is settled first, so the word passed to mpz_gcd_ui below is non-zero and the gcd fits
    // in it.
    if (xs && x == 0) {
        return abs(b);
    }
    if (ys && y == 0) {
        return abs(a);
    }
    mpz_ptr za = QNumber::gmp_tmp.t[0];
    if (xs || ys) {
        b.get_mpz_num(za);
        // With one small operand, za must hold the other one's numerator, so b's is replaced by
        // a's when it is b that is small.
        if (ys) {
            a.get_mpz_num(za);
        }
        unsigned long g = mpz_gcd_ui(nullptr, za, uabs(xs ? x : y));
        return QNumber(static_cast<long>(g));
    }
    mpz_ptr zb = QNumber::gmp_tmp.t[1];
    a.get_mpz_num(za);
    b.get_mpz_num(zb);
    mpz_gcd(za, za, zb);
    // zb has served as an operand and now becomes the denominator 1 of the result.
    mpz_set_ui(zb, 1);
    return QNumber(za, zb);
}

QNumber lcm(const QNumber &a, const QNumber &b)
{
    mpz_ptr za = QNumber::gmp_tmp.t[0], zb = QNumber::gmp_tmp.t[1];
    a.get_mpz_num(za);
    b.get_mpz_num(zb);
    mpz_lcm(za, za, zb);
    // The result is small only if both operands were and the multiple fits. For 4 and 6 it is a
    // small 12, but with a big operand even 12 would come back big.
    if (a.is_small() && b.is_small() && mpz_fits_small(za)) {
        return QNumber(mpz_get_si(za));
    }
    mpz_set_ui(zb, 1);
    return QNumber(za, zb);
}

// ---------------------------------------------------------------------------
// Comparison

bool QNumber::equals_general(const QNumber &o) const
{
    if (d_ && o.d_) {
        // Comparing the parts is enough, since both sides are reduced with positive denominators.
        return n_ == o.n_ && d_ == o.d_;
    }
    if (d_) {
        // Turns the operands round, so the mixed case below needs handling only for a big
        // receiver.
        return o.equals(*this);
    }
    if (o.d_) {
        return mpz_cmp_si(big()->num, o.n_) == 0 && mpz_cmp_si(big()->den, o.d_) == 0;
    }
    return mpz_cmp(big()->num, o.big()->num) == 0 && mpz_cmp(big()->den, o.big()->den) == 0;
}

// a/b < c/d with b, d > 0. After the signs, both numerators are divided by
// g1 = gcd(|a|, |c|) and both denominators by g2 = gcd(b, d), and
// (a/g1)(d/g2) is compared with (b/g2)(c/g1): the reduced products overflow
// a word less often, and a big operand multiplies smaller GMP integers.
bool QNumber::less_general(const QNumber &o) const
{
    int sa = sign(), sc = o.sign();
    if (sa < 0 && sc >= 0) {
        return true;
    }
    if (sa >= 0 && sc <= 0) {
        return false;
    }
    // 0 against a positive value; both are non-zero and of one sign below.
    if (sa == 0) {
        return true;
    }
    mpz_ptr l = gmp_tmp.t[0], r = gmp_tmp.t[1], x = gmp_tmp.t[2], y = gmp_tmp.t[3];
    if (d_ && o.d_) {
        if (d_ == 1 && o.d_ == 1) {
            return n_ < o.n_;
        }
        // Both gcds are positive, so the signs survive. For 3/4 < 5/6, g1 is 1 and g2 is 2, and
        // the test compares 3*3 = 9 with 2*5 = 10.
        long g1 = gcd(n_, o.n_), g2 = gcd(d_, o.d_);
        long a = n_ / g1, c = o.n_ / g1, b = d_ / g2, d = o.d_ / g2;
        long p, q;
        if (!mul_ovf(a, d, &p) && !mul_ovf(b, c, &q)) {
            return p < q;
        }
        // One of the products did not fit a word; the same reduced factors are multiplied in GMP.
        mpz_set_si(l, a);
        mpz_mul_si(l, l, d);
        mpz_set_si(r, c);
        mpz_mul_si(r, r, b);
        return mpz_cmp(l, r) < 0;
    }
    if (!d_ && !o.d_) {
        mpz_srcptr A = big()->num, B = big()->den, C = o.big()->num, D = o.big()->den;
        if (mpz_cmp_ui(B, 1) == 0 && mpz_cmp_ui(D, 1) == 0) {
            return mpz_cmp(A, C) < 0;
        }
        mpz_gcd(y, A, C);
        mpz_divexact(l, A, y);
        mpz_divexact(r, C, y);
        mpz_gcd(y, B, D);
        mpz_divexact(x, D, y);
        mpz_mul(l, l, x);
        mpz_divexact(x, B, y);
        mpz_mul(r, r, x);
        return mpz_cmp(l, r) < 0;
    }
    // One small side s/t and one big side S/T, with word-sized gcds.
    const bool this_small = d_ != 0;
    const QNumber &sm = this_small ? *this : o;
    const QNumber &bg = this_small ? o : *this;
    mpz_srcptr S = bg.big()->num, T = bg.big()->den;
    if (sm.d_ == 1 && mpz_cmp_ui(T, 1) == 0) {
        int c = mpz_cmp_si(S, sm.n_);
        // c orders the big side against the small one, so the sense flips when the receiver is
        // small. Equal values give c = 0 and false either way.
        return this_small ? c > 0 : c < 0;
    }
    unsigned long g1 = mpz_gcd_ui(nullptr, S, uabs(sm.n_));
    unsigned long g2 = mpz_gcd_ui(nullptr, T, static_cast<unsigned long>(sm.d_));
    long s = sm.n_ / static_cast<long>(g1), t = sm.d_ / static_cast<long>(g2);
    // big side: (S/g1) * t ; small side: s * (T/g2)
    mpz_divexact_ui(l, S, g1);
    mpz_mul_si(l, l, t);
    mpz_divexact_ui(r, T, g2);
    mpz_mul_si(r, r, s);
    int c = mpz_cmp(l, r);
    return this_small ? c > 0 : c < 0;
}

bool operator==(const QNumber &a, long b)
{
    if (b == LONG_MIN) {
        return a == QNumber(b);
    }
    if (a.is_small()) {
        long v;
        return a.get_long(&v) && v == b;
    }
    // A big number can hold a value that fits a long, such as a 2^62 that was never shrunk, so it
    // is compared by value instead of being ruled out by its form.
    return a.equals(QNumber(b));
}

bool operator<(long a, const QNumber &b)
{
    return QNumber(a).less(b);
}

// ---------------------------------------------------------------------------
// Free operators

QNumber operator+(const QNumber &a, const QNumber &b) { QNumber r(a); r += b; return r; }
QNumber operator-(const QNumber &a, const QNumber &b) { QNumber r(a); r -= b; return r; }
QNumber operator*(const QNumber &a, const QNumber &b) { QNumber r(a); r *= b; return r; }
QNumber operator/(const QNumber &a, const QNumber &b) { QNumber r(a); r /= b; return r; }
QNumber operator+(const QNumber &a, long b) { QNumber r(a); r += b; return r; }
QNumber operator-(const QNumber &a, long b) { QNumber r(a); r -= b; return r; }
QNumber operator*(const QNumber &a, long b) { QNumber r(a); r *= b; return r; }
QNumber operator/(const QNumber &a, long b) { QNumber r(a); r /= QNumber(b); return r; }
QNumber operator/(long a, const QNumber &b) { QNumber r(a); r /= b; return r; }
QNumber operator-(const QNumber &a) { return a.neg(); }

// ---------------------------------------------------------------------------
// Text

namespace {

std::string mpz_text(mpz_srcptr z)
{
    // Two extra characters make room for a sign and the terminating null. mpz_sizeinbase may
    // overestimate the digits by one in base 10, so the text is then cut at the null.
    std::string s(mpz_sizeinbase(z, 10) + 2, '\0');
    mpz_get_str(s.data(), 10, z);
    s.resize(std::char_traits<char>::length(s.c_str()));
    return s;
}

[[noreturn]] void bad_text(const std::string &s)
{
    throw Exception("invalid argument to Number::from_str: " + s, false);
}

} // namespace

std::string QNumber::to_str() const
{
    if (d_) {
        std::string s = std::to_string(n_);
        if (d_ != 1) {
            s += "/" + std::to_string(d_);
        }
        return s;
    }
    std::string s = mpz_text(big()->num);
    if (mpz_cmp_ui(big()->den, 1) != 0) {
        s += "/" + mpz_text(big()->den);
    }
    return s;
}

std::string QNumber::to_float_str(int precision) const
{
    mpq_t q;
    mpq_init(q);
    // The parts go straight into the mpq without canonicalising, as they are already reduced with
    // a positive denominator.
    get_mpz_num(mpq_numref(q));
    get_mpz_den(mpq_denref(q));
    mpf_t f;
    mpf_init(f);
    mpf_set_q(f, q);
    // The first call only measures. The second needs one more byte for the terminator, which the
    // final resize drops.
    int len = gmp_snprintf(nullptr, 0, "%.*Ff", precision, f);
    std::string s(static_cast<size_t>(len) + 1, '\0');
    gmp_snprintf(s.data(), s.size(), "%.*Ff", precision, f);
    s.resize(static_cast<size_t>(len));
    mpf_clear(f);
    mpq_clear(q);
    return s;
}

std::ostream &operator<<(std::ostream &out, const QNumber &x)
{
    return out << x.to_str();
}

namespace {

// Reads a rational through GMP; throws std::invalid_argument on bad text or a
// zero denominator.
void read_rational(mpq_ptr q, const std::string &text)
{
    // The zero denominator must be caught before mpq_canonicalize, which would divide by it.
    if (mpq_set_str(q, text.c_str(), 10) != 0 || mpz_sgn(mpq_denref(q)) == 0) {
        throw std::invalid_argument("mpq_set_str");
    }
    mpq_canonicalize(q);
}

} // namespace

QNumber QNumber::from_str(const std::string &s)
{
    if (s.empty() || s == "-") {
        return QNumber();
    }
    // Fast path: a decimal integer that fits a machine word.
    {
        size_t i = s[0] == '-' ? 1 : 0;
        bool neg = i == 1;
        unsigned long v = 0;
        bool ok = i < s.size();
        for (size_t k = i; ok && k < s.size(); ++k) {
            char c = s[k];
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            unsigned digit = static_cast<unsigned>(c - '0');
            // Tests before multiplying, so v never passes 2^63 - 1, or 2^63 after a minus sign.
            // "9223372036854775808" fails on its last digit, 8 > 7, and goes on to GMP, while the
            // same digits with a minus pass.
            if (v > 922337203685477580UL ||
                (v == 922337203685477580UL && digit > (neg ? 8U : 7U))) {
                ok = false;
                break;
            }
            v = v * 10 + digit;
        }
        if (ok) {
            if (neg) {
                // 2^63 does not fit a long, so that magnitude is mapped to LONG_MIN directly
                // instead of being cast and negated.
                return v == 9223372036854775808UL ? QNumber(LONG_MIN) : QNumber(-static_cast<long>(v));
            }
            return QNumber(static_cast<long>(v));
        }
    }
    mpq_t q;
    mpq_init(q);
    try {
        size_t p = s.find('.');
        size_t e = p == std::string::npos ? s.find_first_of("eE") : s.find_first_of("eE", p);
        long exponent = 0;
        if (e != std::string::npos) {
            // The exponent is read as a decimal long by stream extraction:
            // leading blanks and a sign are allowed, what follows the number
            // is ignored.
            std::istringstream in(s.substr(e + 1));
            // A power of ten beyond this is not built: "1e999999999999" would
            // end the process inside GMP ("overflow in mpz type"), and lesser
            // huge exponents take unbounded time and memory. Such an exponent
            // is treated as unreadable.
            constexpr long max_exponent = 1000000;
            if (!(in >> exponent) || exponent > max_exponent || exponent < -max_exponent) {
                throw std::invalid_argument("exponent");
            }
        }
        std::string mant = s.substr(0, e);
        std::string text;
        if (p == std::string::npos && e == std::string::npos) {
            text = s;
        } else if (p != std::string::npos) {
            // The point is dropped and a power of ten put below: "12.5" becomes "125/10", which
            // reduces to 25/2.
            text = mant.substr(0, p) + mant.substr(p + 1) + "/1" +
                   std::string(mant.size() - p - 1, '0');
        } else {
            text = mant + "/1";
        }
        read_rational(q, text);
        if (exponent != 0) {
            mpz_t pw;
            mpz_init(pw);
            // The power is built from the exponent's magnitude and multiplies the numerator or the
            // denominator, so the value stays exact: "25e-1" gives 25/10, reduced to 5/2.
            mpz_ui_pow_ui(pw, 10, uabs(exponent));
            if (exponent > 0) {
                mpz_mul(mpq_numref(q), mpq_numref(q), pw);
            } else {
                mpz_mul(mpq_denref(q), mpq_denref(q), pw);
            }
            mpz_clear(pw);
            mpq_canonicalize(q);
        }
    } catch (const std::invalid_argument &) {
        // mpq_t has no destructor, so q is released by hand before bad_text() throws.
        mpq_clear(q);
        bad_text(s);
    }
    QNumber r;
    // This path yields the small form only when both parts fit an int. "1e10" is therefore big
    // while "10000000000" is small through the fast path; the two still compare equal and hash
    // alike.
    if (mpz_fits_sint_p(mpq_numref(q)) && mpz_fits_sint_p(mpq_denref(q))) {
        r = QNumber(mpz_get_si(mpq_numref(q)), mpz_get_si(mpq_denref(q)));
    } else {
        r = QNumber(mpq_numref(q), mpq_denref(q));
    }
    mpq_clear(q);
    return r;
}

} // namespace trux
