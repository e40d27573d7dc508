/*
 * Computes the value of a term from the bits the engine holds for it. A term with bits is read
 * directly; one without is walked bottom-up, each operator being rebuilt over its arguments'
 * values so that the term manager folds it to a number. The walk calls operator() for every term
 * it enters, with subterm evaluation off, so walks never nest. A null result means that no value
 * could be found.
 */
#include "smt/bv/bveagermodelevaluator.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/numbers/bvnumber.h"
#include "smt/terms/termmanager.h"

namespace trux {
namespace bv {
namespace eager {

namespace {

// Restores the term manager's make-time simplification on every exit.
struct SimplificationOn {
    TermManager *mgr;
    bool old;
    // The old setting is saved by the initialiser before the body overwrites it.
    explicit SimplificationOn(TermManager *m) : mgr(m), old(m->simplification_enabled) { m->simplification_enabled = true; }
    ~SimplificationOn() { mgr->simplification_enabled = old; }
};

} // namespace

class EagerBVModelEvaluator::EvaluatorVisitor : public TermVisitorCallback {
public:
    EagerBVModelEvaluator *evaluator;
    hsh::HashMap<const Term_ *, const Term_ *> *values;
    std::vector<const Term_ *> args;
    bool use_model;
    const Term_ *root;

    int visit(const Term_ *u, bool preorder) override
    {
        TermManager *mgr = evaluator->mgr;
        if (preorder) {
            if (values->count(u)) return SKIP_CHILDREN;
            // Floating-point and rounding-mode values are allowed below the root, where a
            // bit-vector operator may need them as arguments.
            const Term_ *v = (*evaluator)(u, false, use_model, u != root);
            if (v) {
                (*values)[u] = v;
                return SKIP_CHILDREN;
            }
            if (!evaluator->blaster->is_terminal(u)) return DESCEND;
            // A bit-vector leaf that was never blasted is unconstrained by the engine and reads as
            // 0. A leaf of another sort gets no value, and neither do the terms built on it.
            unsigned long w = 0;
            if (mgr->is_bv_type(u->symbol->get_output_type(), &w)) (*values)[u] = mgr->make_bv_number(0, w);
            return SKIP_CHILDREN;
        }
        // Terms valued on the way down come by again on the way up and must keep the value read
        // from their bits.
        if (values->count(u)) return DESCEND;
        args.clear();
        for (uint64_t i = 0; i < u->arity(); ++i) {
            auto it = values->find(u->children[i]);
            // An argument without a value leaves the term without one.
            if (it == values->end()) return DESCEND;
            args.push_back(it->second);
        }
        const Term_ *v = mgr->make_term(u->symbol, args);
        // A result that is still not a number may be a division by zero, which the simplifier can
        // leave unfolded.
        if (!mgr->is_number(v->symbol))
            if (const Term_ *d = fold_division_by_zero(mgr, evaluator->config, u->symbol, args)) v = d;
        (*values)[u] = v;
        return DESCEND;
    }
};

// Gives division by zero its SMT-LIB result in mode 0, and null in every other case. At width 4,
// unsigned 3 / 0 is 15 and the remainder of 3 by 0 is 3.
const Term_ *fold_division_by_zero(TermManager *mgr, const Configuration::Theory::Bv *config, const Symbol *s,
                                   const std::vector<const Term_ *> &args)
{
    if (!config || config->div_by_zero_mode != 0 || args.size() != 2) return nullptr;
    SymbolTag::tag tag = mgr->get_tag(s);
    if (tag != SymbolTag::BV_UDIV && tag != SymbolTag::BV_SDIV && tag != SymbolTag::BV_UREM && tag != SymbolTag::BV_SREM)
        return nullptr;
    QNumber x, y;
    unsigned long w = 0;
    if (!mgr->is_number(args[0]->symbol, &x) || !mgr->is_number(args[1]->symbol, &y) || !y.is_zero() ||
        !mgr->is_bv_type(args[0]->symbol->get_output_type(), &w) || w == 0)
        return nullptr;
    if (tag == SymbolTag::BV_UREM || tag == SymbolTag::BV_SREM) return args[0];
    QNumber ones = BVNumber::pow2(w) - QNumber(1L);
    // A dividend of at least half the range is negative when signed: at width 4, 8 stands for -8
    // and gives 1, while 3 gives 15, which is -1.
    if (tag == SymbolTag::BV_SDIV && !(x < BVNumber::pow2(w - 1))) return mgr->make_bv_number(QNumber(1L), w);
    return mgr->make_bv_number(ones, w);
}

const Term_ *EagerBVModelEvaluator::operator()(const Term_ *t, bool eval_subterms, bool from_model, bool allow_fp)
{
    const Type *ty = t->symbol->get_output_type();
    unsigned long w = 0;
    size_t e = 0, m = 0;
    bool is_bv = mgr->is_bv_type(ty, &w);
    bool is_fp = mgr->is_fp_type(ty, &e, &m);
    bool is_rm = ty == mgr->fprounding_type;
    if (!is_bv && !(allow_fp && (is_fp || is_rm))) return nullptr;
    BvLitList bits;
    if (blaster->get_bits(t, bits)) {
        QNumber v = bits_value(bits, [&](int var) { return sink->value(var, from_model); });
        if (is_bv) return mgr->make_bv_number(v, bits.size());
        if (is_rm) {
            // If the code does not fit or lies outside 0 to 3, no rounding mode matches and the
            // result is null.
            long k = -1;
            v.get_long(&k);
            switch (k) {
            case 0: return mgr->make_fprounding_even();
            case 1: return mgr->make_fprounding_zero();
            case 2: return mgr->make_fprounding_plus_inf();
            case 3: return mgr->make_fprounding_minus_inf();
            default: return nullptr;
            }
        }
        return mgr->make_fp_bits_number(v, e, m);
    }
    if (eval_subterms && !blaster->is_terminal(t)) return evaluate_with_current_model(t, from_model);
    // A number is its own value even if it was never given bits.
    return mgr->is_number(t->symbol) ? t : nullptr;
}

const Term_ *EagerBVModelEvaluator::evaluate_with_current_model(const Term_ *t, bool from_model)
{
    // The caller may have simplification switched off, and make_term would then leave operators
    // over numbers unfolded.
    SimplificationOn on(mgr);
    hsh::HashMap<const Term_ *, const Term_ *> values;
    EvaluatorVisitor cb;
    cb.evaluator = this;
    cb.values = &values;
    cb.use_model = from_model;
    cb.root = t;
    TermVisitor<EvaluatorVisitor> walker(&cb);
    walker.visit(t, true);
    auto it = values.find(t);
    return it == values.end() ? nullptr : it->second;
}

} // namespace eager
} // namespace bv
} // namespace trux
