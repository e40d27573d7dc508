// Bit-vector simplifiers and the integer / bit-vector conversions: exact
// constant folding when every bit-vector argument is a numeral, the plain
// application otherwise. Identities on these operators are rewrite rules.
// Division and remainder by a zero numeral are never folded.
#include "smt/termsimplifications/simplifierutils.h"

namespace trux {
namespace termsimpl {

namespace {

// Values of both arguments; false when either is not a numeral.
bool two_values(const TermManager *mgr, const Args &args, QNumber &a, QNumber &b)
{
    // The second lookup runs only if the first succeeds, so a may already be written when this
    // returns false. Callers must not use a or b in that case, and they go straight to the plain
    // application.
    return num_value(mgr, args[0], &a) && num_value(mgr, args[1], &b);
}

const Term_ *truth(TermManager *mgr, bool b) { return b ? mgr->true_term : mgr->false_term; }

// Reduces v modulo 2^w into [0, 2^w).
QNumber mod_width(const QNumber &v, unsigned long w)
{
    // BVNumber::trim is applied only to a non-negative value, so a negative v is lifted first by
    // subtracting floor(v / 2^w) times 2^w. For v = -3 and w = 4 the floor is -1, giving -3 + 16 =
    // 13. A value that is too large goes directly to trim: 35 at w = 4 becomes 3.
    QNumber r = v;
    if (r.sign() < 0) {
        r = v - (v / BVNumber::pow2(w)).floor() * BVNumber::pow2(w);
    }
    BVNumber::trim(r, w);
    r.self_shrink();
    return r;
}

// Numerals are held as their unsigned value, so the sign is just the top bit. The w > 0 test keeps
// w - 1 from wrapping around.
bool sign_bit(const QNumber &v, unsigned long w) { return w > 0 && test_bit(v, w - 1); }
// Flooring equals truncation only when both operands are non-negative. Signed callers therefore
// pass magnitudes.
QNumber quot(const QNumber &a, const QNumber &b) { return (a / b).floor(); }

} // namespace

namespace {
const Term_ *bvnum(TermManager *mgr, const QNumber &v, unsigned long w)
{
    // Lets callers hand over any integer, negative or too wide, since the numeral is built from
    // the reduced value.
    return mgr->make_bv_number(mod_width(v, w), w);
}
} // namespace

const Term_ *BVUltSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    QNumber a, b;
    if (!two_values(mgr, args, a, b)) return mgr->do_make_term(s, args);
    return truth(mgr, a < b);
}

const Term_ *BVUleSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    QNumber a, b;
    if (!two_values(mgr, args, a, b)) return mgr->do_make_term(s, args);
    return truth(mgr, a <= b);
}

// Compares two's complement values without converting them. When the signs differ, the negative
// operand is the smaller, so the answer is a's sign bit. When they agree, the unsigned order is
// also the signed order: at w = 4, 8 and 15 stand for -8 and -1, and 8 < 15 gives the right
// answer.
static bool signed_less(const QNumber &a, const QNumber &b, unsigned long w, bool or_equal)
{
    bool sa = sign_bit(a, w), sb = sign_bit(b, w);
    if (sa != sb) return sa;
    return or_equal ? a <= b : a < b;
}

const Term_ *BVSltSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    QNumber a, b;
    if (!two_values(mgr, args, a, b)) return mgr->do_make_term(s, args);
    return truth(mgr, signed_less(a, b, bv_width(mgr, args[0]), false));
}

const Term_ *BVSleSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    QNumber a, b;
    if (!two_values(mgr, args, a, b)) return mgr->do_make_term(s, args);
    return truth(mgr, signed_less(a, b, bv_width(mgr, args[0]), true));
}

const Term_ *BVCompSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    QNumber a, b;
    if (!two_values(mgr, args, a, b)) return mgr->do_make_term(s, args);
    // The result is a bit-vector of width 1, not a Boolean term like those of the comparisons
    // above.
    return mgr->make_bv_number(a == b ? 1 : 0, 1);
}

const Term_ *BVNegSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long w = 0;
    mgr->is_bv_neg(s, &w);
    QNumber a;
    if (!num_value(mgr, args[0], &a)) return mgr->do_make_term(s, args);
    return mgr->make_bv_number(BVNumber::neg(w, a), w);
}

const Term_ *BVNotSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long w = 0;
    mgr->is_bv_not(s, &w);
    QNumber a;
    if (!num_value(mgr, args[0], &a)) return mgr->do_make_term(s, args);
    // In two's complement the bitwise complement of a is -a - 1. With w = 4 and a = 5 (0101) this
    // is -6, whose pattern is 10 (1010). The argument is negative for every a >= 0, so it has to
    // be mapped back to an unsigned pattern before the numeral is made.
    return mgr->make_bv_number(BVNumber::twos_complement(-a - 1L, w), w);
}

// Generates one arithmetic simplifier. EXPR is expanded where a, b and w are in scope, so it may
// use all three, as the signed operations do. ZERO_GUARD is tested after two_values has succeeded,
// because b has no value before that. EXPR need not be in range: bvnum reduces it, so 3 - 5 at 4
// bits gives -2 and then 14.
#define TRUX_BV_ARITH(NAME, RECOG, EXPR, ZERO_GUARD)                                               \
    const Term_ *NAME::operator()(TermManager *mgr, const Symbol *s, const Args &args)            \
    {                                                                                              \
        unsigned long w = 0;                                                                       \
        mgr->RECOG(s, &w);                                                                         \
        QNumber a, b;                                                                              \
        if (!two_values(mgr, args, a, b) || (ZERO_GUARD && b.is_zero())) {                        \
            return mgr->do_make_term(s, args);                                                     \
        }                                                                                          \
        return bvnum(mgr, EXPR, w);                                                                \
    }

// Divides the magnitudes and negates the quotient when the signs differ, which rounds toward zero.
// At w = 4, -7 / 2 arrives as 9 and 2: the magnitudes 7 and 2 give 3, and negating yields 13, the
// pattern of -3. The one overflow wraps: -8 / -1 arrives as 8 and 15, and the quotient 8 is again
// the pattern of -8. The caller must exclude b = 0.
static QNumber sdiv(const QNumber &a, const QNumber &b, unsigned long w)
{
    bool sa = sign_bit(a, w), sb = sign_bit(b, w);
    QNumber ma = sa ? BVNumber::neg(w, a) : a;
    QNumber mb = sb ? BVNumber::neg(w, b) : b;
    QNumber q = quot(ma, mb);
    return sa != sb ? BVNumber::neg(w, q) : q;
}

// The remainder takes the sign of the dividend, matching the truncating quotient of sdiv. At w =
// 4, -7 rem 2 arrives as 9 and 2: 7 - 3 * 2 = 1, negated to 15, the pattern of -1. The sign of b
// has no effect on the result.
static QNumber srem(const QNumber &a, const QNumber &b, unsigned long w)
{
    bool sa = sign_bit(a, w), sb = sign_bit(b, w);
    QNumber ma = sa ? BVNumber::neg(w, a) : a;
    QNumber mb = sb ? BVNumber::neg(w, b) : b;
    QNumber r = ma - quot(ma, mb) * mb;
    return sa ? BVNumber::neg(w, r) : r;
}

TRUX_BV_ARITH(BVAddSimpl, is_bv_add, a + b, false)
TRUX_BV_ARITH(BVSubSimpl, is_bv_sub, a - b, false)
TRUX_BV_ARITH(BVMulSimpl, is_bv_mul, a * b, false)
TRUX_BV_ARITH(BVUdivSimpl, is_bv_udiv, quot(a, b), true)
TRUX_BV_ARITH(BVUremSimpl, is_bv_urem, a - quot(a, b) * b, true)
TRUX_BV_ARITH(BVSdivSimpl, is_bv_sdiv, sdiv(a, b, w), true)
TRUX_BV_ARITH(BVSremSimpl, is_bv_srem, srem(a, b, w), true)
#undef TRUX_BV_ARITH

#define TRUX_BV_BITOP(NAME, RECOG, WORD, GMP)                                                      \
    const Term_ *NAME::operator()(TermManager *mgr, const Symbol *s, const Args &args)            \
    {                                                                                              \
        unsigned long w = 0;                                                                       \
        mgr->RECOG(s, &w);                                                                         \
        QNumber a, b, r;                                                                           \
        if (!two_values(mgr, args, a, b)) return mgr->do_make_term(s, args);                       \
        BVNumber::bit_op(a, b, BVNumber::WORD, GMP, r);                                            \
        return mgr->make_bv_number(r, w);                                                          \
    }
TRUX_BV_BITOP(BVAndSimpl, is_bv_and, bit_and_l, mpz_and)
TRUX_BV_BITOP(BVOrSimpl, is_bv_or, bit_or_l, mpz_ior)
TRUX_BV_BITOP(BVXorSimpl, is_bv_xor, bit_xor_l, mpz_xor)
#undef TRUX_BV_BITOP

// A logical shift of two numerals; null when either is not a numeral.
static const Term_ *fold_shift(TermManager *mgr, const Args &args, unsigned long w, bool left)
{
    // Null rather than a plain application is returned on failure, because the symbol needed to
    // build one is known only to the caller.
    QNumber a, b, r;
    if (!two_values(mgr, args, a, b)) return nullptr;
    if (left) {
        BVNumber::lshl(w, a, b, r);
    } else {
        BVNumber::lshr(w, a, b, r);
    }
    return mgr->make_bv_number(r, w);
}

const Term_ *BVLslSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long w = 0;
    mgr->is_bv_lshl(s, &w);
    const Term_ *r = fold_shift(mgr, args, w, true);
    return r ? r : mgr->do_make_term(s, args);
}

const Term_ *BVLsrSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long w = 0;
    mgr->is_bv_lshr(s, &w);
    const Term_ *r = fold_shift(mgr, args, w, false);
    return r ? r : mgr->do_make_term(s, args);
}

const Term_ *BVAsrSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long w = 0;
    mgr->is_bv_ashr(s, &w);
    QNumber a, b, r;
    if (!two_values(mgr, args, a, b)) return mgr->do_make_term(s, args);
    // The logical shift is already the answer when the sign bit of a is clear. Otherwise the
    // vacated top bits must be turned from zeros into ones.
    BVNumber::lshr(w, a, b, r);
    if (sign_bit(a, w)) {
        // A shift by the width or more leaves only copies of the sign bit, that is, all ones.
        // Handling it first also guarantees that b fits a long and that w - sh below cannot wrap
        // around.
        if (b >= QNumber(static_cast<long>(w))) {
            r = BVNumber::pow2(w) - 1L;
        } else {
            long sh = 0;
            b.get_long(&sh);
            // Set the top sh bits.
            QNumber fill = BVNumber::pow2(w) - BVNumber::pow2(w - static_cast<unsigned long>(sh));
            // Addition acts as a bitwise or here, since the logical shift left the top sh bits
            // zero. With w = 4, a = 10 (1010, or -6) and b = 2, the shift gives 2, fill is 16 - 4
            // = 12, and the sum 14 (1110) is -2.
            r += fill;
        }
        r.self_shrink();
    }
    return mgr->make_bv_number(r, w);
}

static QNumber rotate_left(const QNumber &a, unsigned long k, unsigned long w)
{
    // Requires w > 0, as the modulo would otherwise divide by zero. Amounts of w or more are
    // accepted and reduced.
    k %= w;
    if (k == 0) return a;
    QNumber hi, lo;
    BVNumber::bit_left_shift(a, k, hi);
    // The bits pushed past the width are dropped from hi and come back through lo. The low k bits
    // of hi are zero and lo is below 2^k, so adding them cannot carry. For w = 4, a = 11 (1011)
    // and k = 1, hi is 22 trimmed to 6, lo is 11 >> 3 = 1, and the result is 7 (0111).
    BVNumber::trim(hi, w);
    lo = BVNumber::bit_right_shift(a, w - k);
    QNumber r = hi + lo;
    r.self_shrink();
    return r;
}

const Term_ *BVRolSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long k = 0, w = 0;
    mgr->is_bv_rotate_left(s, &k, &w);
    QNumber a;
    if (!num_value(mgr, args[0], &a)) return mgr->do_make_term(s, args);
    return mgr->make_bv_number(rotate_left(a, k, w), w);
}

const Term_ *BVRorSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long k = 0, w = 0;
    mgr->is_bv_rotate_right(s, &k, &w);
    QNumber a;
    if (!num_value(mgr, args[0], &a)) return mgr->do_make_term(s, args);
    // A right rotation by k is a left rotation by w - k. Taking k % w first keeps the unsigned
    // subtraction from wrapping, and when it is 0 the amount w is reduced to 0 by rotate_left.
    return mgr->make_bv_number(rotate_left(a, w - k % w, w), w);
}

const Term_ *BVSelectSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long hi = 0, lo = 0;
    mgr->is_bv_extract(s, &hi, &lo);
    QNumber a;
    if (!num_value(mgr, args[0], &a)) return mgr->do_make_term(s, args);
    // Both bounds are inclusive, so the result has hi - lo + 1 bits. Bits 2 down to 1 of 11 (1011)
    // are found as 11 >> 1 = 5, trimmed to 2 bits, which is 1 (01).
    QNumber r = BVNumber::bit_right_shift(a, lo);
    BVNumber::trim(r, hi - lo + 1);
    r.self_shrink();
    return mgr->make_bv_number(r, hi - lo + 1);
}

const Term_ *BVConcatSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long w1 = 0, w2 = 0;
    mgr->is_bv_concat(s, &w1, &w2);
    QNumber a, b, r;
    if (!two_values(mgr, args, a, b)) return mgr->do_make_term(s, args);
    // The first argument supplies the high bits. As b is below 2^w2, the addition fills only the
    // zeros left by the shift: a = 2 and b = 3 with w2 = 4 give 2 * 16 + 3 = 35.
    BVNumber::bit_left_shift(a, w2, r);
    r += b;
    r.self_shrink();
    return mgr->make_bv_number(r, w1 + w2);
}

const Term_ *BVZextSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long e = 0, w = 0;
    mgr->is_bv_zero_extend(s, &e, &w);
    QNumber a;
    if (!num_value(mgr, args[0], &a)) return mgr->do_make_term(s, args);
    // Zero extension leaves the unsigned value alone; only the width of the numeral changes.
    return mgr->make_bv_number(a, w + e);
}

const Term_ *BVSextSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long e = 0, w = 0;
    mgr->is_bv_sign_extend(s, &e, &w);
    QNumber a;
    if (!num_value(mgr, args[0], &a)) return mgr->do_make_term(s, args);
    // Must come before the general path, which would otherwise build a leading part of width 0.
    if (e == 0) return mgr->make_bv_number(a, w);
    const Term_ *x = args[0];
    w = bv_width(mgr, x);
    // The extension is a block of e copies of the sign bit placed in front of x. For a = 10 (1010)
    // and e = 2 the block is 3, and the concatenation is 3 * 16 + 10 = 58 (111010), still -6.
    const Term_ *lead = sign_bit(a, w) ? mgr->make_bv_number(BVNumber::pow2(e) - 1L, e) : mgr->make_bv_number(0, e);
    const Symbol *cs = mgr->make_bv_concat_symbol(e, w);
    BVConcatSimpl concat;
    Args parts{lead, x};
    // Both parts are numerals at this point, so the concatenation simplifier folds them and no
    // application of cs is built.
    return concat(mgr, cs, parts);
}

// --- integer conversions -------------------------------------------------------------------

const Term_ *IntFromUBvSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    QNumber v;
    if (!num_value(mgr, args[0], &v)) return mgr->do_make_term(s, args);
    return mgr->make_number(v);
}

const Term_ *IntFromSBvSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long w = 0;
    mgr->is_int_from_sbv(s, &w);
    QNumber v;
    if (!num_value(mgr, args[0], &v)) return mgr->do_make_term(s, args);
    // The stored value is the unsigned reading; with the top bit set, the signed one is 2^w lower.
    // At w = 4, 13 becomes -3.
    if (sign_bit(v, w)) v -= BVNumber::pow2(w);
    return mgr->make_number(v);
}

const Term_ *IntToBvSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    unsigned long w = 0, v = 0;
    mgr->is_int_to_bv(s, &w);
    const Term_ *t = args[0];
    QNumber n;
    if (num_value(mgr, t, &n)) return mgr->make_bv_number(mod_width(n, w), w);
    // A round trip through the integers is removed even when x is not a numeral. Reducing the
    // signed value modulo 2^w is sign extension as long as v <= w: 1101 at 4 bits is -3, and -3
    // modulo 64 is 61 (111101). When v > w the conversion would drop bits, and the application is
    // kept.
    if (t->symbol->arity == 1 && mgr->is_int_from_sbv(t->symbol, &v) && v <= w) {
        const Term_ *x = t->children[0];
        return v == w ? x : mgr->make_bv_sign_extend(w - v, x);
    }
    // Same reasoning for the unsigned reading, where the added bits are zeros: 1101 at 4 bits is
    // 13, which at 6 bits is 001101.
    if (t->symbol->arity == 1 && mgr->is_int_from_ubv(t->symbol, &v) && v <= w) {
        const Term_ *x = t->children[0];
        return v == w ? x : mgr->make_bv_zero_extend(w - v, x);
    }
    return mgr->do_make_term(s, args);
}

} // namespace termsimpl
} // namespace trux
