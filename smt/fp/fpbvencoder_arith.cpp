// Rounded operations of the FP-to-BV encoder. Each operation computes an
// exact (or sticky-extended) unpacked value: NaN and infinity flags, sign,
// a signed exponent E and a significand whose top bit weighs 2^E, and hands
// it to one pipeline: normalise, denormalise for the subnormal range, round
// the significand under the rounding mode, detect overflow, pack.
#include "smt/fp/fpbvencoder.h"

#include "smt/bv/wordclausifier.h"
#include "smt/numbers/bvnumber.h"
#include "smt/terms/termmanager.h"

#include <algorithm>

namespace trux {
namespace fp {

using bv::bit_length;

// ------------------------------------------------------------ pipeline

const Term_ *FpBvEncoder::enc_do_rounding(const Term_ *rm, const IEEEFloat::format &f, const Term_ *nan,
                                          const Term_ *inf, const Term_ *sgn, const Term_ *exp, const Term_ *mant,
                                          unsigned long bound, bool widen_exp)
{
    // The significand comes in unsigned and need not be normalised; exp is signed and gives the
    // weight of its top bit, and bound limits how far down the leading one may lie (0 for no
    // limit). The order of the steps matters: the subnormal shift measures exp against the
    // smallest normal exponent, which makes sense only after normalisation, and the overflow test
    // has to see the carry that rounding the significand may add.
    unsigned long m = f.mant_width, e = f.exp_width;
    unsigned long d = m < 2 ? 1 : bit_length(m);
    // Room for the exponent: normalisation takes up to W - 1 off it and the
    // rounding carry adds one (with max(d, e) + 1 bits the unsigned 254
    // converted to (3,5) rounded to 256 and wrapped to a small number).
    unsigned long we = std::max(std::max(d, e), bit_length(width(mant))) + 2;
    // The exponent is signed, so it grows by sign extension. One that is already wider, as
    // division and square root may pass, keeps its width.
    if (width(exp) < we) exp = sext(we - width(exp), exp);
    enc_normalization_shift(f, exp, mant, bound, widen_exp);
    enc_denormalization_shift(f, exp, mant);
    const Term_ *correction = nullptr;
    enc_round_mantissa(rm, f, sgn, exp, mant, correction, widen_exp);
    enc_round_exponent(f, nan, mant, exp, inf, correction);
    debug_track_term(correction, "round_correction_bit");
    const Term_ *r = enc_pack_and_bias(f, nan, inf, sgn, exp, mant, correction);
    debug_track_term(r, "round_ret");
    return r;
}

// Moves the leading one to the top bit and takes the shift amount off exp, so the represented
// value stays the same. Both arguments are updated in place. Besides the rounding pipeline,
// division, square root and the widening cast call it directly on operands that may be subnormal.
void FpBvEncoder::enc_normalization_shift(const IEEEFloat::format &, const Term_ *&exp, const Term_ *&mant,
                                          unsigned long bound, bool widen_exp)
{
    if (widen_exp) exp = sext(1, exp);
    // The test for a constant comes first: for a numeral the shift is found here and now, with no
    // shifter circuit, even when a bound is given.
    if (bvmgr->is_number(mant->symbol)) {
        enc_normalization_shift_const(exp, mant, bound);
    } else if (bound) {
        enc_normalization_shift_linear(exp, mant, bound);
    } else {
        enc_normalization_shift_log(exp, mant);
    }
}

// Finds the leading one while encoding. For the 8-bit 00010110 the highest set bit is 4, so k = 7
// - 4 = 3, the significand becomes 10110000 and exp drops by 3. If there is no set bit among the
// top n, both arguments stay as they are, which covers zero.
void FpBvEncoder::enc_normalization_shift_const(const Term_ *&exp, const Term_ *&mant, unsigned long bound)
{
    unsigned long W = width(mant), wx = width(exp);
    unsigned long n = (bound > 0 && bound < W) ? bound : W;
    QNumber v;
    bvmgr->is_number(mant->symbol, &v);
    // Visits bits W - 1 down to W - n; the decrement inside the condition keeps the unsigned index
    // from running below zero when n equals W.
    for (unsigned long i = W; i-- > W - n;) {
        if (!bv::number_bit(v, i)) continue;
        unsigned long k = W - 1 - i;
        mant = shl(mant, num(static_cast<long>(k), W));
        exp = add(exp, num(QNumber(-static_cast<long>(k)), wx));
        return;
    }
}

// Uses one comparison per possible position of the leading one, which pays off for a small bound.
// The bound is a promise by the caller: a leading one further down leaves s at 0 and the
// significand unnormalised.
void FpBvEncoder::enc_normalization_shift_linear(const Term_ *&exp, const Term_ *&mant, unsigned long bound)
{
    unsigned long W = width(mant), wx = width(exp);
    unsigned long n = (bound > 0 && bound < W) ? bound : W;
    debug_track_term(exp, "norm_shift_exp");
    debug_track_term(mant, "norm_shift_mant");
    const Term_ *s = num(0L, wx);
    for (unsigned long k = 0; k < n; ++k) {
        const Term_ *top = ext(W - 1, W - 1 - k, mant);
        // The top k + 1 bits equal 1 exactly when the leading one sits k places below the top.
        // This holds for at most one k, so OR-ing the masked constants selects the shift amount.
        // With n = 2, the pattern 01 at the top gives s = 1 and a set top bit gives s = 0.
        const Term_ *c = comp(top, num(1L, k + 1));
        s = bor(s, band(mask(c, wx), num(static_cast<long>(k), wx)));
    }
    mant = shl(mant, fit(s, W, false));
    exp = sub(exp, s);
}

// Finds the index of the leading one by binary search, in L steps instead of one comparison per
// bit. The working width P is a power of two, so that halving the window always splits it evenly.
void FpBvEncoder::enc_normalization_shift_log(const Term_ *&exp, const Term_ *&mant)
{
    unsigned long W = width(mant), wx = width(exp);
    debug_track_term(exp, "norm_shift_exp");
    debug_track_term(mant, "norm_shift_mant");
    unsigned long L = W < 2 ? 1 : bit_length(W);
    unsigned long P = 1UL << L;
    const Term_ *v = zext(P - W, mant);
    const Term_ *s = num(0L, P);
    for (unsigned long i = L; i-- > 0;) {
        unsigned long c = 1UL << i;
        // The constant hm has ones in bits c to 2c - 1. If v has a bit set there, the leading one
        // lies in the upper half, so v moves down by c and s gains c. For 00010110 on eight bits
        // the hit comes at c = 4: v becomes 1, s becomes 4, and the smaller steps add nothing.
        QNumber hm = BVNumber::pow2(2 * c) - BVNumber::pow2(c);
        const Term_ *t = band(v, num(hm, P));
        const Term_ *amount = band(mask(bnot(iszero(t)), P), num(static_cast<long>(c), P));
        v = lshr(v, amount);
        s = bor(s, amount);
    }
    // Turns the index into a left shift, for example 7 - 4 = 3. A zero significand leaves s at 0
    // and so takes W - 1 off the exponent; the significand stays zero, and later steps test it
    // rather than trust that exponent.
    const Term_ *k = sub(num(static_cast<long>(W - 1), P), s);
    debug_track_term(k, "enc_norm_log_shift");
    debug_track_term(mant, "enc_norm_log_mant");
    mant = shl(mant, fit(k, W, false));
    exp = sub(exp, fit(k, wx, false));
    debug_track_term(exp, "enc_norm_log_final_exp");
    debug_track_term(mant, "enc_norm_log_final_mant");
}

// Brings values below the smallest normal exponent 1 - bias into the subnormal range by shifting
// the significand right. With bias 3, an exponent of -4 lies 2 below the limit -2, so 1011 becomes
// 0010 and the lost bits 11 set the sticky bit. The significand leaves one bit wider than it came,
// whether or not it was shifted.
void FpBvEncoder::enc_denormalization_shift(const IEEEFloat::format &f, const Term_ *&exp, const Term_ *&mant)
{
    unsigned long wx = width(exp), W = width(mant);
    QNumber bias = f.bias();
    debug_track_term(exp, "denorm_shift_exp");
    debug_track_term(mant, "denorm_shift_mant");
    const Term_ *smallexp = num(QNumber(1) - bias, wx);
    debug_track_term(smallexp, "denorm_shift_smallexp");
    const Term_ *distance = sub(smallexp, exp);
    debug_track_term(distance, "denorm_shift_distance");
    const Term_ *denormal = bvmgr->make_bv_slt(exp, smallexp);
    debug_track_term(denormal, "denorm_shift_denormal");
    // The exponent becomes -bias, not 1 - bias, so that adding the bias in enc_pack_and_bias
    // yields the field 0. Should rounding then carry into the hidden bit, that method raises the
    // field to 1.
    exp = enc_make_term_ite(denormal, num(-bias, wx), exp);
    // The distance and its cap are compared on the larger of the two widths, so neither is cut
    // before the comparison. The difference is read as unsigned, which is right whenever denormal
    // holds; otherwise it has no meaning and its effects are masked out below.
    unsigned long cw = std::max(wx, W);
    const Term_ *dist = fit(distance, cw, false);
    const Term_ *cap = num(static_cast<long>(W - 1), cw);
    // With the cap at W - 1 the shift amount fits W bits, and the leading one is moved at most to
    // the lowest position. A far too small value is thus still seen as nonzero by the directed
    // rounding modes.
    const Term_ *rshift = enc_make_term_ite(bvmgr->make_bv_ult(dist, cap), dist, cap);
    rshift = fit(rshift, W, false);
    debug_track_term(rshift, "denorm_shift_rshift");
    const Term_ *shifted = enc_make_term_ite(denormal, lshr(mant, rshift), mant);
    // Shifting back and comparing with the original shows whether any set bit fell off. For values
    // in the normal range rshift is meaningless, hence the denormal condition on the sticky bit.
    const Term_ *lost = bxor(shl(shifted, rshift), mant);
    debug_track_term(lost, "denorm_shift_shifted");
    const Term_ *sticky = band(enc_make_term_ite(denormal, one1(), zero1()), bnot(iszero(lost)));
    debug_track_term(sticky, "denorm_shift_shifted_nonzero");
    mant = cat(shifted, sticky);
    debug_track_term(mant, "denorm_shift_out_mant");
    debug_track_term(exp, "denorm_shift_out_exp");
}

void FpBvEncoder::enc_round_mantissa(const Term_ *rm, const IEEEFloat::format &f, const Term_ *sgn,
                                     const Term_ *&exp, const Term_ *&mant, const Term_ *&correction,
                                     bool widen_exp)
{
    unsigned long W = width(mant), p = f.mant_width + 1;
    debug_track_term(mant, "round_mant_before");
    debug_track_term(rm, "round_rounding");
    // Selects a value by rounding mode. A constant mode is recognised by comparing term pointers
    // and yields just the one branch; a symbolic mode gets a chain of conditionals whose last
    // branch covers the remaining 2-bit numeral, toward -infinity.
    auto by_mode = [&](const Term_ *v0, const Term_ *v1, const Term_ *v2, const Term_ *v3) -> const Term_ * {
        if (rm == rm_even_bv) return v0;
        if (rm == rm_zero_bv) return v1;
        if (rm == rm_plus_inf_bv) return v2;
        if (rm == rm_minus_inf_bv) return v3;
        const Term_ *r = enc_make_term_ite(bvmgr->make_equal(rm, rm_plus_inf_bv), v2, v3);
        r = enc_make_term_ite(bvmgr->make_equal(rm, rm_zero_bv), v1, r);
        return enc_make_term_ite(bvmgr->make_equal(rm, rm_even_bv), v0, r);
    };
    // This bit says what an overflow should become: 1 asks for the largest finite number, 0 for
    // infinity. Rounding toward zero asks for it for both signs, toward +infinity for negative
    // results, toward -infinity for positive ones. It is set before the early return because
    // enc_round_exponent reads it on that path too.
    correction = by_mode(zero1(), one1(), sgn, bnot(sgn));
    // With no more bits than the precision p there is nothing to round off; zeros on the right
    // bring the significand to p bits without changing the weight of its top bit.
    if (W <= p) {
        if (W < p) mant = cat(mant, num(0L, p - W));
        return;
    }
    unsigned long diff = W - p;
    const Term_ *sticky = zero1();
    if (diff > 1) {
        const Term_ *last = ext(diff - 2, 0, mant);
        debug_track_term(last, "round_mant_lastbits");
        sticky = bnot(iszero(last));
    }
    debug_track_term(sticky, "round_sticky_bit");
    const Term_ *round = ext(diff - 1, diff - 1, mant);
    debug_track_term(round, "round_rounding_bit");
    const Term_ *kept = ext(W - 1, diff, mant);
    debug_track_term(kept, "round_mant_after_chop");
    const Term_ *least = ext(0, 0, kept);
    debug_track_term(least, "round_rounding_least");
    const Term_ *rs = bor(round, sticky);
    // The increment applies to the magnitude, so the directed modes depend on the sign.
    // Nearest-even goes up when the rounding bit is set and either the sticky bit or the lowest
    // kept bit is too: kept 1011 with round 1 and sticky 0 is a tie and goes to 1100, while 1010
    // stays.
    const Term_ *incr = by_mode(band(round, bor(least, sticky)), zero1(), band(bnot(sgn), rs), band(sgn, rs));
    const Term_ *sum = add(zext(1, kept), zext(p, incr));
    debug_track_term(sum, "mant_round_before_integer_part");
    debug_track_term(incr, "round_increment");
    debug_track_term(correction, "out_correction_bit");
    const Term_ *carry = ext(p, p, sum);
    debug_track_term(carry, "round_overflow");
    if (widen_exp) exp = sext(1, exp);
    exp = add(exp, zext(width(exp) - 1, carry));
    debug_track_term(exp, "exp_round_mant");
    // On a carry the sum is a one followed by zeros, so the integer bit is the OR of the top two
    // bits and the rest can be taken unshifted. For p = 4, 1111 plus 1 gives 10000, which becomes
    // 1000 with the exponent raised by one.
    const Term_ *intbit = bnot(iszero(ext(p, p - 1, sum)));
    debug_track_term(intbit, "round_mant_integer_part");
    mant = p >= 2 ? cat(intbit, ext(p - 2, 0, sum)) : intbit;
    debug_track_term(mant, "mant_round_mant");
}

// Detects overflow after rounding and cuts exp to the e bits that enc_pack_and_bias works on. An
// exponent that already has e bits is left alone, since 2^(e-1) could not be told from a negative
// number there.
void FpBvEncoder::enc_round_exponent(const IEEEFloat::format &f, const Term_ *nan, const Term_ *mant,
                                     const Term_ *&exp, const Term_ *&inf, const Term_ *&correction)
{
    unsigned long wx = width(exp), e = f.exp_width;
    if (wx == e) return;
    // The largest finite exponent is 2^(e-1) - 1, so this is the first one out of range; for e = 3
    // it is 4. A zero significand is exempt in the test below because its exponent carries no
    // information.
    const Term_ *max = num(BVNumber::pow2(e - 1), wx);
    debug_track_term(exp, "exp_old_exp");
    debug_track_term(max, "exp_max_exp");
    const Term_ *toolarge = enc_make_term_ite(
        and_b(bnot_b(bvmgr->make_bv_slt(exp, max)), bnot_b(bvmgr->make_equal(mant, num(0L, width(mant))))), one1(),
        zero1());
    debug_track_term(toolarge, "exp_exponent_too_large");
    // This must read inf before the next step merges the overflow into it: an infinity that came
    // from the operands has to stay infinite, and only a rounded overflow may turn into the
    // largest finite number.
    correction = enc_make_ite(correction, band(bnot(nan), band(bnot(inf), toolarge)), zero1());
    debug_track_term(correction, "exp_out_correction_bit");
    inf = bor(inf, toolarge);
    exp = ext(e - 1, 0, exp);
    debug_track_term(exp, "exp_round_exp");
}

// Builds sign, exponent field and fraction from an e-bit signed exponent and an (m + 1)-bit
// significand with the hidden bit on top. NaN takes precedence over infinity, and a null
// correction means that no overflow has to be turned back into a finite number.
const Term_ *FpBvEncoder::enc_pack_and_bias(const IEEEFloat::format &f, const Term_ *nan, const Term_ *inf,
                                            const Term_ *sgn, const Term_ *exp, const Term_ *mant,
                                            const Term_ *correction)
{
    unsigned long e = f.exp_width, m = f.mant_width;
    const Term_ *biased = add(exp, num(f.bias(), e));
    debug_track_term(biased, "biased_exp");
    const Term_ *h = ext(m, m, mant);
    // A clear hidden bit means zero or subnormal, and the field is forced to 0 whatever exponent
    // came in. This is why callers may pass a meaningless exponent with a zero significand.
    const Term_ *den = mask(bnot(h), e);
    debug_track_term(den, "pack_denormal");
    debug_track_term(mant, "pack_input_mant");
    biased = band(bnot(den), biased);
    // A set hidden bit with a zero field arises when a subnormal rounds up to the smallest normal
    // number, whose field must be 1. Setting the lowest bit is enough, as the other bits are zero
    // in that case.
    const Term_ *low = bor(ext(0, 0, biased), band(iszero(biased), h));
    const Term_ *expf = e >= 2 ? cat(ext(e - 1, 1, biased), low) : low;
    const Term_ *special = bor(nan, inf);
    const Term_ *expout = bor(mask(special, e), expf);
    debug_track_term(expout, "pack_res_exp");
    // The fraction is zero for an infinity and has just its lowest bit set for a NaN. With the
    // sign forced to 1 below, every NaN packed here has the same pattern.
    const Term_ *lowf = bor(nan, band(bnot(inf), ext(0, 0, mant)));
    const Term_ *fracout = m >= 2 ? cat(band(mask(bnot(special), m - 1), ext(m - 1, 1, mant)), lowf) : lowf;
    debug_track_term(fracout, "pack_res_mant");
    const Term_ *bd = cat(expout, fracout);
    // The pattern just below infinity is the largest finite number, so subtracting one converts
    // the overflow: with e = 3 and m = 2, 11100 becomes 11011. The sign is kept out of the
    // subtraction.
    if (correction) bd = sub(bd, zext(e + m - 1, correction));
    const Term_ *signout = enc_make_ite(bor(nan, sgn), one1(), zero1());
    debug_track_term(signout, "pack_res_sign");
    debug_track_term(nan, "pack_nan");
    debug_track_term(inf, "pack_inf");
    return cat(signout, bd);
}

const Term_ *FpBvEncoder::enc_add_sub_res_zero_sign(const Term_ *rm, const IEEEFloat::format &f, bool is_sub,
                                                    const Term_ *x, const Term_ *y)
{
    // Computes the sign that a zero sum or difference takes. Two zeros whose signs agree, after
    // counting the negation of a subtraction, keep the sign of x; every other zero result is
    // negative only when rounding toward -infinity. So +0 - +0 is -0 in that mode and +0 in the
    // others.
    const Term_ *zx = enc_is_zero(x, f), *zy = enc_is_zero(y, f);
    const Term_ *px = bnot(sign(x, f));
    const Term_ *same = comp(sign(x, f), sign(y, f));
    const Term_ *rtn = comp(rm, rm_minus_inf_bv);
    const Term_ *s2 = is_sub ? bnot(same) : same;
    const Term_ *a = band(px, s2);
    const Term_ *b = bnot(band(bnot(px), s2));
    return bnot(enc_make_ite(band(zx, zy), enc_make_ite(rtn, a, b), bnot(rtn)));
}

// ------------------------------------------------------------ arithmetic

const Term_ *FpBvEncoder::encode_add(const Term_ *t) { return enc_add_sub(t, false); }
const Term_ *FpBvEncoder::encode_sub(const Term_ *t) { return enc_add_sub(t, true); }

const Term_ *FpBvEncoder::enc_add_sub(const Term_ *t, bool is_sub)
{
    IEEEFloat::format f = format_of(t);
    unsigned long e = f.exp_width, m = f.mant_width;
    const Term_ *rm = enc(t->children[0]), *x = enc(t->children[1]), *y = enc(t->children[2]);
    // This has to come before the sign of y is flipped: the helper gets is_sub and accounts for
    // the negation itself, so a flipped y would be negated twice. From the next line on,
    // subtraction is addition.
    const Term_ *zsign = enc_add_sub_res_zero_sign(rm, f, is_sub, x, y);
    if (is_sub) y = cat(bnot(sign(y, f)), body(y, f));
    const Term_ *ex = enc_get_exponent(x, f, true), *ey = enc_get_exponent(y, f, true);
    const Term_ *sx = sign(x, f), *sy = sign(y, f);
    const Term_ *mx = enc_get_mantissa(x, f, true), *my = enc_get_mantissa(y, f, true);
    debug_track_term(rm, "add_sub_arg0");
    debug_track_term(x, "add_sub_arg1");
    debug_track_term(y, "add_sub_arg2");
    debug_track_term(ex, "add_exp1");
    debug_track_term(ey, "add_exp2");
    debug_track_term(mx, "add_mant1");
    debug_track_term(my, "add_mant2");
    debug_track_term(enc_get_exponent(x, f, false), "add_exp1_biased");
    debug_track_term(enc_get_exponent(y, f, false), "add_exp2_biased");
    const Term_ *same = comp(sx, sy);
    const Term_ *le, *bigexp, *dist;
    if (e <= m + 1) {
        le = bvmgr->make_bv_sle(ey, ex);
        bigexp = enc_make_term_ite(le, ex, ey);
        const Term_ *diff = sub(ex, ey);
        // ex - ey may wrap as a signed e-bit number; read unsigned, it is
        // the distance.
        dist = zext(m + 1 - e, enc_make_term_ite(le, diff, neg(diff)));
    } else {
        // Exponents wider than the significand: the distance on e + 1 bits
        // and capped there, then brought to m + 1 bits.
        const Term_ *wex = sext(1, ex), *wey = sext(1, ey);
        le = bvmgr->make_bv_sle(wey, wex);
        bigexp = enc_make_term_ite(le, ex, ey);
        const Term_ *diff = sub(wex, wey);
        dist = enc_make_term_ite(le, diff, neg(diff));
        // Beyond m + 3 places the smaller operand contributes nothing but the sticky bit, so
        // larger distances are equivalent and may be capped before the value is cut to m + 1 bits.
        const Term_ *wcap = num(static_cast<long>(m + 3), e + 1);
        dist = fit(enc_make_term_ite(bvmgr->make_bv_ult(dist, wcap), dist, wcap), m + 1, false);
    }
    debug_track_term(bigexp, "add_exp_bigger");
    const Term_ *big = enc_make_term_ite(le, mx, my);
    const Term_ *small = enc_make_term_ite(le, my, mx);
    // The larger operand gets three zero bits on the right; the smaller one gets two, and its
    // sticky bit takes the third place after the shift. Both then have m + 4 bits with matching
    // weights.
    const Term_ *bigx = cat(big, num(0L, 3));
    const Term_ *smallx = cat(small, num(0L, 2));
    const Term_ *cap = num(static_cast<long>(m + 3), m + 1);
    dist = enc_make_term_ite(bvmgr->make_bv_ult(dist, cap), dist, cap);
    debug_track_term(dist, "add_distance");
    // The right shift below drops the lowest dist - 2 bits of small, two places being absorbed by
    // the padding. Shifting left by m + 3 - dist keeps exactly those bits: with m = 4 and dist = 3
    // the shift is 4 on 5 bits, leaving the lowest one.
    const Term_ *sticky = bnot(iszero(shl(small, sub(cap, dist))));
    debug_track_term(sticky, "add_sticky_bit");
    const Term_ *shifted = cat(lshr(smallx, zext(2, dist)), sticky);
    // Of the two extra bits, one takes the carry of an addition and the other the sign of a
    // difference. The difference can be negative because the operands were ordered by exponent,
    // not by significand.
    const Term_ *a1 = zext(2, bigx), *a2 = zext(2, shifted);
    debug_track_term(a1, "add_mant1_ext");
    debug_track_term(a2, "add_mant2_ext");
    debug_track_term(same, "add_samesign");
    const Term_ *res = enc_make_term_ite(enc_bvbool(same), add(a1, a2), sub(a1, a2));
    debug_track_term(res, "add_addres");
    const Term_ *msign = ext(m + 5, m + 5, res);
    debug_track_term(msign, "add_mant_res_sign");
    const Term_ *mres = enc_make_term_ite(bvmgr->make_equal(msign, zero1()), res, neg(res));
    debug_track_term(mres, "add_mant_res");
    // The top of the (m + 6)-bit result lies two places above the top bit of the larger operand,
    // which weighs 2^bigexp. The extra exponent bit makes room for adding 2.
    const Term_ *exponent = add(sext(1, bigexp), num(2L, e + 1));
    debug_track_term(exponent, "add_res_exp");
    const Term_ *infx = enc_is_inf(x, f), *infy = enc_is_inf(y, f);
    const Term_ *nanx = enc_is_nan(x, f), *nany = enc_is_nan(y, f);
    const Term_ *nan = bor(bor(band(band(infx, infy), bnot(same)), nanx), nany);
    const Term_ *inf = band(bnot(nan), bor(infx, infy));
    debug_track_term(nan, "add_nan");
    debug_track_term(inf, "add_inf");
    // An exclusive or: the result takes the sign of the operand with the larger exponent, flipped
    // if the difference came out negative and was negated above.
    const Term_ *s = bnot(comp(enc_make_term_ite(le, sx, sy), msign));
    debug_track_term(s, "add_add_sub_sign");
    const Term_ *sgn = enc_make_ite(inf, enc_make_ite(infx, sx, sy), s);
    const Term_ *r = enc_do_rounding(rm, f, nan, inf, sgn, exponent, mres, 0, false);
    debug_track_term(body(r, f), "add_absres");
    // A sum of two finite numbers is a multiple of the smallest subnormal, so rounding cannot turn
    // a nonzero sum into zero. An all-zero body therefore means an exact zero, whose sign follows
    // the rules of enc_add_sub_res_zero_sign and not the operand signs.
    Terms conds{bvmgr->make_equal(body(r, f), num(0L, e + m)), bvmgr->true_term};
    Terms values{cat(zsign, num(0L, e + m)), r};
    const Term_ *result = enc_make_term_cond(conds, values);
    debug_track_term(result, "add_sub_result");
    return result;
}

const Term_ *FpBvEncoder::encode_mul(const Term_ *t)
{
    IEEEFloat::format f = format_of(t);
    unsigned long e = f.exp_width, m = f.mant_width;
    const Term_ *rm = enc(t->children[0]), *x = enc(t->children[1]), *y = enc(t->children[2]);
    const Term_ *ex = enc_get_exponent(x, f, true), *ey = enc_get_exponent(y, f, true);
    const Term_ *mx = enc_get_mantissa(x, f, true), *my = enc_get_mantissa(y, f, true);
    // The full product is kept, so no sticky bit is needed. Its 2m + 2 bits have two integer bits,
    // hence the 1 added to the exponent: for m = 2, 1.5 * 1.5 is 110 * 110 = 100100, whose top bit
    // weighs 2, giving 2.25.
    const Term_ *mant = bvmgr->make_bv_mul(zext(m + 1, mx), zext(m + 1, my));
    const Term_ *exponent = add(add(sext(2, ex), sext(2, ey)), num(1L, e + 2));
    const Term_ *sgn = bnot(comp(sign(x, f), sign(y, f)));
    const Term_ *infx = enc_is_inf(x, f), *infy = enc_is_inf(y, f);
    const Term_ *zx = enc_is_zero(x, f), *zy = enc_is_zero(y, f);
    const Term_ *inf = bor(infx, infy);
    const Term_ *nan =
        bor(bor(enc_is_nan(x, f), enc_is_nan(y, f)), bor(band(zx, infy), band(infx, zy)));
    debug_track_term(rm, "mul_arg0");
    debug_track_term(x, "mul_arg1");
    debug_track_term(y, "mul_arg2");
    debug_track_term(ex, "mul_exp1");
    debug_track_term(ey, "mul_exp2");
    debug_track_term(sign(x, f), "mul_sign1");
    debug_track_term(sign(y, f), "mul_sign2");
    debug_track_term(mx, "mul_mant1");
    debug_track_term(my, "mul_mant2");
    debug_track_term(infx, "mul_inf1");
    debug_track_term(infy, "mul_inf2");
    debug_track_term(enc_is_nan(x, f), "mul_nan1");
    debug_track_term(enc_is_nan(y, f), "mul_nan2");
    debug_track_term(zx, "mul_zero1");
    debug_track_term(zy, "mul_zero2");
    debug_track_term(mant, "mul_mant");
    debug_track_term(exponent, "mul_exp");
    // The bound is 0 because a subnormal factor can leave the leading one far down in the product.
    // The inf flag may be set together with nan, as for infinity times zero; packing lets nan win.
    const Term_ *r = enc_do_rounding(rm, f, nan, inf, sgn, exponent, mant, 0, false);
    debug_track_term(r, "mul_result");
    return r;
}

const Term_ *FpBvEncoder::encode_div(const Term_ *t)
{
    IEEEFloat::format f = format_of(t);
    unsigned long e = f.exp_width, m = f.mant_width;
    const Term_ *rm = enc(t->children[0]), *x = enc(t->children[1]), *y = enc(t->children[2]);
    const Term_ *ex = enc_get_exponent(x, f, true), *ey = enc_get_exponent(y, f, true);
    const Term_ *sx = sign(x, f), *sy = sign(y, f);
    const Term_ *mx = enc_get_mantissa(x, f, true), *my = enc_get_mantissa(y, f, true);
    const Term_ *infx = enc_is_inf(x, f), *infy = enc_is_inf(y, f);
    const Term_ *nanx = enc_is_nan(x, f), *nany = enc_is_nan(y, f);
    const Term_ *zx = enc_is_zero(x, f), *zy = enc_is_zero(y, f);
    debug_track_term(rm, "div_arg0");
    debug_track_term(x, "div_arg1");
    debug_track_term(y, "div_arg2");
    debug_track_term(ex, "div_exp1");
    debug_track_term(ey, "div_exp2");
    debug_track_term(sx, "div_sign1");
    debug_track_term(sy, "div_sign2");
    debug_track_term(mx, "div_mant1");
    debug_track_term(my, "div_mant2");
    debug_track_term(infx, "div_inf1");
    debug_track_term(infy, "div_inf2");
    debug_track_term(nanx, "div_nan1");
    debug_track_term(nany, "div_nan2");
    debug_track_term(zx, "div_zero1");
    debug_track_term(zy, "div_zero2");
    // Normalising a subnormal takes up to m off its exponent, and the
    // quotient's exponent is the difference of two such: two bits more
    // than the format's exponent wrap for formats with few exponent bits
    // (in (2,10) -3.996 divided by the smallest negative subnormal gave a
    // tiny number, not +infinity).
    unsigned long xw = std::max(e + 2, bit_length(m) + e + 1);
    ex = sext(xw - e, ex);
    ey = sext(xw - e, ey);
    debug_track_term(ex, "div_exp1_ext");
    debug_track_term(ey, "div_exp2_ext");
    // Both operands are normalised before dividing, so that the quotient of the significands lies
    // strictly between 1/2 and 2. The narrow extraction from q and the bound of 2 passed to the
    // rounding rest on this.
    enc_normalization_shift(f, ex, mx, 0, false);
    enc_normalization_shift(f, ey, my, 0, false);
    debug_track_term(ex, "div_exp1_norm");
    debug_track_term(ey, "div_exp2_norm");
    debug_track_term(mx, "div_mant1_norm");
    debug_track_term(my, "div_mant2_norm");
    const Term_ *numr = cat(mx, num(0L, m + 4));
    const Term_ *den = zext(m + 4, my);
    debug_track_term(numr, "div_mant1_pad");
    debug_track_term(den, "div_mant2_pad");
    const Term_ *q = bvmgr->make_bv_udiv(numr, den);
    const Term_ *r = bvmgr->make_bv_urem(numr, den);
    debug_track_term(q, "div_div");
    debug_track_term(r, "div_rem");
    // The leading one of q is in bit m + 4 or m + 3, and the remainder supplies the sticky bit.
    // For m = 2, 1.0 / 1.5 is 4 * 64 / 6 = 42 with remainder 4, which is 0101010 on 7 bits and
    // sticky 1.
    const Term_ *mant = cat(ext(m + 4, 0, q), bnot(iszero(r)));
    const Term_ *exponent = sub(ex, ey);
    const Term_ *sgn = bnot(comp(sx, sy));
    const Term_ *nan = bor(bor(nanx, nany), bor(band(zx, zy), band(infx, infy)));
    const Term_ *inf = band(bnot(nan), bor(band(bnot(zx), zy), infx));
    debug_track_term(mant, "div_mant");
    debug_track_term(exponent, "div_exp");
    debug_track_term(sgn, "div_sign");
    debug_track_term(nan, "div_nan");
    debug_track_term(inf, "div_inf");
    const Term_ *rr = enc_do_rounding(rm, f, nan, inf, sgn, exponent, mant, 2, false);
    // Finite over infinity and zero over nonzero are replaced by a signed zero below, since the
    // rounded quotient has no meaning for them. Division by zero needs no such step: it sets nan
    // or inf, and packing then ignores the quotient.
    const Term_ *zero = band(bnot(nan), bor(band(bnot(inf), infy), band(zx, bnot(zy))));
    debug_track_term(zero, "div_zero_cond");
    const Term_ *result =
        bor(band(mask(bnot(zero), e + m + 1), rr), cat(band(bnot(nan), bnot(comp(sx, sy))), num(0L, e + m)));
    debug_track_term(result, "div_result");
    return result;
}

const Term_ *FpBvEncoder::encode_sqrt(const Term_ *t)
{
    IEEEFloat::format f = format_of(t);
    unsigned long e = f.exp_width, m = f.mant_width;
    const Term_ *rm = enc(t->children[0]), *x = enc(t->children[1]);
    const Term_ *ex = enc_get_exponent(x, f, true);
    const Term_ *sx = sign(x, f);
    const Term_ *mx = enc_get_mantissa(x, f, true);
    const Term_ *infx = enc_is_inf(x, f), *nanx = enc_is_nan(x, f), *zx = enc_is_zero(x, f);
    debug_track_term(rm, "sqrt_arg0");
    debug_track_term(x, "sqrt_arg1");
    debug_track_term(ex, "sqrt_exp");
    debug_track_term(sx, "sqrt_sign");
    debug_track_term(mx, "sqrt_mant");
    debug_track_term(infx, "sqrt_inf");
    debug_track_term(nanx, "sqrt_nan");
    debug_track_term(zx, "sqrt_zero");
    // Room for normalising a subnormal, as in division (in (2,10) the root
    // of the smallest subnormal came out as infinity).
    unsigned long xw = std::max(e + 2, bit_length(m) + e + 1);
    ex = sext(xw - e, ex);
    enc_normalization_shift(f, ex, mx, 0, false);
    debug_track_term(ex, "sqrt_exp_norm");
    debug_track_term(mx, "sqrt_mant_norm");
    const Term_ *odd = ext(0, 0, ex);
    debug_track_term(odd, "sqrt_exp_odd_bit");
    // Taking the odd bit off first makes the halving exact, also below zero: for ex = -3 the bit
    // is 1 and half is -4 / 2 = -2. The factor 2 left over goes into the significand, which then
    // lies between 1 and 4.
    const Term_ *half = bvmgr->make_bv_sdiv(sub(ex, zext(xw - 1, odd)), num(2L, xw));
    debug_track_term(half, "sqrt_exp_divided");
    unsigned long w = m + 5;
    const Term_ *ms = shl(zext(4, mx), zext(m + 4, odd));
    debug_track_term(ms, "sqrt_mant_shifted");
    const Term_ *q = num(BVNumber::pow2(m + 2), w);
    // The root is developed bit by bit at scale 2^(m+2), starting from q = 1.0 and r as the
    // significand minus 1. The m + 5 bits hold both the remainders and the sign of each trial
    // difference.
    const Term_ *r = sub(shl(ms, num(2L, w)), q);
    debug_track_term(q, "sqrt_q0");
    debug_track_term(r, "sqrt_r0");
    for (unsigned long n = m + 2; n-- > 0;) {
        const Term_ *s = num(BVNumber::pow2(n), w);
        const Term_ *ri = shl(r, num(1L, w));
        const Term_ *qi = shl(q, num(1L, w));
        // Tries to add the bit s to the root: it is kept if the doubled remainder covers 2q + s,
        // otherwise r is just doubled. For m = 2 and the root of 2, q runs 16, 16, 20, 22, 22, and
        // 22 / 16 = 1.375 with a nonzero remainder, so the sticky bit is set.
        const Term_ *tt = sub(ri, add(qi, s));
        const Term_ *tneg = ext(m + 4, m + 4, tt);
        const Term_ *ng = mask(tneg, w);
        q = enc_make_ite(ng, q, add(q, s));
        r = enc_make_ite(ng, ri, tt);
        debug_track_term(ri, "sqrt_ri");
        debug_track_term(qi, "sqrt_qi");
        debug_track_term(tt, "sqrt_t");
        debug_track_term(tneg, "sqrt_t_neg");
        debug_track_term(q, "sqrt_q_new");
        debug_track_term(r, "sqrt_r_new");
    }
    debug_track_term(q, "sqrt_q_end");
    debug_track_term(r, "sqrt_r_end");
    const Term_ *mant = cat(q, bnot(iszero(r)));
    debug_track_term(mant, "sqrt_mant_result");
    // The leading one of q is bit m + 2, two places below the top, so the top bit weighs 2^(half +
    // 2).
    const Term_ *exponent = sub(add(half, num(3L, xw)), num(1L, xw));
    debug_track_term(exponent, "sqrt_exp_result");
    const Term_ *nan = bor(nanx, sx);
    const Term_ *inf = band(infx, bnot(sx));
    const Term_ *res = enc_do_rounding(rm, f, nan, inf, sx, exponent, mant, 0, false);
    // The nan flag above is set for every negative operand, -0 included, so zeros are returned
    // unchanged here; the root of -0 is -0.
    const Term_ *result = enc_make_ite(mask(zx, e + m + 1), x, res);
    debug_track_term(result, "sqrt_result");
    return result;
}

const Term_ *FpBvEncoder::encode_round_to_int(const Term_ *t)
{
    IEEEFloat::format f = format_of(t);
    unsigned long e = f.exp_width, m = f.mant_width;
    const Term_ *rm = enc(t->children[0]), *x = enc(t->children[1]);
    const Term_ *E = enc_get_exponent(x, f, true);
    const Term_ *s = sign(x, f);
    const Term_ *M = enc_get_mantissa(x, f, true);
    const Term_ *inf = enc_is_inf(x, f), *nan = enc_is_nan(x, f);
    debug_track_term(rm, "round_to_int_arg0");
    debug_track_term(x, "round_to_int_arg1");
    debug_track_term(E, "round_to_int_exp1");
    debug_track_term(s, "round_to_int_sign1");
    debug_track_term(M, "round_to_int_mant1");
    debug_track_term(inf, "round_to_int_inf1");
    debug_track_term(nan, "round_to_int_nan1");
    // Distances on k bits: m - E as a signed number. m + 1 bits do not
    // hold m - E for the smallest exponents once e = m + 1 (in (3,2) the
    // smallest subnormal read as integral and was kept).
    unsigned long k = std::max(m + 1, e + 1);
    // This counts the fraction bits of M. With m = 3, 2.5 has E = 1 and M = 1010, so the distance
    // is 2 and the lowest two bits are the fraction. A negative distance means that the number is
    // integral already.
    const Term_ *dist = sub(num(static_cast<long>(m), k), fit(E, k, true));
    const Term_ *integral = bvmgr->make_bv_slt(dist, num(0L, k));
    debug_track_term(dist, "round_to_int_distance");
    debug_track_term(integral, "round_to_int_neg_distance");
    const Term_ *one = num(1L, m + 1);
    const Term_ *dshift = fit(enc_make_term_ite(bvmgr->make_bv_ult(dist, num(static_cast<long>(m + 1), k)), dist,
                                                num(static_cast<long>(m + 1), k)),
                              m + 1, false);
    // The shift amount is capped at m + 1, where the one is shifted out: the unit becomes 0 and
    // the mask, 0 - 1, covers the whole significand. This is how magnitudes below one truncate to
    // zero.
    const Term_ *maskv = sub(shl(one, dshift), one);
    debug_track_term(maskv, "round_to_int_mask");
    const Term_ *trunc = enc_make_term_ite(integral, M, band(M, bnot(maskv)));
    debug_track_term(trunc, "round_to_int_zmant");
    const Term_ *need = bnot(comp(M, trunc));
    debug_track_term(need, "round_to_int_need_rounding");
    const Term_ *unit = shl(one, dshift);
    debug_track_term(unit, "round_to_int_one");
    const Term_ *small = iszero(unit);
    debug_track_term(small, "round_to_int_mant_too_small");
    const Term_ *sum = add(zext(1, trunc), zext(1, unit));
    const Term_ *carry = ext(m + 1, m + 1, sum);
    debug_track_term(carry, "round_to_int_zmant_1_overflow");
    const Term_ *topbit = num(BVNumber::pow2(m), m + 1);
    // A carry out of the significand leaves 2^m and one more on the exponent: for m = 3, 7.5 is
    // 1111 with unit 2, and 14 + 2 = 16 gives 1000. Below one, the next integer away from zero is
    // 1.0, the same significand with exponent 0.
    const Term_ *up = enc_make_ite(mask(carry, m + 1), topbit, ext(m, 0, sum));
    up = enc_make_ite(mask(small, m + 1), topbit, up);
    debug_track_term(up, "round_to_int_zmant_1");
    const Term_ *down_dist = sub(zext(1, M), zext(1, trunc));
    const Term_ *up_dist = sub(sum, zext(1, M));
    const Term_ *tie = bvmgr->make_equal(down_dist, up_dist);
    const Term_ *nearer_up = bvmgr->make_bv_ult(up_dist, down_dist);
    const Term_ *even = bvmgr->make_equal(band(trunc, unit), num(0L, m + 1));
    debug_track_term(down_dist, "round_to_int_dist_down");
    debug_track_term(up_dist, "round_to_int_dist_up");
    debug_track_term(tie, "round_to_int_tie");
    debug_track_term(nearer_up, "round_to_int_nearest_up");
    debug_track_term(even, "round_to_int_zmant_even");

    // Magnitude above one half: E = -1 and M is not exactly 2^m.
    const Term_ *above_half = and_b(bvmgr->make_equal(E, num(-1L, e)), bnot_b(bvmgr->make_equal(M, topbit)));
    const Term_ *small_b = enc_bvbool(small);
    // The first condition that holds decides. The case below one must lead the list because the
    // distances up and down are meaningless when the unit is 0; there, just magnitudes above one
    // half go up, so 0.5 itself becomes zero. Otherwise 2.5 is a tie with an even lower neighbour
    // and stays at 2.
    Terms conds{small_b, and_b(tie, even), and_b(tie, bnot_b(even)), nearer_up, bvmgr->true_term};
    Terms mvals{enc_make_term_ite(above_half, up, trunc), trunc, up, up, trunc};
    const Term_ *ah_bit = enc_make_term_ite(above_half, one1(), zero1());
    // Goes through the same cases as mvals, recording whether the magnitude went up. The two lists
    // must be kept in step, or the significand and the exponent would disagree.
    Terms uvals{ah_bit, zero1(), one1(), one1(), zero1()};
    const Term_ *rne_m = enc_make_term_cond(conds, mvals);
    const Term_ *rne_u = enc_make_term_cond(conds, uvals);
    const Term_ *sb = enc_bvbool(s);
    const Term_ *rtp_m = enc_make_term_ite(sb, trunc, up), *rtn_m = enc_make_term_ite(sb, up, trunc);
    const Term_ *mode_m, *isup;
    if (rm == rm_even_bv) {
        mode_m = rne_m;
        isup = rne_u;
    } else if (rm == rm_zero_bv) {
        mode_m = trunc;
        isup = zero1();
    } else if (rm == rm_plus_inf_bv) {
        mode_m = rtp_m;
        isup = bnot(s);
    } else if (rm == rm_minus_inf_bv) {
        mode_m = rtn_m;
        isup = s;
    } else {
        const Term_ *c0 = bvmgr->make_equal(rm, rm_even_bv), *c1 = bvmgr->make_equal(rm, rm_zero_bv),
                    *c2 = bvmgr->make_equal(rm, rm_plus_inf_bv);
        mode_m = enc_make_term_ite(c0, rne_m, enc_make_term_ite(c1, trunc, enc_make_term_ite(c2, rtp_m, rtn_m)));
        isup = enc_make_term_ite(c0, rne_u, enc_make_term_ite(c1, zero1(), enc_make_term_ite(c2, bnot(s), s)));
    }
    debug_track_term(isup, "round_to_int_is_rounding_up");
    const Term_ *mant = enc_make_term_ite(enc_bvbool(need), mode_m, M);
    debug_track_term(mant, "round_to_int_res_mant");
    // The carry counts only if the number really was rounded and went up; sum is computed even for
    // operands that keep their value.
    const Term_ *incr = zext(e - 1, band(band(carry, need), isup));
    debug_track_term(incr, "round_to_int_exp_incr");
    const Term_ *exponent =
        enc_make_ite(mask(band(band(need, small), isup), e), num(0L, e), add(E, incr));
    // The exponent field keeps its zero for zeros: a zero significand packs
    // as a zero whatever the exponent.
    const Term_ *result = enc_pack_and_bias(f, nan, inf, s, exponent, mant, nullptr);
    debug_track_term(result, "round_to_int_result");
    return result;
}

// ------------------------------------------------------------ conversions

const Term_ *FpBvEncoder::encode_cast(const Term_ *t)
{
    size_t se = 0, sm = 0, de = 0, dm = 0;
    mgr->is_fp_cast(t->symbol, &se, &sm, &de, &dm);
    IEEEFloat::format sf(se, sm), df(de, dm);
    const Term_ *rm = enc(t->children[0]), *x = enc(t->children[1]);
    // The same format needs no rounding, so the mode is ignored.
    if (sf == df) return x;
    const Term_ *E = enc_get_exponent(x, sf, true);
    const Term_ *s = sign(x, sf);
    const Term_ *M = enc_get_mantissa(x, sf, true);
    const Term_ *inf = enc_is_inf(x, sf), *nan = enc_is_nan(x, sf);
    debug_track_term(rm, "cast_arg0");
    debug_track_term(x, "cast_arg1");
    debug_track_term(E, "cast_exp1");
    debug_track_term(s, "cast_sign1");
    debug_track_term(M, "cast_mant1");
    debug_track_term(inf, "cast_inf1");
    debug_track_term(nan, "cast_nan1");
    // Narrowing rounds; so does a widening whose target cannot hold the
    // smallest source subnormal as a normal number (it stays exact). The
    // normalising path would pack such a value with an exponent below the
    // target's range: (2,3)'s smallest subnormal 0.125 cast to (3,4) came
    // out as 0.25.
    bool exact_normal = df.bias() >= sf.bias() + QNumber(static_cast<long>(sm));
    if (dm < sm || de < se || !exact_normal) {
        // The subnormal shift moves the leading bit at most to the lowest
        // position of the significand; below the rounding bit only when the
        // significand has two bits more than the target precision. A
        // narrower one (a narrower exponent, the same precision) kept a
        // value far below the smallest subnormal as that subnormal: (3,2)'s
        // 0.0625 cast to (2,2) under nearest-even gave 0.25, not +0.
        if (sm + 1 < dm + 3) M = cat(M, num(0L, dm + 3 - (sm + 1)));
        const Term_ *r = enc_do_rounding(rm, df, nan, inf, s, E, M, 0, true);
        debug_track_term(r, "cast_result");
        return r;
    }
    if (dm != sm) M = cat(M, num(0L, dm - sm));
    const Term_ *exponent = E;
    if (de != se) {
        exponent = sext(de - se, E);
        debug_track_term(M, "cast_mant_padded");
        debug_track_term(exponent, "cast_exp_padded");
        // A source subnormal is a normal number in the target, so it needs its hidden bit. No
        // rounding follows, since M has been padded to the dm + 1 bits that packing expects.
        enc_normalization_shift(df, exponent, M, 0, false);
    }
    const Term_ *r = enc_pack_and_bias(df, nan, inf, s, exponent, M, nullptr);
    debug_track_term(r, "cast_result");
    return r;
}

const Term_ *FpBvEncoder::encode_from_sbv(const Term_ *t) { return enc_from_bv(t, true); }
const Term_ *FpBvEncoder::encode_from_ubv(const Term_ *t) { return enc_from_bv(t, false); }

const Term_ *FpBvEncoder::enc_from_bv(const Term_ *t, bool is_signed)
{
    size_t n = 0, e = 0, m = 0;
    if (is_signed) {
        mgr->is_fp_from_sbv(t->symbol, &n, &e, &m);
    } else {
        mgr->is_fp_from_ubv(t->symbol, &n, &e, &m);
    }
    IEEEFloat::format f(e, m);
    const Term_ *rm = enc(t->children[0]), *v = enc(t->children[1]);
    const Term_ *sgn = is_signed ? ext(n - 1, n - 1, v) : zero1();
    // The smallest signed value negates to itself, but read as unsigned it is the right magnitude:
    // for n = 8, 10000000 is 128. A zero input has sign 0 and becomes +0 in each mode.
    const Term_ *mag = is_signed ? enc_make_term_ite(bvmgr->make_equal(sgn, zero1()), v, neg(v)) : v;
    unsigned long b = n - 1 < 2 ? 2 : bit_length(n - 1) + 1;
    // The top bit of an n-bit integer weighs 2^(n-1); the additional bit in b keeps that exponent
    // positive when read as signed.
    const Term_ *exponent = num(static_cast<long>(n - 1), b);
    return enc_do_rounding(rm, f, zero1(), zero1(), sgn, exponent, mag, 0, false);
}

const Term_ *FpBvEncoder::encode_from_ieeebv(const Term_ *t)
{
    size_t e = 0, m = 0;
    mgr->is_fp_from_ieeebv(t->symbol, &e, &m);
    IEEEFloat::format f(e, m);
    const Term_ *v = enc(t->children[0]);
    // The result is a variable tied to the input by a side constraint, not the input itself:
    // distinct NaN patterns must all map to the canonical one, while other patterns pass through
    // unchanged.
    const Term_ *r = encode_constant(t);
    side_constraints.push_back(enc_make_ite(enc_bvbool(enc_is_nan(v, f)), bvmgr->make_equal(r, canonical_nan(f)),
                                            bvmgr->make_equal(r, v)));
    return r;
}

const Term_ *FpBvEncoder::encode_to_sbv(const Term_ *t) { return enc_to_bv(t, true); }
const Term_ *FpBvEncoder::encode_to_ubv(const Term_ *t) { return enc_to_bv(t, false); }

const Term_ *FpBvEncoder::enc_to_bv(const Term_ *t, bool is_signed)
{
    size_t e = 0, m = 0, n = 0;
    if (is_signed) {
        mgr->is_fp_to_sbv(t->symbol, &e, &m, &n);
    } else {
        mgr->is_fp_to_ubv(t->symbol, &e, &m, &n);
    }
    IEEEFloat::format f(e, m);
    const Term_ *rm = enc(t->children[0]), *x = enc(t->children[1]);
    // The unsigned case works with one more bit, which is cut off again at the end.
    unsigned long nn = is_signed ? n : n + 1;
    const Term_ *expf = expfield(x, f);
    const Term_ *fr = frac(x, f);
    const Term_ *sb = enc_bvbool(sign(x, f));
    const Term_ *expzero = iszero(expf);
    // Work on K bits, wide enough for the significand, the result and the
    // signed distance m + bias - E_eff (E_eff is 1 for zeros and subnormals).
    // The distance m - (expfield - bias) on e bits, brought to m + 1 bits,
    // wraps and misplaces subnormals by one binade: to_ubv under
    // nearest-even of (2,3)'s 0.625 gave 0, not 1.
    unsigned long K = std::max(std::max(m + 1, nn), std::max(e + 2, bit_length(m) + e + 1));
    const Term_ *M = zext(K - m - 1, cat(bnot(expzero), fr));
    const Term_ *Eeff = bor(zext(K - e, expf), zext(K - 1, expzero));
    // The magnitude is M / 2^S, with a negative S meaning a left shift. In (3,3), 2.5 has field 4
    // and M = 1010, so S = 3 + 3 - 4 = 2; down is 2, and the part shifted out is 2 out of a unit
    // of 4, a tie.
    const Term_ *S = sub(num(QNumber(static_cast<long>(m)) + f.bias(), K), Eeff);
    const Term_ *negs = bvmgr->make_bv_slt(S, num(0L, K));
    const Term_ *down = lshr(M, S);
    const Term_ *back = shl(down, S);
    const Term_ *inexact = and_b(bnot_b(negs), bnot_b(bvmgr->make_equal(M, back)));
    // For S above K the unit shifts out to 0 and updist wraps to 2^(K+1) - fracpart. As fracpart
    // is below 2^K, that still compares as larger, so a tiny value is neither a tie nor nearer to
    // one.
    const Term_ *unit = shl(num(1L, K + 1), zext(1, S));
    const Term_ *fracpart = zext(1, bxor(M, back));
    const Term_ *updist = sub(unit, fracpart);
    const Term_ *nearer = bvmgr->make_bv_ult(updist, fracpart);
    const Term_ *tie = bvmgr->make_equal(updist, fracpart);
    const Term_ *even = bvmgr->make_equal(ext(0, 0, down), zero1());
    const Term_ *rne = and_b(inexact, enc_make_ite(tie, bnot_b(even), nearer));
    const Term_ *rtp = and_b(inexact, bnot_b(sb));
    const Term_ *rtn = and_b(inexact, sb);
    const Term_ *upb;
    // As in the rounding of significands, a constant mode is matched by pointer and adds no
    // conditionals. The increment concerns the magnitude, so toward +infinity raises positive
    // numbers and toward -infinity negative ones.
    if (rm == rm_even_bv) {
        upb = rne;
    } else if (rm == rm_zero_bv) {
        upb = bvmgr->false_term;
    } else if (rm == rm_plus_inf_bv) {
        upb = rtp;
    } else if (rm == rm_minus_inf_bv) {
        upb = rtn;
    } else {
        upb = enc_make_ite(bvmgr->make_equal(rm, rm_even_bv), rne,
                           enc_make_ite(bvmgr->make_equal(rm, rm_zero_bv), bvmgr->false_term,
                                        enc_make_ite(bvmgr->make_equal(rm, rm_plus_inf_bv), rtp,
                                                     and_b(bvmgr->make_equal(rm, rm_minus_inf_bv), rtn))));
    }
    // When S is negative, down is not the wanted value and the left shift by -S is used; such
    // numbers are integers, and inexact excludes them from rounding up.
    const Term_ *mag = enc_make_term_ite(negs, shl(M, neg(S)), down);
    mag = enc_make_term_ite(upb, add(mag, num(1L, K)), mag);
    // The magnitude is cut to nn bits before the sign is applied, so a result out of range keeps
    // its low bits.
    const Term_ *fitv = fit(mag, nn, false);
    const Term_ *val = enc_make_term_ite(sb, neg(fitv), fitv);
    // Zero when nothing rounds up and the magnitude is below one; NaN and
    // infinities (exponent field all ones) keep the low bits computed.
    const Term_ *below_one =
        or_b(enc_bvbool(expzero), bvmgr->make_bv_slt(enc_get_exponent(x, f, true), num(0L, e)));
    const Term_ *zero = and_b(bnot_b(upb), below_one);
    const Term_ *res = enc_make_term_ite(zero, num(0L, nn), val);
    return is_signed ? res : ext(n - 1, 0, res);
}

} // namespace fp
} // namespace trux
