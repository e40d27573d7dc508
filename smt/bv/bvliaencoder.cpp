// Bit-vector to integer encoding and the translation of integer terms back.
#include "smt/bv/bvliaencoder.h"

#include "smt/numbers/bvnumber.h"
#include "smt/terms/termmanager.h"

#include <stdexcept>

namespace trux {
namespace bv {
namespace lazy {

namespace {
using Tag = SymbolTag;

QNumber p2(unsigned long k) { return BVNumber::pow2(k); }

// Bit i of a non-negative integer.
bool bit_of(const QNumber &v, unsigned long i) { return !((v / p2(i)).floor() - (v / p2(i + 1)).floor() * 2).is_zero(); }
} // namespace

// Bounded mode gives a variable the range of its width and, through exact_, defines operators over
// two non-numeral operands bit by bit. Unbounded mode does neither and reads the terms as plain
// integers.
BvLiaEncoder::BvLiaEncoder(TermManager *src, TermManager *dst, bool unbounded)
    : src_(src), dst_(dst), unbounded_(unbounded), exact_(!unbounded)
{
}

// Width 0 means that the type is not a bit-vector. Callers use this as a test, so a real width
// must be checked before computing w - 1, which wraps around at 0.
unsigned long BvLiaEncoder::get_width(const Term_ *t) const
{
    unsigned long w = 0;
    return src_->is_bv_type(t->symbol->get_output_type(), &w) ? w : 0;
}

// Children are encoded before their parents: the entry is there.
const Term_ *BvLiaEncoder::get(const Term_ *t) const
{
    // A missing entry throws instead of being encoded on demand, since encoding here would skip
    // the walk that handles the children first.
    auto it = cache_.find(t);
    if (it == cache_.end()) throw std::out_of_range("BvLiaEncoder::get: term not encoded");
    return it->second;
}

const Term_ *BvLiaEncoder::num(const QNumber &q) { return dst_->make_number(q); }

// The flag only picks the name stem. The variable carries no bounds, so the caller has to
// constrain it, and it is not entered in back_, so make_bv gives up with null on a term that
// contains it.
const Term_ *BvLiaEncoder::get_fresh_var(bool sigma)
{
    return dst_->make_constant(dst_->make_unique_symbol(sigma ? ".sigma" : ".bv", dst_->int_type));
}

const Term_ *BvLiaEncoder::get_fresh_bool_var() { return dst_->make_constant(dst_->make_unique_symbol(".B", dst_->bool_type)); }

// States 0 <= s <= n with both ends included, so callers pass the largest allowed value, such as
// 2^w - 1 for a term of w bits.
void BvLiaEncoder::push_sigma_constr(const Term_ *s, const QNumber &n)
{
    push_constr(dst_->make_and(dst_->make_leq(num(0), s), dst_->make_leq(s, num(n))));
}

const Term_ *BvLiaEncoder::get_fresh_range_var(const QNumber &n)
{
    const Term_ *v = get_fresh_var(true);
    push_constr(dst_->make_leq(num(0), v));
    push_constr(dst_->make_leq(v, num(n)));
    return v;
}

// Gives the integer for bits hi down to lo of x. In bounded mode a new variable gets the range of
// its field, but nothing here relates it to x: the caller must push the equation that joins the
// fields to the value of x.
const Term_ *BvLiaEncoder::lia_variable(const Term_ *x, unsigned long hi, unsigned long lo)
{
    // The whole of x is keyed by x itself and a proper field by its extract term. A full-width
    // request for an encoded x therefore returns that encoding, which may be any integer term and
    // not a variable.
    const Term_ *f = lo == 0 && hi + 1 >= get_width(x) ? x : src_->make_bv_extract(hi, lo, x);
    auto it = cache_.find(f);
    if (it != cache_.end()) return it->second;
    QNumber v;
    // A key that is itself a numeral gives its value at once, without a variable, a range or a
    // cache entry.
    if (src_->is_number(f->symbol, &v)) return num(v);
    const Term_ *c = get_fresh_var(false);
    // Entering the variable under the field makes later requests share it, and makes the walk
    // treat that extract term as already encoded.
    cache_[f] = c;
    if (!unbounded_) push_sigma_constr(c, p2(get_width(f)) - 1);
    // The reverse entry lets make_bv turn this variable back into the source term it stands for.
    back_[c] = f;
    return c;
}

// States v = (if c then a else b) over Booleans as four clauses: two fix v to a when c holds, two
// fix it to b when c fails. With c true and a false, the second clause forces v to be false.
void BvLiaEncoder::add_ite_constr(const Term_ *v, const Term_ *c, const Term_ *a, const Term_ *b)
{
    TermManager &d = *dst_;
    const Term_ *nc = d.make_not(c), *na = d.make_not(a), *nb = d.make_not(b), *nv = d.make_not(v);
    push_constr(d.make_or(d.make_or(nc, na), v));
    push_constr(d.make_or(d.make_or(nc, a), nv));
    push_constr(d.make_or(d.make_or(c, nb), v));
    push_constr(d.make_or(d.make_or(c, b), nv));
}

// Ties the value of t to its bit variables by t = sum of 2^i * bit i. With bits in 0 .. 1 the
// split is unique: at width 3 the value 5 forces bits 0 and 2 to 1 and bit 1 to 0.
void BvLiaEncoder::bitblast(const Term_ *t)
{
    // The sum is pushed once per term. The mark outlives a call of operator(), so a later formula
    // with the same term does not get the equation again.
    if (!bitblasted_.insert(t).second) return;
    TermManager &d = *dst_;
    unsigned long w = get_width(t);
    const Term_ *sum = num(0);
    for (unsigned long i = 0; i < w; ++i) sum = d.make_plus(sum, d.make_times(num(p2(i)), lia_variable(t, i, i)));
    push_constr(d.make_equal(lia_variable(t, w - 1, 0), sum));
}

// The result is a Boolean term, "the bit variable equals 1", fit for clauses. The bit-blasting
// call comes first because a bit variable alone would be unrelated to t.
const Term_ *BvLiaEncoder::get_bit(const Term_ *t, unsigned long i)
{
    bitblast(t);
    return dst_->make_equal(num(1), lia_variable(t, i, i));
}

// Multiplies two integer terms while staying linear: x is split into w fresh bits and each bit
// selects y or 0. The result is the full product without wrapping. For x = 5 at w = 3 the bits are
// 1, 0, 1 and the result is y + 4 * y.
const Term_ *BvLiaEncoder::do_encode_bv_times(const Term_ *x, const Term_ *y, unsigned long w)
{
    TermManager &d = *dst_;
    std::vector<const Term_ *> bits;
    const Term_ *S = num(0);
    for (unsigned long i = 0; i < w; ++i) {
        bits.push_back(get_fresh_range_var(1));
        S = d.make_plus(S, d.make_times(num(p2(i)), bits.back()));
    }
    // This equation also forces x into 0 .. 2^w - 1; an operand outside that range would make the
    // constraints unsatisfiable.
    push_constr(d.make_equal(x, S));
    const Term_ *R = num(0);
    for (unsigned long i = 0; i < w; ++i) {
        const Term_ *p = get_fresh_var(true), *on = d.make_equal(bits[i], num(1));
        // Selects p = y when the bit is set and p = 0 otherwise. As p has no bounds of its own,
        // both halves are needed to fix it.
        push_constr(d.make_and(d.make_or(d.make_not(on), d.make_equal(p, y)), d.make_or(on, d.make_equal(p, num(0)))));
        R = d.make_plus(R, d.make_times(num(p2(i)), p));
    }
    return R;
}

// Finds quotient and remainder from x = y * q + r instead of computing them. At x = 7, y = 2 the
// bounds 0 <= r <= 1 leave only q = 3, r = 1. The divisor is the operand split into bits, so y
// must lie in 0 .. 2^w - 1.
std::pair<const Term_ *, const Term_ *> BvLiaEncoder::do_encode_bv_udiv_rem(const Term_ *x, const Term_ *y, unsigned long w)
{
    TermManager &d = *dst_;
    const Term_ *q = get_fresh_var(true);
    const Term_ *t = do_encode_bv_times(y, q, w);
    const Term_ *r = get_fresh_var(true);
    // A zero divisor gives the all-ones quotient and the dividend as the
    // remainder (x = 0 * q + r); any other divisor the usual bounds. With
    // the bounds for every divisor, r <= y - 1 has no solution at y = 0:
    // z = (bvudiv x y) at x = y = 0, z = all ones would be lost.
    const Term_ *zero = d.make_equal(y, num(0));
    push_constr(d.make_or(zero, d.make_leq(q, x)));
    push_constr(d.make_equal(x, d.make_plus(t, r)));
    push_constr(d.make_or(zero, d.make_and(d.make_leq(num(0), r), d.make_leq(r, d.make_plus(y, num(-1))))));
    push_constr(d.make_or(d.make_not(zero), d.make_equal(q, num(p2(w) - 1))));
    return {q, r};
}

// The top bit is set exactly when the unsigned value reaches 2^(w - 1): at width 3, from 4 on.
// This relies on the encoding of x being in the range 0 .. 2^w - 1.
const Term_ *BvLiaEncoder::get_sign_bit(const Term_ *x)
{
    unsigned long w = get_width(x);
    return dst_->make_leq(num(p2(w - 1)), lia_variable(x, w - 1, 0));
}

// Two's complement negation as 2^w - e, in range only for e >= 1. Callers either apply it under a
// set sign bit, where e is at least 2^(w - 1), or treat 0 apart.
const Term_ *BvLiaEncoder::do_get_bv_neg(const Term_ *e, unsigned long w)
{
    return dst_->make_plus(dst_->make_times(num(-1), e), num(p2(w)));
}

// Splits a numeral into maximal runs of equal bits, lowest first: #b0110 gives a 0-run of length 1
// at bit 0, a 1-run of length 2 at bit 1 and a 0-run of length 1 at bit 3. The runs cover the
// width without gaps. For a non-numeral, out is left as it was.
bool BvLiaEncoder::get_bv_number_chunks(const Term_ *t, std::vector<BvChunk> &out) const
{
    QNumber v;
    if (!src_->is_number(t->symbol, &v)) return false;
    out.clear();
    unsigned long w = get_width(t);
    for (unsigned long i = 0; i < w; ++i) {
        bool b = bit_of(v, i);
        if (!out.empty() && out.back().value == b)
            ++out.back().length;
        else
            out.push_back({i, 1, b});
    }
    return true;
}

// Returns the encoding joined with the constraints of the linear rules, and separately the
// conjunction of the exact definitions, which is true when there are none. A caller can thus work
// with the first part alone and add the second when it needs the exact operators.
std::pair<const Term_ *, const Term_ *> BvLiaEncoder::operator()(const Term_ *formula)
{
    if (formula == src_->true_term) return {dst_->true_term, dst_->true_term};
    walk(formula);
    const Term_ *e = get(formula);
    for (const Term_ *c : constraints_) e = dst_->make_and(e, c);
    const Term_ *x = dst_->true_term;
    for (const Term_ *c : aux_) x = dst_->make_and(x, c);
    // The lists are emptied but the cache stays. A later call returns side constraints only for
    // what it encodes anew; those of shared subterms were part of the earlier result and must
    // still be in force.
    constraints_.clear();
    aux_.clear();
    return {e, x};
}

void BvLiaEncoder::walk(const Term_ *formula)
{
    TermVisitor<BvLiaEncoder> walker(this);
    walker.visit(formula, true);
}

// Connectives, equalities, comparisons and the bit-vector operators with a
// rule are entered; the bit-level operators only outside unbounded mode;
// anything else (rotations, comparisons to bits, if-then-else terms,
// uninterpreted terms) is a leaf.
int BvLiaEncoder::visit(const Term_ *t, bool preorder)
{
    // Shared subterms are encoded once, so their fresh variables and side constraints are not made
    // a second time. Entries seeded beforehand, as get_lia_encoding does, are respected in the
    // same way.
    if (cache_.count(t)) return SKIP_CHILDREN;
    if (!preorder) {
        encode(t);
        return DESCEND;
    }
    switch (src_->get_tag(t->symbol)) {
    case Tag::AND:
    case Tag::OR:
    case Tag::NOT:
    case Tag::IFF:
    case Tag::EQ:
    // Entered in unbounded mode too, although the extract itself becomes a leaf there:
    // encode_equal reads the encoding of its operand for the sign test.
    case Tag::BV_EXTRACT:
    case Tag::BV_ULT:
    case Tag::BV_SLT:
    case Tag::BV_ULE:
    case Tag::BV_SLE:
    case Tag::BV_NEG:
    case Tag::BV_ADD:
    case Tag::BV_SUB:
    case Tag::BV_MUL:
    case Tag::BV_UDIV:
    case Tag::BV_SDIV:
    case Tag::BV_LSHL:
    case Tag::BV_LSHR:
    case Tag::BV_ASHR: return DESCEND;
    case Tag::BV_CONCAT:
    case Tag::BV_NOT:
    case Tag::BV_AND:
    case Tag::BV_OR:
    case Tag::BV_XOR:
    case Tag::BV_UREM:
    case Tag::BV_SREM:
    case Tag::BV_ZEXT:
    case Tag::BV_SEXT:
        if (!unbounded_) return DESCEND;
        // The whole term becomes one leaf and its operands are not walked, so no rule may ask
        // get() for them on its account.
        cache_[t] = encode_constant(t);
        return SKIP_CHILDREN;
    default: break;
    }
    // A leaf: numerals give their value, anything else a variable.
    cache_[t] = src_->is_number(t->symbol) ? encode_bv_number(t) : encode_constant(t);
    return SKIP_CHILDREN;
}

// Boolean constants keep their value; another Boolean leaf is a fresh
// Boolean, a bit-vector leaf the variable of its value. A leaf of another
// type (an element of an uninterpreted sort compared for equality) has no
// bits: it is a free integer. A free Boolean for false would make
// (and (= z x) false) satisfiable, and a value of no bits (range 0 .. 0)
// would make (not (= i j)) over integers unsatisfiable.
const Term_ *BvLiaEncoder::encode_constant(const Term_ *t)
{
    if (t == src_->true_term) return dst_->true_term;
    if (t == src_->false_term) return dst_->false_term;
    if (t->symbol->get_output_type() == src_->bool_type) return get_fresh_bool_var();
    if (unsigned long w = get_width(t)) return lia_variable(t, w - 1, 0);
    return get_fresh_var(true);
}

// In unbounded mode the top bit of a term is its sign: x[n-1:n-1] = k
// (either way round) holds when x is negative exactly when k is 1.
const Term_ *BvLiaEncoder::encode_equal(const Term_ *t)
{
    TermManager &d = *dst_;
    const Term_ *a = t->children[0], *b = t->children[1];
    if (unbounded_) {
        // Tries the extract on the left, then on the right. If neither side fits the pattern, the
        // plain equality below is used. At width 8, x[7:7] = 1 becomes not (0 <= X).
        for (int side = 0; side < 2; ++side) {
            const Term_ *e = side ? b : a, *k = side ? a : b;
            unsigned long hi = 0, lo = 0;
            QNumber kv;
            if (!src_->is_bv_extract(e->symbol, &hi, &lo) || hi != lo) continue;
            const Term_ *x = e->children[0];
            // Only the topmost bit can be read as a sign; a single bit further down, or a
            // comparison with a non-numeral, falls through.
            if (hi + 1 != get_width(x) || !src_->is_number(k->symbol, &kv)) continue;
            const Term_ *nonneg = d.make_leq(num(0), get(x));
            return kv.is_zero() ? nonneg : d.make_not(nonneg);
        }
    }
    return d.make_equal(get(a), get(b));
}

// Runs after the children, so the rules may read their entries through get(). Rules that need a
// name for the result create it with lia_variable, which already fills the entry of t; the final
// store then writes the same term again.
void BvLiaEncoder::encode(const Term_ *t)
{
    TermManager &d = *dst_;
    // The operands are fetched on demand, since unary operators have no second child.
    auto A = [&] { return get(t->children[0]); };
    auto B = [&] { return get(t->children[1]); };
    unsigned long w = get_width(t);
    const Term_ *r = nullptr;
    switch (src_->get_tag(t->symbol)) {
    case Tag::AND: r = d.make_and(A(), B()); break;
    case Tag::OR: r = d.make_or(A(), B()); break;
    case Tag::IFF: r = d.make_iff(A(), B()); break;
    case Tag::NOT: r = d.make_not(A()); break;
    case Tag::EQ: r = encode_equal(t); break;
    case Tag::BV_ULT: r = encode_bv_leq(t, true, true); break;
    case Tag::BV_SLT: r = encode_bv_leq(t, true, false); break;
    case Tag::BV_ULE: r = encode_bv_leq(t, false, true); break;
    case Tag::BV_SLE: r = encode_bv_leq(t, false, false); break;
    case Tag::BV_CONCAT: r = encode_bv_concat(t); break;
    case Tag::BV_EXTRACT: r = encode_bv_extract(t); break;
    case Tag::BV_NOT: r = encode_bv_not(t); break;
    case Tag::BV_ZEXT: r = encode_bv_zext(t); break;
    case Tag::BV_SEXT: r = encode_bv_sext(t); break;
    case Tag::BV_NEG: {
        // 0 - x, built as a term of its own without simplification, and
        // encoded as that subtraction.
        bool simp = src_->simplification_enabled;
        // encode_bv_plus takes the term apart by its BV_SUB tag, so the node must be built as
        // written. The previous setting is put back right after, because the flag belongs to the
        // shared term manager.
        src_->simplification_enabled = false;
        const Term_ *zero = src_->make_bv_number(0, w);
        const Term_ *sub = src_->make_bv_sub(zero, t->children[0]);
        src_->simplification_enabled = simp;
        // The numeral 0 was not part of the walked formula, yet encode_bv_plus looks it up as a
        // leaf, so it has to be entered first. For x = 1 at width 8 the sum is 0 - 1, the wrap
        // count is -1 and the result is 255.
        if (!cache_.count(zero)) cache_[zero] = encode_bv_number(zero);
        if (!cache_.count(sub)) cache_[sub] = encode_bv_plus(sub);
        r = get(sub);
        break;
    }
    case Tag::BV_ADD:
    case Tag::BV_SUB: r = encode_bv_plus(t); break;
    case Tag::BV_MUL: r = encode_bv_times(t); break;
    case Tag::BV_AND: r = encode_bv_and(t); break;
    case Tag::BV_OR: r = encode_bv_or(t); break;
    case Tag::BV_XOR: r = encode_bv_xor(t); break;
    case Tag::BV_LSHL:
    case Tag::BV_LSHR:
    case Tag::BV_ASHR: r = encode_bv_shift(t); break;
    case Tag::BV_UDIV:
    case Tag::BV_SDIV: r = encode_bv_div(t); break;
    case Tag::BV_UREM:
    case Tag::BV_SREM: r = encode_bv_rem(t); break;
    default: r = w ? lia_variable(t, w - 1, 0) : get_fresh_bool_var(); break;
    }
    cache_[t] = r;
}

const Term_ *BvLiaEncoder::encode_bv_number(const Term_ *t)
{
    QNumber v;
    src_->is_number(t->symbol, &v);
    return num(v);
}

// The members of the bit-level operators give leaves in unbounded mode.
const Term_ *BvLiaEncoder::encode_bv_concat(const Term_ *t)
{
    if (unbounded_) return encode_constant(t);
    TermManager &d = *dst_;
    // The high part moves up by the width of the low part: #b10 joined with #b011 is 2 * 8 + 3 =
    // 19, which is #b10011. Operands in range keep the result in range, so no wrap count is
    // needed.
    return d.make_plus(d.make_times(num(p2(get_width(t->children[1]))), get(t->children[0])), get(t->children[1]));
}

const Term_ *BvLiaEncoder::encode_bv_not(const Term_ *t)
{
    if (unbounded_) return encode_constant(t);
    TermManager &d = *dst_;
    // Flipping all bits subtracts from the all-ones value: at width 4, #b0101 gives 15 - 5 = 10,
    // which is #b1010.
    return d.make_plus(num(p2(get_width(t)) - 1), d.make_times(num(-1), get(t->children[0])));
}

// Leading zeros do not change the unsigned value, so the encoding of the operand serves unchanged.
const Term_ *BvLiaEncoder::encode_bv_zext(const Term_ *t) { return get(t->children[0]); }

// The last argument selects the operator: 0 for and, 1 for or, 2 for xor. encode_bitwise and
// exact_bitwise both depend on this numbering.
const Term_ *BvLiaEncoder::encode_bv_and(const Term_ *t) { return unbounded_ ? encode_constant(t) : encode_bitwise(t, 0); }
const Term_ *BvLiaEncoder::encode_bv_or(const Term_ *t) { return unbounded_ ? encode_constant(t) : encode_bitwise(t, 1); }
const Term_ *BvLiaEncoder::encode_bv_xor(const Term_ *t) { return unbounded_ ? encode_constant(t) : encode_bitwise(t, 2); }
const Term_ *BvLiaEncoder::encode_bv_div(const Term_ *t) { return encode_divrem(t); }
const Term_ *BvLiaEncoder::encode_bv_rem(const Term_ *t) { return unbounded_ ? encode_constant(t) : encode_divrem(t); }

// Brings a source term to width n for make_bv. n must not be below the width of t, as the unsigned
// difference would wrap around.
const Term_ *BvLiaEncoder::extend(const Term_ *t, unsigned long n, bool zero)
{
    unsigned long wt = get_width(t);
    if (wt == n) return t;
    return zero ? src_->make_bv_zero_extend(n - wt, t) : src_->make_bv_sign_extend(n - wt, t);
}

// Over integers a < b is a + 1 <= b. Bounded values are unsigned, so the signed order needs a case
// split on the halves of the range, while in unbounded mode the integers already carry their sign.
const Term_ *BvLiaEncoder::encode_bv_leq(const Term_ *t, bool strict, bool is_unsigned)
{
    TermManager &d = *dst_;
    const Term_ *A = get(t->children[0]), *B = get(t->children[1]);
    const Term_ *L = strict ? d.make_leq(d.make_plus(A, num(1)), B) : d.make_leq(A, B);
    if (is_unsigned || unbounded_) return L;
    unsigned long w = get_width(t->children[0]);
    const Term_ *h = num(p2(w - 1)), *m = num(p2(w - 1) - 1);
    // Holds when both operands lie in the same half; there the signed and unsigned orders agree.
    const Term_ *same = d.make_or(d.make_and(d.make_leq(h, A), d.make_leq(h, B)),
                                  d.make_and(d.make_leq(A, m), d.make_leq(B, m)));
    // In different halves the comparison holds exactly when A is the negative one. At width 3,
    // #b111 against #b001 has 7 and 1 in different halves and 4 <= 7, so it is true, as -1 < 1.
    return d.make_and(d.make_or(d.make_not(same), L), d.make_or(same, d.make_leq(h, A)));
}

const Term_ *BvLiaEncoder::encode_bv_sext(const Term_ *t)
{
    if (unbounded_) return encode_bv_zext(t);
    TermManager &d = *dst_;
    const Term_ *x = t->children[0];
    unsigned long w = get_width(t), wx = get_width(x);
    const Term_ *X = get(x), *s = get_sign_bit(x), *T = lia_variable(t, w - 1, 0);
    // K is the value of the added leading ones. Extending #b10 from 2 to 4 bits gives K = 16 - 4 =
    // 12 and 2 + 12 = 14, which is #b1110; a clear sign bit leaves the value as it is.
    QNumber K = p2(w) - p2(wx);
    push_constr(d.make_and(d.make_or(d.make_not(s), d.make_equal(T, d.make_plus(X, num(K)))),
                           d.make_or(s, d.make_equal(T, X))));
    return T;
}

const Term_ *BvLiaEncoder::encode_bv_times(const Term_ *t)
{
    TermManager &d = *dst_;
    unsigned long w = get_width(t);
    const Term_ *A = get(t->children[0]), *B = get(t->children[1]);
    QNumber k;
    const Term_ *o = nullptr;
    // Looks at the encoded operands, so a factor that became a numeral during encoding counts as
    // well, not only a numeral in the source term.
    if (d.is_number(A->symbol, &k))
        o = B;
    else if (d.is_number(B->symbol, &k))
        o = A;
    // A product of two unknowns is not linear. It becomes a variable in the range of its width,
    // and in exact mode its definition goes to the auxiliary constraints.
    if (!o) {
        const Term_ *c = lia_variable(t, w - 1, 0);
        if (exact_) exact_times(t, c);
        return c;
    }
    // Without a width to wrap at, multiplying by a numeral is plain linear arithmetic.
    if (unbounded_) return d.make_times(A, B);
    if (k.is_zero()) return num(0);
    if (k == 1) return o;
    const Term_ *s = get_fresh_var(true);
    push_sigma_constr(s, k - 1);
    return d.make_plus(d.make_times(num(k), o), d.make_times(num(-p2(w)), s));
}

const Term_ *BvLiaEncoder::encode_bv_plus(const Term_ *t)
{
    TermManager &d = *dst_;
    if (unbounded_) {
        const Term_ *A = get(t->children[0]), *B = get(t->children[1]);
        return src_->get_tag(t->symbol) == Tag::BV_ADD ? d.make_plus(A, B) : d.make_plus(A, d.make_times(num(-1), B));
    }
    // Nested sums and differences are flattened into signed leaves, so the whole chain needs one
    // wrap count instead of one for each operator. At width 3, 7 + 7 + 7 = 21 has the count 2 and
    // the result 5.
    std::vector<std::pair<const Term_ *, bool>> st{{t, true}};
    const Term_ *sum = num(0);
    long n = 0;
    while (!st.empty()) {
        auto [u, pos] = st.back();
        st.pop_back();
        Tag::tag g = src_->get_tag(u->symbol);
        if (g == Tag::BV_ADD) {
            st.push_back({u->children[1], pos});
            st.push_back({u->children[0], pos});
        } else if (g == Tag::BV_SUB) {
            // The sign flips for the right operand only, and nested flips cancel: a - (b - c)
            // gives +a, -b, +c.
            st.push_back({u->children[1], !pos});
            st.push_back({u->children[0], pos});
        } else {
            const Term_ *e = get(u);
            sum = d.make_plus(sum, pos ? e : d.make_times(num(-1), e));
            ++n;
        }
    }
    // Subtracted leaves may drive the sum below 0: the count of wraps
    // ranges over [-(subtracted), added - 1]; a bound of n - 1 on both
    // sides covers both, and the result is kept in range. With a count
    // in 0 .. n - 1 alone, (bvsub #x00 #x01) = #xFF (a count of -1) would
    // have no solution.
    const Term_ *s = get_fresh_var(true);
    push_constr(d.make_and(d.make_leq(num(-(n - 1)), s), d.make_leq(s, num(n - 1))));
    const Term_ *r = d.make_plus(sum, d.make_times(num(-p2(get_width(t))), s));
    push_sigma_constr(r, p2(get_width(t)) - 1);
    return r;
}

const Term_ *BvLiaEncoder::encode_bv_extract(const Term_ *t)
{
    if (unbounded_) return encode_constant(t);
    TermManager &d = *dst_;
    unsigned long hi = 0, lo = 0;
    src_->is_bv_extract(t->symbol, &hi, &lo);
    const Term_ *x = t->children[0];
    unsigned long n = get_width(x);
    const Term_ *X = get(x);
    // The full range is the operand itself. Past this point at least one of the neighbouring
    // fields exists, so the ranges computed below are not empty.
    if (lo == 0 && hi == n - 1) return X;
    const Term_ *mid = lia_variable(x, hi, lo);
    const Term_ *rhs = nullptr;
    if (lo == 0) {
        rhs = d.make_plus(mid, d.make_times(num(p2(hi + 1)), lia_variable(x, n - 1, hi + 1)));
    } else if (hi == n - 1) {
        rhs = d.make_plus(lia_variable(x, lo - 1, 0), d.make_times(num(p2(lo)), mid));
    } else {
        rhs = d.make_plus(lia_variable(x, lo - 1, 0), d.make_plus(d.make_times(num(p2(lo)), mid),
                                                                  d.make_times(num(p2(hi + 1)), lia_variable(x, n - 1, hi + 1))));
    }
    // Splits x into the fields below, inside and above the extract. Their ranges make the split
    // unique: #b11010 is 26, and for bits 3 to 1 the equation 26 = 0 + 2 * 5 + 16 * 1 gives the
    // value 5.
    push_constr(d.make_equal(X, rhs));
    return mid;
}

const Term_ *BvLiaEncoder::encode_bitwise(const Term_ *t, int op)
{
    TermManager &d = *dst_;
    std::vector<BvChunk> cs;
    const Term_ *z = nullptr;
    // The three operators are commutative, so a numeral on either side can act as the mask. When
    // neither is one, the result is a variable, defined bit by bit in exact mode.
    if (get_bv_number_chunks(t->children[0], cs))
        z = t->children[1];
    else if (get_bv_number_chunks(t->children[1], cs))
        z = t->children[0];
    unsigned long w = get_width(t);
    if (!z) {
        const Term_ *c = lia_variable(t, w - 1, 0);
        if (exact_) exact_bitwise(t, c, op);
        return c;
    }
    // D rebuilds z from its fields, one for each run of the mask, and R collects what the operator
    // makes of each field. For z = #b1011 and the mask #b0110, the middle field is 1 and "and"
    // gives R = 2 * 1, which is #b0010.
    const Term_ *D = num(0), *R = num(0);
    for (const BvChunk &c : cs) {
        const Term_ *F = lia_variable(z, c.start + c.length - 1, c.start);
        const Term_ *sF = d.make_times(num(p2(c.start)), F);
        D = d.make_plus(D, sF);
        const Term_ *part = nullptr;
        // Under a run of zeros "and" contributes nothing, while "or" and "xor" copy the field.
        // Under ones "and" copies it, "or" gives all ones, and "xor" gives all ones minus the
        // field: a two-bit field of 1 turns into 3 - 1 = 2.
        if (!c.value)
            part = op == 0 ? nullptr : sF;
        else if (op == 0)
            part = sF;
        else if (op == 1)
            part = num(p2(c.start) * (p2(c.length) - 1));
        else
            part = d.make_times(num(p2(c.start)), d.make_plus(num(p2(c.length) - 1), d.make_times(num(-1), F)));
        if (part) R = d.make_plus(R, part);
    }
    // Without this equation the field variables would be free and R would say nothing about z.
    push_constr(d.make_equal(get(z), D));
    return R;
}

const Term_ *BvLiaEncoder::encode_bv_shift(const Term_ *t)
{
    TermManager &d = *dst_;
    const Term_ *x = t->children[0];
    unsigned long w = get_width(t);
    QNumber c;
    Tag::tag g = src_->get_tag(t->symbol);
    if (!src_->is_number(t->children[1]->symbol, &c)) {
        const Term_ *b = lia_variable(t, w - 1, 0);
        if (exact_) exact_shift(t, b);
        return b;
    }
    // Amounts of w or more all act alike, so they are sorted out before the conversion to a
    // machine integer, which thus only sees values below w.
    bool big = !(c < QNumber(static_cast<long>(w)));
    long k = 0;
    if (!big) c.get_long(&k);
    if (unbounded_ && !big) {
        if (g == Tag::BV_LSHR) return lia_variable(x, w - 1, static_cast<unsigned long>(k));
        if (g == Tag::BV_LSHL) return d.make_times(num(p2(k)), lia_variable(x, w - 1 - k, 0));
        return lia_variable(t, w - 1, 0);
    }
    const Term_ *X = get(x);
    // Shifting right drops the low bits, which is division by 2^k rounded down: 13 shifted by 2 is
    // floor(13 / 4) = 3.
    if (g == Tag::BV_LSHR) return big ? num(0) : d.make_floor(d.make_times(num(QNumber(1) / p2(k)), X));
    if (g == Tag::BV_LSHL) {
        if (big) return num(0);
        // The bits shifted out are a field of x: the value is 2^k times
        // the low w - k bits. 2^k * X alone does not wrap: (bvshl #b100 #b001)
        // is #b000, not 8.
        if (k == 0) return X;
        // Here k lies in 1 .. w - 1, so both the kept and the dropped field have at least one bit;
        // k = 0 would ask for an empty upper field.
        const Term_ *low = lia_variable(x, w - 1 - k, 0);
        push_constr(d.make_equal(X, d.make_plus(low, d.make_times(num(p2(w - k)), lia_variable(x, w - 1, w - k)))));
        return d.make_times(num(p2(k)), low);
    }
    const Term_ *b = lia_variable(t, w - 1, 0), *s = get_sign_bit(x);
    if (big) {
        // Once all bits are shifted out, only copies of the sign bit are left: all ones for a
        // negative x, otherwise 0.
        push_constr(d.make_and(d.make_or(d.make_not(s), d.make_equal(b, num(p2(w) - 1))),
                               d.make_or(s, d.make_equal(b, num(0)))));
    } else {
        // K is the value of the k sign copies that enter at the top. At width 4, #b1001 shifted by
        // 1 gives Q = 4 and K = 16 - 8 = 8, so b = 12, which is #b1100.
        QNumber K = p2(w) - p2(w - k);
        const Term_ *Q = d.make_floor(d.make_times(num(QNumber(1) / p2(k)), X));
        push_constr(d.make_and(d.make_or(d.make_not(s), d.make_equal(b, d.make_plus(num(K), Q))),
                               d.make_or(s, d.make_equal(b, Q))));
    }
    return b;
}

const Term_ *BvLiaEncoder::encode_divrem(const Term_ *t)
{
    TermManager &d = *dst_;
    unsigned long w = get_width(t);
    Tag::tag g = src_->get_tag(t->symbol);
    QNumber n;
    bool isnum = src_->is_number(t->children[1]->symbol, &n);
    const Term_ *X = get(t->children[0]);
    // In unbounded mode a signed quotient follows the unsigned rules.
    if (unbounded_ && g == Tag::BV_SDIV) g = Tag::BV_UDIV;
    // An unsigned quotient by a non-zero numeral is a rounded fraction of X and needs neither a
    // variable nor a side constraint.
    if (g == Tag::BV_UDIV && isnum && !n.is_zero()) return d.make_floor(d.make_times(num(QNumber(1) / n), X));
    const Term_ *c = lia_variable(t, w - 1, 0);
    if (!isnum && exact_) exact_divrem(t, c);
    if (g == Tag::BV_UREM && isnum && !n.is_zero()) {
        // Congruence alone leaves many values; together with the range 0 .. n - 1 it leaves one.
        // For X = 13 and n = 5 that is c = 3. The lower bound comes from the range of the variable
        // c.
        push_constr(d.make_int_modular_congruence(n, c, X));
        push_constr(d.make_leq(c, num(n - 1)));
    }
    if ((g == Tag::BV_SDIV || g == Tag::BV_SREM) && isnum && !n.is_zero()) {
        // Signed operators work on magnitudes. f tells whether the divisor is negative and m is
        // its magnitude: at width 3, n = #b110 gives f true and m = 8 - 6 = 2.
        bool f = bit_of(n, w - 1);
        QNumber m = f ? p2(w) - n : n;
        const Term_ *v = get_fresh_var(true);
        push_constr(d.make_leq(num(0), v));
        push_constr(d.make_leq(v, num(p2(w) - 1)));
        // The remainder r of the magnitude, in range.
        const Term_ *Q = nullptr;
        if (g == Tag::BV_SREM) {
            Q = get_fresh_var(true);
            push_constr(d.make_leq(num(0), Q));
            push_constr(d.make_leq(Q, num(p2(w) - 1)));
        }
        const Term_ *s = get_sign_bit(t->children[0]);
        // v is the magnitude of the dividend. The negation applies only under a set sign bit,
        // where X is not 0, so it stays within range.
        push_constr(d.make_and(d.make_or(d.make_not(s), d.make_equal(v, do_get_bv_neg(X, w))),
                               d.make_or(s, d.make_equal(v, X))));
        // A remainder takes the sign of the dividend whatever the divisor's sign is, so this
        // default stands for BV_SREM. A quotient is negative when the signs differ, so a negative
        // divisor swaps the two cases.
        bool neg_when_s = true;
        if (g == Tag::BV_SDIV) {
            Q = d.make_floor(d.make_times(num(QNumber(1) / m), v));
            neg_when_s = !f;
        } else {
            push_constr(d.make_int_modular_congruence(m, Q, v));
            push_constr(d.make_leq(Q, num(m - 1)));
        }
        // A zero result stays 0 under negation: do_get_bv_neg(0) = 2^w is out
        // of range, and (bvsdiv #b111 #b010), which is 0, would have no value.
        const Term_ *nq = d.make_term_ite(d.make_equal(Q, num(0)), num(0), do_get_bv_neg(Q, w));
        const Term_ *ifs = neg_when_s ? nq : Q, *ifn = neg_when_s ? Q : nq;
        // At width 3, #b101 divided by #b010 has v = 3 and Q = 1. The dividend is negative and the
        // divisor is not, so c = 8 - 1 = 7, which is -1.
        push_constr(d.make_and(d.make_or(d.make_not(s), d.make_equal(c, ifs)), d.make_or(s, d.make_equal(c, ifn))));
    }
    return c;
}

// Keeps the variables of constants and numerals, so that later encodings still speak of the same
// unknowns, and drops compound terms, fields and bits included.
void BvLiaEncoder::clear_nonconst_cache()
{
    hsh::HashMap<const Term_ *, const Term_ *> keep;
    for (auto &[k, v] : cache_)
        if (src_->is_constant(k->symbol) || src_->is_number(k->symbol)) keep[k] = v;
    cache_ = keep;
    // The bit variables are gone with their cache entries, so the marks must go too; otherwise
    // bitblast would skip the sum for the new bits and leave them unrelated to their term.
    bitblasted_.clear();
}

void BvLiaEncoder::exact_times(const Term_ *t, const Term_ *c)
{
    TermManager &d = *dst_;
    unsigned long w = get_width(t);
    const Term_ *B = get(t->children[1]);
    // Redirects the constraints pushed from here on to the auxiliary list, those of get_bit
    // included. Each exact_ method must switch back before it returns, or later linear rules would
    // land in the wrong list.
    current_ = &aux_;
    const Term_ *P = num(0);
    for (unsigned long i = 0; i < w; ++i) {
        const Term_ *p = get_fresh_var(true), *b = get_bit(t->children[0], i);
        push_constr(d.make_and(d.make_or(d.make_not(b), d.make_equal(p, B)), d.make_or(b, d.make_equal(p, num(0)))));
        P = d.make_plus(P, d.make_times(num(p2(i)), p));
    }
    // The product is below 2^(2w): it wraps fewer than 2^w times (a bound
    // of w - 1 would lose the product 7 * 7 at width 3, which wraps 6 times).
    const Term_ *s = get_fresh_var(true);
    push_sigma_constr(s, p2(w) - 1);
    // The range of c makes the wrap count unique: 7 * 7 = 49 at width 3 is 6 * 8 + 1, so c = 1.
    push_constr(d.make_equal(c, d.make_plus(P, d.make_times(num(-p2(w)), s))));
    current_ = &constraints_;
}

void BvLiaEncoder::exact_bitwise(const Term_ *t, const Term_ *c, int op)
{
    TermManager &d = *dst_;
    (void)c;
    unsigned long w = get_width(t);
    const Term_ *x = t->children[0], *y = t->children[1];
    current_ = &aux_;
    bitblast(x);
    bitblast(y);
    // The variable for t is already in the cache, put there by encode_bitwise. This call finds it,
    // and so ties the result bits to it without using the parameter c.
    bitblast(t);
    for (unsigned long i = 0; i < w; ++i) {
        const Term_ *xi = get_bit(x, i), *yi = get_bit(y, i);
        const Term_ *v = op == 0 ? d.make_and(xi, yi) : op == 1 ? d.make_or(xi, yi) : d.make_not(d.make_iff(xi, yi));
        push_constr(d.make_iff(v, d.make_equal(lia_variable(t, i, i), num(1))));
    }
    current_ = &constraints_;
}

void BvLiaEncoder::exact_shift(const Term_ *t, const Term_ *c)
{
    TermManager &d = *dst_;
    (void)c;
    unsigned long w = get_width(t);
    const Term_ *x = t->children[0], *y = t->children[1];
    Tag::tag g = src_->get_tag(t->symbol);
    current_ = &aux_;
    bitblast(x);
    bitblast(y);
    std::vector<const Term_ *> cur, amt;
    for (unsigned long i = 0; i < w; ++i) {
        cur.push_back(get_bit(x, i));
        amt.push_back(get_bit(y, i));
    }
    // The bit that moves into vacated places: the sign bit of x for an arithmetic right shift,
    // otherwise false. It is taken before the stages overwrite cur.
    const Term_ *fill = g == Tag::BV_ASHR ? cur[w - 1] : d.false_term;
    // A barrel shifter: stage k shifts by 2^k when amount bit k is set;
    // from the first stage whose distance reaches w on, a set bit leaves
    // only the fill.
    bool full = false;
    for (unsigned long k = 0; k < w; ++k) {
        // The test k >= 63 comes first so that the machine shift stays defined for wide terms.
        // Once full is set it stays set: at width 3 the distances are 1 and 2, and amount bit 2,
        // worth 4, already clears everything but the fill.
        full = full || k >= 63 || (1ul << k) >= w;
        unsigned long dist = full ? w : 1ul << k;
        auto stage = [&](unsigned long i) {
            // A source position outside the word leaves the fill in place.
            const Term_ *shifted = fill;
            if (!full) {
                if (g == Tag::BV_LSHL && i >= dist) shifted = cur[i - dist];
                if (g != Tag::BV_LSHL && i + dist < w) shifted = cur[i + dist];
            }
            const Term_ *n = get_fresh_bool_var();
            add_ite_constr(n, amt[k], shifted, cur[i]);
            cur[i] = n;
        };
        // The stages update cur in place, so the order matters. A left shift reads lower positions
        // and runs from the top down, a right shift reads higher ones and runs upwards. The other
        // way round, a bit would be read after this stage had already moved it.
        if (g == Tag::BV_LSHL)
            for (unsigned long i = w; i-- > 0;) stage(i);
        else
            for (unsigned long i = 0; i < w; ++i) stage(i);
    }
    bitblast(t);
    // The bits left after the last stage are the result; tying them to the bits of t also fixes
    // its variable, whose sum was pushed just before.
    for (unsigned long i = 0; i < w; ++i) push_constr(d.make_iff(get_bit(t, i), cur[i]));
    current_ = &constraints_;
}

void BvLiaEncoder::exact_divrem(const Term_ *t, const Term_ *c)
{
    TermManager &d = *dst_;
    unsigned long w = get_width(t);
    Tag::tag g = src_->get_tag(t->symbol);
    const Term_ *X = get(t->children[0]), *Y = get(t->children[1]);
    current_ = &aux_;
    if (g == Tag::BV_UDIV || g == Tag::BV_UREM) {
        auto [q, r] = do_encode_bv_udiv_rem(X, Y, w);
        push_constr(d.make_equal(c, g == Tag::BV_UDIV ? q : r));
        // This early exit needs its own switch back to the main list.
        current_ = &constraints_;
        return;
    }
    // Signed: divide the magnitudes, then give the result its sign; the
    // negation of 0 is 0 (2^w is out of range: z = (bvsdiv x y) at
    // x = #b111, y = #b010, z = 0 would be lost).
    auto neg = [&](const Term_ *e) { return d.make_term_ite(d.make_equal(e, num(0)), num(0), do_get_bv_neg(e, w)); };
    // a and b are the magnitudes of the operands, fixed by the two pairs of clauses below. The
    // range admits 2^(w - 1), the magnitude of the smallest negative value.
    const Term_ *a = get_fresh_range_var(p2(w) - 1), *b = get_fresh_range_var(p2(w) - 1);
    const Term_ *sx = get_sign_bit(t->children[0]), *sy = get_sign_bit(t->children[1]);
    push_constr(d.make_or(d.make_not(sx), d.make_equal(a, do_get_bv_neg(X, w))));
    push_constr(d.make_or(sx, d.make_equal(a, X)));
    push_constr(d.make_or(d.make_not(sy), d.make_equal(b, do_get_bv_neg(Y, w))));
    push_constr(d.make_or(sy, d.make_equal(b, Y)));
    auto [q, r] = do_encode_bv_udiv_rem(a, b, w);
    bool div = g == Tag::BV_SDIV;
    const Term_ *nsx = d.make_not(sx), *nsy = d.make_not(sy);
    // States that c equals e under one combination of signs. The four calls below cover every
    // combination, so exactly one of them fixes c.
    auto when = [&](const Term_ *p1, const Term_ *p2_, const Term_ *e) {
        push_constr(d.make_or(d.make_not(d.make_and(p1, p2_)), d.make_equal(c, e)));
    };
    when(nsx, nsy, div ? q : r);
    // The quotient is negated when the signs differ, the remainder when the dividend is negative.
    // A zero divisor counts as non-negative: at width 3, #b101 by 0 has a = 3, q = 7 and r = 3, so
    // the quotient is 1 and the remainder is #b101 again.
    when(sx, nsy, div ? neg(q) : neg(r));
    when(nsx, sy, div ? neg(q) : r);
    when(sx, sy, div ? q : neg(r));
    current_ = &constraints_;
}

// One-shot encoding within a single term manager, in bounded and therefore exact mode. The
// constraints come back as a list and are not joined to the result, so the caller has to assert
// both.
const Term_ *get_lia_encoding(TermManager *mgr, const Term_ *formula,
                              hsh::HashMap<const Term_ *, const Term_ *> &values,
                              std::vector<const Term_ *> &constraints)
{
    BvLiaEncoder enc(mgr, mgr, false);
    // Only entries for constants are taken over. They are used as given, and no range constraint
    // is made for them here.
    for (auto &[k, v] : values)
        if (mgr->is_constant(k->symbol)) enc.cache_[k] = v;
    enc.walk(formula);
    const Term_ *e = enc.get(formula);
    constraints = enc.constraints_;
    constraints.insert(constraints.end(), enc.aux_.begin(), enc.aux_.end());
    // Replaces the caller's map by the whole cache, so the entries that were not taken over are
    // lost unless the walk made them anew.
    values = enc.cache_;
    return e;
}

// Translates an integer term back without recursion, using a stack of terms with the parent each
// was reached from. The result is null as soon as a part has no counterpart, such as an unknown
// variable or a numeral with no bit-vector sibling to give it a width.
const Term_ *BvLiaEncoder::make_bv(const Term_ *e, bool unsigned_mode)
{
    TermManager &s = *src_;
    TermManager &d = *dst_;
    hsh::HashMap<const Term_ *, const Term_ *> tr;
    // Width of a numeral: that of a translated bit-vector sibling; the
    // divisor of a floor: the denominator of its coefficient.
    std::vector<std::pair<const Term_ *, const Term_ *>> st{{e, nullptr}};
    // Open floor terms, innermost last: the divisor recorded for each and
    // the fraction numerals translated below it.
    struct OpenFloor {
        QNumber divisor;
        std::vector<const Term_ *> fractions;
    };
    std::vector<OpenFloor> floors;
    while (!st.empty()) {
        auto [t, p] = st.back();
        // A shared term can be on the stack more than once; the later copies are just dropped.
        if (tr.count(t)) {
            st.pop_back();
            continue;
        }
        bool pending = false;
        std::vector<const Term_ *> later;
        for (uint64_t i = 0; i < t->arity(); ++i) {
            const Term_ *a = t->children[i];
            if (tr.count(a)) continue;
            pending = true;
            // The stack works from its end, so pushing numerals at once and the other children
            // afterwards puts the numerals last in line.
            if (d.is_number(a->symbol))
                st.push_back({a, t});
            else
                later.push_back(a);
        }
        if (pending) {
            // Numerals were pushed first: they are translated after
            // their siblings, whose widths they take.
            for (const Term_ *a : later) st.push_back({a, t});
            if (d.get_tag(t->symbol) == Tag::FLOOR) floors.push_back({QNumber(0), {}});
            continue;
        }
        st.pop_back();
        const Term_ *r = nullptr;
        QNumber v;
        Tag::tag g = d.get_tag(t->symbol);
        std::vector<const Term_ *> args;
        for (uint64_t i = 0; i < t->arity(); ++i) args.push_back(tr.find(t->children[i])->second);
        if (d.is_number(t->symbol, &v) && t->arity() == 0) {
            unsigned long w = 0;
            if (p)
                for (uint64_t i = 0; i < p->arity() && !w; ++i) {
                    auto it = tr.find(p->children[i]);
                    if (it != tr.end()) w = get_width(it->second);
                }
            if (!w) return nullptr;
            if (!v.is_integer()) {
                if (floors.empty()) return nullptr;
                // The innermost open floor keeps the first denominator met.
                if (floors.back().divisor.is_zero()) floors.back().divisor = v.get_den();
                floors.back().fractions.push_back(t);
                // The numeral is rendered by its numerator, and the division is left to the
                // enclosing floor: the floor of 1/4 * x becomes the product of 1 and x divided by
                // 4.
                v = v.get_num();
            }
            QNumber mag = abs(v);
            QNumber m = p2(w);
            // Reduces the magnitude to w bits. The sign is applied afterwards as a subtraction
            // from 0: -3 at width 4 becomes 0 - 3, which is 13.
            if (!(mag < m)) mag = mag - (mag / m).floor() * m;
            r = s.make_bv_number(mag, w);
            if (v.sign() < 0) r = s.make_bv_sub(s.make_bv_number(0, w), r);
            tr[t] = r;
            continue;
        }
        if (t->arity() == 0) {
            if (t == d.true_term) r = s.true_term;
            else if (t == d.false_term) r = s.false_term;
            else {
                // Integer variables are known only through the entries made by lia_variable; wrap
                // counts and other helper variables have none and end the translation.
                auto it = back_.find(t);
                if (it == back_.end()) return nullptr;
                r = it->second;
            }
            tr[t] = r;
            continue;
        }
        // Extends the narrower side to the width of the other, by zeros or by the sign according
        // to the mode. It fails when either side is not a bit-vector, and the callers then return
        // null.
        auto widen = [&](const Term_ *&a, const Term_ *&b) {
            unsigned long wa = get_width(a), wb = get_width(b);
            if (!wa || !wb) return false;
            unsigned long n = std::max(wa, wb);
            a = extend(a, n, unsigned_mode);
            b = extend(b, n, unsigned_mode);
            return true;
        };
        switch (g) {
        case Tag::AND: r = s.make_and(args[0], args[1]); break;
        case Tag::OR: r = s.make_or(args[0], args[1]); break;
        case Tag::NOT: r = s.make_not(args[0]); break;
        case Tag::IFF: r = s.make_iff(args[0], args[1]); break;
        case Tag::PLUS:
        case Tag::TIMES:
        case Tag::LEQ:
        case Tag::EQ: {
            const Term_ *a = args[0], *b = args[1];
            if (!widen(a, b)) return nullptr;
            r = g == Tag::PLUS  ? s.make_bv_add(a, b)
                : g == Tag::TIMES ? s.make_bv_mul(a, b)
                : g == Tag::EQ    ? s.make_equal(a, b)
                : unsigned_mode   ? s.make_bv_ule(a, b)
                                  : s.make_bv_sle(a, b);
            break;
        }
        case Tag::ITE: {
            const Term_ *a = args[1], *b = args[2];
            // Branches without a width, such as Boolean ones, are passed on unchanged; only
            // bit-vector branches have to agree in width.
            if (get_width(a) && !widen(a, b)) return nullptr;
            r = s.make_term_ite(args[0], a, b);
            break;
        }
        case Tag::FLOOR: {
            if (floors.empty() || floors.back().divisor.is_zero()) return nullptr;
            QNumber dv = floors.back().divisor;
            unsigned long w = get_width(args[0]);
            if (!w) return nullptr;
            QNumber m = p2(w);
            if (!(dv < m)) dv = dv - (dv / m).floor() * m;
            r = unsigned_mode ? s.make_bv_udiv(args[0], s.make_bv_number(dv, w))
                              : s.make_bv_sdiv(args[0], s.make_bv_number(dv, w));
            // Its fraction numerals stand for their numerators only under
            // this divisor: elsewhere they are translated again.
            for (const Term_ *q : floors.back().fractions) tr.erase(q);
            floors.pop_back();
            break;
        }
        case Tag::INT_MOD_CONGR: {
            QNumber n;
            d.is_int_modular_congruence(t->symbol, &n);
            const Term_ *a = args[0], *b = args[1];
            if (!widen(a, b)) return nullptr;
            unsigned long w = get_width(a);
            if (!(n < p2(w))) r = s.make_equal(a, b);
            else
                r = s.make_equal(unsigned_mode ? s.make_bv_urem(a, s.make_bv_number(n, w)) : s.make_bv_srem(a, s.make_bv_number(n, w)),
                                 b);
            break;
        }
        default: return nullptr;
        }
        tr[t] = r;
    }
    // The term e sits at the bottom of the stack and leaves it only when translated, so its entry
    // exists here.
    return tr.find(e)->second;
}

} // namespace lazy
} // namespace bv
} // namespace trux
