// Concrete IEEE 754 binary floating-point values of any format, with the
// rounding mode their arithmetic uses. binary32 and binary64 are kept as
// 32/64-bit patterns and computed by the soft-float routines; every other
// format keeps its bit pattern in an integer QNumber and is computed exactly
// on integers, rounded by one routine. Both give the same bit patterns.
// The only NaN produced by construction, special values, arithmetic and
// conversions is the canonical one: sign 1, exponent all ones, fraction 1.
// Not re-entrant: the integer form uses process-wide scratch integers.
#pragma once

#include "smt/utils/exception.h"
#include "smt/utils/qnumber.h"

#include <cstdint>
#include <string>

namespace trux {

class IEEEFloat {
public:
    struct format {
        unsigned long exp_width;   // e: exponent bits
        unsigned long mant_width;  // m: stored fraction bits (no hidden bit)

        format() : exp_width(0), mant_width(0) {}
        format(unsigned long e, unsigned long m) : exp_width(e), mant_width(m) {}
        bool operator==(const format &o) const
        {
            return exp_width == o.exp_width && mant_width == o.mant_width;
        }
        bool operator!=(const format &o) const { return !(*this == o); }
        QNumber bias() const;          // 2^(e-1) - 1
        QNumber max_exponent() const;  // 2^e - 1
        QNumber max_mantissa() const;  // 2^m - 1
    };

    // The stored mode is any 30-bit value (arithmetic that needs to round
    // rejects one outside 0 to 3), hence the fixed underlying type.
    enum rounding_mode : uint32_t {
        ROUND_NEAREST_EVEN = 0,
        ROUND_ZERO = 1,
        ROUND_PLUS_INF = 2,
        ROUND_MINUS_INF = 3,
    };

    enum Repr {
        REPR_FLOAT32 = 0,
        REPR_FLOAT64 = 1,
        REPR_QNUMBER = 2,
    };

    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    // Placeholder of format (0, 0); assign before use.
    IEEEFloat();
    IEEEFloat(const format &fmt, rounding_mode mode);
    IEEEFloat(const format &fmt, Repr repr, rounding_mode mode);
    IEEEFloat(const IEEEFloat &other);
    IEEEFloat &operator=(const IEEEFloat &other);
    ~IEEEFloat();

    const format &get_format() const { return fmt_; }
    rounding_mode get_rounding_mode() const
    {
        return static_cast<rounding_mode>(mode_repr_ & kModeMask);
    }
    void set_rounding_mode(rounding_mode mode)
    {
        mode_repr_ = (mode_repr_ & ~kModeMask) | (static_cast<uint32_t>(mode) & kModeMask);
    }
    Repr get_repr() const { return static_cast<Repr>(mode_repr_ >> 30); }

    // Sign and classification.
    bool get_sign() const;
    void set_sign(bool negative);
    void self_neg();
    bool is_nan() const;
    bool is_inf() const;
    bool is_zero() const;
    bool is_subnormal() const;
    bool is_normal() const;

    // Special values in the value's own format and representation.
    void self_nan();
    void self_zero(bool negative);
    void self_inf(bool negative);
    static IEEEFloat max_value(const format &fmt);            // largest finite
    static IEEEFloat max_subnormal_value(const format &fmt);  // largest subnormal

    // Bit patterns and representations.
    QNumber get_bits() const;
    static IEEEFloat from_bits(const QNumber &bits, const format &fmt);
    // Replaces the pattern as given (no NaN canonicalisation), keeping the
    // format, representation and rounding mode.
    void set_bits(const QNumber &bits);
    void self_specialize_repr(Repr repr);
    static Repr get_best_repr(const format &fmt);

    // A value read in the packed order of bit patterns: every NaN first
    // (negative patterns before positive ones), then -infinity ... -0,
    // +0 ... +infinity; two values are packed-equal when their patterns are
    // identical. Both operands must have the same format and representation.
    struct Packed {
        explicit Packed(const IEEEFloat &x) : v(x) {}
        const IEEEFloat &v;
    };

    // Stepping to the neighbour in the real order / in pattern order.
    void next_representable(bool up);
    void packed_next(bool up);

    // Arithmetic, rounded with this value's mode; the operand must have the
    // same format and representation.
    IEEEFloat &operator+=(const IEEEFloat &o);
    IEEEFloat &operator-=(const IEEEFloat &o);
    IEEEFloat &operator*=(const IEEEFloat &o);
    IEEEFloat &operator/=(const IEEEFloat &o);
    IEEEFloat &sqrt();

    // Conversions.
    static IEEEFloat from_number(const QNumber &q, const format &fmt, rounding_mode mode);
    QNumber to_number() const;
    // The value rounded to an integer with its own mode; for width > 0 the
    // magnitude is reduced modulo 2^width (the sign is applied afterwards).
    QNumber to_integer(unsigned long width) const;
    void set_format(const format &fmt);

    // Text.
    std::string to_float_str() const;
    std::string to_str() const;

private:
    static constexpr uint32_t kModeMask = (1u << 30) - 1;
    void set_repr(Repr r) { mode_repr_ = (mode_repr_ & kModeMask) | (static_cast<uint32_t>(r) << 30); }
    void get_pattern(QNumber &out) const;
    void set_pattern(const QNumber &bits);
    int soft_mode() const;

    format fmt_;
    uint32_t mode_repr_;  // low 30 bits: rounding mode; top 2 bits: Repr
    union {
        uint64_t bits_;   // REPR_FLOAT32 / REPR_FLOAT64
        QNumber *num_;    // REPR_QNUMBER, owned
    };

    friend bool operator<(const IEEEFloat &a, const IEEEFloat &b);
    friend bool operator<=(const IEEEFloat &a, const IEEEFloat &b);
    friend bool operator==(const IEEEFloat &a, const IEEEFloat &b);
    friend bool operator<(const Packed &a, const Packed &b);
    friend bool operator==(const Packed &a, const Packed &b);
};

bool operator<(const IEEEFloat::Packed &a, const IEEEFloat::Packed &b);
bool operator==(const IEEEFloat::Packed &a, const IEEEFloat::Packed &b);

bool operator<(const IEEEFloat &a, const IEEEFloat &b);
bool operator<=(const IEEEFloat &a, const IEEEFloat &b);
bool operator==(const IEEEFloat &a, const IEEEFloat &b);
// -1, 0, 1 for less, equal, greater; -2 when unordered (a NaN operand).
int ieee_cmp(const IEEEFloat &a, const IEEEFloat &b);
// x rounded to an integral value of its format with its own mode.
IEEEFloat round(const IEEEFloat &x);

} // namespace trux
