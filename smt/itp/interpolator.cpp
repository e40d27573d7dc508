// The resolution-proof interpolator: colours, leaf rules, the bottom-up
// walk and the interface-equality-local sub-proofs.
#include "smt/itp/interpolator.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/itp/atomclassifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theorymanager.h"

#include <memory>

namespace trux {
namespace itp {

using dpll::Clause;
using dpll::Lit;
using dpll::proof::BooleanResolutionChain;
using dpll::proof::ClauseHyp;
using dpll::proof::TheoryLemma;
using dpll::proof::TheoryProof;

Interpolator::Interpolator(DpllSolver *s, TheoryManager *tm, AtomClassifier *c)
    : solver(s), theory_manager(tm), classifier(c)
{
}

Interpolator::~Interpolator()
{
    release_split_proofs();
}

bool Interpolator::is_btpoint_atom(int var) const
{
    return classifier->btpoint_atoms.count(var) != 0;
}

// An atom that both sides have counts as B. What is not of B counts as A, even an atom that is of
// neither side.
Interpolator::Color Interpolator::color_mcmillan(int v) const
{
    return classifier->atom_is_of_B(v) ? COLOR_B : COLOR_A;
}

// Only this colouring gives COLOR_AB to a shared atom; get_interpolant then guards both premises
// with the atom. A backtrack-point atom that is not of A is coloured A too.
Interpolator::Color Interpolator::color_symmetric(int v) const
{
    if (classifier->atom_is_of_A(v))
        return classifier->atom_is_of_B(v) ? COLOR_AB : COLOR_A;
    return is_btpoint_atom(v) ? COLOR_A : COLOR_B;
}

// Treats shared atoms the opposite way to color_mcmillan: they count as A, so a step on them joins
// with or instead of and.
Interpolator::Color Interpolator::color_mcmillan_prime(int v) const
{
    return classifier->atom_is_of_A(v) || is_btpoint_atom(v) ? COLOR_A : COLOR_B;
}

Interpolator::Color Interpolator::color(int v) const
{
    switch (algorithm) {
    case MCMILLAN:
        return color_mcmillan(v);
    case SYMMETRIC:
        return color_symmetric(v);
    case MCMILLAN_PRIME:
        return color_mcmillan_prime(v);
    default:
        return COLOR_NONE;
    }
}

const Term_ *Interpolator::literal_term(int lit) const
{
    const Term_ *a = solver->var_term(dpll::var(lit));
    if (!a)
        return nullptr;
    return dpll::sign(lit) ? solver->get_term_manager()->make_not(a) : a;
}

// The disjunction of the literals whose colour leq admits under c; when none is left, it is false.
// A backtrack-point atom without a term is skipped, but any other missing term is an error, as the
// formula would silently lose a literal.
const Term_ *Interpolator::get_projection(const ClauseHyp *p, Color c)
{
    TermManager *m = solver->get_term_manager();
    const Term_ *res = nullptr;
    for (Lit l : *p->get_clause()) {
        int v = dpll::var(l);
        if (!leq(color(v), c))
            continue;
        const Term_ *t = literal_term(l);
        if (!t) {
            if (is_btpoint_atom(v))
                continue;
            throw error("Invalid proxy for global atom");
        }
        res = res ? m->make_or(res, t) : t;
    }
    return res ? res : m->false_term;
}

const Term_ *Interpolator::get_term(const Clause *c) const
{
    TermManager *m = solver->get_term_manager();
    const Term_ *res = m->false_term;
    for (Lit l : *c) {
        if (const Term_ *t = literal_term(l))
            res = m->make_or(res, t);
    }
    return res;
}

// Null stands for not yet computed, so a stored interpolant must not be null: get_interpolant
// would take up the node again without end.
const Term_ *Interpolator::find_in_cache(proof::Proof *p) const
{
    auto it = cache.find(p);
    return it == cache.end() ? nullptr : it->second;
}

// A clause of A gives its projection on B, a clause of B the negation of its projection on A. An
// empty clause thus gives false in A and the negation of false in B. A is tested first, so a
// clause of both counts as A.
const Term_ *Interpolator::hypothesis_interpolant(ClauseHyp *h)
{
    TermManager *m = solver->get_term_manager();
    const Clause *c = h->get_clause();
    if (classifier->is_of_A(c))
        return get_projection(h, COLOR_B);
    if (classifier->is_of_B(c))
        return m->make_not(get_projection(h, COLOR_A));
    // The size test guards the read of the first literal below, whose colour alone decides the
    // side of an assumption.
    if (!dynamic_cast<dpll::proof::AssumptionHyp *>(h) || c->size() == 0)
        throw error("Hypothesis belongs neither to A nor to B");
    int v = dpll::var((*c)[0]);
    if (is_btpoint_atom(v))
        return m->false_term;
    switch (color(v)) {
    case COLOR_B:
        return m->make_not(get_projection(h, COLOR_A));
    case COLOR_A:
        return get_projection(h, COLOR_B);
    case COLOR_AB:
        throw error("Assumption literal shared by A and B");
    default:
        throw error("Unclassified assumption literal");
    }
}

// Walks the proof bottom-up with an explicit stack: a node is combined only when all its premises
// are in the cache, and a shared node is computed once.
const Term_ *Interpolator::get_interpolant(proof::Proof *root, Algorithm alg)
{
    algorithm = alg;
    TermManager *m = solver->get_term_manager();
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        if (find_in_cache(p)) {
            stack.pop_back();
            continue;
        }
        if (auto *h = dynamic_cast<ClauseHyp *>(p)) {
            stack.pop_back();
            store_in_cache(p, hypothesis_interpolant(h));
        } else if (auto *ch = dynamic_cast<BooleanResolutionChain *>(p)) {
            const auto &steps = ch->get_steps();
            if (!steps.empty()) {
                // The first pivot alone sends a chain to the ie-local method, which throws if
                // another pivot is not mixed. The node stays on the stack and is popped at the
                // next turn, when the cache has it.
                int v0 = dpll::var(steps[0].first);
                if (!classifier->has_atom(v0) && !is_btpoint_atom(v0)) {
                    store_in_cache(p, get_ie_local_interpolant(ch));
                    continue;
                }
            }
            const Term_ *i0 = find_in_cache(ch->get_start());
            bool pushed = false;
            if (!i0) {
                stack.push_back(ch->get_start());
                pushed = true;
            }
            if (steps.empty() && i0) {
                stack.pop_back();
                store_in_cache(p, i0);
                continue;
            }
            for (const auto &s : steps) {
                if (!find_in_cache(s.second)) {
                    stack.push_back(s.second);
                    pushed = true;
                }
            }
            if (pushed)
                continue;
            stack.pop_back();
            const Term_ *I = i0;
            for (const auto &s : steps) {
                const Term_ *J = find_in_cache(s.second);
                int v = dpll::var(s.first);
                if (is_btpoint_atom(v)) {
                    I = m->make_or(I, J);
                    continue;
                }
                switch (color(v)) {
                case COLOR_A:
                    I = m->make_or(I, J);
                    break;
                case COLOR_B:
                    I = m->make_and(I, J);
                    break;
                case COLOR_AB: {
                    const Term_ *t = solver->var_term(v);
                    if (!t)
                        throw error("Invalid proxy for global atom");
                    if (!dpll::sign(s.first))
                        t = m->make_not(t);
                    I = m->make_and(m->make_or(t, I), m->make_or(m->make_not(t), J));
                    break;
                }
                default:
                    throw error("Unclassified pivot variable");
                }
            }
            store_in_cache(p, I);
        } else if (auto *lem = dynamic_cast<TheoryLemma *>(p)) {
            stack.pop_back();
            store_in_cache(p, lemma_interpolant(lem));
        } else {
            throw error("Unexpected proof node");
        }
    }
    const Term_ *res = find_in_cache(root);
    // The entries depend on the algorithm chosen for this call, so they must not reach the next
    // one.
    cache.clear();
    return res;
}

// The classifier is made for this lemma and dies with the call. If the theory throws, the simple
// interpolant is tried; if there is none, the first exception goes on to the caller.
const Term_ *Interpolator::lemma_interpolant(TheoryLemma *lem)
{
    TheoryAtomClassifier tc(classifier);
    tc.add_clause(*lem->get_clause(), false);
    try {
        return theory_manager->get_theory_interpolant(&tc, lem->get_theory_proof());
    } catch (const Exception &) {
        if (const Term_ *t = trivial_lemma_interpolant(lem->get_clause()))
            return t;
        throw;
    }
}

// A lemma C is valid, so its negation splits into an A part (the negated
// literals coloured A) and a B part (the others) that contradict each
// other. When one part is over shared symbols only, it gives an
// interpolant by itself: the A part, or the negation of the B part.
// Literals on backtrack-point atoms are guards, not part of the theory
// reasoning, and are left out.
const Term_ *Interpolator::trivial_lemma_interpolant(const Clause *c)
{
    TermManager *m = solver->get_term_manager();
    std::vector<const Term_ *> a_part, b_part;
    for (Lit l : *c) {
        int v = dpll::var(l);
        if (is_btpoint_atom(v))
            continue;
        const Term_ *t = literal_term(dpll::neg(l));
        Color col = color(v);
        // Leaving out such a literal could break the contradiction between the parts, so it ends
        // the attempt.
        if (!t || col == COLOR_NONE)
            return nullptr;
        (col == COLOR_A ? a_part : b_part).push_back(t);
    }
    auto shared = [&](const std::vector<const Term_ *> &ts) {
        for (const Term_ *t : ts)
            if (!classifier->term_is_A_pure(t) || !classifier->term_is_B_pure(t))
                return false;
        return true;
    };
    auto conj = [&](const std::vector<const Term_ *> &ts) {
        const Term_ *r = m->true_term;
        for (const Term_ *t : ts)
            r = m->make_and(r, t);
        return r;
    };
    // An empty part counts as shared: with no A literals the result is true, since the B part is
    // then contradictory by itself. With no B literals and a local A part it is the negation of
    // true.
    if (shared(a_part))
        return conj(a_part);
    if (shared(b_part))
        return m->make_not(conj(b_part));
    return nullptr;
}

void Interpolator::release_split_proofs()
{
    for (size_t i = split_proofs.size(); i-- > 0;)
        proof::release(split_proofs[i]);
    split_proofs.clear();
}

// Maps each lemma to the interpolants of its two parts, the second null when the split gave one
// part only. The formulas in pairs are still used after the split proofs are done with; guard
// releases those proofs however the method is left.
const Term_ *Interpolator::get_ie_local_interpolant(BooleanResolutionChain *root)
{
    struct Guard {
        Interpolator *self;
        ~Guard() { self->release_split_proofs(); }
    } guard{this};
    TermManager *m = solver->get_term_manager();
    hsh::HashMap<proof::Proof *, std::pair<const Term_ *, const Term_ *>> pairs;
    EqItpMap eqmap(m);
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        if (pairs.find(p) != pairs.end()) {
            stack.pop_back();
            continue;
        }
        if (auto *lem = dynamic_cast<TheoryLemma *>(p)) {
            stack.pop_back();
            auto tc = std::make_unique<TheoryAtomClassifier>(classifier);
            tc->add_clause(*lem->get_clause(), true);
            eqmap.set_classifier(tc.get());
            // Declared after tc, so it is destroyed first: the map lets go of the classifier
            // before that is freed, also when an exception passes.
            struct Detach {
                EqItpMap &m;
                ~Detach() { m.set_classifier(nullptr); }
            } detach{eqmap};
            auto parts = theory_manager->split_mixed_proof(tc.get(), lem->get_theory_proof(), eqmap);
            // Listed before the check that may throw, so that guard releases both parts.
            if (parts.first)
                split_proofs.push_back(parts.first);
            if (parts.second)
                split_proofs.push_back(parts.second);
            if (!parts.first)
                throw error("can't build ie-local interpolant");
            const Term_ *i1 = theory_manager->get_theory_interpolant(tc.get(), parts.first);
            const Term_ *i2 = parts.second ? theory_manager->get_theory_interpolant(tc.get(), parts.second) : nullptr;
            pairs[p] = {i1, i2};
        } else if (auto *ch = dynamic_cast<BooleanResolutionChain *>(p)) {
            bool ready = true;
            // Pushed first, the start is handled after the premises of the steps. eqmap is common
            // to all lemmas, so the equalities recorded while splitting theirs are known when the
            // start is split.
            if (pairs.find(ch->get_start()) == pairs.end()) {
                stack.push_back(ch->get_start());
                ready = false;
            }
            for (const auto &s : ch->get_steps()) {
                const Term_ *t = solver->var_term(dpll::var(s.first));
                if (!t || !classifier->term_is_mixed(t) || dpll::sign(s.first))
                    throw error("can't build ie-local interpolant");
                if (pairs.find(s.second) == pairs.end()) {
                    stack.push_back(s.second);
                    ready = false;
                }
            }
            if (!ready)
                continue;
            stack.pop_back();
            const Term_ *I = pairs[ch->get_start()].first;
            for (const auto &s : ch->get_steps()) {
                auto jp = pairs[s.second];
                const Term_ *t = solver->var_term(dpll::var(s.first));
                const Term_ *J = jp.first;
                if (const EqItpInfo *info = eqmap.lookup(t)) {
                    // A split equality: the step's lemma was split in two,
                    // and the pivot stands for its B half.
                    if (!jp.second)
                        throw error("can't build ie-local interpolant");
                    J = m->make_or(jp.first, jp.second);
                    // The mixed equality is pure in neither side, so its B half takes its place
                    // and the test below can choose the connective.
                    t = make_interface_equality(m, info->b_term, info->c_term);
                }
                // B is tested first, so an equality over shared terms joins with and, as a shared
                // atom does under color_mcmillan.
                if (classifier->term_is_B_pure(t))
                    I = m->make_and(I, J);
                else if (classifier->term_is_A_pure(t))
                    I = m->make_or(I, J);
                else
                    throw error("cur_eq unknown to the classifier");
            }
            // A chain has no second part, so it cannot be the premise of a step on a split
            // equality: that step throws above.
            pairs[p] = {I, nullptr};
        } else {
            throw error("Unexpected proof node in a ie-local subproof");
        }
    }
    return pairs[root].first;
}

} // namespace itp
} // namespace trux
