// Encoders of the integer/bit-vector conversions (bits summed through
// if-then-else terms, wrap-around by a multiple of a power of two) and of
// the operations whose result the configured semantics leaves unspecified:
// bit-vector division by zero, fp.min/fp.max of opposite zeros, and
// out-of-range floating-point to bit-vector conversion.
#include "smt/preprocessing/constraintencoder.h"

#include "smt/numbers/bvnumber.h"
#include "smt/numbers/ieeefloat.h"
#include "smt/terms/termmanager.h"

#include <string>

namespace trux {

namespace {

using TermList = ConstraintEncoder::TermList;
using TermSet = ConstraintEncoder::TermSet;

std::string uf_name(SymbolTag::tag tag, const std::string &params)
{
    return ".uf." + SymbolTag::to_str(tag).substr(11) + "." + params;
}

// Where a call's arguments make terms, they are made one a statement, last
// argument first: the order in which a compiler evaluates arguments is its
// own, and the order in which terms are made decides their ids.
const Term_ *implies(TermManager *m, const Term_ *a, const Term_ *b) { return m->make_or(m->make_not(a), b); }

// The unsigned value of x (width w) as a sum of ite(bit i, 2^i, 0).
const Term_ *mksum(TermManager *m, const Term_ *x, unsigned long w, TermList &cs, TermSet &added)
{
    TermIteEncoder ite(m, false, 0, false);
    const Term_ *one1 = m->make_bv_number(QNumber(1), 1);
    const Term_ *zero = m->make_number(0);
    const Term_ *sum = zero;
    for (unsigned long i = 0; i < w; ++i) {
        const Term_ *c = m->make_equal(m->make_bv_extract(i, i, x), one1);
        const Term_ *s = m->make_term_ite(c, m->make_number(BVNumber::pow2(i)), zero);
        if (m->is_term_ite(s->symbol)) {
            const Term_ *out = nullptr;
            ite(m, s, out, cs, added);
        }
        sum = m->make_plus(sum, s);
    }
    return sum;
}

unsigned long bv_width(TermManager *m, const Term_ *t)
{
    unsigned long w = 0;
    m->is_bv_type(t->symbol->get_output_type(), &w);
    return w;
}

} // namespace

bool IntToBvEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs, TermSet &added)
{
    const Term_ *a = t->children[0];
    unsigned long w = bv_width(m, t);
    const Term_ *nn = m->make_leq(m->make_number(0), a);
    name_buffer.str("");
    name_buffer << ".int2bv_y_" << t->id;
    const Term_ *y = m->make_constant(m->make_symbol(name_buffer.str(), m->int_type));
    cs.push_back(m->make_leq(m->make_number(0), y));
    added.insert(y);
    const Term_ *s = mksum(m, t, w, cs, added);
    const Term_ *sn = mksum(m, m->make_bv_neg(t), w, cs, added);
    const Term_ *py = m->make_times(m->make_number(BVNumber::pow2(w)), y);
    if (nn != m->false_term) cs.push_back(implies(m, nn, m->make_equal(a, m->make_plus(s, py))));
    if (nn != m->true_term) {
        const Term_ *rhs = m->make_plus(sn, py);
        const Term_ *lhs = m->make_times(m->make_number(-1), a);
        cs.push_back(m->make_or(nn, m->make_equal(lhs, rhs)));
    }
    return true;
}

bool IntFromBvEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs, TermSet &added)
{
    const Term_ *x = t->children[0];
    unsigned long w = bv_width(m, x);
    if (tag == SymbolTag::INT_FROM_UBV) {
        cs.push_back(m->make_equal(t, mksum(m, x, w, cs, added)));
        cs.push_back(m->make_leq(m->make_number(0), t));
        cs.push_back(m->make_leq(t, m->make_number(BVNumber::pow2(w) - 1)));
        return true;
    }
    unsigned long k = w - 1;
    const Term_ *one1 = m->make_bv_number(QNumber(1), 1);
    const Term_ *g = m->make_equal(m->make_bv_extract(k, k, x), one1);
    const Term_ *s = mksum(m, x, w, cs, added);
    const Term_ *neg_sum = mksum(m, m->make_bv_neg(x), w, cs, added);
    const Term_ *sn = m->make_times(m->make_number(-1), neg_sum);
    if (g != m->true_term) cs.push_back(m->make_or(g, m->make_equal(t, s)));
    if (g != m->false_term) cs.push_back(implies(m, g, m->make_equal(t, sn)));
    QNumber half = BVNumber::pow2(k);
    cs.push_back(m->make_leq(m->make_number(half.neg()), t));
    cs.push_back(m->make_leq(t, m->make_number(half - 1)));
    return true;
}

const Symbol *BvDivEncoder::get_uf_div(TermManager *m, unsigned long w)
{
    const Symbol *&s = uf_by_width[w];
    if (!s) {
        const Type *bt = m->get_bv_type(w);
        s = m->make_symbol(uf_name(tag, std::to_string(w)), m->get_function_type({bt}, bt));
    }
    return s;
}

bool BvDivEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs, TermSet &)
{
    const Term_ *a = t->children[0], *b = t->children[1];
    unsigned long w = bv_width(m, a);
    const Term_ *z = m->make_equal(b, m->make_bv_number(QNumber(0), w));
    if (z == m->false_term) return false;
    const Symbol *f = get_uf_div(m, w);
    cs.push_back(implies(m, z, m->make_equal(t, m->make_uninterpreted_function(f, {a}))));
    return false;
}

const Symbol *FpMinMaxEncoder::get_uf_minmax(TermManager *m, unsigned long e, unsigned long mw)
{
    const Symbol *&s = uf_by_format[(static_cast<uint64_t>(e) << 32) | mw];
    if (!s) {
        const Type *ft = m->get_fp_type(e, mw);
        s = m->make_symbol(uf_name(tag, std::to_string(e) + "_" + std::to_string(mw)),
                           m->get_function_type({ft, ft}, ft));
    }
    return s;
}

bool FpMinMaxEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&, TermList &cs, TermSet &)
{
    const Term_ *x = t->children[0], *y = t->children[1];
    const Term_ *yz = m->make_fp_iszero(y);
    const Term_ *zeros = m->make_and(m->make_fp_iszero(x), yz);
    const Term_ *bz = m->make_and(m->make_not(m->make_equal(x, y)), zeros);
    if (bz == m->false_term) return false;
    size_t e = 0, mw = 0;
    m->is_fp_type(x->symbol->get_output_type(), &e, &mw);
    const Term_ *u = m->make_uninterpreted_function(get_uf_minmax(m, e, mw), {x, y});
    cs.push_back(implies(m, bz, m->make_equal(t, u)));
    cs.push_back(m->make_fp_iszero(u));
    return true;
}

bool FpToBvEncoder::operator()(TermManager *m, const Term_ *t, const Term_ *&out, TermList &cs, TermSet &)
{
    const Term_ *r = t->children[0], *x = t->children[1];
    size_t e = 0, mw = 0, w = 0;
    bool sign = tag == SymbolTag::FP_TO_SBV;
    if (sign) m->is_fp_to_sbv(t->symbol, &e, &mw, &w);
    else m->is_fp_to_ubv(t->symbol, &e, &mw, &w);
    const Type *rt = r->symbol->get_output_type(), *xt = x->symbol->get_output_type();
    std::string params = std::to_string(e) + "_" + std::to_string(mw) + "_" + std::to_string(w);
    std::string name = uf_name(tag, params);
    const Symbol *f = m->make_symbol(name, m->get_function_type({rt, xt}, t->symbol->get_output_type()));
    const Term_ *u = m->make_uninterpreted_function(f, {r, x});
    IEEEFloat::format fmt(e, mw);
    QNumber lo = sign ? BVNumber::pow2(w - 1).neg() : QNumber(0);
    QNumber hi = sign ? BVNumber::pow2(w - 1) : BVNumber::pow2(w);
    auto numeral = [&](const QNumber &q) {
        return m->make_fp_bits_number(IEEEFloat::from_number(q, fmt, IEEEFloat::ROUND_NEAREST_EVEN).get_bits(), e, mw);
    };
    // In range is a statement about the rounded value: x = 7.4 rounded
    // toward +infinity is 8, out of the range of a 4-bit signed result,
    // and x = -0.5 rounded toward zero is 0, in the range of an unsigned one.
    // A range test on x itself gives wrong answers: sat for -1 < x < 0 and
    // fp.to_ubv 4 RTZ x = 5 (the conversion is 0 there), unsat for
    // 7 < x < 8 and fp.to_sbv 4 RTP x = 3 (the conversion is unspecified).
    const Term_ *k = m->make_fp_round_to_int(r, x);
    const Term_ *below = m->make_fp_lt(k, numeral(hi));
    const Term_ *range = m->make_and(m->make_fp_le(numeral(lo), k), below);
    // When the exponent range is narrower than the fraction the largest
    // finite values are not integers, and rounding one of them up gives
    // +-2^(bias + 1), which the format cannot hold: k is then an infinity
    // (3.5 in the format (2, 3) rounds to 4 toward +infinity). Every other
    // integer the rounding can reach is a value of the format.
    if (fmt.bias() < QNumber(static_cast<long>(mw))) {
        long b = 0;
        fmt.bias().get_long(&b);
        QNumber top = BVNumber::pow2(static_cast<unsigned long>(b + 1));
        auto holds = [&](const QNumber &v) { return !(v < lo) && v < hi ? m->true_term : m->false_term; };
        const Term_ *neg = m->make_fp_isneg(k);
        const Term_ *pos_over = m->make_and(m->make_not(neg), holds(top));
        const Term_ *over = m->make_or(m->make_and(neg, holds(top.neg())), pos_over);
        const Term_ *inf = m->make_fp_isinf(k);
        const Term_ *finite_range = m->make_and(m->make_not(inf), range);
        range = m->make_or(m->make_and(inf, over), finite_range);
    }
    const Term_ *not_inf = m->make_not(m->make_fp_isinf(x));
    const Term_ *regular = m->make_and(m->make_not(m->make_fp_isnan(x)), not_inf);
    const Term_ *in = m->make_and(range, regular);
    cs.push_back(implies(m, in, m->make_equal(u, t)));
    out = u;
    return false;
}

} // namespace trux
