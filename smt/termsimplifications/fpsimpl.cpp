// Floating-point simplifiers: IEEE 754 folding of applications whose
// operands are numerals and whose rounding mode is one of the four
// constants, computed by IEEEFloat in the operand format. A cast to the
// operand's own format disappears; commutative operators order their
// operands by id when they do not fold. min/max of two zeros of opposite
// sign is never decided here.
#include "smt/numbers/ieeefloat.h"
#include "smt/termsimplifications/simplifierutils.h"

namespace trux {
namespace termsimpl {

namespace {

using Fmt = IEEEFloat::format;

// Leaves *mode unset and returns false for any other symbol, such as a rounding mode variable.
// Callers then have to keep the application, because the result could depend on the mode.
bool rounding_of(const TermManager *mgr, const Symbol *s, IEEEFloat::rounding_mode *mode)
{
    if (mgr->is_fprounding_even(s)) *mode = IEEEFloat::ROUND_NEAREST_EVEN;
    else if (mgr->is_fprounding_zero(s)) *mode = IEEEFloat::ROUND_ZERO;
    else if (mgr->is_fprounding_plus_inf(s)) *mode = IEEEFloat::ROUND_PLUS_INF;
    else if (mgr->is_fprounding_minus_inf(s)) *mode = IEEEFloat::ROUND_MINUS_INF;
    else return false;
    return true;
}

// The numeral behind a floating-point term is its bit pattern, not its real value, so f must be
// the format of t or the fields are split in the wrong places.
bool fp_get_number(const TermManager *mgr, const Term_ *t, const Fmt &f, IEEEFloat &out)
{
    QNumber bits;
    if (!num_value(mgr, t, &bits)) return false;
    out = IEEEFloat::from_bits(bits, f);
    return true;
}

const Term_ *fp_num(TermManager *mgr, const IEEEFloat &x)
{
    // The width of the result comes from x itself. A value whose format was changed is therefore
    // emitted in the new format.
    return mgr->make_fp_bits_number(x.get_bits(), x.get_format().exp_width, x.get_format().mant_width);
}

// Evaluates unary and binary operations alike; a null b marks a unary one, and y then stays
// unused. Null is returned whenever the mode or an operand is not constant, or the tag is not
// handled, and the caller builds the application.
const Term_ *fp_eval_bin_op(SymbolTag::tag tag, TermManager *mgr, size_t e, size_t m, const Symbol *rm,
                            const Term_ *a, const Term_ *b)
{
    IEEEFloat::rounding_mode mode;
    if (!rounding_of(mgr, rm, &mode)) return nullptr;
    Fmt f(e, m);
    IEEEFloat x, y;
    if (!fp_get_number(mgr, a, f, x)) return nullptr;
    if (b && !fp_get_number(mgr, b, f, y)) return nullptr;
    // The mode travels inside x, since none of the operators below takes it as an argument. It
    // must be set before the switch.
    x.set_rounding_mode(mode);
    switch (tag) {
    case SymbolTag::FP_ADD: x += y; break;
    case SymbolTag::FP_SUB: x -= y; break;
    case SymbolTag::FP_MUL: x *= y; break;
    case SymbolTag::FP_DIV: x /= y; break;
    case SymbolTag::FP_SQRT: x.sqrt(); break;
    case SymbolTag::FP_ROUND_TO_INT: x = round(x); break;
    default: return nullptr;
    }
    return fp_num(mgr, x);
}

Fmt format_of(const TermManager *mgr, const Term_ *t)
{
    // Used by operators for which the format is taken from the operand's type instead of from the
    // symbol. The operand must have a floating-point type, otherwise both widths stay 0.
    size_t e = 0, m = 0;
    mgr->is_fp_type(t->symbol->get_output_type(), &e, &m);
    return Fmt(e, m);
}

} // namespace

// Generates the binary arithmetic simplifiers. When folding fails, a commutative operator puts the
// operand with the lower id first, so x + y and y + x end up with the same argument list. The
// rounding mode keeps its place as the first argument.
#define TRUX_FP_ARITH(NAME, RECOG, TAG, COMMUTATIVE)                                               \
    const Term_ *NAME::operator()(TermManager *mgr, const Symbol *s, const Args &args)            \
    {                                                                                              \
        size_t e = 0, m = 0;                                                                       \
        mgr->RECOG(s, &e, &m);                                                                     \
        const Term_ *rm = args[0], *x = args[1], *y = args[2];                                     \
        if (const Term_ *r = fp_eval_bin_op(SymbolTag::TAG, mgr, e, m, rm->symbol, x, y)) return r; \
        if (COMMUTATIVE && y->id < x->id) return build3(mgr, s, rm, y, x);                         \
        return build3(mgr, s, rm, x, y);                                                           \
    }
// Subtraction and division pass false because exchanging their operands would change the value.
TRUX_FP_ARITH(FpAddSimpl, is_fp_add, FP_ADD, true)
TRUX_FP_ARITH(FpSubSimpl, is_fp_sub, FP_SUB, false)
TRUX_FP_ARITH(FpMulSimpl, is_fp_mul, FP_MUL, true)
TRUX_FP_ARITH(FpDivSimpl, is_fp_div, FP_DIV, false)
#undef TRUX_FP_ARITH

const Term_ *FpSqrtSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    size_t e = 0, m = 0;
    mgr->is_fp_sqrt(s, &e, &m);
    // The null second operand selects the unary evaluation.
    if (const Term_ *r = fp_eval_bin_op(SymbolTag::FP_SQRT, mgr, e, m, args[0]->symbol, args[1], nullptr)) return r;
    return mgr->do_make_term(s, args);
}

const Term_ *FpRoundToIntSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    size_t e = 0, m = 0;
    mgr->is_fp_round_to_int(s, &e, &m);
    if (const Term_ *r = fp_eval_bin_op(SymbolTag::FP_ROUND_TO_INT, mgr, e, m, args[0]->symbol, args[1], nullptr)) {
        return r;
    }
    return mgr->do_make_term(s, args);
}

const Term_ *FpNegSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    IEEEFloat x;
    if (!fp_get_number(mgr, args[0], format_of(mgr, args[0]), x)) return mgr->do_make_term(s, args);
    // NaN has no meaningful sign, so the operand term itself is the result and no second NaN
    // pattern is produced.
    if (x.is_nan()) return args[0];
    x.self_neg();
    return fp_num(mgr, x);
}

const Term_ *FpAbsSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    IEEEFloat x;
    if (!fp_get_number(mgr, args[0], format_of(mgr, args[0]), x)) return mgr->do_make_term(s, args);
    if (x.is_nan()) return args[0];
    // Clearing the sign is exact, so unlike the arithmetic operators this one has no rounding mode
    // argument.
    x.set_sign(false);
    return fp_num(mgr, x);
}

// Maximum (is_max) or minimum of two numerals; null when undecided (two
// zeros of opposite sign).
static const Term_ *min_max(TermManager *mgr, const Args &args, bool is_max)
{
    Fmt f = format_of(mgr, args[0]);
    IEEEFloat x, y;
    if (!fp_get_number(mgr, args[0], f, x) || !fp_get_number(mgr, args[1], f, y)) return nullptr;
    // Identical patterns are settled first. This covers two equal NaNs and two zeros of the same
    // sign, which the strict comparisons below would not separate.
    if (x.get_bits() == y.get_bits()) return args[0];
    // A NaN loses to the other operand: the maximum of 3 and NaN is 3, through y.is_nan(). If both
    // are NaN with different patterns, the first is returned.
    bool x_wins = is_max ? (y < x || y.is_nan()) : (x < y || y.is_nan());
    if (x_wins) return args[0];
    bool y_wins = is_max ? (x < y || x.is_nan()) : (y < x || x.is_nan());
    if (y_wins) return args[1];
    // Reached for +0 and -0: neither is less than the other and neither is NaN, yet their patterns
    // differ. The caller then keeps the application.
    return nullptr;
}

const Term_ *FpMaxSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *r = min_max(mgr, args, true);
    return r ? r : mgr->do_make_term(s, args);
}

const Term_ *FpMinSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *r = min_max(mgr, args, false);
    return r ? r : mgr->do_make_term(s, args);
}

// Comparison of two numerals: 1 true, 0 false, -1 not both numerals.
static int compare(TermManager *mgr, const Args &args, int which)
{
    Fmt f = format_of(mgr, args[0]);
    IEEEFloat x, y;
    if (!fp_get_number(mgr, args[0], f, x) || !fp_get_number(mgr, args[1], f, y)) return -1;
    // The selector which is 0 for equality, 1 for less-than and anything else for less-or-equal.
    // The bool result converts to 0 or 1, which leaves -1 free to mean undecided, so callers must
    // test r >= 0 and not just r.
    switch (which) {
    case 0: return x == y;
    case 1: return x < y;
    default: return x <= y;
    }
}

const Term_ *FpEqSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    int r = compare(mgr, args, 0);
    if (r >= 0) return r ? mgr->true_term : mgr->false_term;
    // Equality is symmetric, so its operands can be put in a fixed order. The two order
    // comparisons below must keep theirs.
    return build_ordered(mgr, s, args[0], args[1]);
}

const Term_ *FpLtSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    int r = compare(mgr, args, 1);
    if (r >= 0) return r ? mgr->true_term : mgr->false_term;
    return mgr->do_make_term(s, args);
}

const Term_ *FpLeSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    int r = compare(mgr, args, 2);
    if (r >= 0) return r ? mgr->true_term : mgr->false_term;
    return mgr->do_make_term(s, args);
}

// TEST is expanded with the decoded operand x in scope. Classification does not round, so only the
// operand has to be a numeral.
#define TRUX_FP_CLASS(NAME, TEST)                                                                  \
    const Term_ *NAME::operator()(TermManager *mgr, const Symbol *s, const Args &args)            \
    {                                                                                              \
        IEEEFloat x;                                                                               \
        if (!fp_get_number(mgr, args[0], format_of(mgr, args[0]), x)) return mgr->do_make_term(s, args); \
        return (TEST) ? mgr->true_term : mgr->false_term;                                          \
    }
// The two sign tests exclude NaN explicitly, so both are false for it whatever its sign bit holds.
// They look only at the sign bit otherwise, which makes -0 negative and +0 positive.
TRUX_FP_CLASS(FpIsNaNSimpl, x.is_nan())
TRUX_FP_CLASS(FpIsInfSimpl, x.is_inf())
TRUX_FP_CLASS(FpIsZeroSimpl, x.is_zero())
TRUX_FP_CLASS(FpIsSubnormalSimpl, x.is_subnormal())
TRUX_FP_CLASS(FpIsNormalSimpl, x.is_normal())
TRUX_FP_CLASS(FpIsNegSimpl, !x.is_nan() && x.get_sign())
TRUX_FP_CLASS(FpIsPosSimpl, !x.is_nan() && !x.get_sign())
#undef TRUX_FP_CLASS

const Term_ *FpCastSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    size_t se = 0, sm = 0, de = 0, dm = 0;
    mgr->is_fp_cast(s, &se, &sm, &de, &dm);
    // Tested before anything is decoded, so it also applies when the operand is not a numeral or
    // the rounding mode is a variable: nothing needs rounding between equal formats.
    if (se == de && sm == dm) return args[1];
    IEEEFloat::rounding_mode mode;
    IEEEFloat x;
    if (!rounding_of(mgr, args[0]->symbol, &mode) || !fp_get_number(mgr, args[1], Fmt(se, sm), x)) {
        return mgr->do_make_term(s, args);
    }
    // The mode has to be in place before the format changes, because moving to a narrower format
    // is where rounding happens.
    x.set_rounding_mode(mode);
    x.set_format(Fmt(de, dm));
    return fp_num(mgr, x);
}

// Folds a conversion to a bit-vector of width w when the rounded value n
// satisfies lo <= n <= hi (always with the range check off). The range is
// checked on the rounded integer as well as on the operand, so a value that
// rounds out of the target range is left to the theory solver. Tested on
// the operand alone, 7.5 toward +infinity at 4 signed bits folded to the
// pattern of 8 while the conversion of a variable equal to 7.5 stayed free
// where out-of-range conversions are uninterpreted
// (theory.fp.to_bv_overflow_mode 1): asserting the two different answered
// sat (ModelStore.ConversionRangesAreThoseOfTheRoundedValue).
static const Term_ *to_bv(TermManager *mgr, const Symbol *s, const Args &args, size_t e, size_t m, size_t w,
                          bool is_signed, bool range_check)
{
    IEEEFloat::rounding_mode mode;
    Fmt f(e, m);
    IEEEFloat x;
    if (!rounding_of(mgr, args[0]->symbol, &mode) || !fp_get_number(mgr, args[1], f, x)) {
        return mgr->do_make_term(s, args);
    }
    // The two upper bounds differ in kind. At w = 4 the signed bounds are -8 and 8, with 8 one
    // past the largest value, while the unsigned ones are 0 and 15, with 15 itself representable.
    // The signed case needs w >= 1.
    QNumber lo = is_signed ? -BVNumber::pow2(w - 1) : QNumber(0L);
    QNumber hi = is_signed ? BVNumber::pow2(w - 1) : BVNumber::pow2(w) - 1L;
    if (range_check) {
        // The bounds are brought into the operand's format so that they can be compared with x,
        // and this may move them. With 23 mantissa bits and w = 32, 2^32 - 1 rounds to 2^32. That
        // is why the integer is compared with lo and hi themselves further down.
        IEEEFloat flo = IEEEFloat::from_number(lo, f, IEEEFloat::ROUND_NEAREST_EVEN);
        IEEEFloat fhi = IEEEFloat::from_number(hi, f, IEEEFloat::ROUND_NEAREST_EVEN);
        // NaN and infinities have no integer value, so they are turned away before any conversion
        // to an integer is tried.
        if (x.is_nan() || x.is_inf() || !(flo <= x) || !(x < fhi)) return mgr->do_make_term(s, args);
    }
    x.set_rounding_mode(mode);
    if (range_check) {
        QNumber exact = x.to_integer(0);
        // The unsigned bound gets + 1 so that one strict comparison serves both cases. At 4 signed
        // bits, 7.5 toward zero gives 7 < 8 and folds. At 4 unsigned bits, 14.5 toward +infinity
        // gives 15 < 16 and folds too.
        if (exact < lo || !(exact < (is_signed ? hi : hi + 1L))) return mgr->do_make_term(s, args);
    }
    if (is_signed) {
        QNumber n = x.to_integer(w);
        // Negative results need the two's complement pattern, as a bit-vector numeral holds an
        // unsigned value: -3 at 4 bits becomes 13.
        if (n.sign() < 0) n = BVNumber::twos_complement(n, w);
        return mgr->make_bv_number(n, w);
    }
    QNumber n = x.to_integer(w + 1);
    if (n.sign() >= 0) {
        BVNumber::trim(n, w);
    } else {
        // A negative integer wraps around as the bit-blasted conversion
        // truncates it: n modulo 2^w.
        QNumber a = -n;
        BVNumber::trim(a, w);
        // For n = -20 and w = 4, a is 20 trimmed to 4 and the result is 16 - 4 = 12. A zero
        // remainder has to stay 0, since 2^w - 0 would not fit in w bits; n = -16 is such a case.
        // With the range check on, negative integers have already been turned away.
        n = a.is_zero() ? a : BVNumber::pow2(w) - a;
    }
    return mgr->make_bv_number(n, w);
}

const Term_ *FpToSBvSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    size_t e = 0, m = 0, w = 0;
    mgr->is_fp_to_sbv(s, &e, &m, &w);
    // range_check is not derived from the symbol: it is set outside this call and decides whether
    // out-of-range operands may be folded.
    return to_bv(mgr, s, args, e, m, w, true, range_check);
}

const Term_ *FpToUBvSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    size_t e = 0, m = 0, w = 0;
    mgr->is_fp_to_ubv(s, &e, &m, &w);
    return to_bv(mgr, s, args, e, m, w, false, range_check);
}

static const Term_ *from_bv(TermManager *mgr, const Symbol *s, const Args &args, size_t w, size_t e, size_t m,
                            bool is_signed)
{
    IEEEFloat::rounding_mode mode;
    QNumber v;
    if (!rounding_of(mgr, args[0]->symbol, &mode) || !num_value(mgr, args[1], &v)) {
        return mgr->do_make_term(s, args);
    }
    // The numeral holds the unsigned reading, so a set top bit means 2^w must be subtracted before
    // the conversion: 13 at w = 4 is converted as -3. Without this, negative inputs would turn
    // into large positive floats.
    if (is_signed && test_bit(v, w - 1)) v -= BVNumber::pow2(w);
    // The mode matters when the integer has more significant bits than the format can hold. With
    // 23 mantissa bits, 2^24 + 1 is not representable and is rounded to a neighbour.
    return fp_num(mgr, IEEEFloat::from_number(v, Fmt(e, m), mode));
}

const Term_ *FpFromSBvSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    size_t w = 0, e = 0, m = 0;
    mgr->is_fp_from_sbv(s, &w, &e, &m);
    return from_bv(mgr, s, args, w, e, m, true);
}

const Term_ *FpFromUBvSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    size_t w = 0, e = 0, m = 0;
    mgr->is_fp_from_ubv(s, &w, &e, &m);
    return from_bv(mgr, s, args, w, e, m, false);
}

const Term_ *FpAsIEEEBvSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    size_t e = 0, m = 0;
    mgr->is_fp_as_ieeebv(s, &e, &m);
    QNumber bits;
    if (!num_value(mgr, args[0], &bits)) return mgr->do_make_term(s, args);
    // The pattern is passed on unchanged and only its type differs. The width is one sign bit plus
    // the exponent and mantissa fields, so 8 and 23 give 32.
    return mgr->make_bv_number(bits, 1 + e + m);
}

const Term_ *FpFromIEEEBvSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    size_t e = 0, m = 0;
    mgr->is_fp_from_ieeebv(s, &e, &m);
    QNumber bits;
    if (!num_value(mgr, args[0], &bits)) return mgr->do_make_term(s, args);
    // The reverse reinterpretation: the bits are taken as a pattern and not as an integer to
    // convert, which is why no rounding mode is consulted, unlike in from_bv.
    return mgr->make_fp_bits_number(bits, e, m);
}

} // namespace termsimpl
} // namespace trux
