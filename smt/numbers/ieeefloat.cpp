// IEEEFloat: the value, classification, special values, bit patterns,
// stepping, comparison and arithmetic. Packed binary32/binary64 values call
// the soft-float routines (flags discarded, NaN results made canonical);
// other formats run exact integer algorithms and one rounding step.
#include "smt/numbers/ieeefloat.h"

#include "smt/numbers/ieeefloat_impl.h"
#include "smt/utils/softfloat.h"

#include <algorithm>

namespace trux {

namespace fpimpl {

TempNumProvider::TempNumProvider()
{
    for (mpz_ptr z : {exp1, mant1, exp2, mant2, tmp1, tmp2, tmp3, res, pat1, pat2}) {
        mpz_init(z);
    }
}

TempNumProvider::~TempNumProvider()
{
    for (mpz_ptr z : {exp1, mant1, exp2, mant2, tmp1, tmp2, tmp3, res, pat1, pat2}) {
        mpz_clear(z);
    }
}

TempNumProvider &temps()
{
    static TempNumProvider t;
    return t;
}

void set_bias(const format &f, mpz_ptr out)
{
    mpz_set_ui(out, 0);
    mpz_setbit(out, f.exp_width - 1);
    mpz_sub_ui(out, out, 1);
}

namespace {

// Private scratch of round_and_pack_float, so that callers may pass any of the
// shared temporaries.
struct RoundTemps {
    mpz_t x, lim, bias;
    RoundTemps()
    {
        mpz_init(x);
        mpz_init(lim);
        mpz_init(bias);
    }
    ~RoundTemps()
    {
        mpz_clear(x);
        mpz_clear(lim);
        mpz_clear(bias);
    }
};

RoundTemps &round_temps()
{
    static RoundTemps t;
    return t;
}

void set_all_ones(unsigned long bits, mpz_ptr out)
{
    mpz_set_ui(out, 0);
    mpz_setbit(out, bits);
    mpz_sub_ui(out, out, 1);
}

[[noreturn]] void bad_mode(unsigned mode)
{
    throw IEEEFloat::error("bad rounding mode: " + std::to_string(mode));
}

} // namespace

[[noreturn]] void precision_limit()
{
    throw IEEEFloat::error("reached limit on float precision");
}

long shift_amount(mpz_srcptr v)
{
    if (!mpz_fits_slong_p(v)) {
        precision_limit();
    }
    return mpz_get_si(v);
}

void unpack_components(const format &f, mpz_srcptr bits, bool &sign, mpz_ptr bexp, mpz_ptr frac)
{
    sign = mpz_tstbit(bits, f.mant_width + f.exp_width);
    mpz_fdiv_q_2exp(bexp, bits, f.mant_width);
    mpz_fdiv_r_2exp(bexp, bexp, f.exp_width);
    mpz_fdiv_r_2exp(frac, bits, f.mant_width);
}

Class classify(const format &f, mpz_srcptr bexp, mpz_srcptr frac)
{
    if (mpz_sgn(bexp) == 0) {
        return mpz_sgn(frac) == 0 ? ZERO : SUBNORMAL;
    }
    if (mpz_sizeinbase(bexp, 2) == f.exp_width && mpz_scan0(bexp, 0) == f.exp_width) {
        return mpz_sgn(frac) == 0 ? INF : NAN_;
    }
    return NORMAL;
}

void get_flags(const format &f, mpz_srcptr bits, bool &is_inf, bool &is_nan, bool &is_zero)
{
    const unsigned long m = f.mant_width, top = f.mant_width + f.exp_width;
    // mpz_scan1 gives ULONG_MAX when no bit is set, which counts as past the
    // sign bit.
    unsigned long low = mpz_scan1(bits, 0);
    bool exp_ones = mpz_scan0(bits, m) >= top;
    is_zero = low >= top;
    is_inf = exp_ones && low >= m;
    is_nan = exp_ones && low < m;
}

void get_unbiased(unsigned long m, mpz_ptr exp, mpz_ptr mant)
{
    mpz_srcptr bias = temps().tmp1;
    if (mpz_sgn(exp) > 0) {
        mpz_sub(exp, exp, bias);
        mpz_setbit(mant, m);
    } else {
        mpz_ui_sub(exp, 1, bias);
    }
}

void normalise(const format &f, mpz_ptr exp, mpz_ptr mant)
{
    size_t bits = mpz_sizeinbase(mant, 2);
    if (bits < f.mant_width + 1) {
        unsigned long sh = f.mant_width + 1 - bits;
        mpz_mul_2exp(mant, mant, sh);
        mpz_sub_ui(exp, exp, sh);
    }
}

void do_make_nan(const format &f, mpz_ptr out)
{
    set_all_ones(f.exp_width, out);
    mpz_mul_2exp(out, out, f.mant_width);
    mpz_setbit(out, 0);
    mpz_setbit(out, f.mant_width + f.exp_width);
}

void do_make_inf(const format &f, bool negative, mpz_ptr out)
{
    set_all_ones(f.exp_width, out);
    mpz_mul_2exp(out, out, f.mant_width);
    if (negative) {
        mpz_setbit(out, f.mant_width + f.exp_width);
    }
}

void make_zero(const format &f, bool negative, mpz_ptr out)
{
    mpz_set_ui(out, 0);
    if (negative) {
        mpz_setbit(out, f.mant_width + f.exp_width);
    }
}

void make_max_finite(const format &f, bool negative, mpz_ptr out)
{
    do_make_inf(f, false, out);
    mpz_sub_ui(out, out, 1);
    if (negative) {
        mpz_setbit(out, f.mant_width + f.exp_width);
    }
}

void round_and_pack_float(TempNumProvider &, const format &f, unsigned mode, bool sign, mpz_ptr exp,
                          mpz_ptr mant, mpz_ptr out)
{
    const unsigned long m = f.mant_width;
    if (mpz_sgn(mant) == 0) {
        make_zero(f, sign, out);
        return;
    }
    if (mpz_sgn(mant) < 0) {
        mpz_neg(mant, mant);
        sign = !sign;
    }
    RoundTemps &rt = round_temps();
    mpz_ptr x = rt.x, lim = rt.lim, bias = rt.bias;
    set_bias(f, bias);
    set_all_ones(f.exp_width, lim);
    // n: how far the top bit lies above the hidden-bit position.
    long n = static_cast<long>(mpz_sizeinbase(mant, 2)) - 1 - static_cast<long>(m);
    mpz_add(x, exp, bias);
    if (n >= 0) {
        mpz_add_ui(x, x, static_cast<unsigned long>(n));
    } else {
        mpz_sub_ui(x, x, static_cast<unsigned long>(-n));
    }
    bool overflow = mpz_cmp(x, lim) >= 0;
    if (!overflow) {
        if (mpz_cmp_ui(x, 1) < 0) {
            // Below the normal range: shift to the minimum exponent.
            mpz_ui_sub(x, 1, bias);
            mpz_sub(x, x, exp);
            n = shift_amount(x);
        }
        if (n >= 0) {
            mpz_add_ui(exp, exp, static_cast<unsigned long>(n));
        } else {
            mpz_sub_ui(exp, exp, static_cast<unsigned long>(-n));
            mpz_mul_2exp(mant, mant, static_cast<unsigned long>(-n));
        }
        if (n >= 1) {
            unsigned long un = static_cast<unsigned long>(n);
            bool round = mpz_tstbit(mant, un - 1);
            bool sticky = un >= 2 && mpz_scan1(mant, 0) < un - 1;
            mpz_fdiv_q_2exp(mant, mant, un);
            if (round || sticky) {
                bool inc;
                switch (mode) {
                case IEEEFloat::ROUND_NEAREST_EVEN:
                    inc = round && (sticky || mpz_odd_p(mant));
                    break;
                case IEEEFloat::ROUND_ZERO:
                    inc = false;
                    break;
                case IEEEFloat::ROUND_PLUS_INF:
                    inc = !sign;
                    break;
                case IEEEFloat::ROUND_MINUS_INF:
                    inc = sign;
                    break;
                default:
                    bad_mode(mode);
                }
                if (inc) {
                    mpz_add_ui(mant, mant, 1);
                    if (mpz_sizeinbase(mant, 2) > m + 1) {
                        // Carry into bit m+1: one binade up.
                        mpz_add(x, exp, bias);
                        mpz_add_ui(x, x, 1);
                        if (mpz_cmp(x, lim) >= 0) {
                            overflow = true;
                        } else {
                            mpz_add_ui(exp, exp, 1);
                            mpz_fdiv_q_2exp(mant, mant, 1);
                        }
                    }
                }
            }
        }
    }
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
    if (mpz_tstbit(mant, m)) {
        mpz_clrbit(mant, m);
        mpz_add(out, exp, bias);
    } else {
        mpz_set_ui(out, 0);
    }
    mpz_mul_2exp(out, out, m);
    mpz_add(out, out, mant);
    if (sign) {
        mpz_setbit(out, m + f.exp_width);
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
    mpz_t z;
    mpz_init(z);
    set_bias(*this, z);
    r.set_mpz(z);
    mpz_clear(z);
    return r;
}

QNumber IEEEFloat::format::max_exponent() const
{
    mpz_t z;
    mpz_init(z);
    set_all_ones(exp_width, z);
    QNumber r = QNumber::from_mpz(z);
    mpz_clear(z);
    return r;
}

QNumber IEEEFloat::format::max_mantissa() const
{
    mpz_t z;
    mpz_init(z);
    set_all_ones(mant_width, z);
    QNumber r = QNumber::from_mpz(z);
    mpz_clear(z);
    return r;
}

// ---------------------------------------------------------------------------
// Life cycle

IEEEFloat::IEEEFloat() : fmt_(0, 0), mode_repr_(0), bits_(0) {}

IEEEFloat::IEEEFloat(const format &fmt, rounding_mode mode)
    : IEEEFloat(fmt, get_best_repr(fmt), mode)
{
}

IEEEFloat::IEEEFloat(const format &fmt, Repr repr, rounding_mode mode)
    : fmt_(fmt), mode_repr_(0), bits_(0)
{
    set_rounding_mode(mode);
    set_repr(repr);
    if (repr == REPR_QNUMBER) {
        num_ = new QNumber();
    }
}

IEEEFloat::IEEEFloat(const IEEEFloat &other)
    : fmt_(other.fmt_), mode_repr_(other.mode_repr_), bits_(other.bits_)
{
    if (get_repr() == REPR_QNUMBER) {
        num_ = new QNumber(*other.num_);
    }
}

IEEEFloat &IEEEFloat::operator=(const IEEEFloat &other)
{
    if (this == &other) {
        return *this;
    }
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

void IEEEFloat::get_pattern(mpz_ptr out) const
{
    if (get_repr() == REPR_QNUMBER) {
        num_->get_mpz_num(out);
    } else {
        mpz_set_ui(out, bits_);
    }
}

void IEEEFloat::set_pattern(mpz_srcptr bits)
{
    if (get_repr() == REPR_QNUMBER) {
        num_->set_mpz(bits);
    } else {
        bits_ = mpz_get_ui(bits);
    }
}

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
    TempNumProvider &t = temps();
    pattern.get_mpz_num(t.pat1);
    SpecialFlags r;
    get_flags(f, t.pat1, r.inf, r.nan, r.zero);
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
        get_pattern(temps().pat1);
        return mpz_tstbit(temps().pat1, fmt_.mant_width + fmt_.exp_width);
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
    default: {
        mpz_ptr p = temps().pat1;
        get_pattern(p);
        if (negative) {
            mpz_setbit(p, fmt_.mant_width + fmt_.exp_width);
        } else {
            mpz_clrbit(p, fmt_.mant_width + fmt_.exp_width);
        }
        set_pattern(p);
    }
    }
}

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
        mpz_ptr p = temps().pat1;
        num_->get_mpz_num(p);
        const unsigned long m = fmt_.mant_width, top = fmt_.mant_width + fmt_.exp_width;
        return mpz_scan1(p, 0) < m && mpz_scan1(p, m) >= top;
    }
    }
}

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
        do_make_nan(fmt_, temps().res);
        set_pattern(temps().res);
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
        make_zero(fmt_, negative, temps().res);
        set_pattern(temps().res);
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
        do_make_inf(fmt_, negative, temps().res);
        set_pattern(temps().res);
    }
}

IEEEFloat IEEEFloat::max_value(const format &fmt)
{
    IEEEFloat r(fmt, ROUND_NEAREST_EVEN);
    make_max_finite(fmt, false, temps().res);
    r.set_pattern(temps().res);
    return r;
}

IEEEFloat IEEEFloat::max_subnormal_value(const format &fmt)
{
    IEEEFloat r(fmt, ROUND_NEAREST_EVEN);
    set_all_ones(fmt.mant_width, temps().res);
    r.set_pattern(temps().res);
    return r;
}

QNumber IEEEFloat::get_bits() const
{
    if (get_repr() == REPR_QNUMBER) {
        return *num_;
    }
    mpz_set_ui(temps().res, bits_);
    return QNumber::from_mpz(temps().res);
}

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
    bits.get_mpz_num(temps().res);
    set_pattern(temps().res);
}

void IEEEFloat::self_specialize_repr(Repr repr)
{
    if (repr == get_repr() || get_repr() != REPR_QNUMBER) {
        return;
    }
    mpz_ptr p = temps().pat1;
    num_->get_mpz_num(p);
    mpz_fdiv_r_2exp(p, p, repr == REPR_FLOAT32 ? 32 : 64);
    delete num_;
    bits_ = mpz_get_ui(p);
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
            if (up == neg) {
                bits_ = (mag - 1) | (neg ? sign : 0);
            }
            return;
        }
        mag = up != neg ? mag + 1 : mag - 1;
        bits_ = mag | (neg ? sign : 0);
        return;
    }
    mpz_ptr p = temps().pat2;
    if (is_zero()) {
        mpz_set_ui(p, 1);
        if (!up) {
            mpz_setbit(p, top);
        }
        set_pattern(p);
        return;
    }
    bool neg = get_sign();
    if (is_inf()) {
        if (up == neg) {
            make_max_finite(fmt_, neg, p);
            set_pattern(p);
        }
        return;
    }
    get_pattern(p);
    mpz_clrbit(p, top);
    if (up != neg) {
        mpz_add_ui(p, p, 1);
    } else {
        mpz_sub_ui(p, p, 1);
    }
    if (neg) {
        mpz_setbit(p, top);
    }
    set_pattern(p);
}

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
    mpz_ptr p = temps().pat2;
    get_pattern(p);
    bool neg = mpz_tstbit(p, top);
    mpz_clrbit(p, top);
    bool zero = mpz_sgn(p) == 0;
    if (zero && up == neg) {
        // +0 down gives -0, -0 up gives +0.
        neg = !neg;
    } else if (zero || up != neg) {
        mpz_add_ui(p, p, 1);
    } else {
        mpz_sub_ui(p, p, 1);
    }
    if (neg) {
        mpz_setbit(p, top);
    }
    set_pattern(p);
}

// ---------------------------------------------------------------------------
// Comparison

namespace {

// -2 unordered, else -1/0/1, for integer-form values.
int int_compare(const IEEEFloat::format &f, const QNumber &a, const QNumber &b)
{
    TempNumProvider &t = temps();
    bool sa, sb;
    a.get_mpz_num(t.pat1);
    b.get_mpz_num(t.pat2);
    unpack_components(f, t.pat1, sa, t.exp1, t.mant1);
    Class ca = classify(f, t.exp1, t.mant1);
    unpack_components(f, t.pat2, sb, t.exp2, t.mant2);
    Class cb = classify(f, t.exp2, t.mant2);
    if (ca == NAN_ || cb == NAN_) {
        return -2;
    }
    if (ca == ZERO && cb == ZERO) {
        return 0;
    }
    if (sa != sb) {
        return sa ? -1 : 1;
    }
    int c = mpz_cmp(t.pat1, t.pat2);
    c = (c > 0) - (c < 0);
    return sa ? -c : c;
}

} // namespace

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
        return c == -1 || c == 0;
    }
    }
    sw::float_exception_flags = 0;
    return r;
}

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
    const IEEEFloat &a = pa.v, &b = pb.v;
    bool an = a.is_nan(), bn = b.is_nan();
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
    TempNumProvider &t = temps();
    a.get_pattern(t.pat1);
    b.get_pattern(t.pat2);
    bool as = mpz_tstbit(t.pat1, top), bs = mpz_tstbit(t.pat2, top);
    if (as != bs) return as;
    mpz_clrbit(t.pat1, top);
    mpz_clrbit(t.pat2, top);
    int c = mpz_cmp(t.pat1, t.pat2);
    return as ? c > 0 : c < 0;
}

bool operator==(const IEEEFloat::Packed &pa, const IEEEFloat::Packed &pb)
{
    const IEEEFloat &a = pa.v, &b = pb.v;
    if (a.get_repr() != IEEEFloat::REPR_QNUMBER) return a.bits_ == b.bits_;
    return *a.num_ == *b.num_;
}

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
void fpimpl::add_sub_float(bool subtract, TempNumProvider &t, const format &f, unsigned mode, mpz_ptr a,
                           mpz_srcptr b)
{
    bool sa, sb;
    unpack_components(f, a, sa, t.exp1, t.mant1);
    Class ca = classify(f, t.exp1, t.mant1);
    unpack_components(f, b, sb, t.exp2, t.mant2);
    Class cb = classify(f, t.exp2, t.mant2);
    if (subtract) {
        sb = !sb;
    }
    if (ca == NAN_) {
        return;
    }
    if (cb == NAN_) {
        mpz_set(a, b);
        return;
    }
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
    if (ca == ZERO && cb == ZERO) {
        if (sa != sb) {
            make_zero(f, mode == IEEEFloat::ROUND_MINUS_INF, a);
        }
        return;
    }
    set_bias(f, t.tmp1);
    get_unbiased(f.mant_width, t.exp1, t.mant1);
    get_unbiased(f.mant_width, t.exp2, t.mant2);
    // Exact alignment: the significand with the larger exponent is shifted
    // left onto the smaller exponent.
    int c = mpz_cmp(t.exp1, t.exp2);
    mpz_sub(t.tmp1, t.exp1, t.exp2);
    mpz_abs(t.tmp1, t.tmp1);
    long d = shift_amount(t.tmp1);
    if (c > 0) {
        mpz_mul_2exp(t.mant1, t.mant1, static_cast<unsigned long>(d));
        mpz_set(t.exp1, t.exp2);
    } else if (c < 0) {
        mpz_mul_2exp(t.mant2, t.mant2, static_cast<unsigned long>(d));
    }
    if (sa) {
        mpz_neg(t.mant1, t.mant1);
    }
    if (sb) {
        mpz_neg(t.mant2, t.mant2);
    }
    mpz_add(t.mant1, t.mant1, t.mant2);
    // The sum carries its own sign; an exact zero gets the IEEE sign.
    if (mpz_sgn(t.mant1) == 0) {
        make_zero(f, mode == IEEEFloat::ROUND_MINUS_INF, a);
        return;
    }
    round_and_pack_float(t, f, mode, false, t.exp1, t.mant1, t.res);
    mpz_set(a, t.res);
}

namespace {

// res = a OP b for patterns pat1, pat2 of format f; result pattern in t.res.
void int_arith(const IEEEFloat::format &f, unsigned mode, ArithOp op)
{
    TempNumProvider &t = temps();
    bool sa, sb;
    unpack_components(f, t.pat1, sa, t.exp1, t.mant1);
    Class ca = classify(f, t.exp1, t.mant1);
    unpack_components(f, t.pat2, sb, t.exp2, t.mant2);
    Class cb = classify(f, t.exp2, t.mant2);
    if (ca == NAN_) {
        mpz_set(t.res, t.pat1);
        return;
    }
    if (cb == NAN_) {
        mpz_set(t.res, t.pat2);
        return;
    }
    bool sx = sa != sb;
    if (op == OP_MUL) {
        if (ca == INF || cb == INF) {
            if (ca == ZERO || cb == ZERO) {
                do_make_nan(f, t.res);
            } else {
                do_make_inf(f, sx, t.res);
            }
            return;
        }
        set_bias(f, t.tmp1);
        get_unbiased(f.mant_width, t.exp1, t.mant1);
        get_unbiased(f.mant_width, t.exp2, t.mant2);
        mpz_add(t.exp1, t.exp1, t.exp2);
        mpz_sub_ui(t.exp1, t.exp1, f.mant_width);
        mpz_mul(t.mant1, t.mant1, t.mant2);
        round_and_pack_float(t, f, mode, sx, t.exp1, t.mant1, t.res);
        return;
    }
    if (ca == ZERO) {
        if (cb == ZERO) {
            do_make_nan(f, t.res);
        } else {
            make_zero(f, sx, t.res);
        }
        return;
    }
    if (cb == ZERO) {
        do_make_inf(f, sx, t.res);
        return;
    }
    if (ca == INF) {
        if (cb == INF) {
            do_make_nan(f, t.res);
        } else {
            do_make_inf(f, sx, t.res);
        }
        return;
    }
    if (cb == INF) {
        make_zero(f, sx, t.res);
        return;
    }
    set_bias(f, t.tmp1);
    get_unbiased(f.mant_width, t.exp1, t.mant1);
    get_unbiased(f.mant_width, t.exp2, t.mant2);
    normalise(f, t.exp1, t.mant1);
    normalise(f, t.exp2, t.mant2);
    // Both significands have their top bit at m, so M_a * 2^k / M_b has at
    // least k bits. k = 2m gives the m + 1 result bits and a round bit for
    // every m >= 2; with one fraction bit (m = 1) it would leave no round bit
    // below the result (1.0 / 1.5 in (3, 1) would round to 0.5, not 0.75),
    // so the shift is never below m + 2.
    const unsigned long k = std::max(2 * f.mant_width, f.mant_width + 2);
    mpz_sub(t.exp1, t.exp1, t.exp2);
    mpz_add_ui(t.exp1, t.exp1, f.mant_width);
    mpz_sub_ui(t.exp1, t.exp1, k);
    mpz_mul_2exp(t.mant1, t.mant1, k);
    mpz_tdiv_qr(t.tmp1, t.tmp2, t.mant1, t.mant2);
    if (mpz_sgn(t.tmp2) != 0) {
        // A sticky bit below the quotient.
        mpz_sub_ui(t.exp1, t.exp1, 1);
        mpz_mul_2exp(t.tmp1, t.tmp1, 1);
        mpz_add_ui(t.tmp1, t.tmp1, 1);
    }
    round_and_pack_float(t, f, mode, sx, t.exp1, t.tmp1, t.res);
}

void int_sqrt(const IEEEFloat::format &f, unsigned mode)
{
    TempNumProvider &t = temps();
    bool s;
    unpack_components(f, t.pat1, s, t.exp1, t.mant1);
    Class c = classify(f, t.exp1, t.mant1);
    if (c == NAN_ || c == ZERO || (c == INF && !s)) {
        mpz_set(t.res, t.pat1);
        return;
    }
    if (s) {
        do_make_nan(f, t.res);
        return;
    }
    set_bias(f, t.tmp1);
    get_unbiased(f.mant_width, t.exp1, t.mant1);
    normalise(f, t.exp1, t.mant1);
    // Exponent split by floor division, E = 2q + r; an odd exponent moves
    // into the significand.
    if (mpz_odd_p(t.exp1)) {
        mpz_mul_2exp(t.mant1, t.mant1, 1);
    }
    mpz_fdiv_q_2exp(t.exp1, t.exp1, 1);
    // Digit recurrence: root R starts at the leading one (2^(m+2)), remainder
    // D = 4M - 2^(m+2), one root bit B per step, m+2 steps.
    const unsigned long m = f.mant_width;
    mpz_set_ui(t.tmp1, 0);
    mpz_setbit(t.tmp1, m + 2);      // R
    mpz_mul_2exp(t.tmp2, t.mant1, 2);  // D
    mpz_sub(t.tmp2, t.tmp2, t.tmp1);
    mpz_set(t.tmp3, t.tmp1);          // B
    mpz_sub_ui(t.exp1, t.exp1, 2);
    mpz_ptr v = t.mant2;
    for (unsigned long i = 0; i < m + 2; ++i) {
        mpz_fdiv_q_2exp(t.tmp3, t.tmp3, 1);
        mpz_mul_2exp(t.tmp2, t.tmp2, 1);  // T
        mpz_mul_2exp(v, t.tmp1, 1);     // V = 2R + B
        mpz_add(v, v, t.tmp3);
        if (mpz_cmp(t.tmp2, v) >= 0) {
            mpz_add(t.tmp1, t.tmp1, t.tmp3);
            mpz_sub(t.tmp2, t.tmp2, v);
        }
    }
    if (mpz_sgn(t.tmp2) != 0) {
        mpz_sub_ui(t.exp1, t.exp1, 1);
        mpz_mul_2exp(t.tmp1, t.tmp1, 1);
        mpz_add_ui(t.tmp1, t.tmp1, 1);
    }
    round_and_pack_float(t, f, mode, false, t.exp1, t.tmp1, t.res);
}

} // namespace

namespace {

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

#define IEEE_PACKED_OP(op32, op64, intop)                                        \
    switch (get_repr()) {                                                      \
    case REPR_FLOAT32:                                                         \
        bits_ = canonical32(sw::op32(w32(bits_), w32(o.bits_), soft_mode()));  \
        return *this;                                                          \
    case REPR_FLOAT64:                                                         \
        bits_ = canonical64(sw::op64(bits_, o.bits_, soft_mode()));            \
        return *this;                                                          \
    default:                                                                   \
        get_pattern(temps().pat1);                                             \
        o.get_pattern(temps().pat2);                                           \
        intop;                                                                 \
        return *this;                                                          \
    }

IEEEFloat &IEEEFloat::operator+=(const IEEEFloat &o)
{
    IEEE_PACKED_OP(float32_add, float64_add,
                   (add_sub_float(false, temps(), fmt_, get_rounding_mode(), temps().pat1, temps().pat2),
                    set_pattern(temps().pat1)))
}
IEEEFloat &IEEEFloat::operator-=(const IEEEFloat &o)
{
    IEEE_PACKED_OP(float32_sub, float64_sub,
                   (add_sub_float(true, temps(), fmt_, get_rounding_mode(), temps().pat1, temps().pat2),
                    set_pattern(temps().pat1)))
}
IEEEFloat &IEEEFloat::operator*=(const IEEEFloat &o)
{
    IEEE_PACKED_OP(float32_mul, float64_mul, (int_arith(fmt_, get_rounding_mode(), OP_MUL), set_pattern(temps().res)))
}
IEEEFloat &IEEEFloat::operator/=(const IEEEFloat &o)
{
    IEEE_PACKED_OP(float32_div, float64_div, (int_arith(fmt_, get_rounding_mode(), OP_DIV), set_pattern(temps().res)))
}

#undef IEEE_PACKED_OP

IEEEFloat &IEEEFloat::sqrt()
{
    switch (get_repr()) {
    case REPR_FLOAT32:
        bits_ = canonical32(sw::float32_sqrt(w32(bits_), soft_mode()));
        break;
    case REPR_FLOAT64:
        bits_ = canonical64(sw::float64_sqrt(bits_, soft_mode()));
        break;
    default:
        get_pattern(temps().pat1);
        int_sqrt(fmt_, get_rounding_mode());
        set_pattern(temps().res);
    }
    return *this;
}

} // namespace trux
