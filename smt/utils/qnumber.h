// Exact rational numbers of the SMT solver.
//
// A QNumber is two machine words. Small form: a signed 64-bit numerator and a
// positive 64-bit denominator, reduced. Big form: the first word points to a
// heap record of two GMP integers (numerator, denominator) and the second word
// is 0. Arithmetic stays in machine words until a result would overflow (or
// would be the most negative word), then moves to the big form; a big value is
// not moved back. Equality, ordering and hashing work across both forms.
// Not re-entrant: big-form paths share process-wide scratch integers.
#pragma once

#include <gmp.h>

#include <climits>
#include <cstdint>
#include <iosfwd>
#include <string>

// The GMP C++ integer class and its expressions (gmpxx), declared as that
// header declares them so that only users of the C++ interface include it.
template <class T, class U> class __gmp_expr;

namespace trux {

class QNumber {
public:
    // Scratch integers shared by the big-form paths.
    struct GmpTemporaries {
        mpz_t t[4];
        GmpTemporaries();
        ~GmpTemporaries();
    };
    static GmpTemporaries gmp_tmp;

    QNumber() : n_(0), d_(1) {}
    QNumber(long n) : n_(n), d_(1)
    {
        if (n == LONG_MIN) {
            fix_int_min();
        }
    }
    QNumber(long num, long den);
    // Always big form (the flag is accepted for compatibility and ignored).
    QNumber(mpz_srcptr num, mpz_srcptr den, bool unused = false);
    // From GMP C++ integers or integer expressions: small form when both fit
    // in an int, else big; then normalised.
    QNumber(const __gmp_expr<mpz_t, mpz_t> &num, const __gmp_expr<mpz_t, mpz_t> &den);
    QNumber(const QNumber &other) : n_(other.n_), d_(other.d_)
    {
        if (!d_) {
            copy_big_from(other);
        }
    }
    QNumber &operator=(const QNumber &other);
    QNumber &operator=(long n);
    ~QNumber()
    {
        if (!d_) {
            free_big();
        }
    }

    // Form and simple queries.
    bool is_small() const { return d_ != 0; }
    bool is_integer() const;
    // -1, 0 or 1.
    int sign() const { return d_ ? (n_ > 0) - (n_ < 0) : sign_big(); }
    // Number of binary digits of |numerator| (0 for 0).
    size_t num_bits() const;
    bool is_zero() const { return d_ ? n_ == 0 : sign() == 0; }
    // True when the value is an integer that fits in a long (an int);
    // *out then receives it.
    bool get_long(long *out) const;
    bool get_int(int *out) const;
    // Copies the numerator / denominator into caller-initialised GMP integers.
    void get_mpz_num(mpz_ptr out) const;
    void get_mpz_den(mpz_ptr out) const;
    // Integer from a GMP integer: small form whenever it fits.
    static QNumber from_mpz(mpz_srcptr z);
    void set_mpz(mpz_srcptr z);
    // Moves a big value back to the small form when both parts fit.
    void self_shrink();

    QNumber get_num() const;
    QNumber get_den() const;
    QNumber neg() const;
    void self_neg();
    QNumber inv() const;
    QNumber floor() const;
    QNumber ceil() const;
    QNumber self_decompose();
    uint64_t hash() const;
    void normalize();
    // Converts a small value whose numerator is the most negative word to
    // big form with denominator 1.
    void fix_int_min();

    QNumber &operator+=(const QNumber &o);
    QNumber &operator-=(const QNumber &o);
    QNumber &operator*=(const QNumber &o);
    QNumber &operator/=(const QNumber &o);
    QNumber &operator+=(long o);
    QNumber &operator-=(long o);
    QNumber &operator*=(long o);

    // Integer division: small operands truncate (remainder with the dividend's
    // sign), big ones floor (remainder with the divisor's sign).
    void divmod(const QNumber &d, QNumber &q, QNumber &r) const;

    std::string to_str() const;
    std::string to_float_str(int precision) const;
    static QNumber from_str(const std::string &s);

    // Comparisons; two small values are compared in place (both are
    // reduced with positive denominators), the rest out of line.
    bool equals(const QNumber &o) const
    {
        if (d_ && o.d_) return n_ == o.n_ && d_ == o.d_;
        return equals_general(o);
    }
    bool less(const QNumber &o) const
    {
        if (d_ == 1 && o.d_ == 1) return n_ < o.n_;
        return less_general(o);
    }

private:
    int sign_big() const;
    bool equals_general(const QNumber &o) const;
    bool less_general(const QNumber &o) const;
    struct Big {
        mpz_t num;
        mpz_t den;
    };
    Big *big() const { return reinterpret_cast<Big *>(n_); }
    void make_big();           // small -> big, same value
    void copy_big_from(const QNumber &other);
    void free_big();
    void set_big_from_mpz(mpz_srcptr num, mpz_srcptr den);
    bool add_small(long c, long d);    // false on overflow
    bool mul_small(long c, long d);
    void add_big(const QNumber &o, bool subtract);
    void mul_big(const QNumber &o);

    // Small: numerator. Big: pointer to the Big record.
    long n_;
    // Small: denominator (> 0). Big: 0.
    long d_;
};

QNumber abs(const QNumber &x);
long gcd(long a, long b);
QNumber gcd(const QNumber &a, const QNumber &b);
QNumber lcm(const QNumber &a, const QNumber &b);

QNumber operator+(const QNumber &a, const QNumber &b);
QNumber operator-(const QNumber &a, const QNumber &b);
QNumber operator*(const QNumber &a, const QNumber &b);
QNumber operator/(const QNumber &a, const QNumber &b);
QNumber operator+(const QNumber &a, long b);
QNumber operator-(const QNumber &a, long b);
QNumber operator*(const QNumber &a, long b);
QNumber operator/(const QNumber &a, long b);
QNumber operator/(long a, const QNumber &b);
QNumber operator-(const QNumber &a);

inline bool operator==(const QNumber &a, const QNumber &b) { return a.equals(b); }
bool operator==(const QNumber &a, long b);
inline bool operator==(const QNumber &a, int b) { return a == static_cast<long>(b); }
inline bool operator!=(const QNumber &a, const QNumber &b) { return !a.equals(b); }
inline bool operator!=(const QNumber &a, long b) { return !(a == b); }
inline bool operator!=(const QNumber &a, int b) { return !(a == static_cast<long>(b)); }
inline bool operator<(const QNumber &a, const QNumber &b) { return a.less(b); }
bool operator<(long a, const QNumber &b);
inline bool operator>(const QNumber &a, const QNumber &b) { return b.less(a); }
inline bool operator<=(const QNumber &a, const QNumber &b) { return a.equals(b) || a.less(b); }
inline bool operator>=(const QNumber &a, const QNumber &b) { return a.equals(b) || b.less(a); }

std::ostream &operator<<(std::ostream &out, const QNumber &x);

// gcd(x, y) for 0 <= x, y <= 1023 once computed; 0 means unknown.
extern int64_t gcd_cache[1024 * 1024];

} // namespace trux
