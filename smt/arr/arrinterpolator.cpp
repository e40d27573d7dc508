// Partial interpolants of array lemmas.
#include "smt/arr/arrinterpolator.h"

#include "smt/arr/arrproofs.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/itp/tclassifier.h"
#include "smt/preprocessing/eqsubstinterpolator.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"

#include <memory>
#include <typeinfo>

namespace trux {
namespace arr {

using Status = itp::TheoryAtomClassifier::status;

namespace {

using C = itp::TheoryAtomClassifier;

// Terms built while it lives are made as written, not simplified; the
// manager's setting comes back however the scope is left.
struct SimplificationOff {
    explicit SimplificationOff(TermManager *mgr) : m(mgr), saved(mgr->simplification_enabled)
    {
        m->simplification_enabled = false;
    }
    // The saved value is put back rather than plain true, so scopes can nest: an inner one saves
    // false and restores false, and the outer one still holds.
    ~SimplificationOff() { m->simplification_enabled = saved; }
    SimplificationOff(const SimplificationOff &) = delete;
    SimplificationOff &operator=(const SimplificationOff &) = delete;
    TermManager *m;
    bool saved;
};

// The read of a write at its own index, as written.
const Term_ *unsimplified_read(TermManager *m, const Term_ *write, const Term_ *index)
{
    // The guard lives until the return expression has been evaluated, so the read is built with
    // simplification off and the setting is back before the caller uses the term.
    SimplificationOff off(m);
    return m->make_array_read(write, index);
}

} // namespace

const Term_ *Interpolator::get_interpolant(itp::TheoryAtomClassifier *c, LemmaProof *p)
{
    TermManager *m = term_manager;
    if (auto *w = dynamic_cast<WriteProof *>(p)) {
        // With simplification on, a read of a write at its own index could fold to the written
        // value, and the equality below would lose the read that has to be coloured.
        const Term_ *r = unsimplified_read(m, w->write, w->index);
        return get_trivial_interpolant(c, m->make_equal(r, w->write->children[2]), nullptr);
    }
    if (auto *k = dynamic_cast<ConstProof *>(p))
        return get_trivial_interpolant(c, k->premise, k->conclusion);
    if (auto *r = dynamic_cast<RoWProof *>(p))
        return get_trivial_interpolant(c, r->literals);
    if (dynamic_cast<ExtProof *>(p)) throw error("unsupported proof type arr::ExtProof");
    // A null proof fails every cast above and ends here; it is tested first because typeid of a
    // dereferenced null pointer throws.
    throw error(std::string("unknown proof type: ") + (p ? typeid(*p).name() : "null"));
}

const Term_ *Interpolator::get_trivial_interpolant(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma)
{
    using C = itp::TheoryAtomClassifier;
    // The fold below starts from the first literal, so there must be one.
    if (lemma.empty())
        throw error("uncolorable Array proof");
    Status s = c->classify_atom(lemma[0].atom());
    for (size_t k = 1; k < lemma.size(); ++k) {
        s = C::get_common_status(s, c->classify_atom(lemma[k].atom()));
        if (s == C::AB_MIXED)
            throw error("uncolorable atom found in Array proof");
        if (s == C::UNKNOWN)
            break;
    }
    // The negated lemma is contradictory by itself. If it lies wholly in B, true is enough as
    // interpolant; if A can hold all of it, false is.
    if (s == C::B_LOCAL)
        return term_manager->true_term;
    if (s == C::A_LOCAL || s == C::AB_COMMON)
        return term_manager->false_term;
    std::vector<TheoryLit> a, b;
    for (const TheoryLit &l : lemma) {
        Status t = c->classify_atom(l.atom());
        bool ac = C::is_A_colorable(t), bc = C::is_B_colorable(t);
        // The lemma is a clause, so its negation is the conjunction of the negated literals, and
        // that conjunction is what gets split between A and B.
        if (ac && !bc)
            a.push_back(~l);
        else if (bc && !ac)
            b.push_back(~l);
    }
    // An atom that both sides can colour enters neither list. With one A-only, one B-only and one
    // shared literal the sum is 1 + 1 < 3, and the lemma is refused.
    if (a.size() + b.size() < lemma.size())
        throw error("uncolorable Array proof");
    itp::EqSubstInterpolator eq(term_manager, c);
    const Term_ *i = eq.get_interpolant(a, b);
    if (!i)
        throw error("uncolorable Array proof");
    return i;
}

const Term_ *Interpolator::get_trivial_interpolant(itp::TheoryAtomClassifier *c, const Term_ *t1, const Term_ *t2)
{
    using C = itp::TheoryAtomClassifier;
    Status s1 = c->classify_atom(t1);
    Status s = s1;
    // Without a second term the status of the first decides alone.
    if (t2)
        s = C::get_common_status(s1, c->classify_atom(t2));
    if (s == C::B_LOCAL)
        return term_manager->true_term;
    if (s == C::A_LOCAL || s == C::AB_COMMON)
        return term_manager->false_term;
    if (s == C::AB_MIXED)
        throw error("uncolorable atom found in Array proof");
    if (!t2)
        throw error("uncolored atom found in Array proof");
    std::vector<TheoryLit> a, b;
    for (const Term_ *t : {t1, t2}) {
        Status st = c->classify_atom(t);
        if (st == C::A_LOCAL)
            a.push_back(TheoryLit(t, false));
        else if (st == C::B_LOCAL)
            b.push_back(TheoryLit(t, false));
    }
    // Both terms must have landed on a side, since the interpolator is given nothing but these two
    // lists.
    if (a.size() + b.size() < 2)
        throw error("uncolored atom found in Array proof");
    itp::EqSubstInterpolator eq(term_manager, c);
    const Term_ *i = eq.get_interpolant(a, b);
    // A null result becomes an exception, so callers never receive a null interpolant from here.
    if (!i)
        throw error("uncolored atom found in Array proof");
    return i;
}

} // namespace arr
} // namespace trux
