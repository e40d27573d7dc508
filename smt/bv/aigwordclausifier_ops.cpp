// Operator hooks of the AIG bit-blaster, twins of the direct-CNF hooks:
// the same bits by the same construction, with the folding done by the
// graph, no proxy literal and no clause. Also numerals, leaves and the
// floating-point support.
#include "smt/bv/aigwordclausifier.h"
#include "smt/bv/fptobv.h"

#include "smt/bv/fpbvcombination.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

namespace trux {
namespace bv {

// A numeral becomes a list of constant edges with the lowest bit at index 0. The width comes from
// the bit-vector type, else from the floating-point width, else it is 1. For the 4-bit value 5,
// bits 0 and 2 are set, so the list is true, false, true, false.
void AigWordClausifier::word_constant(const Term_ *t)
{
    QNumber v;
    mgr->is_number(t->symbol, &v);
    const Type *ty = t->symbol->get_output_type();
    unsigned long w = 1;
    if (!mgr->is_bv_type(ty, &w)) {
        unsigned long fw = fp_width(mgr, ty);
        w = fw ? fw : 1;
    }
    AigList *l = pool.take(w, aig.aig_false());
    for (unsigned long i = 0; i < w; ++i)
        if (number_bit(v, i)) (*l)[i] = aig.aig_true();
    if (log_active(3)) log(3) << "word_constant " << t->to_shallow_str() << endlog;
    if (log_active(3)) log(3) << "Constant " << t->to_shallow_str() << ": " << *l << endlog;
    add_to_cache(t, l);
}

// Gives the leaf one new graph input per bit. No literal is attached here. The list has to be
// cached, because running this again would draw different inputs and so describe an unrelated
// value.
void AigWordClausifier::word_variable(const Term_ *t)
{
    if (log_active(3)) log(3) << "word_variable " << t->to_shallow_str() << endlog;
    unsigned long w = width_of(t);
    AigList *l = pool.take(w, 0);
    for (unsigned long i = 0; i < w; ++i) (*l)[i] = fresh();
    add_to_cache(t, l);
}

void AigWordClausifier::bool_true(const Term_ *t) { add_to_cache(t, pool.take(1, aig.aig_true())); }
void AigWordClausifier::bool_false(const Term_ *t) { add_to_cache(t, pool.take(1, aig.aig_false())); }
// aig_not is static and works on the edge alone, so a negation adds no node to the graph.
void AigWordClausifier::bool_not(const Term_ *t)
{
    add_to_cache(t, pool.take(1, AigManager::aig_not((*arg(t, 0))[0])));
}
void AigWordClausifier::bool_and(const Term_ *t) { add_to_cache(t, pool.take(1, AND((*arg(t, 0))[0], (*arg(t, 1))[0]))); }
void AigWordClausifier::bool_or(const Term_ *t) { add_to_cache(t, pool.take(1, OR((*arg(t, 0))[0], (*arg(t, 1))[0]))); }
void AigWordClausifier::bool_iff(const Term_ *t) { add_to_cache(t, pool.take(1, IFF((*arg(t, 0))[0], (*arg(t, 1))[0]))); }

void AigWordClausifier::word_equal(const Term_ *t) { add_to_cache(t, word_equal(*arg(t, 0), *arg(t, 1))); }
void AigWordClausifier::word_ult(const Term_ *t) { add_to_cache(t, word_ult(*arg(t, 0), *arg(t, 1))); }
void AigWordClausifier::word_ule(const Term_ *t) { add_to_cache(t, word_ule(*arg(t, 0), *arg(t, 1))); }

// Signed comparison built on the unsigned one. With equal sign bits the unsigned answer holds;
// with different ones a is smaller exactly when a is negative, so its sign bit is the answer. On 4
// bits, 1111 (-1) against 0001: unsigned 15 < 1 is false, but the signs differ and a[3] is true.
// The width must be at least 1, since a[n - 1] is read.
void AigWordClausifier::word_slt(const Term_ *t)
{
    const AigList &a = *arg(t, 0), &b = *arg(t, 1);
    size_t n = a.size();
    if (log_active(4)) log(4) << a << " <s " << b << endlog;
    AigList *r = word_ult(a, b);
    (*r)[0] = ITE(IFF(a[n - 1], b[n - 1]), (*r)[0], a[n - 1]);
    add_to_cache(t, r);
}

// Same sign correction as in word_slt. Equal operands have equal sign bits, so they take the
// word_ule branch and come out true.
void AigWordClausifier::word_sle(const Term_ *t)
{
    const AigList &a = *arg(t, 0), &b = *arg(t, 1);
    size_t n = a.size();
    AigList *r = word_ule(a, b);
    (*r)[0] = ITE(IFF(a[n - 1], b[n - 1]), (*r)[0], a[n - 1]);
    add_to_cache(t, r);
}

void AigWordClausifier::word_not(const Term_ *t)
{
    const AigList &a = *arg(t, 0);
    unsigned long w = width_of(t->children[0]);
    // The result needs its own list, because a refers to the list held for the child, which other
    // terms may read too.
    AigList *r = pool.take(w, 0);
    for (unsigned long i = 0; i < w; ++i) (*r)[i] = AigManager::aig_not(a[i]);
    add_to_cache(t, r);
}

void AigWordClausifier::word_and(const Term_ *t)
{
    const AigList &a = *arg(t, 0), &b = *arg(t, 1);
    AigList *r = pool.take(a.size(), 0);
    word_and(*r, a, b);
    add_to_cache(t, r);
}

// The width is taken from the first operand and used to index both, so the operands must be
// equally wide.
void AigWordClausifier::word_or(const Term_ *t)
{
    const AigList &a = *arg(t, 0), &b = *arg(t, 1);
    unsigned long w = width_of(t->children[0]);
    AigList *r = pool.take(w, 0);
    for (unsigned long i = 0; i < w; ++i) (*r)[i] = OR(a[i], b[i]);
    add_to_cache(t, r);
}

void AigWordClausifier::word_xor(const Term_ *t)
{
    const AigList &a = *arg(t, 0), &b = *arg(t, 1);
    unsigned long w = width_of(t->children[0]);
    AigList *r = pool.take(w, 0);
    for (unsigned long i = 0; i < w; ++i) (*r)[i] = XOR(a[i], b[i]);
    add_to_cache(t, r);
}

void AigWordClausifier::word_neg(const Term_ *t) { add_to_cache(t, word_neg(*arg(t, 0))); }
void AigWordClausifier::word_add(const Term_ *t) { add_to_cache(t, word_add(*arg(t, 0), *arg(t, 1))); }

// Computes a - b as a + (-b) modulo 2^n. On 4 bits, 3 - 5 becomes 3 + 11 = 14, the pattern of -2.
// The negated list is a temporary and may go back to the pool once word_add has read it.
void AigWordClausifier::word_sub(const Term_ *t)
{
    AigList *nb = word_neg(*arg(t, 1));
    AigList *r = word_add(*arg(t, 0), *nb);
    pool.release(nb);
    add_to_cache(t, r);
}

void AigWordClausifier::word_mul(const Term_ *t)
{
    // Tests the first operand alone for a numeral. A product with its numeral in second place
    // takes the generic path, which gives the same value.
    if (mgr->number_values.count(t->children[0]->symbol)) {
        word_mul_by_constant(t);
    } else {
        word_mul_generic(t);
    }
}

// Shift-and-add over the set bits of the constant, so zero bits cost nothing. On 4 bits with c = 6
// and x = 3, bit 1 adds 6 and bit 2 adds 12, and 18 modulo 16 leaves 2.
void AigWordClausifier::word_mul_by_constant(const Term_ *t)
{
    if (log_active(3)) log(3) << "word mul by c " << t->to_shallow_str() << endlog;
    QNumber c;
    mgr->is_number(t->children[0]->symbol, &c);
    const AigList &x = *arg(t, 1);
    size_t n = arg(t, 0)->size();
    AigList *acc = pool.take(n, aig.aig_false());
    for (size_t k = 0; k < n; ++k) {
        if (!number_bit(c, k)) continue;
        // Bit 0 comes first, while acc is still zero, so copying x replaces an adder. It must be a
        // copy of the contents, as acc itself is released on a later round.
        if (k == 0) {
            *acc = x;
            continue;
        }
        AigList *sh = pool.take(n, aig.aig_false());
        // Bits that would land at position n or above are dropped, which keeps the product modulo
        // 2^n.
        for (size_t j = k; j < n; ++j) (*sh)[j] = x[j - k];
        AigList *sum = word_add(*acc, *sh);
        pool.release(acc);
        pool.release(sh);
        acc = sum;
    }
    add_to_cache(t, acc);
}

// Schoolbook multiplication: row r is a shifted left by r and gated by b[r], and the rows are
// summed with n - 1 adders. At width 1 the loop does not run and the product is the single AND of
// the two bits.
void AigWordClausifier::word_mul_generic(const Term_ *t)
{
    if (log_active(3)) log(3) << "word mul generic " << t->to_shallow_str() << endlog;
    const AigList &a = *arg(t, 0), &b = *arg(t, 1);
    size_t n = width_of(t);
    AigList *acc = pool.take(n, 0);
    for (size_t i = 0; i < n; ++i) (*acc)[i] = AND(a[i], b[0]);
    AigList *P = pool.take(n, 0);
    for (size_t r = 1; r < n; ++r) {
        // P is reused for every row. Row r writes from position r upward, so without the reset
        // position r - 1 would keep its edge from the row before.
        P->assign(n, aig.aig_false());
        for (size_t j = 0; r + j < n; ++j) (*P)[r + j] = AND(b[r], a[j]);
        AigList *sum = word_add(*acc, *P);
        pool.release(acc);
        acc = sum;
    }
    pool.release(P);
    add_to_cache(t, acc);
}

void AigWordClausifier::word_udiv(const Term_ *t) { word_division(t, false, false); }
void AigWordClausifier::word_urem(const Term_ *t) { word_division(t, false, true); }
void AigWordClausifier::word_sdiv(const Term_ *t) { word_division(t, true, false); }
void AigWordClausifier::word_srem(const Term_ *t) { word_division(t, true, true); }

// Shared by the four division operators. The circuit yields quotient and remainder together; the
// one asked for is completed and cached, the other goes back to the pool.
void AigWordClausifier::word_division(const Term_ *t, bool is_signed, bool remainder)
{
    const AigList &a = *arg(t, 0), &b = *arg(t, 1);
    AigList *q = pool.take(a.size(), 0), *r = pool.take(a.size(), 0);
    if (is_signed) {
        word_sdiv_simple(a, b, *q, *r);
    } else {
        word_udiv_simple(a, b, *q, *r);
    }
    // Must run while both lists are still owned here, and before word_div_complete_semantics gets
    // the chosen one to modify.
    trace_division(t, is_signed, remainder, a, b, *q, *r);
    AigList *res = remainder ? r : q;
    word_div_complete_semantics(b, *res);
    pool.release(remainder ? q : r);
    add_to_cache(t, res);
}

// Turns the flag into the kind used by word_shift. The list it returns is not cached yet; word_lsr
// and word_asr do that.
AigList *AigWordClausifier::word_sr(const Term_ *t, bool arithmetic)
{
    if (log_active(3)) log(3) << "word_sr " << t->to_shallow_str() << endlog;
    return word_shift(t, arithmetic ? 2 : 1);
}

// kind: 0 left, 1 logical right, 2 arithmetic right.
AigList *AigWordClausifier::word_shift(const Term_ *t, int kind)
{
    const AigList &a = *arg(t, 0);
    size_t n = width_of(t);
    // The edge for vacated positions: the sign bit for an arithmetic shift, false otherwise. The
    // test n > 0 keeps a[n - 1] from wrapping around on an empty list.
    AigEdge fill = (kind == 2 && n > 0) ? a[n - 1] : aig.aig_false();
    QNumber k;
    // A constant amount needs no gates, just a rearrangement of a's edges.
    if (mgr->is_number(t->children[1]->symbol, &k)) {
        AigList *r = pool.take(n, fill);
        long kk;
        // An amount that does not come back as a long in the range 0 to n - 1 is clamped to n,
        // which shifts every bit out. On 4 bits, 1000 shifted arithmetically right by 9 gets sh =
        // 4, the copy loop does not run and the result is the fill, 1111.
        size_t sh = (k.get_long(&kk) && kk >= 0 && static_cast<unsigned long>(kk) < n) ? static_cast<size_t>(kk) : n;
        if (kind == 0) {
            for (size_t j = 0; j < n; ++j) (*r)[j] = j < sh ? aig.aig_false() : a[j - sh];
        } else {
            // The top sh positions are not written and keep the fill. On 4 bits, 1010 shifted
            // arithmetically right by 1 gives 1101.
            for (size_t j = 0; j + sh < n; ++j) (*r)[j] = a[j + sh];
        }
        return r;
    }
    const AigList &s = *arg(t, 1);
    return kind == 0 ? word_sl(a, s) : word_sr(a, s, kind == 2);
}

void AigWordClausifier::word_lsl(const Term_ *t) { add_to_cache(t, word_shift(t, 0)); }
void AigWordClausifier::word_lsr(const Term_ *t) { add_to_cache(t, word_sr(t, false)); }
void AigWordClausifier::word_asr(const Term_ *t) { add_to_cache(t, word_sr(t, true)); }

void AigWordClausifier::word_rol(const Term_ *t)
{
    unsigned long k = 0, w = 0;
    mgr->is_bv_rotate_left(t->symbol, &k, &w);
    const AigList &a = *arg(t, 0);
    size_t n = a.size();
    AigList *r = pool.take(n, 0);
    // Result bit j comes from position j - k modulo n. Adding n before subtracting keeps the
    // unsigned index from going below zero. With n = 4 and k = 5, k % n is 1, so bit 0 takes a[3]
    // and bit 1 takes a[0].
    for (size_t j = 0; j < n; ++j) (*r)[j] = a[(j + n - k % n) % n];
    add_to_cache(t, r);
}

void AigWordClausifier::word_ror(const Term_ *t)
{
    unsigned long k = 0, w = 0;
    mgr->is_bv_rotate_right(t->symbol, &k, &w);
    const AigList &a = *arg(t, 0);
    size_t n = a.size();
    AigList *r = pool.take(n, 0);
    // The opposite direction to word_rol: with n = 4 and k = 1, bit 0 takes a[1] and bit 3 takes
    // a[0].
    for (size_t j = 0; j < n; ++j) (*r)[j] = a[(j + k % n) % n];
    add_to_cache(t, r);
}

void AigWordClausifier::word_sel(const Term_ *t)
{
    unsigned long hi = 0, lo = 0, w = 0;
    mgr->is_bv_extract(t->symbol, &hi, &lo, &w);
    const AigList &a = *arg(t, 0);
    AigList *r = pool.take();
    // Both bounds are inclusive, so the result has hi - lo + 1 bits, and hi must lie below the
    // operand's width. Extracting 2 down to 1 yields a[1], a[2].
    for (unsigned long i = lo; i <= hi; ++i) r->push_back(a[i]);
    add_to_cache(t, r);
}

// The first operand is the high part. Lists start at the lowest bit, so the low operand is copied
// first and the high one appended: 10 with 01 gives 1001.
void AigWordClausifier::word_concat(const Term_ *t)
{
    const AigList &hi = *arg(t, 0), &lo = *arg(t, 1);
    AigList *r = new_AigList(lo);
    r->insert(r->end(), hi.begin(), hi.end());
    add_to_cache(t, r);
}

void AigWordClausifier::word_zext(const Term_ *t)
{
    AigList *r = new_AigList(*arg(t, 0));
    // New entries go to the end of the list, which is the high end of the word.
    r->resize(width_of(t), aig.aig_false());
    add_to_cache(t, r);
}

void AigWordClausifier::word_sext(const Term_ *t)
{
    const AigList &a = *arg(t, 0);
    AigList *r = new_AigList(a);
    // Repeats the sign bit upward. An empty list has no last element, so false stands in for it.
    r->resize(width_of(t), a.empty() ? aig.aig_false() : a.back());
    add_to_cache(t, r);
}

void AigWordClausifier::word_ite(const Term_ *t)
{
    // The condition is Boolean and has a one-edge list. That edge selects every bit, and both
    // branches must have the same width.
    AigEdge c = (*arg(t, 0))[0];
    const AigList &a = *arg(t, 1), &b = *arg(t, 2);
    AigList *r = pool.take(a.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) (*r)[i] = ITE(c, a[i], b[i]);
    add_to_cache(t, r);
}

// ------------------------------------------------------------ floating point

void AigWordClausifier::fp_variable(const Term_ *t)
{
    if (log_active(3)) log(3) << "fp_variable " << t->to_shallow_str() << endlog;
    unsigned long w = fp_width(mgr, t->symbol->get_output_type());
    // A type without a floating-point width still gets one bit, so the list is never empty.
    if (w == 0) w = 1;
    AigList *bits = pool.take(w, 0);
    for (unsigned long i = 0; i < w; ++i) (*bits)[i] = fresh();
    if (fp_combination) {
        // The term is announced before its bits are requested. Those literals are then bound to
        // the fresh inputs, so clauses made from this graph speak about the same bits as the
        // floating-point side.
        fp_combination->tell_term(t);
        BvLitList lits;
        fp_combination->get_bits(t, lits);
        for (unsigned long i = 0; i < w && i < lits.size(); ++i) {
            // The key is rebuilt from the node rather than taken from the edge, so the label
            // belongs to the node whatever the polarity of the edge in use.
            uint64_t h = AigManager::edge_of(AigManager::node_of((*bits)[i]));
            lit_map[h] = lits[i];
            // Noting the key in the innermost level lets popping that level undo the label. With
            // no level open there is nothing to undo it, and the label stays.
            if (!levels.empty()) levels.back().push_back(h);
        }
    } else {
        new_fp_terms.push_back(t);
    }
    add_to_cache(t, bits);
}

void AigWordClausifier::fp_rounding_variable(const Term_ *t)
{
    if (log_active(3)) log(3) << "fp_rounding_variable " << t->to_shallow_str() << endlog;
    const Symbol *y = t->symbol;
    // The numbers are cast to IEEEFloat::rounding_mode below, so their order must agree with that
    // enumeration. -1 means the symbol is none of the four fixed modes and is treated as a
    // variable.
    int mode = mgr->is_fprounding_even(y)       ? 0
               : mgr->is_fprounding_zero(y)     ? 1
               : mgr->is_fprounding_plus_inf(y) ? 2
               : mgr->is_fprounding_minus_inf(y) ? 3
                                                 : -1;
    if (mode >= 0) {
        add_to_cache(t, new_AigList(fp_rounding(static_cast<IEEEFloat::rounding_mode>(mode))));
        return;
    }
    AigList *bits = pool.take(2, 0);
    (*bits)[0] = fresh();
    (*bits)[1] = fresh();
    // With a hub the two inputs take the floating-point side's literals, as
    // an FP leaf's do, and the leaf is not listed as new. Fresh inputs that
    // nothing ties to that side let (= ((_ fp.to_sbv 4) r x) #x3) with
    // r = RTZ and x = 2.5 answer sat (top-level propagation off), and a
    // listed leaf is refused by the host although the hub is there.
    if (fp_combination) {
        fp_combination->tell_term(t);
        BvLitList lits;
        fp_combination->get_bits(t, lits);
        for (size_t i = 0; i < 2 && i < lits.size(); ++i) {
            uint64_t h = AigManager::edge_of(AigManager::node_of((*bits)[i]));
            lit_map[h] = lits[i];
            if (!levels.empty()) levels.back().push_back(h);
        }
    } else {
        new_fp_terms.push_back(t);
    }
    add_to_cache(t, bits);
}

// The bit pattern is unchanged. The copy gives this term a list of its own instead of sharing the
// operand's.
void AigWordClausifier::fp_as_ieeebv(const Term_ *t) { add_to_cache(t, new_AigList(*arg(t, 0))); }

void AigWordClausifier::fp_to_sbv(const Term_ *t) { add_to_cache(t, fp_to_bv(t, width_of(t))); }

// Converts with one extra bit and then drops the top one, because a signed result of width w + 1
// covers the whole unsigned range of width w. For w = 4, 9.0 exceeds the signed maximum 7, but on
// 5 bits it is 01001, and removing the top bit leaves 1001.
void AigWordClausifier::fp_to_ubv(const Term_ *t)
{
    AigList *r = fp_to_bv(t, width_of(t) + 1);
    r->pop_back();
    add_to_cache(t, r);
}

namespace {

// Adapter through which fp_to_bv_circuit builds its gates. It owns nothing and forwards to the
// clausifier, so the nodes land in the same graph as the other terms. Lists it hands out come from
// the clausifier's pool and are returned through release.
struct AigGates {
    using Bit = AigEdge;
    using List = AigList;
    AigWordClausifier &c;
    Bit T() const { return c.aig.aig_true(); }
    Bit F() const { return c.aig.aig_false(); }
    Bit not_(Bit a) { return AigManager::aig_not(a); }
    Bit and_(Bit a, Bit b) { return c.AND(a, b); }
    Bit or_(Bit a, Bit b) { return c.OR(a, b); }
    Bit xor_(Bit a, Bit b) { return c.XOR(a, b); }
    Bit ite(Bit i, Bit t, Bit e) { return c.ITE(i, t, e); }
    List *add(const List &a, const List &b) { return c.word_add(a, b); }
    List *neg(const List &a) { return c.word_neg(a); }
    List *sl(const List &a, const List &s) { return c.word_sl(a, s); }
    List *sr(const List &a, const List &s, bool ar) { return c.word_sr(a, s, ar); }
    Bit eq(const List &a, const List &b)
    {
        List *r = c.word_equal(a, b);
        // The edge is copied out before its list goes back to the pool, where it may be reused.
        // The same holds in ult.
        Bit x = (*r)[0];
        c.pool.release(r);
        return x;
    }
    Bit ult(const List &a, const List &b)
    {
        List *r = c.word_ult(a, b);
        Bit x = (*r)[0];
        c.pool.release(r);
        return x;
    }
    List *take(size_t n, Bit fill) { return c.pool.take(n, fill); }
    void release(List *l) { c.pool.release(l); }
};

} // namespace

// Builds the conversion for both the signed and the unsigned operator. The result is returned
// uncached because fp_to_ubv still has to shorten it.
AigList *AigWordClausifier::fp_to_bv(const Term_ *t, unsigned long w)
{
    const Term_ *rm = t->children[0], *x = t->children[1];
    size_t e = 0, m = 0;
    mgr->is_fp_type(x->symbol->get_output_type(), &e, &m);
    const Symbol *y = rm->symbol;
    int mode = mgr->is_fprounding_even(y)       ? 0
               : mgr->is_fprounding_zero(y)     ? 1
               : mgr->is_fprounding_plus_inf(y) ? 2
               : mgr->is_fprounding_minus_inf(y) ? 3
                                                 : -1;
    AigGates g{*this};
    // The rounding mode is passed both as a number and as bits: when mode is -1, the bits are what
    // describes it.
    return fp_to_bv_circuit(g, *lookup(x), e, m, mode, lookup(rm), w);
}

} // namespace bv
} // namespace trux
