// Operator hooks of the direct-CNF bit-blaster: each translates one term
// whose arguments already have bits and caches the term's own vector.
// Structural operators (extraction, concatenation, extension, rotation,
// shifts by numerals, bvnot) only rearrange literals; comparisons and
// equalities make their last stage define the host solver's own literal of
// the atom when the sink offers one. Also the leaves (numerals, variables)
// and the floating-point support: FP and rounding-mode leaves, the IEEE
// view and the conversions to bit-vectors.
#include "smt/bv/fptobv.h"
#include "smt/bv/wordclausifier.h"

#include "smt/bv/fpbvcombination.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

namespace trux {
namespace bv {

// Returns the literal that the sink offers for atom t, or l_undef when it offers none. p is reset
// on failure, so callers may rely on the single test p != l_undef whatever get_proxy left behind.
BvLit WordClausifier::proxy_of(ClauseSink *s, const Term_ *t)
{
    BvLit p = l_undef;
    if (!s->get_proxy(t, &p)) p = l_undef;
    return p;
}

// ------------------------------------------------------------ leaves

void WordClausifier::word_constant(ClauseSink *, const Term_ *t)
{
    QNumber v;
    mgr->is_number(t->symbol, &v);
    const Type *ty = t->symbol->get_output_type();
    unsigned long w = 1;
    // The width comes from the bit-vector type if there is one, otherwise from the floating-point
    // format. A type with neither still gets one bit, so the cached vector is never empty on that
    // path.
    if (!mgr->is_bv_type(ty, &w)) {
        unsigned long fw = fp_width(mgr, ty);
        w = fw ? fw : 1;
    }
    BvLitList *bits = bitvec_pool.take(w, l_false);
    // A machine-integer value supplies its 64 bits and nothing above them.
    const unsigned long own = v.is_small() ? 64 : w;
    // Index 0 is the least significant bit, an order the whole unit relies on. The numeral 5 at
    // width 4 becomes true, false, true, false. No atom or clause is created for a constant.
    for (unsigned long i = 0; i < w; ++i) (*bits)[i] = i < own && number_bit(v, i) ? l_true : l_false;
    if (log_active(3)) log(3) << "word_constant " << t->to_shallow_str() << endlog;
    if (log_active(3)) log(3) << "Constant " << t->to_shallow_str() << ": " << *bits << endlog;
    add_to_cache(t, bits);
}

// Dispatches a leaf on its sort. A false return means that the sort has no bit-level form here and
// that nothing was cached for t, so the caller must not look its bits up.
bool WordClausifier::generic_variable(ClauseSink *s, const Term_ *t)
{
    if (log_active(3)) log(3) << "generic variable " << t->to_shallow_str() << endlog;
    const Type *ty = t->symbol->get_output_type();
    if (mgr->is_bv_type(ty)) {
        word_variable(s, t);
    } else if (ty == mgr->bool_type) {
        bool_variable(s, t);
    } else if (mgr->is_fp_type(ty)) {
        fp_variable(s, t);
    } else if (ty == mgr->fprounding_type) {
        fp_rounding_variable(s, t);
    } else {
        return false;
    }
    return true;
}

// Each bit becomes a fresh atom with no clause on it, which leaves the variable free to take any
// value of its width.
void WordClausifier::word_variable(ClauseSink *s, const Term_ *t)
{
    unsigned long w = width_of(t);
    BvLitList *bits = bitvec_pool.take(w, l_undef);
    for (unsigned long i = 0; i < w; ++i) (*bits)[i] = s->new_atom();
    add_to_cache(t, bits);
}

void WordClausifier::bool_variable(ClauseSink *s, const Term_ *t)
{
    if (log_active(3)) log(3) << "bool variable " << t->to_shallow_str() << endlog;
    BvLitList *bits = bitvec_pool.take(1, s->new_atom());
    if (log_active(4)) log(4) << "Variable " << t->to_shallow_str() << ": " << *bits << endlog;
    add_to_cache(t, bits);
}

// ------------------------------------------------------------ Boolean

void WordClausifier::bool_true(ClauseSink *, const Term_ *t) { add_to_cache(t, bitvec_pool.take(1, l_true)); }
void WordClausifier::bool_false(ClauseSink *, const Term_ *t) { add_to_cache(t, bitvec_pool.take(1, l_false)); }

// Negation costs no gate: the cached vector holds the argument's literal with its sign flipped.
// Boolean terms are vectors of length one, hence the index 0 here and in the other Boolean hooks.
void WordClausifier::bool_not(ClauseSink *, const Term_ *t)
{
    add_to_cache(t, bitvec_pool.take(1, -(*arg_bits(t, 0))[0]));
}

void WordClausifier::bool_and(ClauseSink *s, const Term_ *t)
{
    add_to_cache(t, bitvec_pool.take(1, bit_and(s, (*arg_bits(t, 0))[0], (*arg_bits(t, 1))[0])));
}

void WordClausifier::bool_or(ClauseSink *s, const Term_ *t)
{
    add_to_cache(t, bitvec_pool.take(1, bit_or(s, (*arg_bits(t, 0))[0], (*arg_bits(t, 1))[0])));
}

// Equivalence is the negated exclusive or, so it shares bit_xor and adds nothing but a sign flip.
void WordClausifier::bool_iff(ClauseSink *s, const Term_ *t)
{
    add_to_cache(t, bitvec_pool.take(1, -bit_xor(s, (*arg_bits(t, 0))[0], (*arg_bits(t, 1))[0])));
}

// ------------------------------------------------------------ comparisons

void WordClausifier::word_equal_proxy(ClauseSink *s, const Term_ *t) { word_equal_hook(s, t, true); }
void WordClausifier::word_equal_noproxy(ClauseSink *s, const Term_ *t) { word_equal_hook(s, t, false); }

// Shared body of both equality hooks. With use_proxy false, p stays l_undef and the literal from
// word_equal is cached as it is. Otherwise p is passed down so that the last stage can define it
// directly, without an extra literal.
void WordClausifier::word_equal_hook(ClauseSink *s, const Term_ *t, bool use_proxy)
{
    const BvLitList &a = *arg_bits(t, 0), &b = *arg_bits(t, 1);
    BvLit p = use_proxy ? proxy_of(s, t) : l_undef;
    BvLit e = word_equal(s, a, b, p);
    // word_equal may return a literal other than p, for instance a constant when the operands
    // decide the result. The two clauses then state e <-> p, so the host's atom is still bound to
    // the comparison; if e is l_true they force p to be true. The cache then holds p, which keeps
    // later users on the host's literal.
    if (p != l_undef && e != p) {
        s->clause(-e, p);
        s->clause(-p, e);
        e = p;
    }
    add_to_cache(t, bitvec_pool.take(1, e));
}

// Same scheme as for equality, except that word_ult returns a vector of its own. Its only used
// literal is overwritten with the proxy in place, and that vector goes into the cache without
// another one being taken.
void WordClausifier::word_ult_hook(ClauseSink *s, const Term_ *t)
{
    BvLit p = proxy_of(s, t);
    BvLitList *r = word_ult(s, *arg_bits(t, 0), *arg_bits(t, 1), p);
    if (p != l_undef && (*r)[0] != p) {
        s->clause(-(*r)[0], p);
        s->clause(-p, (*r)[0]);
        (*r)[0] = p;
    }
    add_to_cache(t, r);
}

void WordClausifier::word_ule_hook(ClauseSink *s, const Term_ *t)
{
    BvLit p = proxy_of(s, t);
    BvLitList *r = word_ule(s, *arg_bits(t, 0), *arg_bits(t, 1), p);
    // Without this pair of clauses a result that did not land on p would leave the host's atom
    // unconstrained, and the solver could give it a value that disagrees with the bits.
    if (p != l_undef && (*r)[0] != p) {
        s->clause(-(*r)[0], p);
        s->clause(-p, (*r)[0]);
        (*r)[0] = p;
    }
    add_to_cache(t, r);
}

void WordClausifier::word_slt(ClauseSink *s, const Term_ *t) { word_signed_cmp(s, t, true); }
void WordClausifier::word_sle(ClauseSink *s, const Term_ *t) { word_signed_cmp(s, t, false); }

// Signed comparison built on the unsigned one. With equal signs, two's complement order agrees
// with unsigned order, so the result g follows u; with different signs, the sign bits alone
// decide. The operands need at least one bit, since the top one is read as the sign.
void WordClausifier::word_signed_cmp(ClauseSink *s, const Term_ *t, bool strict)
{
    const BvLitList &a = *arg_bits(t, 0), &b = *arg_bits(t, 1);
    size_t n = a.size();
    BvLit sa = a[n - 1], sb = b[n - 1];
    if (strict && log_active(4)) log(4) << a << " <s " << b << endlog;
    // The unsigned comparison gets l_undef rather than the proxy, because its output u is only an
    // intermediate value. The proxy stands for the signed result and is defined by the clauses
    // below.
    BvLitList *r = strict ? word_ult(s, a, b, l_undef) : word_ule(s, a, b, l_undef);
    BvLit u = (*r)[0];
    BvLit g = proxy_of(s, t);
    if (g == l_undef) g = s->new_atom();
    // These four clauses say g <-> u, once for two negative operands and once for two non-negative
    // ones. At width 4, -3 is 1101 and -2 is 1110: unsigned 13 < 14 gives the right answer for -3
    // < -2.
    s->clause(-sa, -sb, -u, g);
    s->clause(-sa, -sb, u, -g);
    s->clause(sa, sb, -u, g);
    s->clause(sa, sb, u, -g);
    // Mixed signs: a negative and b not forces g true, the reverse forces it false. Here u would
    // be wrong: for -1 and 1 at width 4 it compares 15 with 1. Strict and non-strict forms need no
    // distinction, as the operands cannot be equal.
    s->clause(-sa, sb, g);
    s->clause(sa, -sb, -g);
    (*r)[0] = g;
    add_to_cache(t, r);
}

// ------------------------------------------------------------ bit-wise

void WordClausifier::word_not(ClauseSink *, const Term_ *t)
{
    const BvLitList &a = *arg_bits(t, 0);
    unsigned long w = width_of(t->children[0]);
    BvLitList *r = bitvec_pool.take(w, l_undef);
    for (unsigned long i = 0; i < w; ++i) (*r)[i] = -a[i];
    add_to_cache(t, r);
}

void WordClausifier::word_and_hook(ClauseSink *s, const Term_ *t)
{
    const BvLitList &a = *arg_bits(t, 0), &b = *arg_bits(t, 1);
    BvLitList *r = bitvec_pool.take(a.size(), l_undef);
    word_and(s, *r, a, b);
    add_to_cache(t, r);
}

void WordClausifier::word_or(ClauseSink *s, const Term_ *t)
{
    const BvLitList &a = *arg_bits(t, 0), &b = *arg_bits(t, 1);
    unsigned long w = width_of(t->children[0]);
    BvLitList *r = bitvec_pool.take(w, l_undef);
    for (unsigned long i = 0; i < w; ++i) (*r)[i] = bit_or(s, a[i], b[i]);
    add_to_cache(t, r);
}

void WordClausifier::word_xor(ClauseSink *s, const Term_ *t)
{
    const BvLitList &a = *arg_bits(t, 0), &b = *arg_bits(t, 1);
    unsigned long w = width_of(t->children[0]);
    BvLitList *r = bitvec_pool.take(w, l_undef);
    for (unsigned long i = 0; i < w; ++i) (*r)[i] = bit_xor(s, a[i], b[i]);
    add_to_cache(t, r);
}

// ------------------------------------------------------------ arithmetic

void WordClausifier::word_neg_hook(ClauseSink *s, const Term_ *t) { add_to_cache(t, word_neg(s, *arg_bits(t, 0))); }

void WordClausifier::word_add_hook(ClauseSink *s, const Term_ *t)
{
    add_to_cache(t, word_add(s, *arg_bits(t, 0), *arg_bits(t, 1)));
}

// a - b is computed as a + (-b), modulo two to the width. The negated operand is only an
// intermediate vector and goes back to the pool once the sum is built; its literals live on in the
// clauses.
void WordClausifier::word_sub(ClauseSink *s, const Term_ *t)
{
    BvLitList *nb = word_neg(s, *arg_bits(t, 1));
    BvLitList *r = word_add(s, *arg_bits(t, 0), *nb);
    bitvec_pool.release(nb);
    add_to_cache(t, r);
}

// Only the first argument is tested for being a numeral. A numeral in second place takes the
// generic route, which computes the same product.
void WordClausifier::word_mul(ClauseSink *s, const Term_ *t)
{
    if (mgr->number_values.count(t->children[0]->symbol)) {
        word_mul_by_constant(s, t);
    } else {
        word_mul_generic(s, t);
    }
}

// Shift-and-add: each set bit k of the numeral adds x shifted left by k. Multiplying by 5 yields x
// + (x << 2), one real addition besides the one that starts from zero when bit 0 is clear. A zero
// numeral leaves acc all false.
void WordClausifier::word_mul_by_constant(ClauseSink *s, const Term_ *t)
{
    if (log_active(3)) log(3) << "word mul by c " << t->to_shallow_str() << endlog;
    QNumber c;
    mgr->is_number(t->children[0]->symbol, &c);
    const BvLitList &x = *arg_bits(t, 1);
    size_t n = arg_bits(t, 0)->size();
    BvLitList *acc = bitvec_pool.take(n, l_false);
    // The bits of the numeral below the width; bits above it drop out.
    for (size_t k = 0; k < n; ++k) {
        if (!number_bit(c, k)) continue;
        // For k = 0 the accumulator is still all zeros, so x is copied instead of being sent
        // through an adder.
        if (k == 0) {
            *acc = x;
            continue;
        }
        BvLitList *sh = bitvec_pool.take(n, l_false);
        // The shift only moves literals: position j takes x[j - k], the low k positions stay
        // false, and bits pushed past the width are lost, as multiplication modulo two to the n
        // requires.
        for (size_t j = k; j < n; ++j) (*sh)[j] = x[j - k];
        BvLitList *sum = word_add(s, *acc, *sh);
        bitvec_pool.release(acc);
        bitvec_pool.release(sh);
        acc = sum;
    }
    add_to_cache(t, acc);
}

// Schoolbook multiplication, truncated to n bits. Row e is a, masked by b[e] and shifted left by
// e, and the rows are summed one after another. At width 4, 3 * 3 adds 0011 and 0110 to get 1001.
void WordClausifier::word_mul_generic(ClauseSink *s, const Term_ *t)
{
    if (log_active(3)) log(3) << "word mul generic " << t->to_shallow_str() << endlog;
    const BvLitList &a = *arg_bits(t, 0), &b = *arg_bits(t, 1);
    size_t n = width_of(t);
    BvLitList *acc = bitvec_pool.take(n, l_false);
    for (size_t i = 0; i < n; ++i) (*acc)[i] = bit_and(s, a[i], b[0]);
    BvLitList *P = bitvec_pool.take(n, l_false);
    for (size_t e = 1; e < n; ++e) {
        // P is reused for every row, so it must be cleared first: row e writes from position e
        // upwards, and the literal that the previous row left at e - 1 would otherwise enter the
        // sum.
        P->assign(n, l_false);
        for (size_t j = 0; e + j < n; ++j) (*P)[e + j] = bit_and(s, b[e], a[j]);
        BvLitList *sum = word_add(s, *acc, *P);
        bitvec_pool.release(acc);
        acc = sum;
    }
    bitvec_pool.release(P);
    add_to_cache(t, acc);
}

void WordClausifier::word_udiv(ClauseSink *s, const Term_ *t) { word_division(s, t, false, false); }
void WordClausifier::word_urem(ClauseSink *s, const Term_ *t) { word_division(s, t, false, true); }
void WordClausifier::word_sdiv(ClauseSink *s, const Term_ *t) { word_division(s, t, true, false); }
void WordClausifier::word_srem(ClauseSink *s, const Term_ *t) { word_division(s, t, true, true); }

// Common body of the four division hooks. The circuits fill quotient and remainder together,
// whichever was asked for.
void WordClausifier::word_division(ClauseSink *s, const Term_ *t, bool is_signed, bool remainder)
{
    const BvLitList &a = *arg_bits(t, 0), &b = *arg_bits(t, 1);
    BvLitList *q = bitvec_pool.take(a.size(), l_undef), *r = bitvec_pool.take(a.size(), l_undef);
    if (is_signed) {
        word_sdiv_simple(s, a, b, *q, *r);
    } else {
        word_udiv_simple(s, a, b, *q, *r);
    }
    // The trace gets both vectors here, before the completion step may change the chosen one and
    // before the other returns to the pool.
    trace_division(t, is_signed, remainder, a, b, *q, *r);
    BvLitList *res = remainder ? r : q;
    word_div_complete_semantics(s, b, *res);
    bitvec_pool.release(remainder ? q : r);
    add_to_cache(t, res);
}

// ------------------------------------------------------------ shifts

// kind: 0 left, 1 logical right, 2 arithmetic right.
BvLitList *WordClausifier::word_shift(ClauseSink *s, const Term_ *t, int kind)
{
    if (kind != 0 && log_active(3)) log(3) << "word_sr " << t->to_shallow_str() << endlog;
    const BvLitList &a = *arg_bits(t, 0);
    size_t n = width_of(t);
    // Positions vacated by a right shift take this literal: the sign bit for an arithmetic shift,
    // false otherwise. The test on n keeps a[n - 1] from being read on an empty vector.
    BvLit fill = (kind == 2 && n > 0) ? a[n - 1] : l_false;
    QNumber k;
    if (mgr->is_number(t->children[1]->symbol, &k)) {
        BvLitList *r = bitvec_pool.take(n, fill);
        long kk;
        // An amount that is negative, does not fit a long, or reaches the width is clamped to n,
        // meaning that everything is shifted out. A left shift then gives all false, and a right
        // shift leaves r at its fill.
        size_t sh = (k.get_long(&kk) && kk >= 0 && static_cast<unsigned long>(kk) < n) ? static_cast<size_t>(kk) : n;
        if (kind == 0) {
            for (size_t j = 0; j < n; ++j) (*r)[j] = j < sh ? l_false : a[j - sh];
        } else {
            // At width 8 with sh = 3, positions 0 to 4 take a[3] to a[7], while 5 to 7 keep the
            // fill they were created with.
            for (size_t j = 0; j + sh < n; ++j) (*r)[j] = a[j + sh];
        }
        return r;
    }
    const BvLitList &amount = *arg_bits(t, 1);
    return kind == 0 ? word_sl(s, a, amount) : word_sr(s, a, amount, kind == 2);
}

void WordClausifier::word_lsl(ClauseSink *s, const Term_ *t) { add_to_cache(t, word_shift(s, t, 0)); }
void WordClausifier::word_lsr(ClauseSink *s, const Term_ *t) { add_to_cache(t, word_shift(s, t, 1)); }
void WordClausifier::word_asr(ClauseSink *s, const Term_ *t) { add_to_cache(t, word_shift(s, t, 2)); }

// Rotation amounts are taken modulo the width.
void WordClausifier::word_rol(ClauseSink *, const Term_ *t)
{
    unsigned long k = 0, w = 0;
    mgr->is_bv_rotate_left(t->symbol, &k, &w);
    const BvLitList &a = *arg_bits(t, 0);
    size_t n = a.size();
    BvLitList *r = bitvec_pool.take(n, l_false);
    // Adding n before subtracting keeps the unsigned index from wrapping below zero. With n = 8
    // and k = 3, result bit 0 comes from a[5] and bit 3 from a[0].
    for (size_t j = 0; j < n; ++j) (*r)[j] = a[(j + n - k % n) % n];
    add_to_cache(t, r);
}

void WordClausifier::word_ror(ClauseSink *, const Term_ *t)
{
    unsigned long k = 0, w = 0;
    mgr->is_bv_rotate_right(t->symbol, &k, &w);
    const BvLitList &a = *arg_bits(t, 0);
    size_t n = a.size();
    BvLitList *r = bitvec_pool.take(n, l_false);
    // The mirror image of the left rotation: with n = 8 and k = 3, result bit 0 comes from a[3]
    // and bit 5 from a[0].
    for (size_t j = 0; j < n; ++j) (*r)[j] = a[(j + k % n) % n];
    add_to_cache(t, r);
}

// ------------------------------------------------------------ structure

void WordClausifier::word_sel(ClauseSink *, const Term_ *t)
{
    unsigned long hi = 0, lo = 0, w = 0;
    mgr->is_bv_extract(t->symbol, &hi, &lo, &w);
    const BvLitList &a = *arg_bits(t, 0);
    BvLitList *r = bitvec_pool.take();
    // Both bounds are inclusive, so extracting 7 down to 4 gives four literals, with a[4] as the
    // new bit 0. hi must lie below the argument's width.
    for (unsigned long i = lo; i <= hi; ++i) r->push_back(a[i]);
    add_to_cache(t, r);
}

void WordClausifier::word_concat(ClauseSink *, const Term_ *t)
{
    const BvLitList &hi = *arg_bits(t, 0), &lo = *arg_bits(t, 1);
    // The first argument is the upper half, yet the copy starts from the second, because vectors
    // run from the least significant bit upwards.
    BvLitList *r = new_BvLitList(lo);
    r->insert(r->end(), hi.begin(), hi.end());
    add_to_cache(t, r);
}

void WordClausifier::word_zext(ClauseSink *, const Term_ *t)
{
    BvLitList *r = new_BvLitList(*arg_bits(t, 0));
    r->resize(width_of(t), l_false);
    add_to_cache(t, r);
}

void WordClausifier::word_sext(ClauseSink *, const Term_ *t)
{
    const BvLitList &a = *arg_bits(t, 0);
    BvLitList *r = new_BvLitList(a);
    // Widening repeats the top literal itself, so the new bits equal the sign in every model
    // without any clause.
    r->resize(width_of(t), a.empty() ? l_false : a.back());
    add_to_cache(t, r);
}

// ------------------------------------------------------------ floating point

void WordClausifier::fp_variable(ClauseSink *s, const Term_ *t)
{
    if (log_active(3)) log(3) << "fp_variable " << t->to_shallow_str() << endlog;
    // With a combination object the bits come from there, and t must be announced through
    // tell_term before they are asked for. Otherwise fresh atoms are made here and t is recorded
    // in new_fp_terms. Exactly one of the two routes runs.
    if (fp_combination) {
        BvLitList bits;
        fp_combination->tell_term(t);
        fp_combination->get_bits(t, bits);
        add_to_cache(t, new_BvLitList(bits));
        return;
    }
    unsigned long w = fp_width(mgr, t->symbol->get_output_type());
    if (w == 0) w = 1;
    BvLitList *bits = bitvec_pool.take(w, l_undef);
    for (unsigned long i = 0; i < w; ++i) (*bits)[i] = s->new_atom();
    new_fp_terms.push_back(t);
    add_to_cache(t, bits);
}

void WordClausifier::fp_rounding_variable(ClauseSink *s, const Term_ *t)
{
    if (log_active(3)) log(3) << "fp_rounding_variable " << t->to_shallow_str() << endlog;
    const Symbol *y = t->symbol;
    // The numbers 0 to 3 are cast to IEEEFloat::rounding_mode below, so they must stay in step
    // with that enumeration. -1 marks a mode that is not one of the four constants and needs bits
    // of its own.
    int mode = mgr->is_fprounding_even(y)       ? 0
               : mgr->is_fprounding_zero(y)     ? 1
               : mgr->is_fprounding_plus_inf(y) ? 2
               : mgr->is_fprounding_minus_inf(y) ? 3
                                                 : -1;
    if (mode >= 0) {
        add_to_cache(t, new_BvLitList(fp_rounding(static_cast<IEEEFloat::rounding_mode>(mode))));
        return;
    }
    if (fp_combination) {
        BvLitList shared;
        fp_combination->tell_term(t);
        fp_combination->get_bits(t, shared);
        add_to_cache(t, new_BvLitList(shared));
        return;
    }
    // Two atoms are enough to tell the four modes apart.
    BvLitList *bits = bitvec_pool.take(2, l_undef);
    (*bits)[0] = s->new_atom();
    (*bits)[1] = s->new_atom();
    new_fp_terms.push_back(t);
    add_to_cache(t, bits);
}

// The IEEE view reuses the argument's literals unchanged, but in a copy, so that each term has its
// own cached vector.
void WordClausifier::fp_as_ieeebv(ClauseSink *, const Term_ *t) { add_to_cache(t, new_BvLitList(*arg_bits(t, 0))); }

void WordClausifier::fp_to_sbv(ClauseSink *s, const Term_ *t) { add_to_cache(t, fp_to_bv(s, t, width_of(t))); }

// Converts with one extra bit and drops it again. An 8-bit unsigned result reaches 255, beyond the
// signed 8-bit maximum of 127 but within the 9-bit one of 255. pop_back removes the top bit, since
// the most significant bit is last.
void WordClausifier::fp_to_ubv(ClauseSink *s, const Term_ *t)
{
    BvLitList *r = fp_to_bv(s, t, width_of(t) + 1);
    r->pop_back();
    add_to_cache(t, r);
}

namespace {

// Gates and circuits of the direct-CNF bit-blaster for the shared
// conversion circuit.
struct CnfGates {
    using Bit = BvLit;
    using List = BvLitList;
    // The adapter borrows the clausifier and the sink and owns neither, so it must not outlive the
    // fp_to_bv call that creates it. Lists returned by its operations come from the clausifier and
    // go back through release.
    WordClausifier &c;
    ClauseSink *s;
    Bit T() const { return l_true; }
    Bit F() const { return l_false; }
    Bit not_(Bit a) { return -a; }
    Bit and_(Bit a, Bit b) { return c.bit_and(s, a, b); }
    Bit or_(Bit a, Bit b) { return c.bit_or(s, a, b); }
    Bit xor_(Bit a, Bit b) { return c.bit_xor(s, a, b); }
    Bit ite(Bit i, Bit t, Bit e) { return c.bit_ite(s, i, t, e); }
    List *add(const List &a, const List &b) { return c.word_add(s, a, b); }
    List *neg(const List &a) { return c.word_neg(s, a); }
    List *sl(const List &a, const List &sh) { return c.word_sl(s, a, sh); }
    List *sr(const List &a, const List &sh, bool ar) { return c.word_sr(s, a, sh, ar); }
    // Passing l_undef, here and in ult, means that no host literal is involved: these comparisons
    // are internal to the circuit.
    Bit eq(const List &a, const List &b) { return c.word_equal(s, a, b, l_undef); }
    Bit ult(const List &a, const List &b)
    {
        // word_ult hands back a vector, while the circuit wants a single literal. The literal is
        // read out before the vector returns to the pool, where it may be reused.
        List *r = c.word_ult(s, a, b, l_undef);
        Bit x = (*r)[0];
        c.bitvec_pool.release(r);
        return x;
    }
    List *take(size_t n, Bit fill) { return c.bitvec_pool.take(n, fill); }
    void release(List *l) { c.bitvec_pool.release(l); }
};

} // namespace

// Runs the shared conversion circuit with this class's gates, giving w result bits. The rounding
// mode is child 0 and the value child 1, and both need cached bits by now. e and m are the format
// sizes reported for the value's type.
BvLitList *WordClausifier::fp_to_bv(ClauseSink *s, const Term_ *t, unsigned long w)
{
    const Term_ *rm = t->children[0], *x = t->children[1];
    size_t e = 0, m = 0;
    mgr->is_fp_type(x->symbol->get_output_type(), &e, &m);
    const Symbol *y = rm->symbol;
    // A constant mode is passed as its number, which lets the circuit know it in advance; with -1
    // it has only the mode's literals to go by.
    int mode = mgr->is_fprounding_even(y)       ? 0
               : mgr->is_fprounding_zero(y)     ? 1
               : mgr->is_fprounding_plus_inf(y) ? 2
               : mgr->is_fprounding_minus_inf(y) ? 3
                                                 : -1;
    CnfGates g{*this, s};
    return fp_to_bv_circuit(g, *lookup(x), e, m, mode, lookup(rm), w);
}

} // namespace bv
} // namespace trux
