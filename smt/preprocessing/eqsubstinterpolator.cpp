#include "smt/preprocessing/eqsubstinterpolator.h"

#include "smt/euf/eufsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/preprocessing/toplevelpropagator.h"
#include "smt/terms/termmanager.h"

namespace trux {
namespace itp {

namespace {

// Numerals win, then common terms, then the larger class.
class EqSubstItpRootSelector : public euf::EqRootSelector {
public:
    EqSubstItpRootSelector(TermManager *m, TheoryAtomClassifier *c) : mgr(m), classifier(c) {}
    void operator()(euf::EqNode *&kept, euf::EqNode *&absorbed) override
    {
        if (kept->kind == euf::EqNode::TERM) {
            if (mgr->is_number(kept->term->symbol))
                return;
            if (mgr->is_number(absorbed->term->symbol)) {
                std::swap(kept, absorbed);
                return;
            }
            bool ck = classifier->classify(kept->term, true) == TheoryAtomClassifier::AB_COMMON;
            bool ca = classifier->classify(absorbed->term, true) == TheoryAtomClassifier::AB_COMMON;
            if (ck != ca) {
                if (ca)
                    std::swap(kept, absorbed);
                return;
            }
        }
        if (kept->size < absorbed->size)
            std::swap(kept, absorbed);
    }

private:
    TermManager *mgr;
    TheoryAtomClassifier *classifier;
};

} // namespace

// Only an uninterpreted constant is rewritten into its common
// representative: a model of the other side and of the result extends to
// this side by giving the constant the representative's value. An
// if-then-else cannot be given any value (ite(c, 1, 2) = y with y = 5), so
// rewriting it would drop what its equalities say.
bool EqSubstInterpolator::as_constant(const Term_ *t) const
{
    return mgr->is_constant(t->symbol);
}

const Term_ *EqSubstInterpolator::get_interpolant(const std::vector<TheoryLit> &a, const std::vector<TheoryLit> &b)
{
    const Term_ *I = inline_equalities(a);
    if (check_good(I, b))
        return I;
    I = inline_equalities(b);
    if (check_good(I, a))
        return mgr->make_not(I);
    return nullptr;
}

const Term_ *EqSubstInterpolator::inline_equalities(const std::vector<TheoryLit> &lits)
{
    EqSubstItpRootSelector selector(mgr, classifier);
    euf::Solver solver(*mgr);
    solver.atom_propagation = 0;
    solver.root_selector = &selector;
    ToplevelPropagator occurs_test(mgr, nullptr, false, true, true);
    hsh::HashSet<const Term_ *> E;
    for (const TheoryLit &l : lits)
        if (!l.negated() && mgr->is_equality(l.atom()->symbol))
            E.insert(l.atom());
    solver.push_checkpoint();
    // Each pass asserts E again; a pass that adds no equality to E ends the
    // search.
    for (;;) {
        solver.backtrack(1);
        solver.push_checkpoint();
        for (const Term_ *e : E) {
            solver.tell_atom(e);
            solver.push_constraint(e, true);
        }
        if (!solver.check())
            return mgr->false_term;
        std::vector<const Term_ *> reps, cls, sources, targets, shared;
        solver.get_all_representatives(reps);
        for (const Term_ *r : reps) {
            if (r->symbol->get_output_type() == mgr->bool_type ||
                classifier->classify(r, true) != TheoryAtomClassifier::AB_COMMON)
                continue;
            solver.get_congruence_class(r, cls);
            for (const Term_ *t : cls) {
                if (t == r)
                    continue;
                if (classifier->classify(t, true) == TheoryAtomClassifier::AB_COMMON) {
                    shared.push_back(mgr->make_equal(r, t));
                } else if (as_constant(t) && !occurs_test.occurs(t, r, false)) {
                    sources.push_back(t);
                    targets.push_back(r);
                }
            }
        }
        const Term_ *result = mgr->true_term;
        for (const Term_ *e : shared)
            result = mgr->make_and(result, e);
        bool grew = false;
        for (const TheoryLit &l : lits) {
            const Term_ *t = l.negated() ? mgr->make_not(l.atom()) : l.atom();
            if (classifier->classify(t, true) == TheoryAtomClassifier::AB_COMMON) {
                if (result)
                    result = mgr->make_and(result, t);
                continue;
            }
            // A negative literal is rewritten as a whole: its rewritten atom
            // is no equality of this side.
            const Term_ *st = sources.empty() ? t : mgr->substitute(t, sources, targets);
            if (st != t && mgr->is_equality(st->symbol) && E.insert(st).second)
                grew = true;
            if (result && classifier->classify(st, true) == TheoryAtomClassifier::AB_COMMON)
                result = mgr->make_and(result, st);
            else
                result = nullptr;
        }
        if (result)
            return result;
        if (!grew)
            return nullptr;
    }
}

} // namespace itp
} // namespace trux
