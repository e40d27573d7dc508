// Registration of the standard simplification functions and rewrite rules,
// and the Boolean simplifiers. The Boolean ones compare terms by identity
// (terms are hash-consed) and put the older argument first, so and(x, y)
// and and(y, x) meet in one term.
#include "smt/termsimplifications/simplifierutils.h"

namespace trux {
namespace termsimpl {

// Called from the StdTermSimplifier constructor, and fills it through its two register functions.
// Each tag has its own table entry, so the order of the reg calls has no effect; the rewrite rules
// after them go in a fixed order instead. An exception leaves with everything registered so far
// still held by simp, whose constructor then deletes the table entries.
void register_standard_simplifications(TermManager *mgr, StdTermSimplifier *simp)
{
    const Type *r = mgr->real_type;
    const Type *i = mgr->int_type;
    auto reg = [simp](SymbolTag::tag tag, simpl_fun *f) {
        // register_simplification throws on a duplicate tag before it stores f, so f still belongs
        // to this lambda and must be deleted here. Once stored, the table deletes it.
        try {
            simp->register_simplification(tag, f);
        } catch (...) {
            delete f;
            throw;
        }
    };
    reg(SymbolTag::AND, new AndSimpl);
    reg(SymbolTag::OR, new OrSimpl);
    reg(SymbolTag::NOT, new NotSimpl);
    reg(SymbolTag::IFF, new IffSimpl);
    reg(SymbolTag::ITE, new TermIteSimpl);
    // EQ and LEQ each get an EqLeqSimpl of their own. The table deletes every entry separately, so
    // one object under both tags would be deleted twice.
    reg(SymbolTag::EQ, new EqLeqSimpl(r, i));
    reg(SymbolTag::PLUS, new PlusSimpl);
    reg(SymbolTag::TIMES, new TimesSimpl);
    reg(SymbolTag::DIVIDE, new DivideSimpl);
    reg(SymbolTag::FLOOR, new FloorSimpl);
    reg(SymbolTag::LEQ, new EqLeqSimpl(r, i));
    reg(SymbolTag::INT_MOD_CONGR, new IntModCongrSimpl);
    reg(SymbolTag::ARRAY_WRITE, new ArrayWriteSimpl(r, i));
    reg(SymbolTag::UNKNOWN, new UfArgArithSimpl(r, i));
    reg(SymbolTag::ARRAY_READ, new ArrayReadSimpl(r, i));
    reg(SymbolTag::BV_CONCAT, new BVConcatSimpl);
    reg(SymbolTag::BV_EXTRACT, new BVSelectSimpl);
    reg(SymbolTag::BV_NOT, new BVNotSimpl);
    reg(SymbolTag::BV_AND, new BVAndSimpl);
    reg(SymbolTag::BV_OR, new BVOrSimpl);
    reg(SymbolTag::BV_XOR, new BVXorSimpl);
    reg(SymbolTag::BV_ULT, new BVUltSimpl);
    reg(SymbolTag::BV_SLT, new BVSltSimpl);
    reg(SymbolTag::BV_ULE, new BVUleSimpl);
    reg(SymbolTag::BV_SLE, new BVSleSimpl);
    reg(SymbolTag::BV_COMP, new BVCompSimpl);
    reg(SymbolTag::BV_NEG, new BVNegSimpl);
    reg(SymbolTag::BV_ADD, new BVAddSimpl);
    reg(SymbolTag::BV_SUB, new BVSubSimpl);
    reg(SymbolTag::BV_MUL, new BVMulSimpl);
    reg(SymbolTag::BV_UDIV, new BVUdivSimpl);
    reg(SymbolTag::BV_SDIV, new BVSdivSimpl);
    reg(SymbolTag::BV_UREM, new BVUremSimpl);
    reg(SymbolTag::BV_SREM, new BVSremSimpl);
    reg(SymbolTag::BV_LSHL, new BVLslSimpl);
    reg(SymbolTag::BV_LSHR, new BVLsrSimpl);
    reg(SymbolTag::BV_ASHR, new BVAsrSimpl);
    reg(SymbolTag::BV_ROL, new BVRolSimpl);
    reg(SymbolTag::BV_ROR, new BVRorSimpl);
    reg(SymbolTag::BV_ZEXT, new BVZextSimpl);
    reg(SymbolTag::BV_SEXT, new BVSextSimpl);
    reg(SymbolTag::FP_ADD, new FpAddSimpl);
    reg(SymbolTag::FP_SUB, new FpSubSimpl);
    reg(SymbolTag::FP_MUL, new FpMulSimpl);
    reg(SymbolTag::FP_DIV, new FpDivSimpl);
    reg(SymbolTag::FP_SQRT, new FpSqrtSimpl);
    reg(SymbolTag::FP_NEG, new FpNegSimpl);
    reg(SymbolTag::FP_CAST, new FpCastSimpl);
    reg(SymbolTag::FP_ROUND_TO_INT, new FpRoundToIntSimpl);
    reg(SymbolTag::FP_ABS, new FpAbsSimpl);
    reg(SymbolTag::FP_MIN, new FpMinSimpl);
    reg(SymbolTag::FP_MAX, new FpMaxSimpl);
    reg(SymbolTag::FP_EQ, new FpEqSimpl);
    reg(SymbolTag::FP_LT, new FpLtSimpl);
    reg(SymbolTag::FP_LE, new FpLeSimpl);
    // With true, a numeral is folded only if its value fits the target width; otherwise the
    // conversion stays in the term.
    reg(SymbolTag::FP_TO_SBV, new FpToSBvSimpl(true));
    reg(SymbolTag::FP_TO_UBV, new FpToUBvSimpl(true));
    reg(SymbolTag::FP_FROM_SBV, new FpFromSBvSimpl);
    reg(SymbolTag::FP_FROM_UBV, new FpFromUBvSimpl);
    reg(SymbolTag::FP_AS_IEEEBV, new FpAsIEEEBvSimpl);
    reg(SymbolTag::FP_FROM_IEEEBV, new FpFromIEEEBvSimpl);
    reg(SymbolTag::FP_ISNAN, new FpIsNaNSimpl);
    reg(SymbolTag::FP_ISINF, new FpIsInfSimpl);
    reg(SymbolTag::FP_ISZERO, new FpIsZeroSimpl);
    reg(SymbolTag::FP_ISSUBNORMAL, new FpIsSubnormalSimpl);
    reg(SymbolTag::FP_ISNORMAL, new FpIsNormalSimpl);
    reg(SymbolTag::FP_ISNEG, new FpIsNegSimpl);
    reg(SymbolTag::FP_ISPOS, new FpIsPosSimpl);
    reg(SymbolTag::INT_TO_BV, new IntToBvSimpl);
    reg(SymbolTag::INT_FROM_SBV, new IntFromSBvSimpl);
    reg(SymbolTag::INT_FROM_UBV, new IntFromUBvSimpl);
    reg(SymbolTag::POW, new PowSimpl);

    std::vector<TermNormalizer::norm_fun *> rules;
    try {
        // The rules are gathered in a local vector first, so if generation throws part way, those
        // already appended can still be deleted here.
        make_generated_rules(rules);
    } catch (...) {
        for (auto *r2 : rules) delete r2;
        throw;
    }
    // Runs from the front to keep the order in which make_generated_rules appended the rules.
    for (size_t k = 0; k < rules.size(); ++k) {
        simp->register_normalization(rules[k]);
    }
}

// --- Boolean simplifiers ------------------------------------------------------------

static bool is_negation_of(const TermManager *mgr, const Term_ *x, const Term_ *y)
{
    // The symbol test must come first: a constant has no children[0] to read.
    return x->symbol == mgr->not_symbol && x->children[0] == y;
}

// True when one argument is the negation of the other, in either order, such as p and not(p).
static bool complementary(const TermManager *mgr, const Term_ *a, const Term_ *b)
{
    // Differing symbols are a cheap first filter. It would miss only not(not(p)) against not(p),
    // and NotSimpl strips such double negations; a miss would merely leave the term unsimplified.
    return a->symbol != b->symbol && (is_negation_of(mgr, a, b) || is_negation_of(mgr, b, a));
}

// Folds the two constants and strips a double negation, so not(not(p)) gives back the existing p
// without building a term.
const Term_ *NotSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *x = args[0];
    if (x == mgr->true_term) return mgr->false_term;
    if (x == mgr->false_term) return mgr->true_term;
    if (x->symbol == mgr->not_symbol) return x->children[0];
    return mgr->do_make_term(s, args);
}

// A constant condition selects its branch.
const Term_ *TermIteSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *c = args[0];
    if (c == mgr->true_term) return args[1];
    if (c == mgr->false_term) return args[2];
    // With equal branches the condition is irrelevant: ite(c, x, x) becomes x.
    if (args[1] == args[2]) return args[2];
    return mgr->do_make_term(s, args);
}

// Tries the identities from cheapest to dearest and builds a term only when none applies. For
// example, and(p, true) gives p, and(p, false) gives false and and(p, not(p)) gives false.
const Term_ *AndSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    // The pointers are copied out because args may be the manager's scratch list, which
    // build_ordered overwrites.
    const Term_ *a = args[0], *b = args[1];
    if (a == b) return a;
    if (a == mgr->true_term) return b;
    if (b == mgr->true_term) return a;
    if (a == mgr->false_term) return a;
    if (b == mgr->false_term) return b;
    if (complementary(mgr, a, b)) return mgr->false_term;
    // With ids 7 for a and 3 for b, this builds s(b, a), the same term as for the swapped call.
    return build_ordered(mgr, s, a, b);
}

// The dual of AndSimpl: true absorbs, false is neutral, and or(p, not(p)) gives true.
const Term_ *OrSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *a = args[0], *b = args[1];
    if (a == b) return a;
    if (a == mgr->true_term) return a;
    if (b == mgr->true_term) return b;
    if (a == mgr->false_term) return b;
    if (b == mgr->false_term) return a;
    if (complementary(mgr, a, b)) return mgr->true_term;
    return build_ordered(mgr, s, a, b);
}

// A true side leaves the other side, and a false side leaves its negation: iff(false, p) becomes
// not(p).
const Term_ *IffSimpl::operator()(TermManager *mgr, const Symbol *s, const Args &args)
{
    const Term_ *a = args[0], *b = args[1];
    if (a == b) return mgr->true_term;
    if (a == mgr->true_term) return b;
    if (b == mgr->true_term) return a;
    if (a == mgr->false_term) return mgr->make_not(b);
    if (b == mgr->false_term) return mgr->make_not(a);
    // p and not(p) never have the same value, so their equivalence is false.
    if (complementary(mgr, a, b)) return mgr->false_term;
    return build_ordered(mgr, s, a, b);
}

} // namespace termsimpl
} // namespace trux
