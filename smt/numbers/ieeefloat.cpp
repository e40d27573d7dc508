// IEEEFloat: the value, classification, special values, bit patterns,
// stepping, comparison and arithmetic. Packed binary32/binary64 values call
// the soft-float routines (flags discarded, NaN results made canonical);
// other formats run exact integer algorithms and one rounding step.
#include "smt/numbers/ieeefloat.h"

#include "smt/numbers/bvnumber.h"
#include "smt/numbers/ieeefloat_impl.h"
#include "smt/utils/softfloat.h"

#include <algorithm>
#include <climits>

namespace trux {

namespace fpimpl {

// The temporaries are static members, so every TempNumProvider refers to the same seven numbers.
// int_compare, add_sub_float, int_arith and int_sqrt overwrite them, so no value may be kept here
// across a call to one of these, and none of them may run while another is still using its
// operands.
QNumber TempNumProvider::exp1;
QNumber TempNumProvider::mant1;
QNumber TempNumProvider::exp2;
QNumber TempNumProvider::mant2;
QNumber TempNumProvider::tmp1;
QNumber TempNumProvider::tmp2;
QNumber TempNumProvider::tmp3;

// The object itself holds no operand state; passing it around gives the algorithms a short name
// for the shared static numbers.
TempNumProvider &temps()
{
    static TempNumProvider t;
    return t;
}

namespace {

// A GMP integer for the bit scans of values beyond a machine word.
struct BitScratch {
    // Stays initialised for the life of the scratch object, so repeated scans can reuse the limbs
    // GMP has already allocated.
    mpz_t z;
    BitScratch() { mpz_init(z); }
    ~BitScratch() { mpz_clear(z); }
};

// Loads x into one static integer and returns it. The pointer's contents last until the next call,
// so two values cannot be examined side by side, but the caller may modify the integer without
// touching x.
mpz_ptr big_bits(const QNumber &x)
{
    static BitScratch s;
    x.get_mpz_num(s.z);
    return s.z;
}

// Succeeds when x is in small form and its value was read into v; on false, v must not be used.
inline bool small_int(const QNumber &x, long *v)
{
    return x.is_small() && x.get_long(v);
}

// Marked noreturn so that the rounding switches may end in it without giving their result variable
// a value.
[[noreturn]] void bad_mode(unsigned mode)
{
    throw IEEEFloat::error("bad rounding mode: " + std::to_string(mode));
}

} // namespace

// Reads bit i of the two's-complement form with unlimited sign extension. From bit 63 on, a word
// has nothing but copies of its sign, and answering from the sign also avoids a shift by 64 or
// more, which C++ leaves undefined.
bool test_bit(const QNumber &x, unsigned long i)
{
    long v;
    if (small_int(x, &v)) {
        return i < 63 ? ((v >> i) & 1) != 0 : v < 0;
    }
    return mpz_tstbit(big_bits(x), i);
}

// Index of the lowest set bit at or above from, or ULONG_MAX when there is none, which is also
// what mpz_scan1 reports. Callers rely on that value being larger than any field boundary:
// scan1(8, 0) is 3, scan1(8, 4) is ULONG_MAX.
unsigned long scan1(const QNumber &x, unsigned long from)
{
    long v;
    if (small_int(x, &v) && v >= 0) {
        unsigned long u = from < 63 ? static_cast<unsigned long>(v) >> from : 0;
        return u ? from + static_cast<unsigned long>(__builtin_ctzl(u)) : ULONG_MAX;
    }
    return mpz_scan1(big_bits(x), from);
}

// Index of the lowest clear bit at or above from. A non-negative number has endless zeros above
// its top bit, so a result exists for it: scan0(7, 0) is 3 and scan0(7, 5) is 5.
unsigned long scan0(const QNumber &x, unsigned long from)
{
    long v;
    if (small_int(x, &v) && v >= 0) {
        if (from >= 63) {
            return from;
        }
        unsigned long u = static_cast<unsigned long>(v) >> from;
        // The word is non-negative, so u has a clear top bit and ~u is never 0, an input for which
        // __builtin_ctzl is undefined.
        return from + static_cast<unsigned long>(__builtin_ctzl(~u));
    }
    return mpz_scan0(big_bits(x), from);
}

// Tests the low bit rather than a remainder, so negative values work too: -3 is odd. int_sqrt
// needs this for negative exponents.
bool is_odd(const QNumber &x)
{
    long v;
    if (small_int(x, &v)) {
        return (v & 1) != 0;
    }
    return mpz_odd_p(big_bits(x));
}

// Multiplies by 2^n in place. Passing x as both input and output works because BVNumber reads the
// operand before it writes the result.
void shift_left(QNumber &x, unsigned long n)
{
    if (n != 0) {
        BVNumber::bit_left_shift(x, n, x);
    }
}

// Floor division by 2^n in place, so a negative x rounds downwards: -3 shifted by 1 gives -2.
// int_sqrt depends on this when it halves an exponent.
void shift_right(QNumber &x, unsigned long n)
{
    if (n != 0) {
        BVNumber::bit_right_shift(x, n, x);
    }
}

void set_bit(QNumber &x, unsigned long i) { BVNumber::set_bit(x, i, true); }

void clear_bit(QNumber &x, unsigned long i) { BVNumber::set_bit(x, i, false); }

// out = 2^bits - 1; zero bits give 0. This one helper produces field masks, the bias and the
// reserved top exponent.
void set_all_ones(unsigned long bits, QNumber &out)
{
    BVNumber::pow2(bits, out);
    out -= 1L;
}

// The word is unsigned but a QNumber is built from a signed long. The low 63 bits go in directly
// and bit 63 is added afterwards, so a pattern with its top bit set becomes 2^63 + ... and not a
// negative number.
QNumber from_word(uint64_t w)
{
    QNumber r(static_cast<long>(w & ~(uint64_t(1) << 63)));
    if (w >> 63) {
        set_bit(r, 63);
    }
    return r;
}

// x mod 2^64, the inverse of from_word. A small negative value gives its two's-complement word,
// and a large one is reduced with floor semantics to match: -1 gives 64 ones, 2^64 + 5 gives 5.
uint64_t low_word(const QNumber &x)
{
    long v;
    if (small_int(x, &v)) {
        return static_cast<uint64_t>(v);
    }
    mpz_ptr z = big_bits(x);
    mpz_fdiv_r_2exp(z, z, 64);
    return mpz_get_ui(z);
}

// Bias 2^(exp_width - 1) - 1, for example 127 for 8 exponent bits and 1023 for 11.
void set_bias(const format &f, QNumber &out)
{
    set_all_ones(f.exp_width - 1, out);
}

[[noreturn]] void precision_limit()
{
    throw IEEEFloat::error("reached limit on float precision");
}

// Shift distances come from exponent differences, which have no size limit in wide formats. A
// distance that does not fit a long is reported as an error, since shifting by a truncated count
// would give a wrong value.
long shift_amount(const QNumber &v)
{
    long r;
    if (!v.get_long(&r)) {
        precision_limit();
    }
    return r;
}

// Splits a pattern laid out as sign, exponent, fraction from the top down. The exponent comes out
// still biased and the fraction without its hidden bit; get_unbiased completes both. bexp must not
// be the same object as bits, because bits is read again after bexp is written.
void unpack_components(const format &f, const QNumber &bits, bool &sign, QNumber &bexp, QNumber &frac)
{
    sign = test_bit(bits, f.mant_width + f.exp_width);
    QNumber mask;
    set_all_ones(f.exp_width, mask);
    QNumber shifted = bits;
    shift_right(shifted, f.mant_width);
    // The shifted pattern still carries the sign bit just above the exponent; the mask removes it.
    BVNumber::bit_op(shifted, mask, BVNumber::bit_and_l, mpz_and, bexp);
    set_all_ones(f.mant_width, mask);
    BVNumber::bit_op(bits, mask, BVNumber::bit_and_l, mpz_and, frac);
}

// Takes the raw fields from unpack_components, so it has to run before get_unbiased changes them.
Class classify(const format &f, const QNumber &bexp, const QNumber &frac)
{
    if (bexp.is_zero()) {
        return frac.is_zero() ? ZERO : SUBNORMAL;
    }
    // The exponent field is all ones when its lowest clear bit lies just past the field. With 8
    // bits, 255 gives scan0 = 8, while 254 also has 8 bits but gives 0 and is therefore normal.
    if (bexp.num_bits() == f.exp_width && scan0(bexp, 0) == f.exp_width) {
        return frac.is_zero() ? INF : NAN_;
    }
    return NORMAL;
}

// Classifies straight from the pattern with two bit scans, without splitting it or using the
// shared temporaries. For binary32 infinity, 0x7F800000, low is 23 = m and the first clear bit
// from 23 is 31 = top, so is_inf holds; any set bit below 23 would make it a NaN.
void get_flags(const format &f, const QNumber &bits, bool &is_inf, bool &is_nan, bool &is_zero)
{
    const unsigned long m = f.mant_width, top = f.mant_width + f.exp_width;
    // No set bit counts as one past the sign bit.
    unsigned long low = scan1(bits, 0);
    bool exp_ones = scan0(bits, m) >= top;
    // The sign bit sits at top itself, so -0 gives low == top and +0 gives ULONG_MAX; both count
    // as zero.
    is_zero = low >= top;
    is_inf = exp_ones && low >= m;
    is_nan = exp_ones && low < m;
}

// Turns raw fields into a value mant * 2^(exp - m). The caller must first store the bias in
// TempNumProvider::tmp1, which is read here without being passed.
void get_unbiased(unsigned long m, QNumber &exp, QNumber &mant)
{
    const QNumber &bias = TempNumProvider::tmp1;
    if (exp.sign() > 0) {
        exp -= bias;
        set_bit(mant, m);
    } else {
        // Subnormals and zero have exponent field 0 but share the scale of field 1, and they have
        // no hidden bit. In binary32 the exponent becomes 1 - 127 = -126.
        exp = 1L;
        exp -= bias;
    }
}

// Moves a subnormal's top bit up to position m and lowers the exponent by the same amount, leaving
// the value unchanged. With m = 23 and mant = 1 the shift is 22 + 1 = 23, so exponent -126 becomes
// -149. The significand must not be zero, as it has no top bit to place.
void normalise(const format &f, QNumber &exp, QNumber &mant)
{
    if (mant.num_bits() <= f.mant_width) {
        unsigned long sh = BVNumber::count_leading_zeros(mant, f.mant_width) + 1;
        shift_left(mant, sh);
        exp -= static_cast<long>(sh);
    }
}

// Builds the single NaN pattern of the integer form: exponent all ones, fraction 1, sign set.
// Using one fixed pattern lets NaN results be compared bit for bit.
void do_make_nan(const format &f, QNumber &out)
{
    set_all_ones(f.exp_width, out);
    shift_left(out, f.mant_width);
    set_bit(out, 0);
    set_bit(out, f.mant_width + f.exp_width);
}

void do_make_inf(const format &f, bool negative, QNumber &out)
{
    set_all_ones(f.exp_width, out);
    shift_left(out, f.mant_width);
    if (negative) {
        set_bit(out, f.mant_width + f.exp_width);
    }
}

void make_zero(const format &f, bool negative, QNumber &out)
{
    out = 0L;
    if (negative) {
        set_bit(out, f.mant_width + f.exp_width);
    }
}

// Subtracting 1 from the infinity pattern borrows through the zero fraction, which leaves the
// exponent field one below its maximum and the fraction all ones: 0x7F800000 - 1 is 0x7F7FFFFF in
// binary32.
void make_max_finite(const format &f, bool negative, QNumber &out)
{
    do_make_inf(f, false, out);
    out -= 1L;
    if (negative) {
        set_bit(out, f.mant_width + f.exp_width);
    }
}

// The single rounding step of the integer algorithms. The input is the exact value mant * 2^(exp -
// m), or one whose discarded tail has been folded into a sticky bit, with mant of any length. exp
// and mant are overwritten as working storage; the bias and limits are locals, so callers may pass
// any of the shared temporaries.
void round_and_pack_float(TempNumProvider &, const format &f, unsigned mode, bool sign, QNumber &exp,
                          QNumber &mant, QNumber &out)
{
    const unsigned long m = f.mant_width;
    // A zero has no leading bit to position, so it leaves early with the sign the caller chose,
    // whatever exp holds.
    if (mant.is_zero()) {
        make_zero(f, sign, out);
        return;
    }
    // A negative sum from add_sub_float arrives with sign false. The sign is settled before
    // rounding because the two directed modes depend on it.
    if (mant.sign() < 0) {
        mant.self_neg();
        sign = !sign;
    }
    QNumber bias, lim, x;
    set_bias(f, bias);
    set_all_ones(f.exp_width, lim);
    // n: how far the top bit lies above the hidden-bit position.
    long n;
    if (mant.num_bits() <= m) {
        n = -static_cast<long>(BVNumber::count_leading_zeros(mant, m) + 1);
    } else {
        n = static_cast<long>(mant.num_bits()) - 1 - static_cast<long>(m);
    }
    // x is the biased exponent the result would have with its leading bit at m. Values from 1 up
    // to lim - 1 are normal; lim is the field reserved for infinity and NaN.
    x = exp;
    x += bias;
    x += n;
    bool overflow = !(x < lim);
    if (!overflow) {
        if (x < QNumber(1L)) {
            // Below the normal range: shift to the minimum exponent.
            x = 1L;
            // Chooses n so that exp + n is exactly 1 - bias, which may leave the leading bit below
            // m. In binary32, mant = 2^23 with exp = -130 gives n = -126 + 130 = 4, hence mant =
            // 2^19 at exponent -126, the subnormal 2^-130.
            x -= bias;
            x -= exp;
            n = shift_amount(x);
        }
        exp += n;
        // A left shift loses nothing, so this path needs no rounding.
        if (n < 0) {
            shift_left(mant, static_cast<unsigned long>(-n));
        }
        if (n >= 1) {
            unsigned long un = static_cast<unsigned long>(n);
            // The round bit is the highest discarded bit and sticky tells whether anything below
            // it is set. Both must be read before the shift drops them; with n = 1 there is
            // nothing below the round bit.
            bool round = test_bit(mant, un - 1);
            bool sticky = un >= 2 && scan1(mant, 0) < un - 1;
            shift_right(mant, un);
            if (round || sticky) {
                bool inc;
                switch (mode) {
                case IEEEFloat::ROUND_NEAREST_EVEN:
                    // mant is already shifted, so is_odd sees the last kept bit. An exact half
                    // goes to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
                    inc = round && (sticky || is_odd(mant));
                    break;
                case IEEEFloat::ROUND_ZERO:
                    inc = false;
                    break;
                case IEEEFloat::ROUND_PLUS_INF:
                    // The directed modes grow the magnitude when any discarded bit is set, but
                    // just on the side where that moves towards the chosen infinity.
                    inc = !sign;
                    break;
                case IEEEFloat::ROUND_MINUS_INF:
                    inc = sign;
                    break;
                default:
                    bad_mode(mode);
                }
                if (inc) {
                    mant += 1L;
                    // This length is reached when m + 1 ones were incremented, so mant is now
                    // 2^(m+1) and the later shift by one drops a zero bit. The exponent must be
                    // checked again, because the largest finite value can round up past the range
                    // here.
                    if (mant.num_bits() > m + 1) {
                        // Carry into bit m+1: one binade up.
                        x = exp;
                        x += bias;
                        x += 1L;
                        if (!(x < lim)) {
                            overflow = true;
                        } else {
                            exp += 1L;
                            shift_right(mant, 1);
                        }
                    }
                }
            }
        }
    }
    // An overflow gives infinity or the largest finite value, whichever lies in the rounding
    // direction. Rounding towards plus infinity sends a positive overflow to infinity but stops a
    // negative one at the largest finite magnitude.
    if (overflow) {
        bool to_inf;
        switch (mode) {
        case IEEEFloat::ROUND_NEAREST_EVEN:
            to_inf = true;
            break;
        case IEEEFloat::ROUND_ZERO:
            to_inf = false;
            break;
        case IEEEFloat::ROUND_PLUS_INF:
            to_inf = !sign;
            break;
        case IEEEFloat::ROUND_MINUS_INF:
            to_inf = sign;
            break;
        default:
            bad_mode(mode);
        }
        if (to_inf) {
            do_make_inf(f, sign, out);
        } else {
            make_max_finite(f, sign, out);
        }
        return;
    }
    // Packing: a clear hidden bit means a subnormal (or zero) result.
    if (test_bit(mant, m)) {
        // The hidden bit is implied by a non-zero exponent field, so it is not stored. A subnormal
        // that rounded up to 2^m also comes here and gets field 1, which makes it the smallest
        // normal number without a special case.
        clear_bit(mant, m);
        out = exp;
        out += bias;
    } else {
        out = 0L;
    }
    shift_left(out, m);
    // mant is below 2^m at this point, so the addition fills the empty fraction field and cannot
    // carry into the exponent.
    out += mant;
    if (sign) {
        set_bit(out, m + f.exp_width);
    }
}

} // namespace fpimpl

using namespace fpimpl;
namespace sw = swflt;

// ---------------------------------------------------------------------------
// Format

QNumber IEEEFloat::format::bias() const
{
    QNumber r;
    set_bias(*this, r);
    return r;
}

// The all-ones exponent field, in biased form: the value reserved for infinity and NaN, not the
// exponent of the largest finite number.
QNumber IEEEFloat::format::max_exponent() const
{
    QNumber r;
    set_all_ones(exp_width, r);
    return r;
}

QNumber IEEEFloat::format::max_mantissa() const
{
    QNumber r;
    set_all_ones(mant_width, r);
    return r;
}

// ---------------------------------------------------------------------------
// Life cycle

IEEEFloat::IEEEFloat() : fmt_(0, 0), mode_repr_(0), bits_(0) {}

IEEEFloat::IEEEFloat(const format &fmt, rounding_mode mode)
    : IEEEFloat(fmt, get_best_repr(fmt), mode)
{
}

// A new value is +0. In the integer form the object owns a heap QNumber, and the representation
// stored in it decides whether num_ exists at all.
IEEEFloat::IEEEFloat(const format &fmt, Repr repr, rounding_mode mode)
    : fmt_(fmt), mode_repr_(0), bits_(0)
{
    set_rounding_mode(mode);
    set_repr(repr);
    if (repr == REPR_QNUMBER) {
        num_ = new QNumber();
    }
}

// The integer form needs its own QNumber: with a shared pointer both destructors would delete the
// same object.
IEEEFloat::IEEEFloat(const IEEEFloat &other)
    : fmt_(other.fmt_), mode_repr_(other.mode_repr_), bits_(other.bits_)
{
    if (get_repr() == REPR_QNUMBER) {
        num_ = new QNumber(*other.num_);
    }
}

IEEEFloat &IEEEFloat::operator=(const IEEEFloat &other)
{
    // Without this test a self-assignment would delete the number that is about to be copied.
    if (this == &other) {
        return *this;
    }
    // The old number must be released while get_repr still describes the old value; after
    // mode_repr_ is overwritten there is no way to tell whether one was owned.
    if (get_repr() == REPR_QNUMBER) {
        delete num_;
    }
    fmt_ = other.fmt_;
    mode_repr_ = other.mode_repr_;
    bits_ = other.bits_;
    if (get_repr() == REPR_QNUMBER) {
        num_ = new QNumber(*other.num_);
    }
    return *this;
}

IEEEFloat::~IEEEFloat()
{
    if (get_repr() == REPR_QNUMBER) {
        delete num_;
    }
}

// Just the two formats with soft-float routines are packed in a word. Any other widths, including
// small ones that would fit 64 bits, use the integer form.
IEEEFloat::Repr IEEEFloat::get_best_repr(const format &fmt)
{
    if (fmt == format(8, 23)) {
        return REPR_FLOAT32;
    }
    if (fmt == format(11, 52)) {
        return REPR_FLOAT64;
    }
    return REPR_QNUMBER;
}

void IEEEFloat::get_pattern(QNumber &out) const
{
    if (get_repr() == REPR_QNUMBER) {
        out = *num_;
    } else {
        out = from_word(bits_);
    }
}

// Stores the pattern unmasked in integer form and keeps its low 64 bits in packed form, so the
// caller must supply a pattern within the format's width.
void IEEEFloat::set_pattern(const QNumber &bits)
{
    if (get_repr() == REPR_QNUMBER) {
        *num_ = bits;
        num_->self_shrink();
    } else {
        bits_ = low_word(bits);
    }
}

// The table is indexed by the rounding mode number, so its order has to follow the mode
// enumeration: nearest even, zero, plus infinity, minus infinity. A mode outside the table gives
// -1.
int IEEEFloat::soft_mode() const
{
    static const int map[4] = {sw::float_round_nearest_even, sw::float_round_to_zero,
                               sw::float_round_up, sw::float_round_down};
    unsigned mode = get_rounding_mode();
    return mode < 4 ? map[mode] : -1;
}

// ---------------------------------------------------------------------------
// Sign and classification

namespace {

uint32_t w32(uint64_t bits) { return static_cast<uint32_t>(bits); }

// Special classes of an integer-form value, from its pattern's bits.
struct SpecialFlags {
    bool inf, nan, zero;
};
SpecialFlags int_flags(const IEEEFloat::format &f, const QNumber &pattern)
{
    SpecialFlags r;
    get_flags(f, pattern, r.inf, r.nan, r.zero);
    return r;
}

} // namespace

bool IEEEFloat::get_sign() const
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        return sw::float32_sign(w32(bits_));
    case REPR_FLOAT64:
        return sw::float64_sign(bits_);
    default:
        return test_bit(*num_, fmt_.mant_width + fmt_.exp_width);
    }
}

void IEEEFloat::set_sign(bool negative)
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        bits_ = sw::float32_set_sign(w32(bits_), negative);
        break;
    case REPR_FLOAT64:
        bits_ = sw::float64_set_sign(bits_, negative);
        break;
    default:
        BVNumber::set_bit(*num_, fmt_.mant_width + fmt_.exp_width, negative);
    }
}

// A NaN keeps its sign, so negating a canonical NaN leaves it canonical.
void IEEEFloat::self_neg()
{
    if (!is_nan()) {
        set_sign(!get_sign());
    }
}

bool IEEEFloat::is_nan() const
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        return sw::float32_is_nan(w32(bits_));
    case REPR_FLOAT64:
        return sw::float64_is_nan(bits_);
    default:
        return int_flags(fmt_, *num_).nan;
    }
}

bool IEEEFloat::is_inf() const
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        return sw::float32_is_inf(w32(bits_));
    case REPR_FLOAT64:
        return sw::float64_is_inf(bits_);
    default:
        return int_flags(fmt_, *num_).inf;
    }
}

bool IEEEFloat::is_zero() const
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        return sw::float32_is_zero(w32(bits_));
    case REPR_FLOAT64:
        return sw::float64_is_zero(bits_);
    default:
        return int_flags(fmt_, *num_).zero;
    }
}

bool IEEEFloat::is_subnormal() const
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        return sw::float32_is_subnormal(w32(bits_));
    case REPR_FLOAT64:
        return sw::float64_is_subnormal(bits_);
    default: {
        // Exponent field 0 (no set bit from m up to the sign) and a set
        // fraction bit.
        const unsigned long m = fmt_.mant_width, top = fmt_.mant_width + fmt_.exp_width;
        return scan1(*num_, 0) < m && scan1(*num_, m) >= top;
    }
    }
}

// Decided by elimination, so it stays consistent with the other four tests.
bool IEEEFloat::is_normal() const
{
    return !is_inf() && !is_nan() && !is_zero() && !is_subnormal();
}

// ---------------------------------------------------------------------------
// Special values and patterns

void IEEEFloat::self_nan()
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        bits_ = sw::float32_make_nan();
        break;
    case REPR_FLOAT64:
        bits_ = sw::float64_make_nan();
        break;
    default:
        do_make_nan(fmt_, *num_);
    }
}

void IEEEFloat::self_zero(bool negative)
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        bits_ = negative ? 0x80000000u : 0;
        break;
    case REPR_FLOAT64:
        bits_ = negative ? 0x8000000000000000ULL : 0;
        break;
    default:
        make_zero(fmt_, negative, *num_);
    }
}

void IEEEFloat::self_inf(bool negative)
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        bits_ = sw::float32_make_inf();
        if (negative) {
            bits_ = sw::float32_negate(w32(bits_));
        }
        break;
    case REPR_FLOAT64:
        bits_ = sw::float64_make_inf();
        if (negative) {
            bits_ = sw::float64_negate(bits_);
        }
        break;
    default:
        do_make_inf(fmt_, negative, *num_);
    }
}

IEEEFloat IEEEFloat::max_value(const format &fmt)
{
    IEEEFloat r(fmt, ROUND_NEAREST_EVEN);
    QNumber p;
    make_max_finite(fmt, false, p);
    r.set_pattern(p);
    return r;
}

// A zero exponent field with every fraction bit set, 0x007FFFFF in binary32; the next pattern up
// is the smallest normal number.
IEEEFloat IEEEFloat::max_subnormal_value(const format &fmt)
{
    IEEEFloat r(fmt, ROUND_NEAREST_EVEN);
    QNumber p;
    set_all_ones(fmt.mant_width, p);
    r.set_pattern(p);
    return r;
}

QNumber IEEEFloat::get_bits() const
{
    if (get_repr() == REPR_QNUMBER) {
        return *num_;
    }
    return from_word(bits_);
}

// Builds the value in integer form first, so the NaN test and the replacement by the canonical
// pattern run before any packing. set_bits, in contrast, keeps whatever NaN pattern it is given.
IEEEFloat IEEEFloat::from_bits(const QNumber &bits, const format &fmt)
{
    IEEEFloat r(fmt, REPR_QNUMBER, ROUND_NEAREST_EVEN);
    *r.num_ = bits;
    r.num_->self_shrink();
    if (r.is_nan()) {
        r.self_nan();
    }
    r.self_specialize_repr(get_best_repr(fmt));
    return r;
}

void IEEEFloat::set_bits(const QNumber &bits)
{
    set_pattern(bits);
}

// Converts one way, from the integer form to a packed word. A value that is already packed is left
// alone, whatever repr asks for.
void IEEEFloat::self_specialize_repr(Repr repr)
{
    if (repr == get_repr() || get_repr() != REPR_QNUMBER) {
        return;
    }
    // The word must be taken from the number before it is deleted and before set_repr changes how
    // the object is read.
    uint64_t w = low_word(*num_);
    delete num_;
    bits_ = repr == REPR_FLOAT32 ? (w & 0xFFFFFFFFu) : w;
    set_repr(repr);
}

// ---------------------------------------------------------------------------
// Stepping

void IEEEFloat::next_representable(bool up)
{
    if (is_nan()) {
        return;
    }
    const unsigned long top = fmt_.mant_width + fmt_.exp_width;
    if (get_repr() != REPR_QNUMBER) {
        // Packed patterns step in their machine word.
        const uint64_t sign = uint64_t(1) << top;
        if (is_zero()) {
            bits_ = up ? 1 : (sign | 1);
            return;
        }
        bool neg = (bits_ & sign) != 0;
        uint64_t mag = bits_ & (sign - 1);
        if (is_inf()) {
            // An infinity moves when the step points back towards zero, and then lands on the
            // largest finite value, one pattern below. A step outwards leaves it unchanged.
            if (up == neg) {
                bits_ = (mag - 1) | (neg ? sign : 0);
            }
            return;
        }
        // For a fixed sign, patterns grow with magnitude, so a step is plus or minus 1 on the
        // magnitude. Crossing an exponent boundary needs no special case: 0x007FFFFF + 1 is
        // 0x00800000, and the largest finite value steps to infinity. The smallest negative
        // subnormal steps up to -0.
        mag = up != neg ? mag + 1 : mag - 1;
        bits_ = mag | (neg ? sign : 0);
        return;
    }
    QNumber &p = *num_;
    if (is_zero()) {
        p = 1L;
        if (!up) {
            set_bit(p, top);
        }
        return;
    }
    bool neg = get_sign();
    if (is_inf()) {
        if (up == neg) {
            make_max_finite(fmt_, neg, p);
        }
        return;
    }
    // The sign is taken off first so that the arithmetic below acts on the magnitude, then it is
    // put back.
    clear_bit(p, top);
    if (up != neg) {
        p += 1L;
    } else {
        p -= 1L;
    }
    if (neg) {
        set_bit(p, top);
    }
}

// Steps through the bit patterns in the order of Packed's operator<, where -0 and +0 are separate
// neighbours. Going up from the smallest negative subnormal takes three steps to reach 1: -0, +0,
// then 1. Infinities get no special handling, so a caller must not step outwards from one; the
// next pattern would be a NaN.
void IEEEFloat::packed_next(bool up)
{
    const unsigned long top = fmt_.mant_width + fmt_.exp_width;
    if (get_repr() != REPR_QNUMBER) {
        const uint64_t sign = uint64_t(1) << top;
        bool neg = (bits_ & sign) != 0;
        uint64_t mag = bits_ & (sign - 1);
        if (mag == 0 && up == neg) {
            // +0 down gives -0, -0 up gives +0.
            neg = !neg;
        } else if (mag == 0 || up != neg) {
            ++mag;
        } else {
            --mag;
        }
        bits_ = mag | (neg ? sign : 0);
        return;
    }
    QNumber &p = *num_;
    bool neg = test_bit(p, top);
    clear_bit(p, top);
    bool zero = p.is_zero();
    if (zero && up == neg) {
        // +0 down gives -0, -0 up gives +0.
        neg = !neg;
    } else if (zero || up != neg) {
        p += 1L;
    } else {
        p -= 1L;
    }
    if (neg) {
        set_bit(p, top);
    }
}

// ---------------------------------------------------------------------------
// Comparison

namespace {

// -2 unordered, else -1/0/1, for integer-form values.
int int_compare(const IEEEFloat::format &f, const QNumber &a, const QNumber &b)
{
    TempNumProvider &t = temps();
    bool sa, sb;
    unpack_components(f, a, sa, t.exp1, t.mant1);
    Class ca = classify(f, t.exp1, t.mant1);
    unpack_components(f, b, sb, t.exp2, t.mant2);
    Class cb = classify(f, t.exp2, t.mant2);
    // NaN has to be ruled out before signs or patterns are compared, since its pattern would
    // otherwise order like a very large number.
    if (ca == NAN_ || cb == NAN_) {
        return -2;
    }
    // +0 and -0 have different patterns and signs but compare equal, so they are settled before
    // the sign test.
    if (ca == ZERO && cb == ZERO) {
        return 0;
    }
    if (sa != sb) {
        return sa ? -1 : 1;
    }
    // With equal signs the whole patterns order like the magnitudes, because the exponent lies
    // above the fraction. For two negatives the larger pattern is the smaller value, so the result
    // is flipped.
    int c = a < b ? -1 : (b < a ? 1 : 0);
    return sa ? -c : c;
}

} // namespace

// IEEE order, false when either side is NaN. The representation is taken from a alone, so both
// operands must have the same format and representation.
bool operator<(const IEEEFloat &a, const IEEEFloat &b)
{
    bool r;
    switch (a.get_repr()) {
    case IEEEFloat::REPR_FLOAT32:
        r = sw::float32_lt(w32(a.bits_), w32(b.bits_));
        break;
    case IEEEFloat::REPR_FLOAT64:
        r = sw::float64_lt(a.bits_, b.bits_);
        break;
    default:
        return int_compare(a.fmt_, *a.num_, *b.num_) == -1;
    }
    // Soft-float comparisons can raise the invalid flag for a NaN; the global is reset so that it
    // does not carry over to later operations.
    sw::float_exception_flags = 0;
    return r;
}

bool operator<=(const IEEEFloat &a, const IEEEFloat &b)
{
    bool r;
    switch (a.get_repr()) {
    case IEEEFloat::REPR_FLOAT32:
        r = sw::float32_le(w32(a.bits_), w32(b.bits_));
        break;
    case IEEEFloat::REPR_FLOAT64:
        r = sw::float64_le(a.bits_, b.bits_);
        break;
    default: {
        int c = int_compare(a.fmt_, *a.num_, *b.num_);
        // Testing for c <= 0 would be wrong here: unordered operands give -2 and must compare
        // false.
        return c == -1 || c == 0;
    }
    }
    sw::float_exception_flags = 0;
    return r;
}

// Numeric equality: +0 equals -0, and a NaN is not equal even to itself. Packed's operator== is
// the one that compares patterns.
bool operator==(const IEEEFloat &a, const IEEEFloat &b)
{
    bool r;
    switch (a.get_repr()) {
    case IEEEFloat::REPR_FLOAT32:
        r = sw::float32_eq_signaling(w32(a.bits_), w32(b.bits_));
        break;
    case IEEEFloat::REPR_FLOAT64:
        r = sw::float64_eq_signaling(a.bits_, b.bits_);
        break;
    default:
        return int_compare(a.fmt_, *a.num_, *b.num_) == 0;
    }
    sw::float_exception_flags = 0;
    return r;
}

bool operator<(const IEEEFloat::Packed &pa, const IEEEFloat::Packed &pb)
{
    // The packed order reads bit patterns only; like every comparison it
    // leaves the soft-float exception flags cleared.
    sw::float_exception_flags = 0;
    const IEEEFloat &a = pa.v, &b = pb.v;
    bool an = a.is_nan(), bn = b.is_nan();
    // NaNs sort before every other value, and two NaNs fall through to the pattern comparison.
    // Together with -0 sorting before +0 this gives a total order, as sorted containers need.
    if (an != bn) return an;
    if (a.get_repr() != IEEEFloat::REPR_QNUMBER) {
        const int top = static_cast<int>(a.fmt_.exp_width + a.fmt_.mant_width);
        const uint64_t mask = (uint64_t(1) << top) - 1;
        bool as = (a.bits_ >> top) & 1u, bs = (b.bits_ >> top) & 1u;
        if (as != bs) return as;
        uint64_t ma = a.bits_ & mask, mb = b.bits_ & mask;
        return as ? mb < ma : ma < mb;
    }
    const unsigned long top = a.fmt_.exp_width + a.fmt_.mant_width;
    // Copies, because the sign bits are cleared for the magnitude comparison and the operands are
    // const.
    QNumber ma = *a.num_, mb = *b.num_;
    bool as = test_bit(ma, top), bs = test_bit(mb, top);
    if (as != bs) return as;
    clear_bit(ma, top);
    clear_bit(mb, top);
    return as ? mb < ma : ma < mb;
}

// Pattern equality, in step with operator< above: -0 and +0 differ, and a NaN equals another with
// the same pattern.
bool operator==(const IEEEFloat::Packed &pa, const IEEEFloat::Packed &pb)
{
    sw::float_exception_flags = 0;
    const IEEEFloat &a = pa.v, &b = pb.v;
    if (a.get_repr() != IEEEFloat::REPR_QNUMBER) return a.bits_ == b.bits_;
    return *a.num_ == *b.num_;
}

// Returns -1, 0 or 1, and -2 when a NaN makes the three tests fail.
int ieee_cmp(const IEEEFloat &a, const IEEEFloat &b)
{
    if (a < b) {
        return -1;
    }
    if (b < a) {
        return 1;
    }
    if (a == b) {
        return 0;
    }
    return -2;
}

// ---------------------------------------------------------------------------
// Arithmetic, integer form

namespace {

enum ArithOp { OP_MUL, OP_DIV };

} // namespace

// a = a + b, or a - b when subtract, on patterns of format f; the result
// pattern replaces a. Uses the operand temporaries of t.
void fpimpl::add_sub_float(bool subtract, TempNumProvider &t, const format &f, unsigned mode, QNumber &a,
                           const QNumber &b)
{
    // Both operands are unpacked before a is written, so a and b may be the same object, as in x
    // += x.
    bool sa, sb;
    unpack_components(f, a, sa, t.exp1, t.mant1);
    Class ca = classify(f, t.exp1, t.mant1);
    unpack_components(f, b, sb, t.exp2, t.mant2);
    Class cb = classify(f, t.exp2, t.mant2);
    // Subtraction is addition with b's sign flipped. The flip touches the unpacked sign alone, so
    // a NaN in b is still passed on with its own pattern.
    if (subtract) {
        sb = !sb;
    }
    if (ca == NAN_) {
        return;
    }
    if (cb == NAN_) {
        a = b;
        return;
    }
    // Infinities of opposite sign have no defined sum and give NaN; otherwise an infinite a is
    // already the result.
    if (ca == INF) {
        if (cb == INF && sa != sb) {
            do_make_nan(f, a);
        }
        return;
    }
    if (cb == INF) {
        do_make_inf(f, sb, a);
        return;
    }
    // Zeros of equal sign keep that sign. Opposite zeros give +0, except when rounding towards
    // minus infinity, where IEEE asks for -0.
    if (ca == ZERO && cb == ZERO) {
        if (sa != sb) {
            make_zero(f, mode == IEEEFloat::ROUND_MINUS_INF, a);
        }
        return;
    }
    // Must come before the get_unbiased calls, which read the bias from tmp1.
    set_bias(f, t.tmp1);
    get_unbiased(f.mant_width, t.exp1, t.mant1);
    get_unbiased(f.mant_width, t.exp2, t.mant2);
    // Exact alignment: the significand with the larger exponent is shifted
    // left onto the smaller exponent.
    t.tmp2 = t.exp1;
    t.tmp2 -= t.exp2;
    int c = t.tmp2.sign();
    if (c < 0) {
        t.tmp2.self_neg();
    }
    // In binary32, 2.0 + 1.0 has exponents 1 and 0, so d = 1: the first significand becomes 2^24,
    // the sum is 3 * 2^23 at exponent 0, and the packer shifts right by one to give 1.5 * 2^1 = 3.
    // No bit is lost before that one rounding.
    long d = shift_amount(t.tmp2);
    if (c > 0) {
        shift_left(t.mant1, static_cast<unsigned long>(d));
        t.exp1 = t.exp2;
    } else if (c < 0) {
        shift_left(t.mant2, static_cast<unsigned long>(d));
    }
    if (sa) {
        t.mant1.self_neg();
    }
    if (sb) {
        t.mant2.self_neg();
    }
    t.mant1 += t.mant2;
    // The sum carries its own sign; an exact zero gets the IEEE sign.
    if (t.mant1.is_zero()) {
        // Exact cancellation is handled here because the packer would return +0 for sign false in
        // every mode.
        make_zero(f, mode == IEEEFloat::ROUND_MINUS_INF, a);
        return;
    }
    round_and_pack_float(t, f, mode, false, t.exp1, t.mant1, a);
}

namespace {

// res = a OP b for patterns a, b of format f (res is neither of them).
void int_arith(const IEEEFloat::format &f, unsigned mode, ArithOp op, const QNumber &a, const QNumber &b,
               QNumber &res)
{
    TempNumProvider &t = temps();
    bool sa, sb;
    unpack_components(f, a, sa, t.exp1, t.mant1);
    Class ca = classify(f, t.exp1, t.mant1);
    unpack_components(f, b, sb, t.exp2, t.mant2);
    Class cb = classify(f, t.exp2, t.mant2);
    if (ca == NAN_) {
        res = a;
        return;
    }
    if (cb == NAN_) {
        res = b;
        return;
    }
    bool sx = sa != sb;
    if (op == OP_MUL) {
        // Infinity times zero is NaN; infinity times anything else left at this point is infinity
        // with the combined sign. A finite product with a zero operand needs no case, since the
        // packer turns a zero significand into a signed zero.
        if (ca == INF || cb == INF) {
            if (ca == ZERO || cb == ZERO) {
                do_make_nan(f, res);
            } else {
                do_make_inf(f, sx, res);
            }
            return;
        }
        set_bias(f, t.tmp1);
        get_unbiased(f.mant_width, t.exp1, t.mant1);
        get_unbiased(f.mant_width, t.exp2, t.mant2);
        // Each significand carries a factor 2^-m and the packer expects one such factor, so m is
        // taken off the exponent. In binary32, 1.5 * 1.5 gives 9 * 2^44 at exponent -23; its top
        // bit is 24 above position 23, so the result has exponent 1 and significand 1.125, which
        // is 2.25.
        t.exp1 += t.exp2;
        t.exp1 -= static_cast<long>(f.mant_width);
        t.mant1 *= t.mant2;
        round_and_pack_float(t, f, mode, sx, t.exp1, t.mant1, res);
        return;
    }
    if (ca == ZERO) {
        if (cb == ZERO) {
            do_make_nan(f, res);
        } else {
            make_zero(f, sx, res);
        }
        return;
    }
    // Tested before the infinities, so infinity / 0 gives infinity as well.
    if (cb == ZERO) {
        do_make_inf(f, sx, res);
        return;
    }
    if (ca == INF) {
        if (cb == INF) {
            do_make_nan(f, res);
        } else {
            do_make_inf(f, sx, res);
        }
        return;
    }
    if (cb == INF) {
        make_zero(f, sx, res);
        return;
    }
    set_bias(f, t.tmp1);
    get_unbiased(f.mant_width, t.exp1, t.mant1);
    get_unbiased(f.mant_width, t.exp2, t.mant2);
    // Zeros have been handled, so both significands are non-zero as normalise requires. A
    // subnormal divisor or dividend would otherwise leave the quotient's length unpredictable.
    normalise(f, t.exp1, t.mant1);
    normalise(f, t.exp2, t.mant2);
    // Both significands have their top bit at m, so M_a * 2^k / M_b has at
    // least k bits. k = 2m gives the m + 1 result bits and a round bit for
    // every m >= 2; with one fraction bit (m = 1) it would leave no round bit
    // below the result (1.0 / 1.5 in (3, 1) would round to 0.5, not 0.75),
    // so the shift is never below m + 2.
    const unsigned long k = std::max(2 * f.mant_width, f.mant_width + 2);
    // The quotient is scaled up by 2^k, so k comes off the exponent, while m goes back on because
    // the 2^-m factors of the two operands cancel.
    t.exp1 -= t.exp2;
    t.exp1 += static_cast<long>(f.mant_width);
    t.exp1 -= static_cast<long>(k);
    shift_left(t.mant1, k);
    t.mant1.divmod(t.mant2, t.tmp2, t.tmp3);
    if (!t.tmp3.is_zero()) {
        // A sticky bit below the quotient.
        t.exp1 -= 1L;
        // A set bit below the quotient marks a non-zero remainder, so an inexact result never
        // looks like a tie. For 1.0 / 1.5 in (3, 1), 2 * 2^3 / 3 is 5 remainder 1, which becomes
        // 11 at exponent -3. The packer drops two bits, rounds 2 up to 3 and yields 0.75.
        shift_left(t.tmp2, 1);
        t.tmp2 += 1L;
    }
    round_and_pack_float(t, f, mode, sx, t.exp1, t.tmp2, res);
}

// res = sqrt(a) for a pattern a of format f (res is not a).
void int_sqrt(const IEEEFloat::format &f, unsigned mode, const QNumber &a, QNumber &res)
{
    TempNumProvider &t = temps();
    bool s;
    unpack_components(f, a, s, t.exp1, t.mant1);
    Class c = classify(f, t.exp1, t.mant1);
    // NaN, both zeros and plus infinity are their own square roots, so -0 stays -0. Every other
    // negative input, minus infinity included, gives NaN below.
    if (c == NAN_ || c == ZERO || (c == INF && !s)) {
        res = a;
        return;
    }
    if (s) {
        do_make_nan(f, res);
        return;
    }
    set_bias(f, t.tmp1);
    get_unbiased(f.mant_width, t.exp1, t.mant1);
    normalise(f, t.exp1, t.mant1);
    // Exponent split by floor division, E = 2q + r; an odd exponent moves
    // into the significand.
    if (is_odd(t.exp1)) {
        // Doubling the significand makes up for the 1 that the floor halving drops: exponent -1
        // splits into q = -1 and r = 1. The significand then lies in [2^m, 2^(m+2)), so its root
        // lies in [1, 2).
        shift_left(t.mant1, 1);
    }
    shift_right(t.exp1, 1);
    // Digit recurrence: root R starts at the leading one (2^(m+2)), remainder
    // D = 4M - 2^(m+2), one root bit B per step, m+2 steps.
    const unsigned long m = f.mant_width;
    // tmp1 held the bias until here and may be reused, since both uses of it by get_unbiased are
    // done and the packer computes its own.
    BVNumber::pow2(m + 2, t.tmp1);  // R
    t.tmp2 = t.mant1;               // D
    shift_left(t.tmp2, 2);
    t.tmp2 -= t.tmp1;
    t.tmp3 = t.tmp1;  // B
    // The root is scaled by 2^(m+2) where the packer expects 2^m, so the exponent drops by 2. The
    // two extra bits serve as round bit and first sticky bit.
    t.exp1 -= 2L;
    // The square root has a single operand, so mant2 is free to hold the trial value.
    QNumber &v = t.mant2;
    for (unsigned long i = 0; i < m + 2; ++i) {
        shift_right(t.tmp3, 1);
        shift_left(t.tmp2, 1);  // T
        v = t.tmp1;             // V = 2R + B
        shift_left(v, 1);
        v += t.tmp3;
        // Setting bit B raises the square of the root by 2RB + B^2, which after scaling is V, so
        // the bit is kept when the remainder can pay for it. For 2.25 with m = 3, M is 18: R = 32
        // and D = 40, then B = 16 makes T = V = 80, so R becomes 48 and D is 0. The result is 48 *
        // 2^-5 = 1.5.
        if (!(t.tmp2 < v)) {
            t.tmp1 += t.tmp3;
            t.tmp2 -= v;
        }
    }
    // A remainder left over means the root was cut off, so a sticky bit is appended as in the
    // division.
    if (!t.tmp2.is_zero()) {
        t.exp1 -= 1L;
        shift_left(t.tmp1, 1);
        t.tmp1 += 1L;
    }
    round_and_pack_float(t, f, mode, false, t.exp1, t.tmp1, res);
}

} // namespace

namespace {

// Finishes a soft-float operation: clears the global exception flags and replaces any NaN by the
// one fixed pattern, so that equal results have equal bits whichever NaN the routine returned.
uint64_t canonical32(uint32_t r)
{
    sw::float_exception_flags = 0;
    return sw::float32_is_nan(r) ? sw::float32_make_nan() : r;
}

uint64_t canonical64(uint64_t r)
{
    sw::float_exception_flags = 0;
    return sw::float64_is_nan(r) ? sw::float64_make_nan() : r;
}

} // namespace

// Shared body of the four compound operators, using this object's representation and rounding
// mode; those of o are not consulted, so o must have the same representation. intop is evaluated
// in the integer case alone, and the result is then brought back to small form where it fits.
#define IEEE_PACKED_OP(op32, op64, intop)                                        \
    switch (get_repr()) {                                                      \
    case REPR_FLOAT32:                                                         \
        bits_ = canonical32(sw::op32(w32(bits_), w32(o.bits_), soft_mode()));  \
        return *this;                                                          \
    case REPR_FLOAT64:                                                         \
        bits_ = canonical64(sw::op64(bits_, o.bits_, soft_mode()));            \
        return *this;                                                          \
    default:                                                                   \
        intop;                                                                 \
        num_->self_shrink();                                                   \
        return *this;                                                          \
    }

IEEEFloat &IEEEFloat::operator+=(const IEEEFloat &o)
{
    // add_sub_float can write its result straight into *num_, because it has finished reading the
    // operands by then.
    IEEE_PACKED_OP(float32_add, float64_add, add_sub_float(false, temps(), fmt_, get_rounding_mode(), *num_, *o.num_))
}
IEEEFloat &IEEEFloat::operator-=(const IEEEFloat &o)
{
    IEEE_PACKED_OP(float32_sub, float64_sub, add_sub_float(true, temps(), fmt_, get_rounding_mode(), *num_, *o.num_))
}
IEEEFloat &IEEEFloat::operator*=(const IEEEFloat &o)
{
    // int_arith needs a destination apart from its operands, so the result goes through a local.
    // The outer parentheses keep the call and the assignment together as one macro argument.
    QNumber res;
    IEEE_PACKED_OP(float32_mul, float64_mul,
                   (int_arith(fmt_, get_rounding_mode(), OP_MUL, *num_, *o.num_, res), *num_ = res))
}
IEEEFloat &IEEEFloat::operator/=(const IEEEFloat &o)
{
    QNumber res;
    IEEE_PACKED_OP(float32_div, float64_div,
                   (int_arith(fmt_, get_rounding_mode(), OP_DIV, *num_, *o.num_, res), *num_ = res))
}

#undef IEEE_PACKED_OP

// Replaces the value by its root, rounded in its own mode, and returns the same object so that
// calls can be chained.
IEEEFloat &IEEEFloat::sqrt()
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        bits_ = canonical32(sw::float32_sqrt(w32(bits_), soft_mode()));
        break;
    case REPR_FLOAT64:
        bits_ = canonical64(sw::float64_sqrt(bits_, soft_mode()));
        break;
    default: {
        QNumber res;
        int_sqrt(fmt_, get_rounding_mode(), *num_, res);
        *num_ = res;
        num_->self_shrink();
    }
    }
    return *this;
}

} // namespace trux
