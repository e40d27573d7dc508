// The generated bit-vector rules of the preprocessing normaliser: operators
// pushed into if-then-else terms whose branches are numerals (make-time
// simplification then folds each branch), divisions and remainders whose
// outcome a zero or a repeated operand decides, and equalities between a
// concatenation and a numeral split into their parts. Each rule tests its
// pattern, then its conditions in the order of its signature, and only
// then builds its result through the term manager's constructors.
#include "smt/preprocessing/normalizer.h"

#include "smt/termsimplifications/simplifierutils.h"
#include "smt/utils/configuration.h"

namespace trux {
namespace {

using termsimpl::bv_width;
using termsimpl::is_num;
using termsimpl::num_value;

// Unchecked child access: callers must first establish that x has more than i children, which is
// why the rules test the operator of x before reading below it.
inline const Term_ *C(const Term_ *x, unsigned i) { return x->children[i]; }
bool ite(const TermManager *m, const Term_ *x) { return m->is_term_ite(x->symbol); }
// Tells the numeral 0 apart from the rest; a symbolic term gives false even if it could turn out
// to be zero in a model.
bool value0(const TermManager *m, const Term_ *x)
{
    QNumber q;
    return num_value(m, x, &q) && q.is_zero();
}
// This is not the negation of value0: both return false for a term that is no numeral. Rules that
// need a nonzero divisor call this one, because !value0 would also admit a symbolic divisor that
// may be zero.
bool nonzero_numeral(const TermManager *m, const Term_ *x)
{
    QNumber q;
    return num_value(m, x, &q) && !q.is_zero();
}
// Builds a numeral of width w from a small signed constant. The wrap is what lets callers ask for
// all ones without knowing the width: k = -1 gives 15 for w = 4 and 255 for w = 8.
const Term_ *bvnum(TermManager *m, long k, unsigned long w)
{
    return m->make_bv_number(BVNumber::twos_complement(QNumber(k), w), w);
}

} // namespace

// The rule classes, one per signature, in namespace trux like the rules of
// the make-time normaliser (no name is shared with those).

// A rule class: the 29 rules whose outcome is the same under either
// semantics of division by zero hold nothing; the seven that rely on
// hardware division hold the bit-vector option record and fire only while
// its div_by_zero_mode is 0 (or when they were given none).
#define PP_RULE(NAME, TAG, SIG, DIVZERO) PP_RULE_##DIVZERO(NAME, TAG, SIG)

// The part both class shapes share. TAG names the operator at the root of the pattern, so match
// bodies do not test the root symbol again; SIG is the text that identifies the rule.
#define PP_RULE_HEAD(NAME, TAG, SIG)                                                              \
    SymbolTag::tag get_applicant() override { return SymbolTag::TAG; }                            \
    TermNormalizer::norm_group get_group() const override { return TermNormalizer::NORM_GROUP_BV_FP; } \
    std::string get_signature() override { return SIG; }

// Header of the match function, placed last in the class macros so that the braces written after a
// PP_RULE invocation become its body. It fixes the names a body may use: m, t, A for the first
// operand, Bt for the second, and out. Many bodies leave some of them unused, hence the
// attributes.
#define PP_RULE_MATCH(NAME)                                                                       \
    bool NAME::match([[maybe_unused]] TermManager *m, [[maybe_unused]] const Term_ *t,             \
                     [[maybe_unused]] const Term_ *A, [[maybe_unused]] const Term_ *Bt, const Term_ **out)

// Shape of a rule that holds whatever division by zero means. The second operand is passed as null
// when the symbol's arity is 1, so the bodies for negation and extraction must not touch Bt; a
// third operand, as in the if-then-else rules, has to be read from t.
#define PP_RULE_false(NAME, TAG, SIG)                                                             \
    class NAME : public TermNormalizer::norm_fun {                                                \
    public:                                                                                       \
        PP_RULE_HEAD(NAME, TAG, SIG)                                                              \
        bool operator()(TermManager *m, const Term_ *t, const Term_ **out) const override         \
        {                                                                                         \
            return match(m, t, t->children[0], t->symbol->arity > 1 ? t->children[1] : nullptr, out); \
        }                                                                                         \
                                                                                                  \
    private:                                                                                      \
        static bool match(TermManager *m, const Term_ *t, const Term_ *A, const Term_ *Bt, const Term_ **out); \
    };                                                                                            \
    PP_RULE_MATCH(NAME)

// Shape of a rule that relies on hardware division. The guard sits in operator() because match is
// static and cannot see bv_. The mode is read at each application, not copied at construction, so
// the record behind a non-null pointer must outlive the rule.
#define PP_RULE_true(NAME, TAG, SIG)                                                              \
    class NAME : public TermNormalizer::norm_fun {                                                \
    public:                                                                                       \
        explicit NAME(const Configuration::Theory::Bv *bv = nullptr) : bv_(bv) {}                 \
        PP_RULE_HEAD(NAME, TAG, SIG)                                                              \
        bool operator()(TermManager *m, const Term_ *t, const Term_ **out) const override         \
        {                                                                                         \
            if (bv_ && bv_->div_by_zero_mode != 0) return false;                                  \
            return match(m, t, t->children[0], t->symbol->arity > 1 ? t->children[1] : nullptr, out); \
        }                                                                                         \
                                                                                                  \
    private:                                                                                      \
        const Configuration::Theory::Bv *bv_;                                                     \
        static bool match(TermManager *m, const Term_ *t, const Term_ *A, const Term_ *Bt, const Term_ **out); \
    };                                                                                            \
    PP_RULE_MATCH(NAME)

// Ends the enclosing match with success, so nothing after it runs. The do-while form makes R(...);
// a single statement. A body that cannot apply must return false before this point, leaving *out
// untouched.
#define R(X)                                                                                      \
    do {                                                                                          \
        *out = (X);                                                                               \
        return true;                                                                              \
    } while (0)

// A binary operator whose numeral operand c1 comes first, pushed into an
// ite of numerals in second position.
#define PUSH_LEFT_CONST(MAKE)                                                                     \
    if (!ite(m, Bt) || !is_num(m, A) || !is_num(m, C(Bt, 1)) || !is_num(m, C(Bt, 2))) return false; \
    R(m->make_term_ite(C(Bt, 0), m->MAKE(A, C(Bt, 1)), m->MAKE(A, C(Bt, 2))))
// An ite of numerals in first position, a numeral second.
#define PUSH_RIGHT_CONST(MAKE)                                                                    \
    if (!ite(m, A) || !is_num(m, C(A, 1)) || !is_num(m, C(A, 2)) || !is_num(m, Bt)) return false; \
    R(m->make_term_ite(C(A, 0), m->MAKE(C(A, 1), Bt), m->MAKE(C(A, 2), Bt)))

// The branches may be arbitrary terms here, unlike in most of the pushing rules below: ite(p, x,
// 5) negates to ite(p, -x, -5), and a double negation that appears in a branch is left to the
// constructor.
PP_RULE(GeneratedRewriteRule_bvneg_ite_t1_t2_t3___WITH__TO_ite_t1_bvneg_t2__bvneg_t3__, BV_NEG,
        "rewrite(bvneg(ite(t1, t2, t3)), ) >> ite(t1, bvneg(t2), bvneg(t3))", false)
{
    if (!ite(m, A)) return false;
    R(m->make_term_ite(C(A, 0), m->make_bv_neg(C(A, 1)), m->make_bv_neg(C(A, 2))));
}

// Example in width 8: 3 + ite(p, 5, 255) becomes ite(p, 8, 2), the second sum wrapping around. The
// numeral has to be the first operand; the mirrored sum does not match.
PP_RULE(GeneratedRewriteRule_bvadd_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvadd_c1_c2__bvadd_c1_c3__, BV_ADD,
        "rewrite(bvadd(c1, ite(t1, c2, c3)), const(c1), const(c2), const(c3)) >> ite(t1, bvadd(c1, c2), bvadd(c1, c3))",
        false)
{
    PUSH_LEFT_CONST(make_bv_add);
}

// With numerals in both branches the product costs no multiplier after folding: 3 * ite(p, 2, 5)
// becomes ite(p, 6, 15) in width 8.
PP_RULE(GeneratedRewriteRule_bvmul_c1_ite_t_c2_c3___WITH____TO_ite_t_bvmul_c1_c2__bvmul_c1_c3__, BV_MUL,
        "rewrite(bvmul(c1, ite(t, c2, c3)), const(c1), const(c2), const(c3)) >> ite(t, bvmul(c1, c2), bvmul(c1, c3))",
        false)
{
    PUSH_LEFT_CONST(make_bv_mul);
}

// Splits on the first condition only. Each product left over is a numeral times an ite of
// numerals, which is the pattern of the preceding rule, so a further application finishes the
// work: ite(p, 2, 3) * ite(q, 4, 5) ends as ite(p, ite(q, 8, 10), ite(q, 12, 15)).
PP_RULE(GeneratedRewriteRule_bvmul_ite_t1_c1_c2__ite_t2_c3_c4___WITH_____TO_ite_t1_bvmul_c1_ite_t2_c3_c4___bvmul_c2_ite_t2_c3_c4___,
        BV_MUL,
        "rewrite(bvmul(ite(t1, c1, c2), ite(t2, c3, c4)), const(c1), const(c2), const(c3), const(c4)) >> ite(t1, "
        "bvmul(c1, ite(t2, c3, c4)), bvmul(c2, ite(t2, c3, c4)))",
        false)
{
    if (!ite(m, A) || !ite(m, Bt)) return false;
    // Read only after both operands are known to be if-then-else terms, since the children
    // accessed here need not exist otherwise.
    if (!is_num(m, C(A, 1)) || !is_num(m, C(A, 2)) || !is_num(m, C(Bt, 1)) || !is_num(m, C(Bt, 2))) return false;
    // Built once and used in both products, so the second ite is shared instead of duplicated.
    const Term_ *in = m->make_term_ite(C(Bt, 0), C(Bt, 1), C(Bt, 2));
    R(m->make_term_ite(C(A, 0), m->make_bv_mul(C(A, 1), in), m->make_bv_mul(C(A, 2), in)));
}

// Hardware semantics gives the all-ones vector for unsigned division by zero, whatever the
// dividend, zero included: x / 0 is 15 in width 4.
PP_RULE(GeneratedRewriteRule_bvudiv_t_0__WITH__TO_ALL1, BV_UDIV, "rewrite(bvudiv(t, 0), (0 == 0)) >> -1", true)
{
    if (!value0(m, Bt)) return false;
    R(bvnum(m, -1, bv_width(m, t)));
}

// The divisor must be a numeral known to differ from 0. For a symbolic divisor the rewrite would
// be wrong under hardware semantics, where 0 / 0 is all ones and not 0.
PP_RULE(GeneratedRewriteRule_bvudiv_0_t__WITH___TO_0, BV_UDIV, "rewrite(bvudiv(0, t), (0 == 0), ~(t == 0)) >> 0", false)
{
    if (!value0(m, A) || !nonzero_numeral(m, Bt)) return false;
    R(bvnum(m, 0, bv_width(m, t)));
}

// No test for c3 = 0 is needed: both sides apply the same operator to the same arguments in each
// branch, so the equality holds under either semantics and the constructor deals with a zero
// divisor. Example: ite(p, 12, 7) / 3 becomes ite(p, 4, 2).
PP_RULE(GeneratedRewriteRule_bvudiv_ite_t1_c1_c2__c3__WITH____TO_ite_t1_bvudiv_c1_c3__bvudiv_c2_c3__, BV_UDIV,
        "rewrite(bvudiv(ite(t1, c1, c2), c3), const(c1), const(c2), const(c3)) >> ite(t1, bvudiv(c1, c3), bvudiv(c2, c3))",
        false)
{
    PUSH_RIGHT_CONST(make_bv_udiv);
}

// Here the divisor depends on the condition, and one branch may be 0; as above, the push itself
// does not rely on what that division yields.
PP_RULE(GeneratedRewriteRule_bvudiv_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvudiv_c1_c2__bvudiv_c1_c3__, BV_UDIV,
        "rewrite(bvudiv(c1, ite(t1, c2, c3)), const(c1), const(c2), const(c3)) >> ite(t1, bvudiv(c1, c2), bvudiv(c1, c3))",
        false)
{
    PUSH_LEFT_CONST(make_bv_udiv);
}

// Signed counterpart of the rule for a zero dividend; the nonzero test matters again, as hardware
// semantics makes the signed quotient 0 / 0 equal to -1.
PP_RULE(GeneratedRewriteRule_bvsdiv_0_t__WITH___TO_0, BV_SDIV, "rewrite(bvsdiv(0, t), (0 == 0), ~(t == 0)) >> 0", false)
{
    if (!value0(m, A) || !nonzero_numeral(m, Bt)) return false;
    R(bvnum(m, 0, bv_width(m, t)));
}

// Operands are compared by pointer, so the rule needs the very same term twice. Demanding a
// nonzero numeral as well limits it to cases such as 5 / 5; for a symbolic x, the quotient x / x
// is not 1 when x is 0.
PP_RULE(GeneratedRewriteRule_bvsdiv_t_t_0__WITH_t_ID_t_0__TO_1, BV_SDIV,
        "rewrite(bvsdiv(t, t_0), identity(t, t_0), ~(t == 0)) >> 1", false)
{
    if (A != Bt || !nonzero_numeral(m, A)) return false;
    R(bvnum(m, 1, bv_width(m, t)));
}

// Numerals are read as signed by the operator, not by this rule: in width 4, ite(p, 8, 6) / 2
// becomes ite(p, 12, 3), since 8 stands for -8 and 12 for -4.
PP_RULE(GeneratedRewriteRule_bvsdiv_ite_t1_c1_c2__c3__WITH____TO_ite_t1_bvsdiv_c1_c3__bvsdiv_c2_c3__, BV_SDIV,
        "rewrite(bvsdiv(ite(t1, c1, c2), c3), const(c1), const(c2), const(c3)) >> ite(t1, bvsdiv(c1, c3), bvsdiv(c2, c3))",
        false)
{
    PUSH_RIGHT_CONST(make_bv_sdiv);
}

PP_RULE(GeneratedRewriteRule_bvsdiv_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvsdiv_c1_c2__bvsdiv_c1_c3__, BV_SDIV,
        "rewrite(bvsdiv(c1, ite(t1, c2, c3)), const(c1), const(c2), const(c3)) >> ite(t1, bvsdiv(c1, c2), bvsdiv(c1, c3))",
        false)
{
    PUSH_LEFT_CONST(make_bv_sdiv);
}

// Hardware semantics defines the remainder by zero as the dividend, so the existing operand is
// returned and no term is made.
PP_RULE(GeneratedRewriteRule_bvurem_t_0__WITH__TO_t, BV_UREM, "rewrite(bvurem(t, 0), (0 == 0)) >> t", true)
{
    if (!value0(m, Bt)) return false;
    R(A);
}

// Holds for a symbolic divisor too: if t is nonzero the remainder of 0 is 0, and if t is 0
// hardware semantics returns the dividend, which is again 0.
PP_RULE(GeneratedRewriteRule_bvurem_0_t__WITH__TO_0, BV_UREM, "rewrite(bvurem(0, t), (0 == 0)) >> 0", true)
{
    if (!value0(m, A)) return false;
    R(bvnum(m, 0, bv_width(m, t)));
}

// Companion of the previous rule for the other mode. Without hardware semantics the value at t = 0
// is not known to be 0, so the divisor must be a nonzero numeral; in exchange no option is
// consulted.
PP_RULE(GeneratedRewriteRule_bvurem_0_t__WITH___TO_0, BV_UREM, "rewrite(bvurem(0, t), (0 == 0), ~(t == 0)) >> 0", false)
{
    if (!value0(m, A) || !nonzero_numeral(m, Bt)) return false;
    R(bvnum(m, 0, bv_width(m, t)));
}

// For t = 0 the remainder is the dividend under hardware semantics, that is 0 as well, so no
// condition on t is needed. The same shortcut is not available for the quotient, where t = 0
// breaks the pattern.
PP_RULE(GeneratedRewriteRule_bvurem_t_t_0__WITH_t_ID_t_0_TO_0, BV_UREM, "rewrite(bvurem(t, t_0), identity(t, t_0)) >> 0",
        true)
{
    if (A != Bt) return false;
    R(bvnum(m, 0, bv_width(m, t)));
}

// Mode-independent variant: excluding t = 0 by requiring a nonzero numeral replaces the reliance
// on hardware semantics.
PP_RULE(GeneratedRewriteRule_bvurem_t_t_0__WITH_t_ID_t_0__TO_0, BV_UREM,
        "rewrite(bvurem(t, t_0), identity(t, t_0), ~(t == 0)) >> 0", false)
{
    if (A != Bt || !nonzero_numeral(m, A)) return false;
    R(bvnum(m, 0, bv_width(m, t)));
}

// Example: ite(p, 13, 9) mod 4 becomes ite(p, 1, 1), where both branches have folded to the same
// numeral.
PP_RULE(GeneratedRewriteRule_bvurem_ite_t1_c1_c2__c3__WITH____TO_ite_t1_bvurem_c1_c3__bvurem_c2_c3__, BV_UREM,
        "rewrite(bvurem(ite(t1, c1, c2), c3), const(c1), const(c2), const(c3)) >> ite(t1, bvurem(c1, c3), bvurem(c2, c3))",
        false)
{
    PUSH_RIGHT_CONST(make_bv_urem);
}

PP_RULE(GeneratedRewriteRule_bvurem_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvurem_c1_c2__bvurem_c1_c3__, BV_UREM,
        "rewrite(bvurem(c1, ite(t1, c2, c3)), const(c1), const(c2), const(c3)) >> ite(t1, bvurem(c1, c2), bvurem(c1, c3))",
        false)
{
    PUSH_LEFT_CONST(make_bv_urem);
}

// The signed remainder by zero is the dividend as well, sign included, so t is returned unchanged.
PP_RULE(GeneratedRewriteRule_bvsrem_t_0__WITH__TO_t, BV_SREM, "rewrite(bvsrem(t, 0), (0 == 0)) >> t", true)
{
    if (!value0(m, Bt)) return false;
    R(A);
}

// As for the unsigned remainder, a divisor of 0 hands back the dividend 0, which is why t may be
// symbolic.
PP_RULE(GeneratedRewriteRule_bvsrem_0_t__WITH__TO_0, BV_SREM, "rewrite(bvsrem(0, t), (0 == 0)) >> 0", true)
{
    if (!value0(m, A)) return false;
    R(bvnum(m, 0, bv_width(m, t)));
}

PP_RULE(GeneratedRewriteRule_bvsrem_0_t__WITH___TO_0, BV_SREM, "rewrite(bvsrem(0, t), (0 == 0), ~(t == 0)) >> 0", false)
{
    if (!value0(m, A) || !nonzero_numeral(m, Bt)) return false;
    R(bvnum(m, 0, bv_width(m, t)));
}

// Covers t = 0 through the hardware rule that the remainder by zero is the dividend.
PP_RULE(GeneratedRewriteRule_bvsrem_t_t_0__WITH_t_ID_t_0_TO_0, BV_SREM, "rewrite(bvsrem(t, t_0), identity(t, t_0)) >> 0",
        true)
{
    if (A != Bt) return false;
    R(bvnum(m, 0, bv_width(m, t)));
}

// The nonzero numeral makes the result 0 in both modes.
PP_RULE(GeneratedRewriteRule_bvsrem_t_t_0__WITH_t_ID_t_0__TO_0, BV_SREM,
        "rewrite(bvsrem(t, t_0), identity(t, t_0), ~(t == 0)) >> 0", false)
{
    if (A != Bt || !nonzero_numeral(m, A)) return false;
    R(bvnum(m, 0, bv_width(m, t)));
}

// The signed remainder takes the sign of the dividend: in width 4, ite(p, 9, 7) by 3 becomes
// ite(p, 15, 1), since 9 stands for -7 and 15 for -1.
PP_RULE(GeneratedRewriteRule_bvsrem_ite_t1_c1_c2__c3__WITH____TO_ite_t1_bvsrem_c1_c3__bvsrem_c2_c3__, BV_SREM,
        "rewrite(bvsrem(ite(t1, c1, c2), c3), const(c1), const(c2), const(c3)) >> ite(t1, bvsrem(c1, c3), bvsrem(c2, c3))",
        false)
{
    PUSH_RIGHT_CONST(make_bv_srem);
}

PP_RULE(GeneratedRewriteRule_bvsrem_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvsrem_c1_c2__bvsrem_c1_c3__, BV_SREM,
        "rewrite(bvsrem(c1, ite(t1, c2, c3)), const(c1), const(c2), const(c3)) >> ite(t1, bvsrem(c1, c2), bvsrem(c1, c3))",
        false)
{
    PUSH_LEFT_CONST(make_bv_srem);
}

// Only a choice in the shifted value is pushed; a shift amount that is an ite does not match this
// rule or the two after it.
PP_RULE(GeneratedRewriteRule_bvlshl_ite_t_c1_c2__c3__WITH____TO_ite_t_bvlshl_c1_c3__bvlshl_c2_c3__, BV_LSHL,
        "rewrite(bvlshl(ite(t, c1, c2), c3), const(c1), const(c2), const(c3)) >> ite(t, bvlshl(c1, c3), bvlshl(c2, c3))",
        false)
{
    PUSH_RIGHT_CONST(make_bv_lshl);
}

PP_RULE(GeneratedRewriteRule_bvlshr_ite_t_c1_c2__c3__WITH____TO_ite_t_bvlshr_c1_c3__bvlshr_c2_c3__, BV_LSHR,
        "rewrite(bvlshr(ite(t, c1, c2), c3), const(c1), const(c2), const(c3)) >> ite(t, bvlshr(c1, c3), bvlshr(c2, c3))",
        false)
{
    PUSH_RIGHT_CONST(make_bv_lshr);
}

// The sign bit is copied in each branch separately: in width 4, ite(p, 8, 4) shifted by 1 becomes
// ite(p, 12, 2).
PP_RULE(GeneratedRewriteRule_bvashr_ite_t_c1_c2__c3__WITH____TO_ite_t_bvashr_c1_c3__bvashr_c2_c3__, BV_ASHR,
        "rewrite(bvashr(ite(t, c1, c2), c3), const(c1), const(c2), const(c3)) >> ite(t, bvashr(c1, c3), bvashr(c2, c3))",
        false)
{
    PUSH_RIGHT_CONST(make_bv_ashr);
}

// Example: 12 & ite(p, 10, 5) becomes ite(p, 8, 4).
PP_RULE(GeneratedRewriteRule_bvand_c1_ite_t_c2_c3___WITH____TO_ite_t_bvand_c1_c2__bvand_c1_c3__, BV_AND,
        "rewrite(bvand(c1, ite(t, c2, c3)), const(c1), const(c2), const(c3)) >> ite(t, bvand(c1, c2), bvand(c1, c3))",
        false)
{
    PUSH_LEFT_CONST(make_bv_and);
}

PP_RULE(GeneratedRewriteRule_bvor_c1_ite_t_c2_c3___WITH____TO_ite_t_bvor_c1_c2__bvor_c1_c3__, BV_OR,
        "rewrite(bvor(c1, ite(t, c2, c3)), const(c1), const(c2), const(c3)) >> ite(t, bvor(c1, c2), bvor(c1, c3))",
        false)
{
    PUSH_LEFT_CONST(make_bv_or);
}

// The branches need not be numerals. Selecting bits commutes with choosing a branch, and each new
// extraction may simplify against its own branch.
PP_RULE(GeneratedRewriteRule_extract_m_l_ite_t1_t2_t3___WITH__TO_ite_t1_extract_m_l_t2__extract_m_l_t3__, BV_EXTRACT,
        "rewrite(extract(m, l, ite(t1, t2, t3)), ) >> ite(t1, extract(m, l, t2), extract(m, l, t3))", false)
{
    unsigned long hi = 0, lo = 0;
    // The bounds belong to the extraction symbol, not to its children, so this call both confirms
    // the operator and fills hi and lo.
    if (!ite(m, A) || !m->is_bv_extract(t->symbol, &hi, &lo)) return false;
    R(m->make_term_ite(C(A, 0), m->make_bv_extract(hi, lo, C(A, 1)), m->make_bv_extract(hi, lo, C(A, 2))));
}

// Only the prefix c must be a numeral; t2 and t3 may be arbitrary terms. An ite in first position
// is not handled.
PP_RULE(GeneratedRewriteRule_concat_c_ite_t1_t2_t3___WITH__TO_ite_t1_concat_c_t2__concat_c_t3__, BV_CONCAT,
        "rewrite(concat(c, ite(t1, t2, t3)), const(c)) >> ite(t1, concat(c, t2), concat(c, t3))", false)
{
    if (!ite(m, Bt) || !is_num(m, A)) return false;
    R(m->make_term_ite(C(Bt, 0), m->make_bv_concat(A, C(Bt, 1)), m->make_bv_concat(A, C(Bt, 2))));
}

// The first operand of a concatenation holds the high bits. With a 4-bit y, concat(x, y) = 0xA5
// becomes x = 0xA and y = 5: wc is 8 and w2 is 4, so the parts are bits 7 to 4 and 3 to 0. The
// concatenation must stand on the left of the equality.
PP_RULE(GeneratedRewriteRule__concat_t1_t2__EQ_c__WITH_____TO___t1_EQ_extract_mm2_w1_c___AND__t2_EQ_extract_mm1_n_1_c___,
        EQ,
        "rewrite((concat(t1, t2) == c), const(c), mm1=_size(t2) - 1_, mm2=_size(c) - 1_, w1=size(t2)) >> ((t1 == "
        "extract(mm2, w1, c)) & (t2 == extract(mm1, n_1, c)))",
        false)
{
    // Equality applies to terms of other types too; the concatenation test comes first and ensures
    // that the widths read below are those of bit-vectors.
    if (!m->is_bv_concat(A->symbol) || !is_num(m, Bt)) return false;
    unsigned long w2 = bv_width(m, C(A, 1)), wc = bv_width(m, Bt);
    // The widths are unsigned, so a width of 0 would wrap around in the subtractions below.
    if (w2 == 0 || wc == 0) return false;
    R(m->make_and(m->make_equal(C(A, 0), m->make_bv_extract(wc - 1, w2, Bt)),
                  m->make_equal(C(A, 1), m->make_bv_extract(w2 - 1, 0, Bt))));
}

// Pushes the addition inside the then branch so that the two numerals meet: ite(p, 3 + ite(q, 4,
// x), y) becomes ite(p, ite(q, 7, 3 + x), y). The sum with x remains, so one addition is left in
// place of one. The else branch is not examined.
PP_RULE(GeneratedRewriteRule_ite_t1_bvadd_c1_ite_t2_c2_t3___t4__WITH___TO_ite_t1_ite_t2_bvadd_c1_c2__bvadd_c1_t3___t4_,
        ITE,
        "rewrite(ite(t1, bvadd(c1, ite(t2, c2, t3)), t4), const(c1), const(c2)) >> ite(t1, ite(t2, bvadd(c1, c2), "
        "bvadd(c1, t3)), t4)",
        false)
{
    // The root is an if-then-else of whatever type, so the then branch has to prove itself a
    // bit-vector sum before its children are read.
    const Term_ *th = C(t, 1);
    if (!m->is_bv_add(th->symbol)) return false;
    const Term_ *c1 = C(th, 0), *in = C(th, 1);
    if (!ite(m, in) || !is_num(m, c1) || !is_num(m, C(in, 1))) return false;
    R(m->make_term_ite(A, m->make_term_ite(C(in, 0), m->make_bv_add(c1, C(in, 1)), m->make_bv_add(c1, C(in, 2))),
                       C(t, 2)));
}

// Variant in which the numeral c2 sits one sum deeper: ite(p, 3 + ite(q, 4 + x, z), y) becomes
// ite(p, ite(q, 7 + x, 3 + z), y). Regrouping c1 + (c2 + t3) as (c1 + c2) + t3 is exact because
// addition modulo a power of two is associative.
PP_RULE(GeneratedRewriteRule_ite_t1_bvadd_c1_ite_t2_bvadd_c2_t3__t4___t5__WITH___TO_ite_t1_ite_t2_bvadd_bvadd_c1_c2__t3__bvadd_c1_t4___t5_,
        ITE,
        "rewrite(ite(t1, bvadd(c1, ite(t2, bvadd(c2, t3), t4)), t5), const(c1), const(c2)) >> ite(t1, ite(t2, "
        "bvadd(bvadd(c1, c2), t3), bvadd(c1, t4)), t5)",
        false)
{
    const Term_ *th = C(t, 1);
    if (!m->is_bv_add(th->symbol)) return false;
    const Term_ *c1 = C(th, 0), *in = C(th, 1);
    // Must precede the reads of c2 and t3, which go two levels down and rely on the inner then
    // branch being a sum.
    if (!ite(m, in) || !m->is_bv_add(C(in, 1)->symbol)) return false;
    const Term_ *c2 = C(C(in, 1), 0), *t3 = C(C(in, 1), 1);
    if (!is_num(m, c1) || !is_num(m, c2)) return false;
    // The numerals are added first, so the constructor can fold them before t3 joins.
    R(m->make_term_ite(A,
                       m->make_term_ite(C(in, 0), m->make_bv_add(m->make_bv_add(c1, c2), t3),
                                        m->make_bv_add(c1, C(in, 2))),
                       C(t, 2)));
}

#undef PP_RULE
#undef PP_RULE_HEAD
#undef PP_RULE_MATCH
#undef PP_RULE_false
#undef PP_RULE_true
#undef R
#undef PUSH_LEFT_CONST
#undef PUSH_RIGHT_CONST

// Appends one instance per rule to out, keeping what the vector already holds. The objects are
// created with new and no pointer is kept here, so releasing them falls to whoever receives the
// vector. A rule class added above takes effect only once it is listed here as well.
void make_preprocessing_bv_rules(const Configuration::Theory::Bv *bv, std::vector<TermNormalizer::norm_fun *> &out)
{
    out.push_back(new GeneratedRewriteRule_bvneg_ite_t1_t2_t3___WITH__TO_ite_t1_bvneg_t2__bvneg_t3__());
    out.push_back(new GeneratedRewriteRule_bvadd_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvadd_c1_c2__bvadd_c1_c3__());
    out.push_back(new GeneratedRewriteRule_bvmul_c1_ite_t_c2_c3___WITH____TO_ite_t_bvmul_c1_c2__bvmul_c1_c3__());
    out.push_back(
        new GeneratedRewriteRule_bvmul_ite_t1_c1_c2__ite_t2_c3_c4___WITH_____TO_ite_t1_bvmul_c1_ite_t2_c3_c4___bvmul_c2_ite_t2_c3_c4___());
    // Rules declared with true receive bv. Omitting the argument would still compile, through the
    // null default, and would make the rule fire in every mode.
    out.push_back(new GeneratedRewriteRule_bvudiv_t_0__WITH__TO_ALL1(bv));
    out.push_back(new GeneratedRewriteRule_bvudiv_0_t__WITH___TO_0());
    out.push_back(new GeneratedRewriteRule_bvudiv_ite_t1_c1_c2__c3__WITH____TO_ite_t1_bvudiv_c1_c3__bvudiv_c2_c3__());
    out.push_back(new GeneratedRewriteRule_bvudiv_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvudiv_c1_c2__bvudiv_c1_c3__());
    out.push_back(new GeneratedRewriteRule_bvsdiv_0_t__WITH___TO_0());
    out.push_back(new GeneratedRewriteRule_bvsdiv_t_t_0__WITH_t_ID_t_0__TO_1());
    out.push_back(new GeneratedRewriteRule_bvsdiv_ite_t1_c1_c2__c3__WITH____TO_ite_t1_bvsdiv_c1_c3__bvsdiv_c2_c3__());
    out.push_back(new GeneratedRewriteRule_bvsdiv_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvsdiv_c1_c2__bvsdiv_c1_c3__());
    out.push_back(new GeneratedRewriteRule_bvurem_t_0__WITH__TO_t(bv));
    out.push_back(new GeneratedRewriteRule_bvurem_0_t__WITH__TO_0(bv));
    // Registered without bv although its neighbour takes it: this is the variant that remains
    // usable when div_by_zero_mode is not 0.
    out.push_back(new GeneratedRewriteRule_bvurem_0_t__WITH___TO_0());
    out.push_back(new GeneratedRewriteRule_bvurem_t_t_0__WITH_t_ID_t_0_TO_0(bv));
    out.push_back(new GeneratedRewriteRule_bvurem_t_t_0__WITH_t_ID_t_0__TO_0());
    out.push_back(new GeneratedRewriteRule_bvurem_ite_t1_c1_c2__c3__WITH____TO_ite_t1_bvurem_c1_c3__bvurem_c2_c3__());
    out.push_back(new GeneratedRewriteRule_bvurem_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvurem_c1_c2__bvurem_c1_c3__());
    out.push_back(new GeneratedRewriteRule_bvsrem_t_0__WITH__TO_t(bv));
    out.push_back(new GeneratedRewriteRule_bvsrem_0_t__WITH__TO_0(bv));
    out.push_back(new GeneratedRewriteRule_bvsrem_0_t__WITH___TO_0());
    out.push_back(new GeneratedRewriteRule_bvsrem_t_t_0__WITH_t_ID_t_0_TO_0(bv));
    out.push_back(new GeneratedRewriteRule_bvsrem_t_t_0__WITH_t_ID_t_0__TO_0());
    out.push_back(new GeneratedRewriteRule_bvsrem_ite_t1_c1_c2__c3__WITH____TO_ite_t1_bvsrem_c1_c3__bvsrem_c2_c3__());
    out.push_back(new GeneratedRewriteRule_bvsrem_c1_ite_t1_c2_c3___WITH____TO_ite_t1_bvsrem_c1_c2__bvsrem_c1_c3__());
    out.push_back(new GeneratedRewriteRule_bvlshl_ite_t_c1_c2__c3__WITH____TO_ite_t_bvlshl_c1_c3__bvlshl_c2_c3__());
    out.push_back(new GeneratedRewriteRule_bvlshr_ite_t_c1_c2__c3__WITH____TO_ite_t_bvlshr_c1_c3__bvlshr_c2_c3__());
    out.push_back(new GeneratedRewriteRule_bvashr_ite_t_c1_c2__c3__WITH____TO_ite_t_bvashr_c1_c3__bvashr_c2_c3__());
    out.push_back(new GeneratedRewriteRule_bvand_c1_ite_t_c2_c3___WITH____TO_ite_t_bvand_c1_c2__bvand_c1_c3__());
    out.push_back(new GeneratedRewriteRule_bvor_c1_ite_t_c2_c3___WITH____TO_ite_t_bvor_c1_c2__bvor_c1_c3__());
    out.push_back(new GeneratedRewriteRule_extract_m_l_ite_t1_t2_t3___WITH__TO_ite_t1_extract_m_l_t2__extract_m_l_t3__());
    out.push_back(new GeneratedRewriteRule_concat_c_ite_t1_t2_t3___WITH__TO_ite_t1_concat_c_t2__concat_c_t3__());
    out.push_back(
        new GeneratedRewriteRule__concat_t1_t2__EQ_c__WITH_____TO___t1_EQ_extract_mm2_w1_c___AND__t2_EQ_extract_mm1_n_1_c___());
    // The last two rules are tried on if-then-else terms, not on bit-vector operators, although
    // they report the same group as the others.
    out.push_back(
        new GeneratedRewriteRule_ite_t1_bvadd_c1_ite_t2_c2_t3___t4__WITH___TO_ite_t1_ite_t2_bvadd_c1_c2__bvadd_c1_t3___t4_());
    out.push_back(
        new GeneratedRewriteRule_ite_t1_bvadd_c1_ite_t2_bvadd_c2_t3__t4___t5__WITH___TO_ite_t1_ite_t2_bvadd_bvadd_c1_c2__t3__bvadd_c1_t4___t5_());
}

} // namespace trux
