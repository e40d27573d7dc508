// IEEEFloat conversions (rationals, integers, other formats) and text. Every
// rounding is a single correct rounding through round_and_pack_float, or the
// soft-float narrowing between binary64 and binary32.
#include "smt/numbers/bvnumber.h"
#include "smt/numbers/ieeefloat.h"
#include "smt/numbers/ieeefloat_impl.h"
#include "smt/utils/softfloat.h"

#include <algorithm>

namespace trux {

using namespace fpimpl;
namespace sw = swflt;

namespace {

// Unpacks a value whose pattern is copied into t.mant2: sign, and for a
// finite value E in t.exp1 and the significand in t.mant1
// (value = significand * 2^(E - m)); returns its class.
Class unpack_value(const IEEEFloat &x, bool &sign)
{
    TempNumProvider &t = temps();
    t.mant2 = x.get_bits();
    unpack_components(x.get_format(), t.mant2, sign, t.exp1, t.mant1);
    Class c = classify(x.get_format(), t.exp1, t.mant1);
    if (c != NAN_ && c != INF) {
        set_bias(x.get_format(), t.tmp1);
        get_unbiased(x.get_format().mant_width, t.exp1, t.mant1);
    }
    return c;
}

} // namespace

IEEEFloat IEEEFloat::from_number(const QNumber &q, const format &fmt, rounding_mode mode)
{
    IEEEFloat r(fmt, REPR_QNUMBER, mode);
    TempNumProvider &t = temps();
    t.mant1 = q.get_num();
    t.mant2 = q.get_den();
    bool sign = t.mant1.sign() < 0;
    if (sign) {
        t.mant1.self_neg();
    }
    if (t.mant2 == 1L) {
        t.exp1 = static_cast<long>(fmt.mant_width);
    } else {
        // n/d with enough quotient bits for the target plus a sticky bit,
        // rounded once. Rounding twice, first into a wider format and then
        // into this one, can miss the nearest value: 9250076/163 into
        // binary32 would give 0x475DACEE instead of 0x475DACEF.
        long nb = static_cast<long>(t.mant1.num_bits());
        long db = static_cast<long>(t.mant2.num_bits());
        long k = std::max(0L, static_cast<long>(fmt.mant_width) + 3 + db - nb + 1);
        shift_left(t.mant1, static_cast<unsigned long>(k));
        t.mant1.divmod(t.mant2, t.tmp2, t.tmp3);
        t.mant1 = t.tmp2;
        shift_left(t.mant1, 1);
        if (!t.tmp3.is_zero()) {
            t.mant1 += 1L;
        }
        // value = m1 * 2^(-k-1) = m1 * 2^(E - m)
        t.exp1 = -k - 1 + static_cast<long>(fmt.mant_width);
    }
    round_and_pack_float(t, fmt, mode, sign, t.exp1, t.mant1, *r.num_);
    r.num_->self_shrink();
    r.self_specialize_repr(get_best_repr(fmt));
    return r;
}

QNumber IEEEFloat::to_number() const
{
    bool sign;
    Class c = unpack_value(*this, sign);
    if (c == NAN_) {
        throw error("can't convert NaN to a Number");
    }
    if (c == INF) {
        throw error("can't convert infinity to a Number");
    }
    if (c == ZERO) {
        return QNumber();
    }
    TempNumProvider &t = temps();
    t.exp1 -= static_cast<long>(fmt_.mant_width);
    long k = shift_amount(t.exp1);
    if (sign) {
        t.mant1.self_neg();
    }
    QNumber r = t.mant1;
    if (k >= 0) {
        shift_left(r, static_cast<unsigned long>(k));
    } else {
        BVNumber::pow2(static_cast<unsigned long>(-k), t.tmp1);
        r *= t.tmp1.inv();
    }
    r.self_shrink();
    return r;
}

QNumber IEEEFloat::to_integer(unsigned long width) const
{
    bool sign;
    Class c = unpack_value(*this, sign);
    if (c == NAN_ || c == INF || c == ZERO) {
        return QNumber();
    }
    if (width == 0) {
        // The exact value n / d split into quotient and remainder, the
        // quotient rounded by the remainder under the value's mode.
        QNumber q = to_number();
        bool neg = q.sign() < 0;
        QNumber a = abs(q);
        QNumber n = a.get_num(), d = a.get_den(), quot, rem;
        n.divmod(d, quot, rem);
        if (!rem.is_zero()) {
            bool inc = false;
            switch (get_rounding_mode()) {
            case ROUND_PLUS_INF:
                inc = !neg;
                break;
            case ROUND_MINUS_INF:
                inc = neg;
                break;
            case ROUND_NEAREST_EVEN: {
                QNumber dr = d - rem;
                if (dr < rem) {
                    inc = true;
                } else if (dr == rem) {
                    inc = is_odd(quot);
                }
                break;
            }
            default:
                break;
            }
            if (inc) {
                quot += QNumber(1L);
            }
        }
        return neg ? -quot : quot;
    }
    // Reduced modulo 2^width, rounded exactly like the width-0 case. Subnormal
    // and tiny normal values are rounded as well rather than read as 0: a
    // positive subnormal rounds to 1 toward +infinity (and a negative one to
    // -1 toward -infinity), as fp.to_ubv / fp.to_sbv of such a value must,
    // and so does a value too small for a fixed-width exponent difference.
    // ((_ fp.to_ubv 8) RTP x) with x the binary32 pattern 0x00000001 is #x01,
    // and so is x = 2^-120 (0x03800000); taking either as 0 gives #x00.
    TempNumProvider &t = temps();
    // value = M * 2^k
    t.exp1 -= static_cast<long>(fmt_.mant_width);
    if (t.exp1.sign() >= 0) {
        if (!(t.exp1 < QNumber(static_cast<long>(width)))) {
            return QNumber();  // every bit below 2^width is 0
        }
        long k = shift_amount(t.exp1);
        shift_left(t.mant1, static_cast<unsigned long>(k));
    } else {
        t.exp1.self_neg();
        unsigned long d;
        const long far = static_cast<long>(t.mant1.num_bits()) + 1;
        if (QNumber(far) < t.exp1) {
            d = static_cast<unsigned long>(far);  // far below one: same rounding
        } else {
            d = static_cast<unsigned long>(shift_amount(t.exp1));
        }
        // Q = M >> d, rounded by the remainder r against the unit 2^d.
        t.tmp1 = t.mant1;
        BVNumber::trim(t.tmp1, d);
        shift_right(t.mant1, d);
        if (!t.tmp1.is_zero()) {
            bool inc = false;
            switch (get_rounding_mode()) {
            case ROUND_PLUS_INF:
                inc = !sign;
                break;
            case ROUND_MINUS_INF:
                inc = sign;
                break;
            case ROUND_NEAREST_EVEN: {
                // compare 2r with the unit
                shift_left(t.tmp1, 1);
                BVNumber::pow2(d, t.tmp2);
                inc = t.tmp2 < t.tmp1 || (t.tmp1 == t.tmp2 && is_odd(t.mant1));
                break;
            }
            default:
                break;
            }
            if (inc) {
                t.mant1 += 1L;
            }
        }
    }
    QNumber r = t.mant1;
    BVNumber::trim(r, width);
    if (sign) {
        r.self_neg();
    }
    r.self_shrink();
    return r;
}

IEEEFloat round(const IEEEFloat &x)
{
    if (x.is_zero() || x.is_nan() || x.is_inf()) {
        return x;
    }
    QNumber n = x.to_integer(0);
    IEEEFloat r = IEEEFloat::from_number(n, x.get_format(), x.get_rounding_mode());
    if (r.is_zero()) {
        r.set_sign(x.get_sign());
    }
    return r;
}

void IEEEFloat::set_format(const format &fmt)
{
    if (fmt == fmt_) {
        return;
    }
    if (get_repr() == REPR_FLOAT64 && fmt == format(8, 23)) {
        uint32_t r = sw::float64_to_float32(bits_, soft_mode());
        sw::float_exception_flags = 0;
        bits_ = sw::float32_is_nan(r) ? sw::float32_make_nan() : r;
        fmt_ = fmt;
        set_repr(REPR_FLOAT32);
        return;
    }
    if (get_repr() == REPR_FLOAT32 && fmt == format(11, 52)) {
        uint64_t r = sw::float32_to_float64(static_cast<uint32_t>(bits_));
        sw::float_exception_flags = 0;
        bits_ = sw::float64_is_nan(r) ? sw::float64_make_nan() : r;
        fmt_ = fmt;
        set_repr(REPR_FLOAT64);
        return;
    }
    bool sign;
    Class c = unpack_value(*this, sign);
    TempNumProvider &t = temps();
    QNumber res;
    if (c == NAN_) {
        do_make_nan(fmt, res);
    } else if (c == INF) {
        do_make_inf(fmt, sign, res);
    } else {
        t.exp1 -= static_cast<long>(fmt_.mant_width);
        t.exp1 += static_cast<long>(fmt.mant_width);
        round_and_pack_float(t, fmt, get_rounding_mode(), sign, t.exp1, t.mant1, res);
    }
    if (get_repr() != REPR_QNUMBER) {
        num_ = new QNumber();
        set_repr(REPR_QNUMBER);
    }
    fmt_ = fmt;
    *num_ = res;
    num_->self_shrink();
    self_specialize_repr(get_best_repr(fmt));
}

// ---------------------------------------------------------------------------
// Text

std::string IEEEFloat::to_float_str() const
{
    if (fmt_.exp_width == 0) {
        return "0";
    }
    bool sign;
    Class c = unpack_value(*this, sign);
    if (c == NAN_) {
        throw error("can't convert NaN to float str");
    }
    if (c == ZERO) {
        return sign ? "-0" : "0";
    }
    if (c == INF) {
        throw error("can't convert Infinity to float str");
    }
    TempNumProvider &t = temps();
    // The first value of a binade (other than the lowest) has its lower
    // neighbour only half a unit away.
    t.tmp3 = t.mant2;
    shift_right(t.tmp3, fmt_.mant_width);
    BVNumber::trim(t.tmp3, fmt_.exp_width);
    bool binade_start = c == NORMAL && scan1(t.mant1, 0) == fmt_.mant_width && QNumber(1L) < t.tmp3;
    t.exp1 -= static_cast<long>(fmt_.mant_width);
    long k = shift_amount(t.exp1);

    // Exact rationals: unit u = 2^k, value v, interval (low, high).
    mpq_t u, v, low, high, S, F, R, tmp, rdown, rup, P;
    mpq_t *all[] = {&u, &v, &low, &high, &S, &F, &R, &tmp, &rdown, &rup, &P};
    for (mpq_t *q : all) {
        mpq_init(*q);
    }
    mpz_t digit;
    mpz_init(digit);
    if (k >= 0) {
        mpq_set_ui(u, 1, 1);
        mpq_mul_2exp(u, u, static_cast<unsigned long>(k));
    } else {
        mpq_set_ui(u, 1, 1);
        mpq_div_2exp(u, u, static_cast<unsigned long>(-k));
    }
    t.mant1.get_mpz_num(digit);
    mpq_set_z(v, digit);
    mpq_mul(v, v, u);
    mpq_div_2exp(tmp, u, 1);
    mpq_add(high, v, tmp);
    mpq_div_2exp(tmp, u, binade_start ? 2 : 1);
    mpq_sub(low, v, tmp);

    long K = 0;
    mpq_set_ui(S, 1, 1);
    mpq_t ten;
    mpq_init(ten);
    mpq_set_ui(ten, 10, 1);
    while (mpq_cmp(S, high) < 0) {
        mpq_mul(S, S, ten);
        ++K;
    }
    std::string digits;
    mpq_div(F, v, S);
    mpq_set_ui(P, 10, 1);
    mpq_set_ui(R, 0, 1);
    for (;;) {
        mpq_mul(F, F, ten);
        mpz_fdiv_q(digit, mpq_numref(F), mpq_denref(F));
        unsigned long d = mpz_get_ui(digit);
        mpq_set_z(tmp, digit);
        mpq_sub(F, F, tmp);
        digits.push_back(static_cast<char>('0' + d));
        // R_down = R + d*S/P, R_up = R + (d+1)*S/P
        mpq_div(tmp, S, P);
        mpq_set_ui(rdown, d, 1);
        mpq_mul(rdown, rdown, tmp);
        mpq_add(rdown, rdown, R);
        mpq_add(rup, rdown, tmp);
        mpq_set(R, rdown);
        bool low_ok = mpq_cmp(low, rdown) < 0;
        bool high_ok = mpq_cmp(rup, high) < 0;
        if (!high_ok) {
            if (low_ok) {
                break;
            }
            mpq_mul(P, P, ten);
            continue;
        }
        bool up = true;
        if (low_ok) {
            mpq_sub(tmp, rup, v);
            mpq_sub(F, v, rdown);
            up = mpq_cmp(tmp, F) < 0;
        }
        if (up) {
            size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9') {
                digits[--i] = '0';
            }
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                ++K;
            } else {
                ++digits[i - 1];
            }
        }
        break;
    }
    for (mpq_t *q : all) {
        mpq_clear(*q);
    }
    mpq_clear(ten);
    mpz_clear(digit);

    std::string out = sign ? "-" : "";
    size_t nd = digits.size();
    size_t uk = static_cast<size_t>(K);
    if (K == 0) {
        out += "0." + digits;
    } else if (uk >= nd) {
        out += digits + std::string(uk - nd, '0');
    } else {
        out += digits.substr(0, uk) + "." + digits.substr(uk);
    }
    // A carry can leave zeros after the point.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') {
            out.pop_back();
        }
        if (out.back() == '.') {
            out.pop_back();
        }
    }
    return out;
}

std::string IEEEFloat::to_str() const
{
    std::string s = "[" + std::to_string(fmt_.exp_width) + ":" + std::to_string(fmt_.mant_width) + "]";
    if (fmt_.exp_width == 0) {
        return s + "+0{0}";
    }
    if (is_nan()) {
        s += "NaN";
    } else if (is_inf()) {
        s += get_sign() ? "-Inf" : "+Inf";
    } else {
        s += to_float_str();
    }
    QNumber p;
    get_pattern(p);
    s += "{";
    const unsigned long m = fmt_.mant_width, e = fmt_.exp_width;
    for (unsigned long i = m + e + 1; i-- > 0;) {
        s.push_back(test_bit(p, i) ? '1' : '0');
        if (i == m + e || i == m) {
            s.push_back('_');
        }
    }
    return s + "}";
}

} // namespace trux
