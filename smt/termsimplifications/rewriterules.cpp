// The generated bit-vector rewrite rules of the make-time normalizer. Each
// rule is one stateless class named after its signature text: the matcher
// reads the root's children by position, tests the pattern and then the
// conditions in the order written, and only then builds the result with
// the term manager's constructors (so results are simplified and rewritten
// again while they are built). Numerals are matched by value: -1 is the
// all-ones value at the width of its own position.
//
// Each class spells its signature text in its name; the registration
// order at the end decides which rule wins when several match.
#include "smt/termsimplifications/simplifierutils.h"

namespace trux {
namespace {

using termsimpl::bv_width;
using termsimpl::is_num;
using termsimpl::num_value;

// The index is not checked against the arity, so a matcher tests the symbol of x before it asks
// for a child. The || chains in the rules depend on this: the symbol test stands first and
// short-circuits the read that follows it.
inline const Term_ *C(const Term_ *x, unsigned i) { return x->children[i]; }
// The width is unsigned, so w - 1 at width 0 would wrap around to the largest word. Matchers that
// subtract from a width therefore reject 0 first, and new rules have to do the same.
inline unsigned long W(const TermManager *m, const Term_ *x) { return bv_width(m, x); }

// A term that is no numeral gives false rather than an error, so the callers can pass whatever
// child stands at the position. The comparison is on the exact value and ignores the width: 1 at
// width 1 and 1 at width 32 both equal 1.
bool value_is(const TermManager *m, const Term_ *x, long v)
{
    QNumber q;
    return num_value(m, x, &q) && q == v;
}
bool is0(const TermManager *m, const Term_ *x) { return value_is(m, x, 0); }
bool is1(const TermManager *m, const Term_ *x) { return value_is(m, x, 1); }
// The all-ones numeral 2^w - 1 at x's own width w (at width 0, the 0).
bool isall1(const TermManager *m, const Term_ *x)
{
    // The width has to come from x itself, since the same value can be all ones at one width and
    // not at another: 15 is all ones at width 4 but not at width 8, where 255 is needed.
    unsigned long w = W(m, x);
    QNumber q;
    if (!num_value(m, x, &q)) return false;
    // Below 63 bits the mask is computed in a machine word and still fits a signed long, e.g. w =
    // 8 gives (1 << 8) - 1 = 255. Wider masks go through exact arithmetic, because a shift by 64
    // or more would be undefined.
    if (w < 63) return q == static_cast<long>((1UL << w) - 1);
    return q == BVNumber::pow2(w) - 1L;
}
// The numeral k (0, 1, 2 or -1) at width w.
const Term_ *bvnum(TermManager *m, long k, unsigned long w)
{
    // The value is reduced to the unsigned reading at width w before the numeral is made, which is
    // how -1 turns into all ones: at width 8 it becomes 255. The rules also pass shift amounts
    // through here, not just the small constants.
    return m->make_bv_number(BVNumber::twos_complement(QNumber(k), w), w);
}
// x is a numeral 2^n.
bool pow2(const TermManager *m, const Term_ *x, unsigned long *n)
{
    QNumber q;
    // Zero has to be refused here: 0 & (0 - 1) is 0 and would pass the single-bit test below, and
    // counting the trailing zeros of 0 is undefined. For the division rule this also means that a
    // zero divisor is not taken for a power of two.
    if (!num_value(m, x, &q) || q.sign() <= 0 || !q.is_integer()) return false;
    long v = 0;
    if (q.get_long(&v)) {
        // v & (v - 1) clears the lowest set bit, so something remains unless v has exactly one
        // bit. For 12 it is 12 & 11 = 8 and the value is rejected; for 8 it is 8 & 7 = 0, and the
        // three trailing zeros give n = 3.
        if ((v & (v - 1)) != 0) return false;
        *n = static_cast<unsigned long>(__builtin_ctzl(static_cast<unsigned long>(v)));
        return true;
    }
    // Values beyond a signed word, such as 2^100, are examined as a GMP integer instead. One set
    // bit means a power of two, and the index of that bit is the exponent. There is a single way
    // out from here on, so the init and the clear stay paired.
    mpz_t z;
    mpz_init(z);
    q.get_mpz_num(z);
    bool one = mpz_popcount(z) == 1;
    if (one) *n = mpz_scan1(z, 0);
    mpz_clear(z);
    return one;
}
// The non-negative integer e is below 2^w.
bool fits(unsigned long w, const QNumber &e)
{
    long v = 0;
    // The test w > 63 has to come first: shifting a 64-bit word by 64 or more is undefined, and a
    // non-negative long fits in 63 bits anyway. Example: e = 17 at w = 4 gives 17 >> 4 = 1, so it
    // does not fit, while e = 15 gives 0 and does.
    if (e.get_long(&v)) return w > 63 || (static_cast<unsigned long>(v) >> w) == 0;
    // The value does not fit a long here, so its bit length is compared with the width instead of
    // shifting.
    return e.num_bits() <= w;
}
// x is a bit-vector of width w and y a numeral of value at least w, the
// width compared with the exact value as an unsigned 64-bit integer.
bool width_le_value(const TermManager *m, const Term_ *x, const Term_ *y)
{
    unsigned long w = W(m, x);
    QNumber q;
    // Width 0 is turned down although every non-negative value is at least 0, so the
    // oversized-shift rules leave such terms alone. A shift amount that is not a numeral ends here
    // too.
    if (w == 0 || !num_value(m, y, &q)) return false;
    long v = 0;
    // The sign is tested before the cast, because a negative long would become a huge unsigned
    // number and pass as a large amount. For w = 8 an amount of 8 gives true and 7 gives false.
    if (q.get_long(&v)) return v >= 0 && static_cast<unsigned long>(v) >= w;
    // A value beyond a signed word: the width, which may be too, exactly.
    QNumber wq = QNumber(static_cast<long>(w >> 1)) * QNumber(2L) + QNumber(static_cast<long>(w & 1));
    // The width was put together from its upper bits and its lowest bit, since w >> 1 fits a
    // signed long even when w does not. For w = 9 that is 4 * 2 + 1.
    return wq <= q;
}
bool isnum(const TermManager *m, const Term_ *x) { return is_num(m, x); }
// The amount a rotation by n > w is rebuilt with: n - w, so that the
// rotation built is offered to the same rule again, one width per rewrite.
// Each of those rewrites nests one more construction on the stack, so an
// amount many widths above w (an amount of 2000000000 at width 1 overflowed
// the stack) goes to n mod w at once, the term the chain would end in.
unsigned long rotation_less_width(unsigned long n, unsigned long w)
{
    const unsigned long max_steps = 64;
    // With n = 11 and w = 4 the quotient is 2, so the result is 7, and the next rewrite brings 7
    // down to 3. With n = 2000000000 and w = 1 the quotient is far above the limit and the result
    // is 0 at once. Both ways keep n unchanged modulo w, which is what a rotation depends on.
    return n / w <= max_steps ? n - w : n % w;
}

} // namespace

// The rule classes, one per signature, in namespace trux.

#define TRUX_RULE(NAME, TAG, SIG)                                                                  \
    class NAME : public TermNormalizer::norm_fun {                                                 \
    public:                                                                                        \
        SymbolTag::tag get_applicant() override { return SymbolTag::TAG; }                         \
        TermNormalizer::norm_group get_group() const override { return TermNormalizer::NORM_GROUP_BV_FP; } \
        std::string get_signature() override { return SIG; }                                      \
        bool operator()(TermManager *m, const Term_ *t, const Term_ **out) const override          \
        {                                                                                          \
            const Term_ *A = t->children[0];                                                       \
            const Term_ *Bt = t->symbol->arity > 1 ? t->children[1] : nullptr;                     \
            (void)A;                                                                               \
            (void)Bt;                                                                              \
            return match(m, t, A, Bt, out);                                                        \
        }                                                                                          \
                                                                                                   \
    private:                                                                                       \
        static bool match(TermManager *m, const Term_ *t, const Term_ *A, const Term_ *Bt, const Term_ **out); \
    };                                                                                             \
    bool NAME::match([[maybe_unused]] TermManager *m, [[maybe_unused]] const Term_ *t,              \
                     [[maybe_unused]] const Term_ *A, [[maybe_unused]] const Term_ *Bt, const Term_ **out)

// Stores the result and leaves the matcher with true. The do/while wrapper makes it one statement,
// so it can follow an if without braces. The failing paths return false without touching out, so
// out has a meaning only after true.
#define R(X)                                                                                       \
    do {                                                                                           \
        *out = (X);                                                                                \
        return true;                                                                               \
    } while (0)

// The macro ends in the header of match, so the braces after each invocation are the body of that
// matcher. In it t is the root, A its first child and Bt its second, or null when the symbol has
// fewer than two arguments. A unary rule like this one must not look at Bt. The result here is an
// existing subterm, so nothing is constructed.
TRUX_RULE(GeneratedRewriteRule_bvneg_bvneg_t___WITH__TO_t, BV_NEG, "rewrite(bvneg(bvneg(t)), ) >> t")
{
    if (!m->is_bv_neg(A->symbol)) return false;
    R(A->children[0]);
}

TRUX_RULE(GeneratedRewriteRule_bvnot_bvnot_t___WITH__TO_t, BV_NOT, "rewrite(bvnot(bvnot(t)), ) >> t")
{
    if (!m->is_bv_not(A->symbol)) return false;
    R(A->children[0]);
}

// No unsigned value lies below 0, so the left side does not matter and is not looked at.
TRUX_RULE(GeneratedRewriteRule_bvult_t_0__WITH__TO_FALSE, BV_ULT, "rewrite(bvult(t, 0), (0 == 0)) >> false")
{
    if (!is0(m, Bt)) return false;
    R(m->false_term);
}

// Unsigned t is above 0 exactly when it is not 0. The 0 in the result is made at the width of t,
// since both sides of an equality need the same width.
TRUX_RULE(GeneratedRewriteRule_bvult_0_t__WITH__TO_NOT__t_EQ_0__, BV_ULT, "rewrite(bvult(0, t), (0 == 0)) >> ~((t == 0))")
{
    if (!is0(m, A)) return false;
    R(m->make_not(m->make_equal(Bt, bvnum(m, 0, W(m, Bt)))));
}

// The one unsigned value below 1 is 0, so the comparison becomes an equality, which the EQ rules
// further down can work on.
TRUX_RULE(GeneratedRewriteRule_bvult_t_1__WITH__TO__t_EQ_0_, BV_ULT, "rewrite(bvult(t, 1), (1 == 1)) >> (t == 0)")
{
    if (!is1(m, Bt)) return false;
    R(m->make_equal(A, bvnum(m, 0, W(m, A))));
}

// All ones is the largest unsigned value of its width, so nothing lies above it. At width 8 this
// is 255 < t, which no t satisfies.
TRUX_RULE(GeneratedRewriteRule_bvult_ALL1_t__WITH__TO_FALSE, BV_ULT, "rewrite(bvult(-1, t), (-1 == -1)) >> false")
{
    if (!isall1(m, A)) return false;
    R(m->false_term);
}

// Everything but the maximum lies below the maximum: at width 8, t < 255 holds for 0 to 254. The
// numeral is rebuilt at the width of A instead of reusing Bt.
TRUX_RULE(GeneratedRewriteRule_bvult_t_ALL1__WITH__TO_NOT__t_EQ_ALL1__, BV_ULT, "rewrite(bvult(t, -1), (-1 == -1)) >> ~((t == -1))")
{
    if (!isall1(m, Bt)) return false;
    R(m->make_not(m->make_equal(A, bvnum(m, -1, W(m, A)))));
}

// Identity in these rules is pointer equality. Two terms that are equal in structure but are
// separate objects do not match, which costs a simplification but does not make a result wrong.
TRUX_RULE(GeneratedRewriteRule_bvult_t_t_0__WITH_t_ID_t_0_TO_FALSE, BV_ULT, "rewrite(bvult(t, t_0), identity(t, t_0)) >> false")
{
    if (A != Bt) return false;
    R(m->false_term);
}

TRUX_RULE(GeneratedRewriteRule_bvule_t_t_0__WITH_t_ID_t_0_TO_TRUE, BV_ULE, "rewrite(bvule(t, t_0), identity(t, t_0)) >> true")
{
    if (A != Bt) return false;
    R(m->true_term);
}

// Has no condition, so it accepts whatever BV_ULE term reaches it, and the bvult rules do the rest
// of the work. It turns t1 <= t2 into not (t2 < t1), with the operands exchanged; keeping their
// order would give the wrong relation for equal operands.
TRUX_RULE(GeneratedRewriteRule_bvule_t1_t2__WITH__TO_NOT_bvult_t2_t1__, BV_ULE, "rewrite(bvule(t1, t2), ) >> ~(bvult(t2, t1))")
{
    R(m->make_not(m->make_bv_ult(Bt, A)));
}

TRUX_RULE(GeneratedRewriteRule_bvslt_t_t_0__WITH_t_ID_t_0_TO_FALSE, BV_SLT, "rewrite(bvslt(t, t_0), identity(t, t_0)) >> false")
{
    if (A != Bt) return false;
    R(m->false_term);
}

// A two's complement number is negative exactly when its top bit is 1. At width 8 the result is
// extract(7, 7, t) == 1, and the 1 has width 1 to agree with the single extracted bit.
TRUX_RULE(GeneratedRewriteRule_bvslt_t_0__WITH___TO__extract_msb_msb_t__EQ_1_, BV_SLT, "rewrite(bvslt(t, 0), (0 == 0), msb=_size(t) - 1_) >> (extract(msb, msb, t) == 1)")
{
    unsigned long w = W(m, A);
    // The width is checked before w - 1 is used as a bit index.
    if (!is0(m, Bt) || w == 0) return false;
    R(m->make_equal(m->make_bv_extract(w - 1, w - 1, A), bvnum(m, 1, 1)));
}

TRUX_RULE(GeneratedRewriteRule_bvsle_t_t_0__WITH_t_ID_t_0_TO_TRUE, BV_SLE, "rewrite(bvsle(t, t_0), identity(t, t_0)) >> true")
{
    if (A != Bt) return false;
    R(m->true_term);
}

// The signed counterpart of the bvule rule: it exchanges the operands and negates, so signed
// comparisons are left to the bvslt rules.
TRUX_RULE(GeneratedRewriteRule_bvsle_t1_t2__WITH__TO_NOT_bvslt_t2_t1__, BV_SLE, "rewrite(bvsle(t1, t2), ) >> ~(bvslt(t2, t1))")
{
    R(m->make_not(m->make_bv_slt(Bt, A)));
}

// Brings a numeral to the front, which is where the other addition rules look for it. The test
// that A is no numeral is needed for termination: with two numerals, bvadd(3, 5) would become
// bvadd(5, 3) and then bvadd(3, 5) again.
TRUX_RULE(GeneratedRewriteRule_bvadd_t_c__WITH___TO_bvadd_c_t_, BV_ADD, "rewrite(bvadd(t, c), const(c), ~const(t)) >> bvadd(c, t)")
{
    if (!isnum(m, Bt) || isnum(m, A)) return false;
    R(m->make_bv_add(Bt, A));
}

// The order prec is decided by term ids, with the smaller id going first: children with ids 7 and
// 4 are exchanged, those with 4 and 7 are kept. The comparison is strict, so the exchanged term
// does not match again and the rule cannot run back and forth. A numeral in front keeps its place
// whatever its id is.
TRUX_RULE(GeneratedRewriteRule_bvadd_t1_t2__WITH___TO_bvadd_t2_t1_, BV_ADD, "rewrite(bvadd(t1, t2), ~const(t1), prec(t2, t1)) >> bvadd(t2, t1)")
{
    if (isnum(m, A) || Bt->id >= A->id) return false;
    R(m->make_bv_add(Bt, A));
}

// Looks for 0 in the first position alone; the rule that moves numerals forward takes care of
// bvadd(t, 0).
TRUX_RULE(GeneratedRewriteRule_bvadd_0_t__WITH__TO_t, BV_ADD, "rewrite(bvadd(0, t), (0 == 0)) >> t")
{
    if (!is0(m, A)) return false;
    R(Bt);
}

// Needs the negation as second child and t itself, by pointer, below it. The 0 takes its width
// from the root.
TRUX_RULE(GeneratedRewriteRule_bvadd_t_bvneg_t_0___WITH_t_ID_t_0_TO_0, BV_ADD, "rewrite(bvadd(t, bvneg(t_0)), identity(t, t_0)) >> 0")
{
    if (!m->is_bv_neg(Bt->symbol) || Bt->children[0] != A) return false;
    R(bvnum(m, 0, W(m, t)));
}

// Two numerals at the head of nested sums are joined: bvadd(3, bvadd(5, t)) becomes bvadd(bvadd(3,
// 5), t), whose inner sum has nothing but numerals. Addition modulo 2^w is associative, so an
// overflow in c1 + c2 does no harm: 200 + 100 at width 8 is 44, and 44 + t equals 200 + (100 + t).
TRUX_RULE(GeneratedRewriteRule_bvadd_c1_bvadd_c2_t___WITH___TO_bvadd_bvadd_c1_c2__t_, BV_ADD, "rewrite(bvadd(c1, bvadd(c2, t)), const(c1), const(c2)) >> bvadd(bvadd(c1, c2), t)")
{
    if (!isnum(m, A) || !m->is_bv_add(Bt->symbol) || !isnum(m, C(Bt, 0))) return false;
    R(m->make_bv_add(m->make_bv_add(A, C(Bt, 0)), C(Bt, 1)));
}

// Pulls a numeral out of a sum on the left, so that it stands at the head of the whole chain.
// Combined with the mirrored rule after it and the rule that joins two leading numerals, the
// numerals of a nested sum gather in one place.
TRUX_RULE(GeneratedRewriteRule_bvadd_bvadd_c_t1__t2__WITH__TO_bvadd_c_bvadd_t1_t2__, BV_ADD, "rewrite(bvadd(bvadd(c, t1), t2), const(c)) >> bvadd(c, bvadd(t1, t2))")
{
    if (!m->is_bv_add(A->symbol) || !isnum(m, C(A, 0))) return false;
    const Term_ *c = C(A, 0), *t1 = C(A, 1);
    R(m->make_bv_add(c, m->make_bv_add(t1, Bt)));
}

// A numeral as t2 would fit this pattern as well, but the rule that joins c1 and c2 is registered
// earlier and takes that case. Here it would just exchange the places of the two numerals and make
// no progress.
TRUX_RULE(GeneratedRewriteRule_bvadd_t2_bvadd_c_t1___WITH__TO_bvadd_c_bvadd_t1_t2__, BV_ADD, "rewrite(bvadd(t2, bvadd(c, t1)), const(c)) >> bvadd(c, bvadd(t1, t2))")
{
    if (!m->is_bv_add(Bt->symbol) || !isnum(m, C(Bt, 0))) return false;
    const Term_ *c = C(Bt, 0), *t1 = C(Bt, 1);
    R(m->make_bv_add(c, m->make_bv_add(t1, A)));
}

// At width 1 the numeral 2 does not exist, as it would be reduced to 0, hence the size condition.
// For wider terms the product built here has a power of two in front and is thus a match for the
// shift rule: bvadd(t, t) ends as t shifted left by 1.
TRUX_RULE(GeneratedRewriteRule_bvadd_t_t_0__WITH_t_ID_t_0__TO_bvmul_2_t_, BV_ADD, "rewrite(bvadd(t, t_0), identity(t, t_0), (size(t) > 1)) >> bvmul(2, t)")
{
    if (A != Bt || W(m, A) <= 1) return false;
    R(m->make_bv_mul(bvnum(m, 2, W(m, A)), A));
}

// Factors out a common numeral. Both factors have to be the same term object, and the distributive
// law holds modulo 2^w, so no overflow check is needed.
TRUX_RULE(GeneratedRewriteRule_bvadd_bvmul_c1_t1__bvmul_c2_t2___WITH___c1_ID_c2_TO_bvmul_c1_bvadd_t1_t2__, BV_ADD, "rewrite(bvadd(bvmul(c1, t1), bvmul(c2, t2)), const(c1), const(c2), identity(c1, c2)) >> bvmul(c1, bvadd(t1, t2))")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(Bt->symbol) || !isnum(m, C(A, 0)) || !isnum(m, C(Bt, 0)) || C(A, 0) != C(Bt, 0)) return false;
    R(m->make_bv_mul(C(A, 0), m->make_bv_add(C(A, 1), C(Bt, 1))));
}

// Adds the coefficients of the same term: at width 8, 200 * t + 100 * t becomes 44 * t, because
// 300 modulo 256 is 44. The wrapped coefficient is still right, since the product is taken modulo
// 256 as well.
TRUX_RULE(GeneratedRewriteRule_bvadd_bvmul_c1_t__bvmul_c2_t_0___WITH___t_ID_t_0_TO_bvmul_bvadd_c1_c2__t_, BV_ADD, "rewrite(bvadd(bvmul(c1, t), bvmul(c2, t_0)), const(c1), const(c2), identity(t, t_0)) >> bvmul(bvadd(c1, c2), t)")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(Bt->symbol) || !isnum(m, C(A, 0)) || !isnum(m, C(Bt, 0)) || C(A, 1) != C(Bt, 1)) return false;
    const Term_ *x = C(A, 1);
    R(m->make_bv_mul(m->make_bv_add(C(A, 0), C(Bt, 0)), x));
}

// The first of four rules that factor a shared operand out of two products. Each tests one pairing
// of positions, here first with first, so together they cover the four places where the shared
// operand can stand. No operand has to be a numeral.
TRUX_RULE(GeneratedRewriteRule_bvadd_bvmul_t1_t2__bvmul_t_0_t3___WITH_t1_ID_t_0_TO_bvmul_t1_bvadd_t2_t3__, BV_ADD, "rewrite(bvadd(bvmul(t1, t2), bvmul(t_0, t3)), identity(t1, t_0)) >> bvmul(t1, bvadd(t2, t3))")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(Bt->symbol) || C(A, 0) != C(Bt, 0)) return false;
    R(m->make_bv_mul(C(A, 0), m->make_bv_add(C(A, 1), C(Bt, 1))));
}

// Pairs the first operand of the left product with the second of the right, so what remains of the
// right product is its child 0.
TRUX_RULE(GeneratedRewriteRule_bvadd_bvmul_t1_t2__bvmul_t3_t_0___WITH_t1_ID_t_0_TO_bvmul_t1_bvadd_t2_t3__, BV_ADD, "rewrite(bvadd(bvmul(t1, t2), bvmul(t3, t_0)), identity(t1, t_0)) >> bvmul(t1, bvadd(t2, t3))")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(Bt->symbol) || C(A, 0) != C(Bt, 1)) return false;
    R(m->make_bv_mul(C(A, 0), m->make_bv_add(C(A, 1), C(Bt, 0))));
}

// Pairs the second operand on the left with the first on the right, leaving child 0 of A and child
// 1 of Bt to be added.
TRUX_RULE(GeneratedRewriteRule_bvadd_bvmul_t1_t2__bvmul_t_0_t3___WITH_t2_ID_t_0_TO_bvmul_t2_bvadd_t1_t3__, BV_ADD, "rewrite(bvadd(bvmul(t1, t2), bvmul(t_0, t3)), identity(t2, t_0)) >> bvmul(t2, bvadd(t1, t3))")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(Bt->symbol) || C(A, 1) != C(Bt, 0)) return false;
    R(m->make_bv_mul(C(A, 1), m->make_bv_add(C(A, 0), C(Bt, 1))));
}

// Pairs second with second. When both products have a numeral in front, the rule that adds
// coefficients is registered earlier and sees the term first.
TRUX_RULE(GeneratedRewriteRule_bvadd_bvmul_t1_t2__bvmul_t3_t_0___WITH_t2_ID_t_0_TO_bvmul_t2_bvadd_t1_t3__, BV_ADD, "rewrite(bvadd(bvmul(t1, t2), bvmul(t3, t_0)), identity(t2, t_0)) >> bvmul(t2, bvadd(t1, t3))")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(Bt->symbol) || C(A, 1) != C(Bt, 1)) return false;
    R(m->make_bv_mul(C(A, 1), m->make_bv_add(C(A, 0), C(Bt, 0))));
}

// One-bit addition drops its carry, so 1 + 1 = 0 and the sum is the exclusive or. This also serves
// bvadd(t, t) at width 1, which the doubling rule refuses: it becomes bvxor(t, t), and the xor
// rules turn that into 0.
TRUX_RULE(GeneratedRewriteRule_bvadd_t1_t2__WITH__TO_bvxor_t1_t2_, BV_ADD, "rewrite(bvadd(t1, t2), (size(t1) == 1)) >> bvxor(t1, t2)")
{
    if (W(m, A) != 1) return false;
    R(m->make_bv_xor(A, Bt));
}

TRUX_RULE(GeneratedRewriteRule_bvsub_t_t_0__WITH_t_ID_t_0_TO_0, BV_SUB, "rewrite(bvsub(t, t_0), identity(t, t_0)) >> 0")
{
    if (A != Bt) return false;
    R(bvnum(m, 0, W(m, t)));
}

// Matches without a condition, so subtraction is expressed through addition and negation and needs
// no further rules of its own. A bvsub constructed by one of the equality rules below meets this
// rule too.
TRUX_RULE(GeneratedRewriteRule_bvsub_t1_t2__WITH__TO_bvadd_t1_bvneg_t2__, BV_SUB, "rewrite(bvsub(t1, t2), ) >> bvadd(t1, bvneg(t2))")
{
    R(m->make_bv_add(A, m->make_bv_neg(Bt)));
}

// As for addition, the numeral moves to the front, and two numerals are left as they are so that
// they do not change places endlessly.
TRUX_RULE(GeneratedRewriteRule_bvmul_t_c__WITH___TO_bvmul_c_t_, BV_MUL, "rewrite(bvmul(t, c), const(c), ~const(t)) >> bvmul(c, t)")
{
    if (!isnum(m, Bt) || isnum(m, A)) return false;
    R(m->make_bv_mul(Bt, A));
}

// Orders the factors by id with the same strict comparison as for sums, so an exchange happens at
// most once for a pair.
TRUX_RULE(GeneratedRewriteRule_bvmul_t1_t2__WITH___TO_bvmul_t2_t1_, BV_MUL, "rewrite(bvmul(t1, t2), ~const(t1), prec(t2, t1)) >> bvmul(t2, t1)")
{
    if (isnum(m, A) || Bt->id >= A->id) return false;
    R(m->make_bv_mul(Bt, A));
}

// The multiplication rules look at the first child for 0, 1 and powers of two, and so depend on
// the two ordering rules before them.
TRUX_RULE(GeneratedRewriteRule_bvmul_0_t__WITH__TO_0, BV_MUL, "rewrite(bvmul(0, t), (0 == 0)) >> 0")
{
    if (!is0(m, A)) return false;
    R(bvnum(m, 0, W(m, t)));
}

TRUX_RULE(GeneratedRewriteRule_bvmul_1_t__WITH__TO_t, BV_MUL, "rewrite(bvmul(1, t), (1 == 1)) >> t")
{
    if (!is1(m, A)) return false;
    R(Bt);
}

// Replaces a product by a shift of the exponent: bvmul(8, t) becomes t shifted left by 3. The
// numeral 1 is 2^0 and would fit too, but the rule for 1 is registered before this one and gives t
// directly. A numeral of width w is below 2^w, so n is below w and can be written at the width of
// Bt.
TRUX_RULE(GeneratedRewriteRule_bvmul_t1_t2__WITH__TO_bvlshl_t2_n_, BV_MUL, "rewrite(bvmul(t1, t2), pow2(t1, n)) >> bvlshl(t2, n)")
{
    unsigned long n = 0;
    if (!pow2(m, A, &n)) return false;
    R(m->make_bv_lshl(Bt, bvnum(m, static_cast<long>(n), W(m, Bt))));
}

// Spreads a factor over a sum only if the sum starts with a numeral, so that c1 * c2 is a product
// of numerals: 3 * (5 + t) becomes 15 + 3 * t. The factoring rule for sums wants a product on both
// sides, and the folded 15 is none, so the two do not undo each other. A power of two as c1 is
// caught earlier by the shift rule.
TRUX_RULE(GeneratedRewriteRule_bvmul_c1_bvadd_c2_t___WITH___TO_bvadd_bvmul_c1_c2__bvmul_c1_t__, BV_MUL, "rewrite(bvmul(c1, bvadd(c2, t)), const(c1), const(c2)) >> bvadd(bvmul(c1, c2), bvmul(c1, t))")
{
    if (!isnum(m, A) || !m->is_bv_add(Bt->symbol) || !isnum(m, C(Bt, 0))) return false;
    const Term_ *c2 = C(Bt, 0), *x = C(Bt, 1);
    R(m->make_bv_add(m->make_bv_mul(A, c2), m->make_bv_mul(A, x)));
}

// Joins nested coefficients: 3 * (5 * t) becomes 15 * t. The product is taken modulo 2^w, which is
// sound since multiplication of bit-vectors is associative.
TRUX_RULE(GeneratedRewriteRule_bvmul_c1_bvmul_c2_t___WITH___TO_bvmul_bvmul_c1_c2__t_, BV_MUL, "rewrite(bvmul(c1, bvmul(c2, t)), const(c1), const(c2)) >> bvmul(bvmul(c1, c2), t)")
{
    if (!isnum(m, A) || !m->is_bv_mul(Bt->symbol) || !isnum(m, C(Bt, 0))) return false;
    const Term_ *x = C(Bt, 1);
    R(m->make_bv_mul(m->make_bv_mul(A, C(Bt, 0)), x));
}

// Lifts a numeral out of an inner product. If t1 is a numeral itself, the preceding rule, being
// registered earlier, joins the two instead; lifting would merely exchange them.
TRUX_RULE(GeneratedRewriteRule_bvmul_t1_bvmul_c_t2___WITH__TO_bvmul_c_bvmul_t1_t2__, BV_MUL, "rewrite(bvmul(t1, bvmul(c, t2)), const(c)) >> bvmul(c, bvmul(t1, t2))")
{
    if (!m->is_bv_mul(Bt->symbol) || !isnum(m, C(Bt, 0))) return false;
    const Term_ *c = C(Bt, 0), *t2 = C(Bt, 1);
    R(m->make_bv_mul(c, m->make_bv_mul(A, t2)));
}

// The mirrored form, with the inner product on the left. The remaining factors are combined as t1
// * t2, that is Bt first, giving the same shape as the rule above.
TRUX_RULE(GeneratedRewriteRule_bvmul_bvmul_c_t2__t1__WITH__TO_bvmul_c_bvmul_t1_t2__, BV_MUL, "rewrite(bvmul(bvmul(c, t2), t1), const(c)) >> bvmul(c, bvmul(t1, t2))")
{
    if (!m->is_bv_mul(A->symbol) || !isnum(m, C(A, 0))) return false;
    const Term_ *c = C(A, 0), *t2 = C(A, 1);
    R(m->make_bv_mul(c, m->make_bv_mul(Bt, t2)));
}

TRUX_RULE(GeneratedRewriteRule_bvudiv_t_1__WITH__TO_t, BV_UDIV, "rewrite(bvudiv(t, 1), (1 == 1)) >> t")
{
    if (!is1(m, Bt)) return false;
    R(A);
}

// Unsigned division by 2^n drops the n lowest bits, so t divided by 8 is a logical shift right by
// 3. A divisor of 0 does not get here, as pow2 rejects it. There is no such rule for signed
// division, where a shift would round a negative quotient the other way: -1 / 2 is 0, but an
// arithmetic shift gives -1.
TRUX_RULE(GeneratedRewriteRule_bvudiv_t1_t2__WITH__TO_bvlshr_t1_n_, BV_UDIV, "rewrite(bvudiv(t1, t2), pow2(t2, n)) >> bvlshr(t1, n)")
{
    unsigned long n = 0;
    if (!pow2(m, Bt, &n)) return false;
    R(m->make_bv_lshr(A, bvnum(m, static_cast<long>(n), W(m, A))));
}

// Holds at width 1 too, where the numeral 1 read as signed is -1: negation modulo 2 leaves a
// single bit unchanged.
TRUX_RULE(GeneratedRewriteRule_bvsdiv_t_1__WITH__TO_t, BV_SDIV, "rewrite(bvsdiv(t, 1), (1 == 1)) >> t")
{
    if (!is1(m, Bt)) return false;
    R(A);
}

// A remainder modulo 1 is 0 for every dividend, so t is dropped altogether.
TRUX_RULE(GeneratedRewriteRule_bvurem_t_1__WITH__TO_0, BV_UREM, "rewrite(bvurem(t, 1), (1 == 1)) >> 0")
{
    if (!is1(m, Bt)) return false;
    R(bvnum(m, 0, W(m, t)));
}

// The signed remainder by 1 is 0 as well, and at width 1, where the divisor reads as -1, it is
// still 0.
TRUX_RULE(GeneratedRewriteRule_bvsrem_t_1__WITH__TO_0, BV_SREM, "rewrite(bvsrem(t, 1), (1 == 1)) >> 0")
{
    if (!is1(m, Bt)) return false;
    R(bvnum(m, 0, W(m, t)));
}

// Holds for whatever amount is shifted by, numeral or not, so Bt is not inspected.
TRUX_RULE(GeneratedRewriteRule_bvlshl_0_t__WITH__TO_0, BV_LSHL, "rewrite(bvlshl(0, t), (0 == 0)) >> 0")
{
    if (!is0(m, A)) return false;
    R(bvnum(m, 0, W(m, t)));
}

TRUX_RULE(GeneratedRewriteRule_bvlshl_t_0__WITH__TO_t, BV_LSHL, "rewrite(bvlshl(t, 0), (0 == 0)) >> t")
{
    if (!is0(m, Bt)) return false;
    R(A);
}

// Once the amount reaches the width, no bit of t1 is left: at width 8 a shift by 8 or by 200 gives
// 0. The amount is compared by its value, which may be far larger than the width.
TRUX_RULE(GeneratedRewriteRule_bvlshl_t1_t2__WITH__TO_0, BV_LSHL, "rewrite(bvlshl(t1, t2), (size(t1) <= t2)) >> 0")
{
    if (!width_le_value(m, A, Bt)) return false;
    R(bvnum(m, 0, W(m, t)));
}

// Moving bits does not mix them, so a shift can be taken inside a bitwise operation. The amount
// has to be a numeral; both halves then shift by the same term Bt. The rules for an amount of 0
// and for an amount of at least the width come earlier in the registration order.
TRUX_RULE(GeneratedRewriteRule_bvlshl_bvor_t1_t2__c__WITH__TO_bvor_bvlshl_t1_c__bvlshl_t2_c__, BV_LSHL, "rewrite(bvlshl(bvor(t1, t2), c), const(c)) >> bvor(bvlshl(t1, c), bvlshl(t2, c))")
{
    if (!m->is_bv_or(A->symbol) || !isnum(m, Bt)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    R(m->make_bv_or(m->make_bv_lshl(t1, Bt), m->make_bv_lshl(t2, Bt)));
}

// The conjunction also holds at the vacated low positions, since 0 & 0 = 0 there.
TRUX_RULE(GeneratedRewriteRule_bvlshl_bvand_t1_t2__c__WITH__TO_bvand_bvlshl_t1_c__bvlshl_t2_c__, BV_LSHL, "rewrite(bvlshl(bvand(t1, t2), c), const(c)) >> bvand(bvlshl(t1, c), bvlshl(t2, c))")
{
    if (!m->is_bv_and(A->symbol) || !isnum(m, Bt)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    R(m->make_bv_and(m->make_bv_lshl(t1, Bt), m->make_bv_lshl(t2, Bt)));
}

TRUX_RULE(GeneratedRewriteRule_bvlshr_0_t__WITH__TO_0, BV_LSHR, "rewrite(bvlshr(0, t), (0 == 0)) >> 0")
{
    if (!is0(m, A)) return false;
    R(bvnum(m, 0, W(m, t)));
}

TRUX_RULE(GeneratedRewriteRule_bvlshr_t_0__WITH__TO_t, BV_LSHR, "rewrite(bvlshr(t, 0), (0 == 0)) >> t")
{
    if (!is0(m, Bt)) return false;
    R(A);
}

// Logical right shifts fill with zeros, so an amount of at least the width leaves nothing. The
// arithmetic shift has no counterpart of this rule, because there the result would be made of
// copies of the sign bit.
TRUX_RULE(GeneratedRewriteRule_bvlshr_t1_t2__WITH__TO_0, BV_LSHR, "rewrite(bvlshr(t1, t2), (size(t1) <= t2)) >> 0")
{
    if (!width_le_value(m, A, Bt)) return false;
    R(bvnum(m, 0, W(m, t)));
}

// The same distribution as for left shifts, now with zeros entering at the top; 0 | 0 = 0 keeps
// those positions right.
TRUX_RULE(GeneratedRewriteRule_bvlshr_bvor_t1_t2__c__WITH__TO_bvor_bvlshr_t1_c__bvlshr_t2_c__, BV_LSHR, "rewrite(bvlshr(bvor(t1, t2), c), const(c)) >> bvor(bvlshr(t1, c), bvlshr(t2, c))")
{
    if (!m->is_bv_or(A->symbol) || !isnum(m, Bt)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    R(m->make_bv_or(m->make_bv_lshr(t1, Bt), m->make_bv_lshr(t2, Bt)));
}

TRUX_RULE(GeneratedRewriteRule_bvlshr_bvand_t1_t2__c__WITH__TO_bvand_bvlshr_t1_c__bvlshr_t2_c__, BV_LSHR, "rewrite(bvlshr(bvand(t1, t2), c), const(c)) >> bvand(bvlshr(t1, c), bvlshr(t2, c))")
{
    if (!m->is_bv_and(A->symbol) || !isnum(m, Bt)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    R(m->make_bv_and(m->make_bv_lshr(t1, Bt), m->make_bv_lshr(t2, Bt)));
}

// Exclusive or can be split as well, because 0 ^ 0 = 0 at the positions filled by the shift.
TRUX_RULE(GeneratedRewriteRule_bvlshr_bvxor_t1_t2__c__WITH__TO_bvxor_bvlshr_t1_c__bvlshr_t2_c__, BV_LSHR, "rewrite(bvlshr(bvxor(t1, t2), c), const(c)) >> bvxor(bvlshr(t1, c), bvlshr(t2, c))")
{
    if (!m->is_bv_xor(A->symbol) || !isnum(m, Bt)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    R(m->make_bv_xor(m->make_bv_lshr(t1, Bt), m->make_bv_lshr(t2, Bt)));
}

// The sign bit of 0 is 0, so every bit shifted in is 0 too.
TRUX_RULE(GeneratedRewriteRule_bvashr_0_t__WITH__TO_0, BV_ASHR, "rewrite(bvashr(0, t), (0 == 0)) >> 0")
{
    if (!is0(m, A)) return false;
    R(bvnum(m, 0, W(m, t)));
}

// The sign bit of all ones is 1, so ones are shifted in and the value stays the same for every
// amount.
TRUX_RULE(GeneratedRewriteRule_bvashr_ALL1_t__WITH__TO_ALL1, BV_ASHR, "rewrite(bvashr(-1, t), (-1 == -1)) >> -1")
{
    if (!isall1(m, A)) return false;
    R(bvnum(m, -1, W(m, t)));
}

TRUX_RULE(GeneratedRewriteRule_bvashr_t_0__WITH__TO_t, BV_ASHR, "rewrite(bvashr(t, 0), (0 == 0)) >> t")
{
    if (!is0(m, Bt)) return false;
    R(A);
}

// Two arithmetic shifts in a row become one with the sum of the amounts, provided that the sum can
// be written at width w.
TRUX_RULE(GeneratedRewriteRule_bvashr_bvashr_t_c1__c2__WITH____TO_bvashr_t_bvadd_c1_c2__, BV_ASHR, "rewrite(bvashr(bvashr(t, c1), c2), const(c1), const(c2), fits(size(t), _c1 + c2_)) >> bvashr(t, bvadd(c1, c2))")
{
    if (!m->is_bv_ashr(A->symbol) || !isnum(m, C(A, 1)) || !isnum(m, Bt)) return false;
    unsigned long w = W(m, C(A, 0));
    QNumber c1, c2;
    // The results of num_value are not tested here, because both terms have just been found to be
    // numerals.
    num_value(m, C(A, 1), &c1);
    num_value(m, Bt, &c2);
    // Without this check the addition of the amounts could wrap. At width 4, shifts by 9 and 8 add
    // up to 17, which is stored as 1: a shift by 1 would replace one that leaves nothing but sign
    // bits. A sum between w and 2^w - 1 is fine, since it fills with the sign as well.
    if (w == 0 || !fits(w, c1 + c2)) return false;
    const Term_ *x = C(A, 0), *a1 = C(A, 1);
    R(m->make_bv_ashr(x, m->make_bv_add(a1, Bt)));
}

// The rotation amount is a parameter of the symbol and not a child, so it is read from t->symbol.
// The return value of that call is ignored because BV_ROL, the tag given by get_applicant, says
// the root is a rotate-left.
TRUX_RULE(GeneratedRewriteRule_bvrol_n_1_t__WITH__TO_t, BV_ROL, "rewrite(bvrol(n_1, t), (n_1 == 0)) >> t")
{
    unsigned long n = 0;
    m->is_bv_rotate_left(t->symbol, &n);
    if (n != 0) return false;
    R(A);
}

// A rotation by the whole width returns each bit to its place. Larger multiples of the width are
// first reduced by the rule that follows.
TRUX_RULE(GeneratedRewriteRule_bvrol_n_t__WITH__TO_t, BV_ROL, "rewrite(bvrol(n, t), (n == size(t))) >> t")
{
    unsigned long n = 0;
    m->is_bv_rotate_left(t->symbol, &n);
    unsigned long w = W(m, A);
    if (w == 0 || n != w) return false;
    R(A);
}

// Brings an amount above the width down by whole widths. The equality rule takes n == w, so here n
// - w is at least 1, or the remainder is used if n is many widths above w.
TRUX_RULE(GeneratedRewriteRule_bvrol_n_t__WITH___TO_bvrol_w2_t_, BV_ROL, "rewrite(bvrol(n, t), (size(t) < n), w2=_n - size(t)_) >> bvrol(w2, t)")
{
    unsigned long n = 0;
    m->is_bv_rotate_left(t->symbol, &n);
    unsigned long w = W(m, A);
    if (w == 0 || !(w < n)) return false;
    R(m->make_bv_rotate_left(rotation_less_width(n, w), A));
}

// Two rotations in the same direction add up: at width 8, 5 after 6 gives 11, and the rule for
// amounts above the width then makes it 3. The sum is built unreduced and left to that rule.
TRUX_RULE(GeneratedRewriteRule_bvrol_n1_bvrol_n2_t___WITH__TO_bvrol_w_t_, BV_ROL, "rewrite(bvrol(n1, bvrol(n2, t)), w=_n1 + n2_) >> bvrol(w, t)")
{
    unsigned long n1 = 0, n2 = 0;
    m->is_bv_rotate_left(t->symbol, &n1);
    if (!m->is_bv_rotate_left(A->symbol, &n2)) return false;
    // A sum that wraps around the word would rotate by the wrong amount:
    // bvrol(2, bvrol(18446744073709551614, x)) at width 3, the inner one
    // built without simplification, would become x instead of bvrol(1, x).
    if (n2 > ~0UL - n1) return false;
    R(m->make_bv_rotate_left(n1 + n2, C(A, 0)));
}

TRUX_RULE(GeneratedRewriteRule_bvror_n_2_t__WITH__TO_t, BV_ROR, "rewrite(bvror(n_2, t), (n_2 == 0)) >> t")
{
    unsigned long n = 0;
    m->is_bv_rotate_right(t->symbol, &n);
    if (n != 0) return false;
    R(A);
}

// Rotate-right has the same four rules as rotate-left: amount 0, amount equal to the width, amount
// above the width, and a nested rotation. A change to one direction usually belongs in the other
// as well.
TRUX_RULE(GeneratedRewriteRule_bvror_n_t__WITH__TO_t, BV_ROR, "rewrite(bvror(n, t), (n == size(t))) >> t")
{
    unsigned long n = 0;
    m->is_bv_rotate_right(t->symbol, &n);
    unsigned long w = W(m, A);
    if (w == 0 || n != w) return false;
    R(A);
}

// The reduction is shared with rotate-left, since subtracting a whole width leaves either rotation
// the same. The check that w is not 0 protects the division in the helper.
TRUX_RULE(GeneratedRewriteRule_bvror_n_t__WITH___TO_bvror_w2_t_, BV_ROR, "rewrite(bvror(n, t), (size(t) < n), w2=_n - size(t)_) >> bvror(w2, t)")
{
    unsigned long n = 0;
    m->is_bv_rotate_right(t->symbol, &n);
    unsigned long w = W(m, A);
    if (w == 0 || !(w < n)) return false;
    R(m->make_bv_rotate_right(rotation_less_width(n, w), A));
}

// Merges rotations to the right only with rotations to the right; a rotate-left below does not
// match and the term stays as it is.
TRUX_RULE(GeneratedRewriteRule_bvror_n1_bvror_n2_t___WITH__TO_bvror_w_t_, BV_ROR, "rewrite(bvror(n1, bvror(n2, t)), w=_n1 + n2_) >> bvror(w, t)")
{
    unsigned long n1 = 0, n2 = 0;
    m->is_bv_rotate_right(t->symbol, &n1);
    if (!m->is_bv_rotate_right(A->symbol, &n2)) return false;
    // A sum that wraps around the word would rotate by the wrong amount
    // (as for rotate-left: bvror(2, bvror(18446744073709551614, x))).
    if (n2 > ~0UL - n1) return false;
    R(m->make_bv_rotate_right(n1 + n2, C(A, 0)));
}

// Puts a mask in front, where the rules for 0, all ones and nested masks expect it.
TRUX_RULE(GeneratedRewriteRule_bvand_t_c__WITH___TO_bvand_c_t_, BV_AND, "rewrite(bvand(t, c), const(c), ~const(t)) >> bvand(c, t)")
{
    if (!isnum(m, Bt) || isnum(m, A)) return false;
    R(m->make_bv_and(Bt, A));
}

// Orders by id as in the bvadd rule. The strict comparison also leaves bvand(t, t) alone, so it
// goes on to the rule for identical operands.
TRUX_RULE(GeneratedRewriteRule_bvand_t1_t2__WITH___TO_bvand_t2_t1_, BV_AND, "rewrite(bvand(t1, t2), ~const(t1), prec(t2, t1)) >> bvand(t2, t1)")
{
    if (isnum(m, A) || Bt->id >= A->id) return false;
    R(m->make_bv_and(Bt, A));
}

TRUX_RULE(GeneratedRewriteRule_bvand_0_t__WITH__TO_0, BV_AND, "rewrite(bvand(0, t), (0 == 0)) >> 0")
{
    if (!is0(m, A)) return false;
    R(bvnum(m, 0, W(m, t)));
}

TRUX_RULE(GeneratedRewriteRule_bvand_ALL1_t__WITH__TO_t, BV_AND, "rewrite(bvand(-1, t), (-1 == -1)) >> t")
{
    if (!isall1(m, A)) return false;
    R(Bt);
}

TRUX_RULE(GeneratedRewriteRule_bvand_t_t_0__WITH_t_ID_t_0_TO_t, BV_AND, "rewrite(bvand(t, t_0), identity(t, t_0)) >> t")
{
    if (A != Bt) return false;
    R(A);
}

// No bit is set in both t and its complement, so the conjunction is 0. Only the order with the
// complement second is tested.
TRUX_RULE(GeneratedRewriteRule_bvand_t_bvnot_t_0___WITH_t_ID_t_0_TO_0, BV_AND, "rewrite(bvand(t, bvnot(t_0)), identity(t, t_0)) >> 0")
{
    if (!m->is_bv_not(Bt->symbol) || C(Bt, 0) != A) return false;
    R(bvnum(m, 0, W(m, t)));
}

// Cuts a numeral mask at the seam of a concatenation, so each part gets the mask bits at its own
// positions. With an 8-bit mask and a t2 of width 3, t1 is masked with bits 7 to 3 and t2 with
// bits 2 to 0.
TRUX_RULE(GeneratedRewriteRule_bvand_c_concat_t1_t2___WITH_____TO_concat_bvand_extract_w_w2_c__t1__bvand_extract_w3_n_3_c__t2__, BV_AND, "rewrite(bvand(c, concat(t1, t2)), const(c), w=_size(c) - 1_, w2=size(t2), w3=_size(t2) - 1_) >> concat(bvand(extract(w, w2, c), t1), bvand(extract(w3, n_3, c), t2))")
{
    if (!m->is_bv_concat(Bt->symbol) || !isnum(m, A)) return false;
    // t2 is the low part of the concatenation, so its width is the position of the seam. The mask
    // is as wide as the whole concatenation, which makes wc - w2 the width of t1.
    unsigned long wc = W(m, A), w2 = W(m, C(Bt, 1));
    // A part of width 0 has no bits of the mask: its extract would be the
    // empty range [w2 - 1 : 0] or [wc - 1 : w2] and throw, as for
    // bvand(5:4, concat(a4, e0)) and bvand(5:4, concat(e0, a4)).
    if (w2 == 0 || wc == w2) return false;
    const Term_ *t1 = C(Bt, 0), *t2 = C(Bt, 1);
    // The high part is finished before the low part is begun. As two arguments of one call their
    // order would be left to the compiler, since C++ does not fix the order in which arguments are
    // evaluated.
    const Term_ *hi = m->make_bv_and(m->make_bv_extract(wc - 1, w2, A), t1);
    const Term_ *lo = m->make_bv_and(m->make_bv_extract(w2 - 1, 0, A), t2);
    R(m->make_bv_concat(hi, lo));
}

// Pushes an outer mask into both masked halves of a disjunction, where it can be joined with the
// masks already there. With c1 = 15, c2 = 60 and c3 = 240 the new masks are 12 and 0, so the
// second half vanishes.
TRUX_RULE(GeneratedRewriteRule_bvand_c1_bvor_bvand_c2_t1__bvand_c3_t2____WITH____TO_bvor_bvand_bvand_c1_c2__t1__bvand_bvand_c1_c3__t2__, BV_AND, "rewrite(bvand(c1, bvor(bvand(c2, t1), bvand(c3, t2))), const(c1), const(c2), const(c3)) >> bvor(bvand(bvand(c1, c2), t1), bvand(bvand(c1, c3), t2))")
{
    if (!m->is_bv_or(Bt->symbol)) return false;
    const Term_ *p = C(Bt, 0), *q = C(Bt, 1);
    // p and q are asked for their symbols first; their child 0 is read as a mask only after both
    // are known to be conjunctions.
    if (!m->is_bv_and(p->symbol) || !m->is_bv_and(q->symbol) || !isnum(m, A) || !isnum(m, C(p, 0)) || !isnum(m, C(q, 0))) return false;
    const Term_ *l = m->make_bv_and(m->make_bv_and(A, C(p, 0)), C(p, 1));
    const Term_ *r = m->make_bv_and(m->make_bv_and(A, C(q, 0)), C(q, 1));
    R(m->make_bv_or(l, r));
}

// Masks combine by intersection: 15 applied after 60 is the same as 12 applied once.
TRUX_RULE(GeneratedRewriteRule_bvand_c1_bvand_c2_t___WITH___TO_bvand_bvand_c1_c2__t_, BV_AND, "rewrite(bvand(c1, bvand(c2, t)), const(c1), const(c2)) >> bvand(bvand(c1, c2), t)")
{
    if (!isnum(m, A) || !m->is_bv_and(Bt->symbol) || !isnum(m, C(Bt, 0))) return false;
    const Term_ *x = C(Bt, 1);
    R(m->make_bv_and(m->make_bv_and(A, C(Bt, 0)), x));
}

TRUX_RULE(GeneratedRewriteRule_bvand_concat_t1_t2__concat_t3_t4___WITH__TO_concat_bvand_t1_t3__bvand_t2_t4__, BV_AND, "rewrite(bvand(concat(t1, t2), concat(t3, t4)), (size(t1) == size(t3))) >> concat(bvand(t1, t3), bvand(t2, t4))")
{
    if (!m->is_bv_concat(A->symbol) || !m->is_bv_concat(Bt->symbol)) return false;
    // Both operands have the same total width, so equal high parts imply equal low parts. If the
    // seams were at different positions, the parts would not line up bit by bit and could not be
    // paired.
    if (W(m, C(A, 0)) != W(m, C(Bt, 0))) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1), *t3 = C(Bt, 0), *t4 = C(Bt, 1);
    const Term_ *hi = m->make_bv_and(t1, t3);
    R(m->make_bv_concat(hi, m->make_bv_and(t2, t4)));
}

TRUX_RULE(GeneratedRewriteRule_bvor_t_c__WITH___TO_bvor_c_t_, BV_OR, "rewrite(bvor(t, c), const(c), ~const(t)) >> bvor(c, t)")
{
    if (!isnum(m, Bt) || isnum(m, A)) return false;
    R(m->make_bv_or(Bt, A));
}

// Ordering for disjunctions, following the same scheme as sums, products and conjunctions:
// numerals in front, then the smaller id.
TRUX_RULE(GeneratedRewriteRule_bvor_t1_t2__WITH___TO_bvor_t2_t1_, BV_OR, "rewrite(bvor(t1, t2), ~const(t1), prec(t2, t1)) >> bvor(t2, t1)")
{
    if (isnum(m, A) || Bt->id >= A->id) return false;
    R(m->make_bv_or(Bt, A));
}

TRUX_RULE(GeneratedRewriteRule_bvor_0_t__WITH__TO_t, BV_OR, "rewrite(bvor(0, t), (0 == 0)) >> t")
{
    if (!is0(m, A)) return false;
    R(Bt);
}

// Every bit is already set, so t has no influence on the result.
TRUX_RULE(GeneratedRewriteRule_bvor_ALL1_t__WITH__TO_ALL1, BV_OR, "rewrite(bvor(-1, t), (-1 == -1)) >> -1")
{
    if (!isall1(m, A)) return false;
    R(bvnum(m, -1, W(m, t)));
}

TRUX_RULE(GeneratedRewriteRule_bvor_t_t_0__WITH_t_ID_t_0_TO_t, BV_OR, "rewrite(bvor(t, t_0), identity(t, t_0)) >> t")
{
    if (A != Bt) return false;
    R(A);
}

// Collects the set bits of two numerals in one: 12 | (3 | t) becomes 15 | t.
TRUX_RULE(GeneratedRewriteRule_bvor_c1_bvor_c2_t___WITH___TO_bvor_bvor_c1_c2__t_, BV_OR, "rewrite(bvor(c1, bvor(c2, t)), const(c1), const(c2)) >> bvor(bvor(c1, c2), t)")
{
    if (!isnum(m, A) || !m->is_bv_or(Bt->symbol) || !isnum(m, C(Bt, 0))) return false;
    const Term_ *x = C(Bt, 1);
    R(m->make_bv_or(m->make_bv_or(A, C(Bt, 0)), x));
}

// For each bit one of t and its complement is 1, which makes the disjunction all ones.
TRUX_RULE(GeneratedRewriteRule_bvor_t_bvnot_t_0___WITH_t_ID_t_0_TO_ALL1, BV_OR, "rewrite(bvor(t, bvnot(t_0)), identity(t, t_0)) >> -1")
{
    if (!m->is_bv_not(Bt->symbol) || C(Bt, 0) != A) return false;
    R(bvnum(m, -1, W(m, t)));
}

// Pairs high with high and low with low, and needs the seams at the same position just as the
// conjunction rule does.
TRUX_RULE(GeneratedRewriteRule_bvor_concat_t1_t2__concat_t3_t4___WITH__TO_concat_bvor_t1_t3__bvor_t2_t4__, BV_OR, "rewrite(bvor(concat(t1, t2), concat(t3, t4)), (size(t1) == size(t3))) >> concat(bvor(t1, t3), bvor(t2, t4))")
{
    if (!m->is_bv_concat(A->symbol) || !m->is_bv_concat(Bt->symbol)) return false;
    if (W(m, C(A, 0)) != W(m, C(Bt, 0))) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1), *t3 = C(Bt, 0), *t4 = C(Bt, 1);
    const Term_ *hi = m->make_bv_or(t1, t3);
    R(m->make_bv_concat(hi, m->make_bv_or(t2, t4)));
}

TRUX_RULE(GeneratedRewriteRule_bvor_c1_concat_t_c2___WITH______TO_concat_t_bvor_extract_w_n_4_c1__c2__, BV_OR, "rewrite(bvor(c1, concat(t, c2)), const(c1), const(c2), (c2 == 1), (c2 == 0), w=_size(c2) - 1_) >> concat(t, bvor(extract(w, n_4, c1), c2))")
{
    if (!m->is_bv_concat(Bt->symbol) || !isnum(m, A) || !isnum(m, C(Bt, 1))) return false;
    // The value of c2 would have to be both 1 and 0: the rule never fires.
    if (!is1(m, C(Bt, 1)) || !is0(m, C(Bt, 1))) return false;
    unsigned long w = W(m, C(Bt, 1));
    const Term_ *x = C(Bt, 0), *c2 = C(Bt, 1);
    R(m->make_bv_concat(x, m->make_bv_or(m->make_bv_extract(w - 1, 0, A), c2)));
}

// Recognizes two pieces put together by an or. The extension has zeros above t1, the concatenation
// has zeros below t2, and as the zero part is exactly as wide as t1 the pieces do not overlap.
// With 4-bit x and y, zext(4, x) | concat(y, 0) is concat(y, x).
TRUX_RULE(GeneratedRewriteRule_bvor_zext_n_t1__concat_t2_c___WITH____TO_concat_t2_t1_, BV_OR, "rewrite(bvor(zext(n, t1), concat(t2, c)), const(c), (size(c) == size(t1)), (c == 0)) >> concat(t2, t1)")
{
    if (!m->is_bv_zero_extend(A->symbol) || !m->is_bv_concat(Bt->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(Bt, 0), *c = C(Bt, 1);
    // The width test matters as much as the zero test: with a zero part narrower than t1, bits of
    // t1 and t2 would be combined by the or and the plain concatenation would lose that.
    if (!isnum(m, c) || W(m, c) != W(m, t1) || !is0(m, c)) return false;
    R(m->make_bv_concat(t2, t1));
}

TRUX_RULE(GeneratedRewriteRule_bvxor_t_c__WITH___TO_bvxor_c_t_, BV_XOR, "rewrite(bvxor(t, c), const(c), ~const(t)) >> bvxor(c, t)")
{
    if (!isnum(m, Bt) || isnum(m, A)) return false;
    R(m->make_bv_xor(Bt, A));
}

// Orders operands by id. Identical operands have the same id, are not exchanged, and reach the
// rule that makes them 0.
TRUX_RULE(GeneratedRewriteRule_bvxor_t1_t2__WITH___TO_bvxor_t2_t1_, BV_XOR, "rewrite(bvxor(t1, t2), ~const(t1), prec(t2, t1)) >> bvxor(t2, t1)")
{
    if (isnum(m, A) || Bt->id >= A->id) return false;
    R(m->make_bv_xor(Bt, A));
}

TRUX_RULE(GeneratedRewriteRule_bvxor_0_t__WITH__TO_t, BV_XOR, "rewrite(bvxor(0, t), (0 == 0)) >> t")
{
    if (!is0(m, A)) return false;
    R(Bt);
}

// Exclusive or with all ones flips each bit, so it is written as a bvnot, the form the complement
// rules look for.
TRUX_RULE(GeneratedRewriteRule_bvxor_ALL1_t__WITH__TO_bvnot_t_, BV_XOR, "rewrite(bvxor(-1, t), (-1 == -1)) >> bvnot(t)")
{
    if (!isall1(m, A)) return false;
    R(m->make_bv_not(Bt));
}

TRUX_RULE(GeneratedRewriteRule_bvxor_t_t_0__WITH_t_ID_t_0_TO_0, BV_XOR, "rewrite(bvxor(t, t_0), identity(t, t_0)) >> 0")
{
    if (A != Bt) return false;
    R(bvnum(m, 0, W(m, t)));
}

// t and its complement differ in each bit, so the exclusive or sets all of them.
TRUX_RULE(GeneratedRewriteRule_bvxor_t_bvnot_t_0___WITH_t_ID_t_0_TO_ALL1, BV_XOR, "rewrite(bvxor(t, bvnot(t_0)), identity(t, t_0)) >> -1")
{
    if (!m->is_bv_not(Bt->symbol) || C(Bt, 0) != A) return false;
    R(bvnum(m, -1, W(m, t)));
}

// Complementing works bit by bit, so selecting bits first gives the same result on a narrower
// term. The range is read from the root's symbol; its two numbers are the highest and the lowest
// selected bit, both inclusive.
TRUX_RULE(GeneratedRewriteRule_extract_m_l_bvnot_t___WITH__TO_bvnot_extract_m_l_t__, BV_EXTRACT, "rewrite(extract(m, l, bvnot(t)), ) >> bvnot(extract(m, l, t))")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_not(A->symbol)) return false;
    R(m->make_bv_not(m->make_bv_extract(hi, lo, C(A, 0))));
}

// An extract moves inside a bitwise operation with its range unchanged, because both operands are
// as wide as the operation. The next two rules do this for or and xor.
TRUX_RULE(GeneratedRewriteRule_extract_m_l_bvand_t1_t2___WITH__TO_bvand_extract_m_l_t1__extract_m_l_t2__, BV_EXTRACT, "rewrite(extract(m, l, bvand(t1, t2)), ) >> bvand(extract(m, l, t1), extract(m, l, t2))")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_and(A->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    // The left extract is built in a statement of its own, which fixes that it is made before the
    // right one.
    const Term_ *l = m->make_bv_extract(hi, lo, t1);
    R(m->make_bv_and(l, m->make_bv_extract(hi, lo, t2)));
}

TRUX_RULE(GeneratedRewriteRule_extract_m_l_bvor_t1_t2___WITH__TO_bvor_extract_m_l_t1__extract_m_l_t2__, BV_EXTRACT, "rewrite(extract(m, l, bvor(t1, t2)), ) >> bvor(extract(m, l, t1), extract(m, l, t2))")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_or(A->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    const Term_ *l = m->make_bv_extract(hi, lo, t1);
    R(m->make_bv_or(l, m->make_bv_extract(hi, lo, t2)));
}

TRUX_RULE(GeneratedRewriteRule_extract_m_l_bvxor_t1_t2___WITH__TO_bvxor_extract_m_l_t1__extract_m_l_t2__, BV_EXTRACT, "rewrite(extract(m, l, bvxor(t1, t2)), ) >> bvxor(extract(m, l, t1), extract(m, l, t2))")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_xor(A->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    const Term_ *l = m->make_bv_extract(hi, lo, t1);
    R(m->make_bv_xor(l, m->make_bv_extract(hi, lo, t2)));
}

// The range covers the whole term when it runs from bit 0 to the top bit, e.g. 7 down to 0 at
// width 8.
TRUX_RULE(GeneratedRewriteRule_extract_m_l_t__WITH___TO_t, BV_EXTRACT, "rewrite(extract(m, l, t), (l == 0), (m == _size(t) - 1_)) >> t")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    unsigned long w = W(m, A);
    // The width is tested for 0 before it is decremented, since 0 - 1 would wrap to the largest
    // word.
    if (lo != 0 || w == 0 || hi != w - 1) return false;
    R(A);
}

// The inner extract moves bit lo2 of t to position 0, so the outer range is shifted up by lo2:
// bits 3 to 1 of extract(9, 4, t) are bits 7 to 5 of t. The upper bound of the inner range plays
// no part in the result.
TRUX_RULE(GeneratedRewriteRule_extract_m1_l1_extract_m2_l2_t___WITH___TO_extract_mm_ll_t_, BV_EXTRACT, "rewrite(extract(m1, l1, extract(m2, l2, t)), ll=_l1 + l2_, mm=_m1 + l2_) >> extract(mm, ll, t)")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    unsigned long hi2 = 0, lo2 = 0;
    if (!m->is_bv_extract(A->symbol, &hi2, &lo2)) return false;
    R(m->make_bv_extract(hi + lo2, lo + lo2, C(A, 0)));
}

// The first of three cases by where the range lies relative to the seam s, the width of the low
// part. Here it ends below s, so t2 alone is read and the bit numbers stay the same.
TRUX_RULE(GeneratedRewriteRule_extract_m_l_concat_t1_t2___WITH__TO_extract_m_l_t2_, BV_EXTRACT, "rewrite(extract(m, l, concat(t1, t2)), (m <= _size(t2) - 1_)) >> extract(m, l, t2)")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_concat(A->symbol)) return false;
    unsigned long s = W(m, C(A, 1));
    // With s = 0 the bound s - 1 would wrap and accept any range, hence the first test.
    if (s == 0 || !(hi <= s - 1)) return false;
    R(m->make_bv_extract(hi, lo, C(A, 1)));
}

// The range crosses the seam and is split there. With s = 4, bits 5 to 2 become bits 1 to 0 of t1
// followed by bits 3 to 2 of t2, four bits as before.
TRUX_RULE(GeneratedRewriteRule_extract_m_l_concat_t1_t2___WITH_____TO_concat_extract_w1_n_5_t1__extract_w2_l_t2__, BV_EXTRACT, "rewrite(extract(m, l, concat(t1, t2)), (size(t2) <= m), (l < size(t2)), w1=_m - size(t2)_, w2=_size(t2) - 1_) >> concat(extract(w1, n_5, t1), extract(w2, l, t2))")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_concat(A->symbol)) return false;
    unsigned long s = W(m, C(A, 1));
    if (s == 0 || !(s <= hi) || !(lo < s)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    const Term_ *h = m->make_bv_extract(hi - s, 0, t1);
    R(m->make_bv_concat(h, m->make_bv_extract(s - 1, lo, t2)));
}

// The range lies wholly in the high part, where bit s of the concatenation is bit 0 of t1. With s
// = 4, bits 7 to 5 become bits 3 to 1 of t1.
TRUX_RULE(GeneratedRewriteRule_extract_m_l_concat_t1_t2___WITH____TO_extract_w2_w1_t1_, BV_EXTRACT, "rewrite(extract(m, l, concat(t1, t2)), (size(t2) <= l), w1=_l - size(t2)_, w2=_m - size(t2)_) >> extract(w2, w1, t1)")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_concat(A->symbol)) return false;
    unsigned long s = W(m, C(A, 1));
    if (s == 0 || !(s <= lo)) return false;
    R(m->make_bv_extract(hi - s, lo - s, C(A, 0)));
}

// A logical right shift by at least 1 puts a 0 into the top bit, so the claim that this bit is 1
// is false. At width 8 that is bit 7 of t shifted right by 3. The rule belongs to EQ and not to
// BV_EXTRACT, as its root is the equality.
TRUX_RULE(GeneratedRewriteRule__extract_m_l_bvlshr_t_c1___EQ_1__WITH______TO_FALSE, EQ, "rewrite((extract(m, l, bvlshr(t, c1)) == 1), const(c1), (1 == 1), (m == l), (m == _size(t) - 1_), (c1 > 0)) >> false")
{
    unsigned long hi = 0, lo = 0;
    if (!m->is_bv_extract(A->symbol, &hi, &lo) || !m->is_bv_lshr(C(A, 0)->symbol)) return false;
    const Term_ *x = C(C(A, 0), 0), *c1 = C(C(A, 0), 1);
    QNumber v;
    // The range must be a single bit and that bit the top one; a lower bit can still be 1 after
    // the shift. An amount of 0 is excluded because the top bit would then be the one of t.
    if (!isnum(m, c1) || !is1(m, Bt) || hi != lo || W(m, x) == 0 || hi != W(m, x) - 1 || !num_value(m, c1, &v) || !(v.sign() > 0)) return false;
    R(m->false_term);
}

// A range that ends below the width of t does not touch the added zeros, so the extension can be
// left out.
TRUX_RULE(GeneratedRewriteRule_extract_m_l_zext_n_t___WITH__TO_extract_m_l_t_, BV_EXTRACT, "rewrite(extract(m, l, zext(n, t)), (m < size(t))) >> extract(m, l, t)")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_zero_extend(A->symbol)) return false;
    unsigned long w = W(m, C(A, 0));
    if (!(hi < w)) return false;
    R(m->make_bv_extract(hi, lo, C(A, 0)));
}

// A range that starts at 0 and reaches into the extension keeps all of t and some of the zeros.
// With t of width 8 and m = 11, twelve bits are selected, so 11 - 8 + 1 = 4 zeros remain.
TRUX_RULE(GeneratedRewriteRule_extract_m_l_zext_n_t___WITH____TO_zext_mm_t_, BV_EXTRACT, "rewrite(extract(m, l, zext(n, t)), (l == 0), (size(t) <= m), mm=__m - size(t)_ + 1_) >> zext(mm, t)")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_zero_extend(A->symbol)) return false;
    unsigned long w = W(m, C(A, 0));
    if (lo != 0 || w == 0 || !(w <= hi)) return false;
    R(m->make_bv_zero_extend(hi - w + 1, C(A, 0)));
}

// Below the width of t a sign extension and a zero extension hold the same bits, so this is the
// same rewrite as for zext.
TRUX_RULE(GeneratedRewriteRule_extract_m_l_sext_n_t___WITH__TO_extract_m_l_t_, BV_EXTRACT, "rewrite(extract(m, l, sext(n, t)), (m < size(t))) >> extract(m, l, t)")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_sign_extend(A->symbol)) return false;
    unsigned long w = W(m, C(A, 0));
    if (!(hi < w)) return false;
    R(m->make_bv_extract(hi, lo, C(A, 0)));
}

// Keeps a shorter sign extension. The range must start at bit 0, because otherwise the low bits of
// t would be missing and the result could not be an extension of t.
TRUX_RULE(GeneratedRewriteRule_extract_m_l_sext_n_t___WITH____TO_sext_mm_t_, BV_EXTRACT, "rewrite(extract(m, l, sext(n, t)), (l == 0), (size(t) <= m), mm=__m - size(t)_ + 1_) >> sext(mm, t)")
{
    unsigned long hi = 0, lo = 0;
    m->is_bv_extract(t->symbol, &hi, &lo);
    if (!m->is_bv_sign_extend(A->symbol)) return false;
    unsigned long w = W(m, C(A, 0));
    if (lo != 0 || w == 0 || !(w <= hi)) return false;
    R(m->make_bv_sign_extend(hi - w + 1, C(A, 0)));
}

// Groups two leading numerals so that they can become one. If t is a numeral too, the rule stands
// back.
TRUX_RULE(GeneratedRewriteRule_concat_c1_concat_c2_t___WITH____TO_concat_concat_c1_c2__t_, BV_CONCAT, "rewrite(concat(c1, concat(c2, t)), const(c1), const(c2), ~const(t)) >> concat(concat(c1, c2), t)")
{
    if (!isnum(m, A) || !m->is_bv_concat(Bt->symbol) || !isnum(m, C(Bt, 0)) || isnum(m, C(Bt, 1))) return false;
    const Term_ *x = C(Bt, 1);
    R(m->make_bv_concat(m->make_bv_concat(A, C(Bt, 0)), x));
}

// Nests concatenations to the right. The condition that t1 is no numeral keeps this rule from
// taking apart the grouping of leading numerals that the rule before it has made.
TRUX_RULE(GeneratedRewriteRule_concat_concat_t1_t2__t3__WITH___TO_concat_t1_concat_t2_t3__, BV_CONCAT, "rewrite(concat(concat(t1, t2), t3), ~const(t1), ~const(t2)) >> concat(t1, concat(t2, t3))")
{
    if (!m->is_bv_concat(A->symbol) || isnum(m, C(A, 0)) || isnum(m, C(A, 1))) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    R(m->make_bv_concat(t1, m->make_bv_concat(t2, Bt)));
}

// Covers a case the rule above excludes, a numeral in the middle, but only when another numeral
// follows: concat(concat(t1, c2), c3) gets its two numerals side by side.
TRUX_RULE(GeneratedRewriteRule_concat_concat_t1_t2__t3__WITH____TO_concat_t1_concat_t2_t3__, BV_CONCAT, "rewrite(concat(concat(t1, t2), t3), ~const(t1), const(t2), const(t3)) >> concat(t1, concat(t2, t3))")
{
    if (!m->is_bv_concat(A->symbol) || isnum(m, C(A, 0)) || !isnum(m, C(A, 1)) || !isnum(m, Bt)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    R(m->make_bv_concat(t1, m->make_bv_concat(t2, Bt)));
}

TRUX_RULE(GeneratedRewriteRule_sext_n_t__WITH__TO_t, BV_SEXT, "rewrite(sext(n, t), (n == 0)) >> t")
{
    unsigned long n = 0;
    m->is_bv_sign_extend(t->symbol, &n);
    if (n != 0) return false;
    R(A);
}

// Copying the sign bit n2 times and then n1 times is the same as copying it n1 + n2 times, because
// the top bit after the first extension is still the sign of t.
TRUX_RULE(GeneratedRewriteRule_sext_n1_sext_n2_t___WITH__TO_sext_s_t_, BV_SEXT, "rewrite(sext(n1, sext(n2, t)), s=_n1 + n2_) >> sext(s, t)")
{
    unsigned long n1 = 0, n2 = 0;
    m->is_bv_sign_extend(t->symbol, &n1);
    if (!m->is_bv_sign_extend(A->symbol, &n2)) return false;
    R(m->make_bv_sign_extend(n1 + n2, C(A, 0)));
}

TRUX_RULE(GeneratedRewriteRule_sext_n_concat_t2_t___WITH___TO_zext_w_t_, BV_SEXT, "rewrite(sext(n, concat(t2, t)), varvalue(t2, 0), w=_n + size(t2)_) >> zext(w, t)")
{
    unsigned long n = 0;
    m->is_bv_sign_extend(t->symbol, &n);
    if (!m->is_bv_concat(A->symbol) || !is0(m, C(A, 0))) return false;
    R(m->make_bv_zero_extend(n + W(m, C(A, 0)), C(A, 1)));
}

TRUX_RULE(GeneratedRewriteRule_zext_n_t__WITH__TO_t, BV_ZEXT, "rewrite(zext(n, t), (n == 0)) >> t")
{
    unsigned long n = 0;
    m->is_bv_zero_extend(t->symbol, &n);
    if (n != 0) return false;
    R(A);
}

// The added zeros simply add up: zext(3, zext(5, t)) is zext(8, t).
TRUX_RULE(GeneratedRewriteRule_zext_n1_zext_n2_t___WITH__TO_zext_s_t_, BV_ZEXT, "rewrite(zext(n1, zext(n2, t)), s=_n1 + n2_) >> zext(s, t)")
{
    unsigned long n1 = 0, n2 = 0;
    m->is_bv_zero_extend(t->symbol, &n1);
    if (!m->is_bv_zero_extend(A->symbol, &n2)) return false;
    R(m->make_bv_zero_extend(n1 + n2, C(A, 0)));
}

// A numeral 0 in the high part is nothing but leading zeros, so its width is added to the
// extension: with a 3-bit zero, zext(4, concat(0, t)) becomes zext(7, t). The total width stays
// the same.
TRUX_RULE(GeneratedRewriteRule_zext_n_concat_t2_t___WITH___TO_zext_w_t_, BV_ZEXT, "rewrite(zext(n, concat(t2, t)), varvalue(t2, 0), w=_n + size(t2)_) >> zext(w, t)")
{
    unsigned long n = 0;
    m->is_bv_zero_extend(t->symbol, &n);
    if (!m->is_bv_concat(A->symbol) || !is0(m, C(A, 0))) return false;
    R(m->make_bv_zero_extend(n + W(m, C(A, 0)), C(A, 1)));
}

// Subtracting t1 from both sides is valid modulo 2^w, so t1 + t2 == t1 leaves t2 == 0. This rule
// and the next three cover the sum on either side of the equality and the shared term in either
// position of the sum.
TRUX_RULE(GeneratedRewriteRule__bvadd_t1_t2__EQ_t_0__WITH_t1_ID_t_0_TO__t2_EQ_0_, EQ, "rewrite((bvadd(t1, t2) == t_0), identity(t1, t_0)) >> (t2 == 0)")
{
    if (!m->is_bv_add(A->symbol) || C(A, 0) != Bt) return false;
    const Term_ *x = C(A, 1);
    R(m->make_equal(x, bvnum(m, 0, W(m, x))));
}

TRUX_RULE(GeneratedRewriteRule__t1_EQ_bvadd_t_0_t2___WITH_t1_ID_t_0_TO__t2_EQ_0_, EQ, "rewrite((t1 == bvadd(t_0, t2)), identity(t1, t_0)) >> (t2 == 0)")
{
    if (!m->is_bv_add(Bt->symbol) || C(Bt, 0) != A) return false;
    const Term_ *x = C(Bt, 1);
    R(m->make_equal(x, bvnum(m, 0, W(m, x))));
}

TRUX_RULE(GeneratedRewriteRule__bvadd_t1_t2__EQ_t_0__WITH_t2_ID_t_0_TO__t1_EQ_0_, EQ, "rewrite((bvadd(t1, t2) == t_0), identity(t2, t_0)) >> (t1 == 0)")
{
    if (!m->is_bv_add(A->symbol) || C(A, 1) != Bt) return false;
    const Term_ *x = C(A, 0);
    R(m->make_equal(x, bvnum(m, 0, W(m, x))));
}

TRUX_RULE(GeneratedRewriteRule__t2_EQ_bvadd_t1_t_0___WITH_t2_ID_t_0_TO__t1_EQ_0_, EQ, "rewrite((t2 == bvadd(t1, t_0)), identity(t2, t_0)) >> (t1 == 0)")
{
    if (!m->is_bv_add(Bt->symbol) || C(Bt, 1) != A) return false;
    const Term_ *x = C(Bt, 0);
    R(m->make_equal(x, bvnum(m, 0, W(m, x))));
}

// Solves for t by moving the numeral across. At width 8, 200 + t == 100 becomes t == 156: 100 -
// 200 is -100, which is 156 modulo 256, and 200 + 156 = 356 is indeed 100 again.
TRUX_RULE(GeneratedRewriteRule__bvadd_c2_t__EQ_c1__WITH___TO__t_EQ_bvsub_c1_c2__, EQ, "rewrite((bvadd(c2, t) == c1), const(c2), const(c1)) >> (t == bvsub(c1, c2))")
{
    if (!m->is_bv_add(A->symbol) || !isnum(m, C(A, 0)) || !isnum(m, Bt)) return false;
    const Term_ *c2 = C(A, 0), *x = C(A, 1);
    R(m->make_equal(x, m->make_bv_sub(Bt, c2)));
}

// A sum of 0 means that the operands are negatives of each other. If the first operand is a
// numeral, the rule above is registered earlier and solves the equation for t instead.
TRUX_RULE(GeneratedRewriteRule__bvadd_t1_t2__EQ_t3__WITH__TO__t1_EQ_bvneg_t2__, EQ, "rewrite((bvadd(t1, t2) == t3), (t3 == 0)) >> (t1 == bvneg(t2))")
{
    if (!m->is_bv_add(A->symbol) || !is0(m, Bt)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(A, 1);
    R(m->make_equal(t1, m->make_bv_neg(t2)));
}

// From t1 - t2 == t2 follows t1 == t2 + t2. The inverse step, halving, is not valid modulo 2^w,
// which is why the equation is solved for t1 and not for t2.
TRUX_RULE(GeneratedRewriteRule__bvadd_t1_bvneg_t2___EQ_t_0__WITH_t2_ID_t_0_TO__t1_EQ_bvadd_t2_t2__, EQ, "rewrite((bvadd(t1, bvneg(t2)) == t_0), identity(t2, t_0)) >> (t1 == bvadd(t2, t2))")
{
    if (!m->is_bv_add(A->symbol) || !m->is_bv_neg(C(A, 1)->symbol) || C(C(A, 1), 0) != Bt) return false;
    const Term_ *t1 = C(A, 0);
    R(m->make_equal(t1, m->make_bv_add(Bt, Bt)));
}

// The same equation with its sides exchanged, so A plays the part of t2.
TRUX_RULE(GeneratedRewriteRule__t2_EQ_bvadd_t1_bvneg_t_0____WITH_t2_ID_t_0_TO__t1_EQ_bvadd_t2_t2__, EQ, "rewrite((t2 == bvadd(t1, bvneg(t_0))), identity(t2, t_0)) >> (t1 == bvadd(t2, t2))")
{
    if (!m->is_bv_add(Bt->symbol) || !m->is_bv_neg(C(Bt, 1)->symbol) || C(C(Bt, 1), 0) != A) return false;
    const Term_ *t1 = C(Bt, 0);
    R(m->make_equal(t1, m->make_bv_add(A, A)));
}

// Cancels a summand common to both sides. The four rules from here on test first with first, first
// with second, second with first and second with second, and keep the two operands that were not
// compared.
TRUX_RULE(GeneratedRewriteRule__bvadd_t1_t2__EQ_bvadd_t_0_t3___WITH_t1_ID_t_0_TO__t2_EQ_t3_, EQ, "rewrite((bvadd(t1, t2) == bvadd(t_0, t3)), identity(t1, t_0)) >> (t2 == t3)")
{
    if (!m->is_bv_add(A->symbol) || !m->is_bv_add(Bt->symbol) || C(A, 0) != C(Bt, 0)) return false;
    const Term_ *x = C(A, 1), *y = C(Bt, 1);
    R(m->make_equal(x, y));
}

TRUX_RULE(GeneratedRewriteRule__bvadd_t1_t2__EQ_bvadd_t3_t_0___WITH_t1_ID_t_0_TO__t2_EQ_t3_, EQ, "rewrite((bvadd(t1, t2) == bvadd(t3, t_0)), identity(t1, t_0)) >> (t2 == t3)")
{
    if (!m->is_bv_add(A->symbol) || !m->is_bv_add(Bt->symbol) || C(A, 0) != C(Bt, 1)) return false;
    const Term_ *x = C(A, 1), *y = C(Bt, 0);
    R(m->make_equal(x, y));
}

TRUX_RULE(GeneratedRewriteRule__bvadd_t1_t2__EQ_bvadd_t_0_t3___WITH_t2_ID_t_0_TO__t1_EQ_t3_, EQ, "rewrite((bvadd(t1, t2) == bvadd(t_0, t3)), identity(t2, t_0)) >> (t1 == t3)")
{
    if (!m->is_bv_add(A->symbol) || !m->is_bv_add(Bt->symbol) || C(A, 1) != C(Bt, 0)) return false;
    const Term_ *x = C(A, 0), *y = C(Bt, 1);
    R(m->make_equal(x, y));
}

TRUX_RULE(GeneratedRewriteRule__bvadd_t1_t2__EQ_bvadd_t3_t_0___WITH_t2_ID_t_0_TO__t1_EQ_t3_, EQ, "rewrite((bvadd(t1, t2) == bvadd(t3, t_0)), identity(t2, t_0)) >> (t1 == t3)")
{
    if (!m->is_bv_add(A->symbol) || !m->is_bv_add(Bt->symbol) || C(A, 1) != C(Bt, 1)) return false;
    const Term_ *x = C(A, 0), *y = C(Bt, 0);
    R(m->make_equal(x, y));
}

// Both sides are differences, t1 - t2 == t3 - t1, and solving for t3 gives t1 + t1 - t2. The
// variable t4 holds the operand that the signature calls t_0.
TRUX_RULE(GeneratedRewriteRule__bvadd_t1_bvneg_t2___EQ_bvadd_t3_bvneg_t_0____WITH_t1_ID_t_0_TO__t3_EQ_bvsub_bvadd_t1_t1__t2__, EQ, "rewrite((bvadd(t1, bvneg(t2)) == bvadd(t3, bvneg(t_0))), identity(t1, t_0)) >> (t3 == bvsub(bvadd(t1, t1), t2))")
{
    if (!m->is_bv_add(A->symbol) || !m->is_bv_add(Bt->symbol) || !m->is_bv_neg(C(A, 1)->symbol) || !m->is_bv_neg(C(Bt, 1)->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(C(A, 1), 0), *t3 = C(Bt, 0), *t4 = C(C(Bt, 1), 0);
    if (t1 != t4) return false;
    R(m->make_equal(t3, m->make_bv_sub(m->make_bv_add(t1, t1), t2)));
}

// Here the equation is t1 - t2 == t2 - x, solved as t1 == t2 + t2 - x. The names are shifted
// against the signature: t3 in the code is its t_0, and t4 in the code is its t3.
TRUX_RULE(GeneratedRewriteRule__bvadd_t1_bvneg_t2___EQ_bvadd_t_0_bvneg_t3____WITH_t2_ID_t_0_TO__t1_EQ_bvsub_bvadd_t2_t2__t3__, EQ, "rewrite((bvadd(t1, bvneg(t2)) == bvadd(t_0, bvneg(t3))), identity(t2, t_0)) >> (t1 == bvsub(bvadd(t2, t2), t3))")
{
    if (!m->is_bv_add(A->symbol) || !m->is_bv_add(Bt->symbol) || !m->is_bv_neg(C(A, 1)->symbol) || !m->is_bv_neg(C(Bt, 1)->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(C(A, 1), 0), *t3 = C(Bt, 0), *t4 = C(C(Bt, 1), 0);
    if (t2 != t3) return false;
    R(m->make_equal(t1, m->make_bv_sub(m->make_bv_add(t2, t2), t4)));
}

// Gathers the two numerals on the right side, where c2 - c1 involves nothing but numerals: 3 + t1
// == 10 + t2 becomes t1 == 7 + t2. If both numerals are the same term, the cancelling rule
// registered earlier applies and no numeral is left.
TRUX_RULE(GeneratedRewriteRule__bvadd_c1_t1__EQ_bvadd_c2_t2___WITH___TO__t1_EQ_bvadd_bvsub_c2_c1__t2__, EQ, "rewrite((bvadd(c1, t1) == bvadd(c2, t2)), const(c1), const(c2)) >> (t1 == bvadd(bvsub(c2, c1), t2))")
{
    if (!m->is_bv_add(A->symbol) || !m->is_bv_add(Bt->symbol) || !isnum(m, C(A, 0)) || !isnum(m, C(Bt, 0))) return false;
    const Term_ *c1 = C(A, 0), *t1 = C(A, 1), *c2 = C(Bt, 0), *t2 = C(Bt, 1);
    R(m->make_equal(t1, m->make_bv_add(m->make_bv_sub(c2, c1), t2)));
}

// The first of seven rules that recognize the same three factors multiplied in another order or
// grouping. Each tests one fixed arrangement by pointer comparison, this one t1 * (t2 * t3)
// against (t1 * t2) * t3. An arrangement that none of them lists is not proved equal here.
TRUX_RULE(GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_bvmul_t_0_t_1__t_2___WITH_t1_ID_t_0_t2_ID_t_1_t3_ID_t_2_TO_TRUE, EQ, "rewrite((bvmul(t1, bvmul(t2, t3)) == bvmul(bvmul(t_0, t_1), t_2)), identity(t1, t_0), identity(t2, t_1), identity(t3, t_2)) >> true")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(C(A, 1)->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(C(A, 1), 0), *t3 = C(C(A, 1), 1);
    if (!m->is_bv_mul(Bt->symbol) || !m->is_bv_mul(C(Bt, 0)->symbol)) return false;
    const Term_ *u0 = C(C(Bt, 0), 0), *u1 = C(C(Bt, 0), 1), *u2 = C(Bt, 1);
    if (t1 != u0 || t2 != u1 || t3 != u2) return false;
    R(m->true_term);
}

// The right side is (t2 * t1) * t3, with the first two factors exchanged.
TRUX_RULE(GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_bvmul_t_0_t_1__t_2___WITH_t2_ID_t_0_t1_ID_t_1_t3_ID_t_2_TO_TRUE, EQ, "rewrite((bvmul(t1, bvmul(t2, t3)) == bvmul(bvmul(t_0, t_1), t_2)), identity(t2, t_0), identity(t1, t_1), identity(t3, t_2)) >> true")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(C(A, 1)->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(C(A, 1), 0), *t3 = C(C(A, 1), 1);
    if (!m->is_bv_mul(Bt->symbol) || !m->is_bv_mul(C(Bt, 0)->symbol)) return false;
    const Term_ *u0 = C(C(Bt, 0), 0), *u1 = C(C(Bt, 0), 1), *u2 = C(Bt, 1);
    if (t2 != u0 || t1 != u1 || t3 != u2) return false;
    R(m->true_term);
}

// The right side is (t3 * t1) * t2, a rotation of the factors.
TRUX_RULE(GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_bvmul_t_0_t_1__t_2___WITH_t3_ID_t_0_t1_ID_t_1_t2_ID_t_2_TO_TRUE, EQ, "rewrite((bvmul(t1, bvmul(t2, t3)) == bvmul(bvmul(t_0, t_1), t_2)), identity(t3, t_0), identity(t1, t_1), identity(t2, t_2)) >> true")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(C(A, 1)->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(C(A, 1), 0), *t3 = C(C(A, 1), 1);
    if (!m->is_bv_mul(Bt->symbol) || !m->is_bv_mul(C(Bt, 0)->symbol)) return false;
    const Term_ *u0 = C(C(Bt, 0), 0), *u1 = C(C(Bt, 0), 1), *u2 = C(Bt, 1);
    if (t3 != u0 || t1 != u1 || t2 != u2) return false;
    R(m->true_term);
}

// The right side is (t1 * t3) * t2, with the last two factors exchanged.
TRUX_RULE(GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_bvmul_t_0_t_1__t_2___WITH_t1_ID_t_0_t3_ID_t_1_t2_ID_t_2_TO_TRUE, EQ, "rewrite((bvmul(t1, bvmul(t2, t3)) == bvmul(bvmul(t_0, t_1), t_2)), identity(t1, t_0), identity(t3, t_1), identity(t2, t_2)) >> true")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(C(A, 1)->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(C(A, 1), 0), *t3 = C(C(A, 1), 1);
    if (!m->is_bv_mul(Bt->symbol) || !m->is_bv_mul(C(Bt, 0)->symbol)) return false;
    const Term_ *u0 = C(C(Bt, 0), 0), *u1 = C(C(Bt, 0), 1), *u2 = C(Bt, 1);
    if (t1 != u0 || t3 != u1 || t2 != u2) return false;
    R(m->true_term);
}

// Both sides are grouped to the right; the right side reads t3 * (t1 * t2).
TRUX_RULE(GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_t_0_bvmul_t_1_t_2____WITH_t3_ID_t_0_t1_ID_t_1_t2_ID_t_2_TO_TRUE, EQ, "rewrite((bvmul(t1, bvmul(t2, t3)) == bvmul(t_0, bvmul(t_1, t_2))), identity(t3, t_0), identity(t1, t_1), identity(t2, t_2)) >> true")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(C(A, 1)->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(C(A, 1), 0), *t3 = C(C(A, 1), 1);
    if (!m->is_bv_mul(Bt->symbol) || !m->is_bv_mul(C(Bt, 1)->symbol)) return false;
    const Term_ *u0 = C(Bt, 0), *u1 = C(C(Bt, 1), 0), *u2 = C(C(Bt, 1), 1);
    if (t3 != u0 || t1 != u1 || t2 != u2) return false;
    R(m->true_term);
}

// Both sides are grouped to the right, and the factors on the right side stand in reverse order.
TRUX_RULE(GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_t_0_bvmul_t_1_t_2____WITH_t3_ID_t_0_t2_ID_t_1_t1_ID_t_2_TO_TRUE, EQ, "rewrite((bvmul(t1, bvmul(t2, t3)) == bvmul(t_0, bvmul(t_1, t_2))), identity(t3, t_0), identity(t2, t_1), identity(t1, t_2)) >> true")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(C(A, 1)->symbol)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(C(A, 1), 0), *t3 = C(C(A, 1), 1);
    if (!m->is_bv_mul(Bt->symbol) || !m->is_bv_mul(C(Bt, 1)->symbol)) return false;
    const Term_ *u0 = C(Bt, 0), *u1 = C(C(Bt, 1), 0), *u2 = C(C(Bt, 1), 1);
    if (t3 != u0 || t2 != u1 || t1 != u2) return false;
    R(m->true_term);
}

// The first rule of the group with its sides exchanged: here the left side is the one grouped to
// the left.
TRUX_RULE(GeneratedRewriteRule__bvmul_bvmul_t1_t2__t3__EQ_bvmul_t_0_bvmul_t_1_t_2____WITH_t1_ID_t_0_t2_ID_t_1_t3_ID_t_2_TO_TRUE, EQ, "rewrite((bvmul(bvmul(t1, t2), t3) == bvmul(t_0, bvmul(t_1, t_2))), identity(t1, t_0), identity(t2, t_1), identity(t3, t_2)) >> true")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_mul(C(A, 0)->symbol)) return false;
    const Term_ *t1 = C(C(A, 0), 0), *t2 = C(C(A, 0), 1), *t3 = C(A, 1);
    if (!m->is_bv_mul(Bt->symbol) || !m->is_bv_mul(C(Bt, 1)->symbol)) return false;
    const Term_ *u0 = C(Bt, 0), *u1 = C(C(Bt, 1), 0), *u2 = C(C(Bt, 1), 1);
    if (t1 != u0 || t2 != u1 || t3 != u2) return false;
    R(m->true_term);
}

// Multiplying by all ones is negation, and only 0 has the negative 0. For a general coefficient
// this would not hold: at width 8, 2 * t1 == 0 is also true for t1 = 128.
TRUX_RULE(GeneratedRewriteRule__bvmul_ALL1_t1__EQ_t2__WITH___TO__t1_EQ_0_, EQ, "rewrite((bvmul(-1, t1) == t2), (-1 == -1), (t2 == 0)) >> (t1 == 0)")
{
    if (!m->is_bv_mul(A->symbol) || !isall1(m, C(A, 0)) || !is0(m, Bt)) return false;
    const Term_ *x = C(A, 1);
    R(m->make_equal(x, bvnum(m, 0, W(m, x))));
}

// Multiplying out t1 * (t2 - 1) == 0 gives t1 * t2 - t1 == 0. It must not be split into t1 == 0 or
// t2 == 1, as bit-vectors have zero divisors: at width 8, t1 = 128 and t2 = 3 give 128 * 2 = 0,
// and the rewritten form holds too, since 384 modulo 256 is 128.
TRUX_RULE(GeneratedRewriteRule__bvmul_t1_bvadd_ALL1_t2___EQ_0__WITH___TO__t1_EQ_bvmul_t1_t2__, EQ, "rewrite((bvmul(t1, bvadd(-1, t2)) == 0), (-1 == -1), (0 == 0)) >> (t1 == bvmul(t1, t2))")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_add(C(A, 1)->symbol) || !isall1(m, C(C(A, 1), 0)) || !is0(m, Bt)) return false;
    const Term_ *t1 = C(A, 0), *t2 = C(C(A, 1), 1);
    R(m->make_equal(t1, m->make_bv_mul(t1, t2)));
}

// The same with the factors of the product exchanged, so t1 is child 1 of A; the result is built
// in the same form as above.
TRUX_RULE(GeneratedRewriteRule__bvmul_bvadd_ALL1_t2__t1__EQ_0__WITH___TO__t1_EQ_bvmul_t1_t2__, EQ, "rewrite((bvmul(bvadd(-1, t2), t1) == 0), (-1 == -1), (0 == 0)) >> (t1 == bvmul(t1, t2))")
{
    if (!m->is_bv_mul(A->symbol) || !m->is_bv_add(C(A, 0)->symbol) || !isall1(m, C(C(A, 0), 0)) || !is0(m, Bt)) return false;
    const Term_ *t1 = C(A, 1), *t2 = C(C(A, 0), 1);
    R(m->make_equal(t1, m->make_bv_mul(t1, t2)));
}

// An or can set bits but not clear them, so c1 | t is at least c1 as an unsigned number. With c1 =
// 12 and c2 = 10 the equality cannot hold. The test is sufficient but not complete: 1 | t == 2 is
// impossible as well and is not detected, because 1 is below 2.
TRUX_RULE(GeneratedRewriteRule__bvor_c1_t__EQ_c2__WITH____TO_FALSE, EQ, "rewrite((bvor(c1, t) == c2), const(c1), const(c2), (c1 > c2)) >> false")
{
    QNumber c1, c2;
    if (!m->is_bv_or(A->symbol) || !num_value(m, C(A, 0), &c1) || !num_value(m, Bt, &c2) || !(c1 > c2)) return false;
    R(m->false_term);
}

// Negation modulo 2^w maps different values to different values, so it can be removed from both
// sides.
TRUX_RULE(GeneratedRewriteRule__bvneg_t1__EQ_bvneg_t2___WITH__TO__t1_EQ_t2_, EQ, "rewrite((bvneg(t1) == bvneg(t2)), ) >> (t1 == t2)")
{
    if (!m->is_bv_neg(A->symbol) || !m->is_bv_neg(Bt->symbol)) return false;
    const Term_ *x = C(A, 0), *y = C(Bt, 0);
    R(m->make_equal(x, y));
}

// At width 1 negation changes nothing: -1 modulo 2 is 1. For wider terms the equality depends on
// t, as it holds for 0 but not for 1, hence the condition on the size.
TRUX_RULE(GeneratedRewriteRule__bvneg_t__EQ_t_0__WITH_t_ID_t_0__TO_TRUE, EQ, "rewrite((bvneg(t) == t_0), identity(t, t_0), (size(t) == 1)) >> true")
{
    if (!m->is_bv_neg(A->symbol) || C(A, 0) != Bt || W(m, Bt) != 1) return false;
    R(m->true_term);
}

TRUX_RULE(GeneratedRewriteRule__t_EQ_bvneg_t_0___WITH_t_ID_t_0__TO_TRUE, EQ, "rewrite((t == bvneg(t_0)), identity(t, t_0), (size(t) == 1)) >> true")
{
    if (!m->is_bv_neg(Bt->symbol) || C(Bt, 0) != A || W(m, A) != 1) return false;
    R(m->true_term);
}

// Negation is its own inverse, so it can be moved to the numeral: at width 8, -t == 3 becomes t ==
// 253.
TRUX_RULE(GeneratedRewriteRule__bvneg_t__EQ_c__WITH__TO__t_EQ_bvneg_c__, EQ, "rewrite((bvneg(t) == c), const(c)) >> (t == bvneg(c))")
{
    if (!m->is_bv_neg(A->symbol) || !isnum(m, Bt)) return false;
    const Term_ *x = C(A, 0);
    R(m->make_equal(x, m->make_bv_neg(Bt)));
}

// The complement moves to the numeral in the same way: at width 8, bvnot(t) == 3 becomes t == 252.
TRUX_RULE(GeneratedRewriteRule__bvnot_t__EQ_c__WITH__TO__t_EQ_bvnot_c__, EQ, "rewrite((bvnot(t) == c), const(c)) >> (t == bvnot(c))")
{
    if (!m->is_bv_not(A->symbol) || !isnum(m, Bt)) return false;
    const Term_ *x = C(A, 0);
    R(m->make_equal(x, m->make_bv_not(Bt)));
}

TRUX_RULE(GeneratedRewriteRule__bvnot_t1__EQ_bvnot_t2___WITH__TO__t1_EQ_t2_, EQ, "rewrite((bvnot(t1) == bvnot(t2)), ) >> (t1 == t2)")
{
    if (!m->is_bv_not(A->symbol) || !m->is_bv_not(Bt->symbol)) return false;
    const Term_ *x = C(A, 0), *y = C(Bt, 0);
    R(m->make_equal(x, y));
}

TRUX_RULE(GeneratedRewriteRule__bvnot_t__EQ_t_0__WITH_t_ID_t_0_TO_FALSE, EQ, "rewrite((bvnot(t) == t_0), identity(t, t_0)) >> false")
{
    if (!m->is_bv_not(A->symbol) || C(A, 0) != Bt) return false;
    R(m->false_term);
}

TRUX_RULE(GeneratedRewriteRule__t_EQ_bvnot_t_0___WITH_t_ID_t_0_TO_FALSE, EQ, "rewrite((t == bvnot(t_0)), identity(t, t_0)) >> false")
{
    if (!m->is_bv_not(Bt->symbol) || C(Bt, 0) != A) return false;
    R(m->false_term);
}

// The exclusive or is 0 exactly where the operands agree, so a result of 0 means that they are
// equal.
TRUX_RULE(GeneratedRewriteRule__bvxor_t1_t2__EQ_t3__WITH__TO__t1_EQ_t2_, EQ, "rewrite((bvxor(t1, t2) == t3), (t3 == 0)) >> (t1 == t2)")
{
    if (!m->is_bv_xor(A->symbol) || !is0(m, Bt)) return false;
    const Term_ *x = C(A, 0), *y = C(A, 1);
    R(m->make_equal(x, y));
}

// All ones means that the operands differ in each bit, so one is the complement of the other. The
// bvnot is put on the first operand.
TRUX_RULE(GeneratedRewriteRule__bvxor_t1_t2__EQ_t3__WITH__TO__bvnot_t1__EQ_t2_, EQ, "rewrite((bvxor(t1, t2) == t3), (t3 == -1)) >> (bvnot(t1) == t2)")
{
    if (!m->is_bv_xor(A->symbol) || !isall1(m, Bt)) return false;
    const Term_ *x = C(A, 0), *y = C(A, 1);
    R(m->make_equal(m->make_bv_not(x), y));
}

// The added bits are 0 on both sides, so the equality depends on t1 alone. The new 0 is made at
// the narrower width of t1, since Bt has the width of the extension and cannot be reused.
TRUX_RULE(GeneratedRewriteRule__zext_n_t1__EQ_t2__WITH__TO__t1_EQ_0_, EQ, "rewrite((zext(n, t1) == t2), (t2 == 0)) >> (t1 == 0)")
{
    if (!m->is_bv_zero_extend(A->symbol) || !is0(m, Bt)) return false;
    const Term_ *x = C(A, 0);
    R(m->make_equal(x, bvnum(m, 0, W(m, x))));
}

// With at least one added bit the top bit of the extension is 0, while all ones has a 1 there, so
// the two cannot be equal.
TRUX_RULE(GeneratedRewriteRule__zext_n_t__EQ_t2__WITH___TO_FALSE, EQ, "rewrite((zext(n, t) == t2), (t2 == -1), (t2 > 0)) >> false")
{
    unsigned long n = 0;
    if (!m->is_bv_zero_extend(A->symbol, &n) || !isall1(m, Bt)) return false;
    // An extension by 0 bits is its argument, which may well be all ones:
    // (= ((_ zero_extend 0) x8) 255:8), the extension built plain, holds for
    // x8 = 255 and must not become false.
    if (n == 0) return false;
    R(m->false_term);
}

// A sign extension is 0 exactly when its argument is: a 0 sign bit adds zeros, and a 1 sign bit
// would already make the value nonzero.
TRUX_RULE(GeneratedRewriteRule__sext_n_t1__EQ_t2__WITH__TO__t1_EQ_0_, EQ, "rewrite((sext(n, t1) == t2), (t2 == 0)) >> (t1 == 0)")
{
    if (!m->is_bv_sign_extend(A->symbol) || !is0(m, Bt)) return false;
    const Term_ *x = C(A, 0);
    R(m->make_equal(x, bvnum(m, 0, W(m, x))));
}

// All ones at the extended width needs all ones in the argument. With x of width 8 extended by 8
// bits, x extended == 65535 becomes x == 255, which is why the numeral is rebuilt at the width of
// x.
TRUX_RULE(GeneratedRewriteRule__sext_n_t1__EQ_t2__WITH__TO__t1_EQ_ALL1_, EQ, "rewrite((sext(n, t1) == t2), (t2 == -1)) >> (t1 == -1)")
{
    if (!m->is_bv_sign_extend(A->symbol) || !isall1(m, Bt)) return false;
    const Term_ *x = C(A, 0);
    R(m->make_equal(x, bvnum(m, -1, W(m, x))));
}
#undef R
#undef TRUX_RULE

namespace termsimpl {

// Appends one new object per rule class to out without clearing it first. The objects are
// allocated here and not deleted here; whoever holds the vector has the pointers. A class that is
// declared above but not listed here would take no part in rewriting, so a new rule needs both.
void make_generated_rules(std::vector<TermNormalizer::norm_fun *> &out)
{
    out.push_back(new GeneratedRewriteRule_bvneg_bvneg_t___WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvnot_bvnot_t___WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvult_t_0__WITH__TO_FALSE);
    out.push_back(new GeneratedRewriteRule_bvult_0_t__WITH__TO_NOT__t_EQ_0__);
    out.push_back(new GeneratedRewriteRule_bvult_t_1__WITH__TO__t_EQ_0_);
    out.push_back(new GeneratedRewriteRule_bvult_ALL1_t__WITH__TO_FALSE);
    out.push_back(new GeneratedRewriteRule_bvult_t_ALL1__WITH__TO_NOT__t_EQ_ALL1__);
    out.push_back(new GeneratedRewriteRule_bvult_t_t_0__WITH_t_ID_t_0_TO_FALSE);
    // The rule for identical operands has to stand before the unconditional one after it, which
    // would otherwise match first and leave the case to the bvult rules.
    out.push_back(new GeneratedRewriteRule_bvule_t_t_0__WITH_t_ID_t_0_TO_TRUE);
    out.push_back(new GeneratedRewriteRule_bvule_t1_t2__WITH__TO_NOT_bvult_t2_t1__);
    out.push_back(new GeneratedRewriteRule_bvslt_t_t_0__WITH_t_ID_t_0_TO_FALSE);
    out.push_back(new GeneratedRewriteRule_bvslt_t_0__WITH___TO__extract_msb_msb_t__EQ_1_);
    out.push_back(new GeneratedRewriteRule_bvsle_t_t_0__WITH_t_ID_t_0_TO_TRUE);
    out.push_back(new GeneratedRewriteRule_bvsle_t1_t2__WITH__TO_NOT_bvslt_t2_t1__);
    // The two ordering rules open the bvadd group, so the rules after them can expect a numeral in
    // the first position. The groups for bvmul, bvand, bvor and bvxor begin in the same way.
    out.push_back(new GeneratedRewriteRule_bvadd_t_c__WITH___TO_bvadd_c_t_);
    out.push_back(new GeneratedRewriteRule_bvadd_t1_t2__WITH___TO_bvadd_t2_t1_);
    out.push_back(new GeneratedRewriteRule_bvadd_0_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvadd_t_bvneg_t_0___WITH_t_ID_t_0_TO_0);
    out.push_back(new GeneratedRewriteRule_bvadd_c1_bvadd_c2_t___WITH___TO_bvadd_bvadd_c1_c2__t_);
    out.push_back(new GeneratedRewriteRule_bvadd_bvadd_c_t1__t2__WITH__TO_bvadd_c_bvadd_t1_t2__);
    out.push_back(new GeneratedRewriteRule_bvadd_t2_bvadd_c_t1___WITH__TO_bvadd_c_bvadd_t1_t2__);
    out.push_back(new GeneratedRewriteRule_bvadd_t_t_0__WITH_t_ID_t_0__TO_bvmul_2_t_);
    out.push_back(new GeneratedRewriteRule_bvadd_bvmul_c1_t1__bvmul_c2_t2___WITH___c1_ID_c2_TO_bvmul_c1_bvadd_t1_t2__);
    out.push_back(new GeneratedRewriteRule_bvadd_bvmul_c1_t__bvmul_c2_t_0___WITH___t_ID_t_0_TO_bvmul_bvadd_c1_c2__t_);
    out.push_back(new GeneratedRewriteRule_bvadd_bvmul_t1_t2__bvmul_t_0_t3___WITH_t1_ID_t_0_TO_bvmul_t1_bvadd_t2_t3__);
    out.push_back(new GeneratedRewriteRule_bvadd_bvmul_t1_t2__bvmul_t3_t_0___WITH_t1_ID_t_0_TO_bvmul_t1_bvadd_t2_t3__);
    out.push_back(new GeneratedRewriteRule_bvadd_bvmul_t1_t2__bvmul_t_0_t3___WITH_t2_ID_t_0_TO_bvmul_t2_bvadd_t1_t3__);
    out.push_back(new GeneratedRewriteRule_bvadd_bvmul_t1_t2__bvmul_t3_t_0___WITH_t2_ID_t_0_TO_bvmul_t2_bvadd_t1_t3__);
    out.push_back(new GeneratedRewriteRule_bvadd_t1_t2__WITH__TO_bvxor_t1_t2_);
    // Same arrangement as for bvule: the specific case first, as the next rule accepts every
    // subtraction.
    out.push_back(new GeneratedRewriteRule_bvsub_t_t_0__WITH_t_ID_t_0_TO_0);
    out.push_back(new GeneratedRewriteRule_bvsub_t1_t2__WITH__TO_bvadd_t1_bvneg_t2__);
    out.push_back(new GeneratedRewriteRule_bvmul_t_c__WITH___TO_bvmul_c_t_);
    out.push_back(new GeneratedRewriteRule_bvmul_t1_t2__WITH___TO_bvmul_t2_t1_);
    out.push_back(new GeneratedRewriteRule_bvmul_0_t__WITH__TO_0);
    // Comes before the power-of-two rule, which also matches 1 and would build a shift by 0.
    out.push_back(new GeneratedRewriteRule_bvmul_1_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvmul_t1_t2__WITH__TO_bvlshl_t2_n_);
    out.push_back(new GeneratedRewriteRule_bvmul_c1_bvadd_c2_t___WITH___TO_bvadd_bvmul_c1_c2__bvmul_c1_t__);
    out.push_back(new GeneratedRewriteRule_bvmul_c1_bvmul_c2_t___WITH___TO_bvmul_bvmul_c1_c2__t_);
    out.push_back(new GeneratedRewriteRule_bvmul_t1_bvmul_c_t2___WITH__TO_bvmul_c_bvmul_t1_t2__);
    out.push_back(new GeneratedRewriteRule_bvmul_bvmul_c_t2__t1__WITH__TO_bvmul_c_bvmul_t1_t2__);
    // Placed before the shift rule for the same reason: the divisor 1 is 2^0.
    out.push_back(new GeneratedRewriteRule_bvudiv_t_1__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvudiv_t1_t2__WITH__TO_bvlshr_t1_n_);
    out.push_back(new GeneratedRewriteRule_bvsdiv_t_1__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvurem_t_1__WITH__TO_0);
    out.push_back(new GeneratedRewriteRule_bvsrem_t_1__WITH__TO_0);
    out.push_back(new GeneratedRewriteRule_bvlshl_0_t__WITH__TO_0);
    out.push_back(new GeneratedRewriteRule_bvlshl_t_0__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvlshl_t1_t2__WITH__TO_0);
    out.push_back(new GeneratedRewriteRule_bvlshl_bvor_t1_t2__c__WITH__TO_bvor_bvlshl_t1_c__bvlshl_t2_c__);
    out.push_back(new GeneratedRewriteRule_bvlshl_bvand_t1_t2__c__WITH__TO_bvand_bvlshl_t1_c__bvlshl_t2_c__);
    out.push_back(new GeneratedRewriteRule_bvlshr_0_t__WITH__TO_0);
    out.push_back(new GeneratedRewriteRule_bvlshr_t_0__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvlshr_t1_t2__WITH__TO_0);
    out.push_back(new GeneratedRewriteRule_bvlshr_bvor_t1_t2__c__WITH__TO_bvor_bvlshr_t1_c__bvlshr_t2_c__);
    out.push_back(new GeneratedRewriteRule_bvlshr_bvand_t1_t2__c__WITH__TO_bvand_bvlshr_t1_c__bvlshr_t2_c__);
    out.push_back(new GeneratedRewriteRule_bvlshr_bvxor_t1_t2__c__WITH__TO_bvxor_bvlshr_t1_c__bvlshr_t2_c__);
    out.push_back(new GeneratedRewriteRule_bvashr_0_t__WITH__TO_0);
    out.push_back(new GeneratedRewriteRule_bvashr_ALL1_t__WITH__TO_ALL1);
    out.push_back(new GeneratedRewriteRule_bvashr_t_0__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvashr_bvashr_t_c1__c2__WITH____TO_bvashr_t_bvadd_c1_c2__);
    // The rules for amounts 0 and w give back the argument directly, and the nested rule comes
    // last, when the outer amount has already been brought down to less than a nonzero width.
    out.push_back(new GeneratedRewriteRule_bvrol_n_1_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvrol_n_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvrol_n_t__WITH___TO_bvrol_w2_t_);
    out.push_back(new GeneratedRewriteRule_bvrol_n1_bvrol_n2_t___WITH__TO_bvrol_w_t_);
    out.push_back(new GeneratedRewriteRule_bvror_n_2_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvror_n_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvror_n_t__WITH___TO_bvror_w2_t_);
    out.push_back(new GeneratedRewriteRule_bvror_n1_bvror_n2_t___WITH__TO_bvror_w_t_);
    out.push_back(new GeneratedRewriteRule_bvand_t_c__WITH___TO_bvand_c_t_);
    out.push_back(new GeneratedRewriteRule_bvand_t1_t2__WITH___TO_bvand_t2_t1_);
    out.push_back(new GeneratedRewriteRule_bvand_0_t__WITH__TO_0);
    out.push_back(new GeneratedRewriteRule_bvand_ALL1_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvand_t_t_0__WITH_t_ID_t_0_TO_t);
    out.push_back(new GeneratedRewriteRule_bvand_t_bvnot_t_0___WITH_t_ID_t_0_TO_0);
    out.push_back(new GeneratedRewriteRule_bvand_c_concat_t1_t2___WITH_____TO_concat_bvand_extract_w_w2_c__t1__bvand_extract_w3_n_3_c__t2__);
    out.push_back(new GeneratedRewriteRule_bvand_c1_bvor_bvand_c2_t1__bvand_c3_t2____WITH____TO_bvor_bvand_bvand_c1_c2__t1__bvand_bvand_c1_c3__t2__);
    out.push_back(new GeneratedRewriteRule_bvand_c1_bvand_c2_t___WITH___TO_bvand_bvand_c1_c2__t_);
    out.push_back(new GeneratedRewriteRule_bvand_concat_t1_t2__concat_t3_t4___WITH__TO_concat_bvand_t1_t3__bvand_t2_t4__);
    out.push_back(new GeneratedRewriteRule_bvor_t_c__WITH___TO_bvor_c_t_);
    out.push_back(new GeneratedRewriteRule_bvor_t1_t2__WITH___TO_bvor_t2_t1_);
    out.push_back(new GeneratedRewriteRule_bvor_0_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvor_ALL1_t__WITH__TO_ALL1);
    out.push_back(new GeneratedRewriteRule_bvor_t_t_0__WITH_t_ID_t_0_TO_t);
    out.push_back(new GeneratedRewriteRule_bvor_c1_bvor_c2_t___WITH___TO_bvor_bvor_c1_c2__t_);
    out.push_back(new GeneratedRewriteRule_bvor_t_bvnot_t_0___WITH_t_ID_t_0_TO_ALL1);
    out.push_back(new GeneratedRewriteRule_bvor_concat_t1_t2__concat_t3_t4___WITH__TO_concat_bvor_t1_t3__bvor_t2_t4__);
    out.push_back(new GeneratedRewriteRule_bvor_c1_concat_t_c2___WITH______TO_concat_t_bvor_extract_w_n_4_c1__c2__);
    out.push_back(new GeneratedRewriteRule_bvor_zext_n_t1__concat_t2_c___WITH____TO_concat_t2_t1_);
    out.push_back(new GeneratedRewriteRule_bvxor_t_c__WITH___TO_bvxor_c_t_);
    out.push_back(new GeneratedRewriteRule_bvxor_t1_t2__WITH___TO_bvxor_t2_t1_);
    out.push_back(new GeneratedRewriteRule_bvxor_0_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_bvxor_ALL1_t__WITH__TO_bvnot_t_);
    out.push_back(new GeneratedRewriteRule_bvxor_t_t_0__WITH_t_ID_t_0_TO_0);
    out.push_back(new GeneratedRewriteRule_bvxor_t_bvnot_t_0___WITH_t_ID_t_0_TO_ALL1);
    out.push_back(new GeneratedRewriteRule_extract_m_l_bvnot_t___WITH__TO_bvnot_extract_m_l_t__);
    out.push_back(new GeneratedRewriteRule_extract_m_l_bvand_t1_t2___WITH__TO_bvand_extract_m_l_t1__extract_m_l_t2__);
    out.push_back(new GeneratedRewriteRule_extract_m_l_bvor_t1_t2___WITH__TO_bvor_extract_m_l_t1__extract_m_l_t2__);
    out.push_back(new GeneratedRewriteRule_extract_m_l_bvxor_t1_t2___WITH__TO_bvxor_extract_m_l_t1__extract_m_l_t2__);
    out.push_back(new GeneratedRewriteRule_extract_m_l_t__WITH___TO_t);
    out.push_back(new GeneratedRewriteRule_extract_m1_l1_extract_m2_l2_t___WITH___TO_extract_mm_ll_t_);
    out.push_back(new GeneratedRewriteRule_extract_m_l_concat_t1_t2___WITH__TO_extract_m_l_t2_);
    out.push_back(new GeneratedRewriteRule_extract_m_l_concat_t1_t2___WITH_____TO_concat_extract_w1_n_5_t1__extract_w2_l_t2__);
    out.push_back(new GeneratedRewriteRule_extract_m_l_concat_t1_t2___WITH____TO_extract_w2_w1_t1_);
    // Has EQ as its tag although it stands among the extract rules; among the EQ rules it is the
    // first in the list.
    out.push_back(new GeneratedRewriteRule__extract_m_l_bvlshr_t_c1___EQ_1__WITH______TO_FALSE);
    out.push_back(new GeneratedRewriteRule_extract_m_l_zext_n_t___WITH__TO_extract_m_l_t_);
    out.push_back(new GeneratedRewriteRule_extract_m_l_zext_n_t___WITH____TO_zext_mm_t_);
    out.push_back(new GeneratedRewriteRule_extract_m_l_sext_n_t___WITH__TO_extract_m_l_t_);
    out.push_back(new GeneratedRewriteRule_extract_m_l_sext_n_t___WITH____TO_sext_mm_t_);
    out.push_back(new GeneratedRewriteRule_concat_c1_concat_c2_t___WITH____TO_concat_concat_c1_c2__t_);
    out.push_back(new GeneratedRewriteRule_concat_concat_t1_t2__t3__WITH___TO_concat_t1_concat_t2_t3__);
    out.push_back(new GeneratedRewriteRule_concat_concat_t1_t2__t3__WITH____TO_concat_t1_concat_t2_t3__);
    out.push_back(new GeneratedRewriteRule_sext_n_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_sext_n1_sext_n2_t___WITH__TO_sext_s_t_);
    out.push_back(new GeneratedRewriteRule_sext_n_concat_t2_t___WITH___TO_zext_w_t_);
    out.push_back(new GeneratedRewriteRule_zext_n_t__WITH__TO_t);
    out.push_back(new GeneratedRewriteRule_zext_n1_zext_n2_t___WITH__TO_zext_s_t_);
    out.push_back(new GeneratedRewriteRule_zext_n_concat_t2_t___WITH___TO_zext_w_t_);
    out.push_back(new GeneratedRewriteRule__bvadd_t1_t2__EQ_t_0__WITH_t1_ID_t_0_TO__t2_EQ_0_);
    out.push_back(new GeneratedRewriteRule__t1_EQ_bvadd_t_0_t2___WITH_t1_ID_t_0_TO__t2_EQ_0_);
    out.push_back(new GeneratedRewriteRule__bvadd_t1_t2__EQ_t_0__WITH_t2_ID_t_0_TO__t1_EQ_0_);
    out.push_back(new GeneratedRewriteRule__t2_EQ_bvadd_t1_t_0___WITH_t2_ID_t_0_TO__t1_EQ_0_);
    // Follows the four rules that cancel a shared summand, so an equation in which a whole side
    // drops out is reduced to a comparison with 0 before any solving is tried.
    out.push_back(new GeneratedRewriteRule__bvadd_c2_t__EQ_c1__WITH___TO__t_EQ_bvsub_c1_c2__);
    out.push_back(new GeneratedRewriteRule__bvadd_t1_t2__EQ_t3__WITH__TO__t1_EQ_bvneg_t2__);
    out.push_back(new GeneratedRewriteRule__bvadd_t1_bvneg_t2___EQ_t_0__WITH_t2_ID_t_0_TO__t1_EQ_bvadd_t2_t2__);
    out.push_back(new GeneratedRewriteRule__t2_EQ_bvadd_t1_bvneg_t_0____WITH_t2_ID_t_0_TO__t1_EQ_bvadd_t2_t2__);
    out.push_back(new GeneratedRewriteRule__bvadd_t1_t2__EQ_bvadd_t_0_t3___WITH_t1_ID_t_0_TO__t2_EQ_t3_);
    out.push_back(new GeneratedRewriteRule__bvadd_t1_t2__EQ_bvadd_t3_t_0___WITH_t1_ID_t_0_TO__t2_EQ_t3_);
    out.push_back(new GeneratedRewriteRule__bvadd_t1_t2__EQ_bvadd_t_0_t3___WITH_t2_ID_t_0_TO__t1_EQ_t3_);
    out.push_back(new GeneratedRewriteRule__bvadd_t1_t2__EQ_bvadd_t3_t_0___WITH_t2_ID_t_0_TO__t1_EQ_t3_);
    out.push_back(new GeneratedRewriteRule__bvadd_t1_bvneg_t2___EQ_bvadd_t3_bvneg_t_0____WITH_t1_ID_t_0_TO__t3_EQ_bvsub_bvadd_t1_t1__t2__);
    out.push_back(new GeneratedRewriteRule__bvadd_t1_bvneg_t2___EQ_bvadd_t_0_bvneg_t3____WITH_t2_ID_t_0_TO__t1_EQ_bvsub_bvadd_t2_t2__t3__);
    out.push_back(new GeneratedRewriteRule__bvadd_c1_t1__EQ_bvadd_c2_t2___WITH___TO__t1_EQ_bvadd_bvsub_c2_c1__t2__);
    out.push_back(new GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_bvmul_t_0_t_1__t_2___WITH_t1_ID_t_0_t2_ID_t_1_t3_ID_t_2_TO_TRUE);
    out.push_back(new GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_bvmul_t_0_t_1__t_2___WITH_t2_ID_t_0_t1_ID_t_1_t3_ID_t_2_TO_TRUE);
    out.push_back(new GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_bvmul_t_0_t_1__t_2___WITH_t3_ID_t_0_t1_ID_t_1_t2_ID_t_2_TO_TRUE);
    out.push_back(new GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_bvmul_t_0_t_1__t_2___WITH_t1_ID_t_0_t3_ID_t_1_t2_ID_t_2_TO_TRUE);
    out.push_back(new GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_t_0_bvmul_t_1_t_2____WITH_t3_ID_t_0_t1_ID_t_1_t2_ID_t_2_TO_TRUE);
    out.push_back(new GeneratedRewriteRule__bvmul_t1_bvmul_t2_t3___EQ_bvmul_t_0_bvmul_t_1_t_2____WITH_t3_ID_t_0_t2_ID_t_1_t1_ID_t_2_TO_TRUE);
    out.push_back(new GeneratedRewriteRule__bvmul_bvmul_t1_t2__t3__EQ_bvmul_t_0_bvmul_t_1_t_2____WITH_t1_ID_t_0_t2_ID_t_1_t3_ID_t_2_TO_TRUE);
    out.push_back(new GeneratedRewriteRule__bvmul_ALL1_t1__EQ_t2__WITH___TO__t1_EQ_0_);
    out.push_back(new GeneratedRewriteRule__bvmul_t1_bvadd_ALL1_t2___EQ_0__WITH___TO__t1_EQ_bvmul_t1_t2__);
    out.push_back(new GeneratedRewriteRule__bvmul_bvadd_ALL1_t2__t1__EQ_0__WITH___TO__t1_EQ_bvmul_t1_t2__);
    out.push_back(new GeneratedRewriteRule__bvor_c1_t__EQ_c2__WITH____TO_FALSE);
    out.push_back(new GeneratedRewriteRule__bvneg_t1__EQ_bvneg_t2___WITH__TO__t1_EQ_t2_);
    out.push_back(new GeneratedRewriteRule__bvneg_t__EQ_t_0__WITH_t_ID_t_0__TO_TRUE);
    out.push_back(new GeneratedRewriteRule__t_EQ_bvneg_t_0___WITH_t_ID_t_0__TO_TRUE);
    out.push_back(new GeneratedRewriteRule__bvneg_t__EQ_c__WITH__TO__t_EQ_bvneg_c__);
    out.push_back(new GeneratedRewriteRule__bvnot_t__EQ_c__WITH__TO__t_EQ_bvnot_c__);
    out.push_back(new GeneratedRewriteRule__bvnot_t1__EQ_bvnot_t2___WITH__TO__t1_EQ_t2_);
    out.push_back(new GeneratedRewriteRule__bvnot_t__EQ_t_0__WITH_t_ID_t_0_TO_FALSE);
    out.push_back(new GeneratedRewriteRule__t_EQ_bvnot_t_0___WITH_t_ID_t_0_TO_FALSE);
    out.push_back(new GeneratedRewriteRule__bvxor_t1_t2__EQ_t3__WITH__TO__t1_EQ_t2_);
    out.push_back(new GeneratedRewriteRule__bvxor_t1_t2__EQ_t3__WITH__TO__bvnot_t1__EQ_t2_);
    out.push_back(new GeneratedRewriteRule__zext_n_t1__EQ_t2__WITH__TO__t1_EQ_0_);
    out.push_back(new GeneratedRewriteRule__zext_n_t__EQ_t2__WITH___TO_FALSE);
    out.push_back(new GeneratedRewriteRule__sext_n_t1__EQ_t2__WITH__TO__t1_EQ_0_);
    out.push_back(new GeneratedRewriteRule__sext_n_t1__EQ_t2__WITH__TO__t1_EQ_ALL1_);
}

} // namespace termsimpl
} // namespace trux
