// Partial interpolants of array lemmas.
#include "smt/arr/arrinterpolator.h"

#include "smt/arr/arrproofs.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/itp/atomclassifier.h"
#include "smt/itp/commoninterpolant.h"
#include "smt/itp/lemmaoracle.h"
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
using itp::lit_term;
using itp::SimplificationOff;

// The read of a write at its own index, as written.
const Term_ *unsimplified_read(TermManager *m, const Term_ *write, const Term_ *index)
{
    SimplificationOff off(m);
    return m->make_array_read(write, index);
}

} // namespace

// A conflict of A literals against B literals that equality substitution
// cannot interpolate (array reasoning across the sides): literals over the
// common vocabulary that one side implies and that refute the other.
const Term_ *Interpolator::get_checked_interpolant(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &a,
                                                   const std::vector<TheoryLit> &b)
{
    return itp::checked_common_interpolant(term_manager, c, a, b);
}

const Term_ *Interpolator::get_interpolant(itp::TheoryAtomClassifier *c, LemmaProof *p)
{
    TermManager *m = term_manager;
    if (auto *w = dynamic_cast<WriteProof *>(p)) {
        const Term_ *r = unsimplified_read(m, w->write, w->index);
        return get_trivial_interpolant(c, m->make_equal(r, w->write->children[2]), nullptr);
    }
    if (auto *k = dynamic_cast<ConstProof *>(p))
        return get_trivial_interpolant(c, k->premise, k->conclusion);
    if (auto *r = dynamic_cast<RoWProof *>(p))
        return get_trivial_interpolant(c, r->literals);
    // The witness index has the side of the two arrays (the classifier
    // knows it), so the lemma is coloured like any other.
    if (auto *e = dynamic_cast<ExtProof *>(p))
        return get_trivial_interpolant(c, e->literals);
    throw error(std::string("unknown proof type: ") + (p ? typeid(*p).name() : "null"));
}

const Term_ *Interpolator::get_trivial_interpolant(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lemma)
{
    using C = itp::TheoryAtomClassifier;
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
    if (s == C::B_LOCAL)
        return term_manager->true_term;
    if (s == C::A_LOCAL || s == C::AB_COMMON)
        return term_manager->false_term;
    std::vector<TheoryLit> a, b;
    for (const TheoryLit &l : lemma) {
        Status t = c->classify_atom(l.atom());
        bool ac = C::is_A_colorable(t), bc = C::is_B_colorable(t);
        if (ac && !bc)
            a.push_back(~l);
        else if (bc && !ac)
            b.push_back(~l);
    }
    if (a.size() + b.size() < lemma.size())
        throw error("uncolorable Array proof");
    itp::EqSubstInterpolator eq(term_manager, c);
    const Term_ *i = eq.get_interpolant(a, b);
    if (!i)
        i = get_checked_interpolant(c, a, b);
    if (!i)
        throw error("uncolorable Array proof");
    return i;
}

const Term_ *Interpolator::get_trivial_interpolant(itp::TheoryAtomClassifier *c, const Term_ *t1, const Term_ *t2)
{
    using C = itp::TheoryAtomClassifier;
    Status s1 = c->classify_atom(t1);
    Status s = s1;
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
    if (a.size() + b.size() < 2)
        throw error("uncolored atom found in Array proof");
    itp::EqSubstInterpolator eq(term_manager, c);
    const Term_ *i = eq.get_interpolant(a, b);
    if (!i)
        throw error("uncolored atom found in Array proof");
    return i;
}

std::pair<proof::Proof *, proof::Proof *> Interpolator::split_mixed_proof(itp::TheoryAtomClassifier *c, LemmaProof *p,
                                                                          itp::EqItpMap &map)
{
    using C = itp::TheoryAtomClassifier;
    TermManager *m = term_manager;
    // The lemma as a clause.
    std::vector<TheoryLit> lits;
    if (auto *w = dynamic_cast<WriteProof *>(p)) {
        const Term_ *r = unsimplified_read(m, w->write, w->index);
        lits.push_back(TheoryLit(m->make_equal(r, w->write->children[2]), false));
    } else if (auto *k = dynamic_cast<ConstProof *>(p)) {
        lits = {TheoryLit(k->premise, true), TheoryLit(k->conclusion, false)};
    } else if (auto *r = dynamic_cast<RoWProof *>(p)) {
        lits = r->literals;
    } else if (auto *e = dynamic_cast<ExtProof *>(p)) {
        lits = e->literals;
    } else {
        throw error(std::string("unknown proof type: ") + (p ? typeid(*p).name() : "null"));
    }
    bool restated = false;
    std::vector<TheoryLit> out;
    size_t mixed = lits.size();
    for (const TheoryLit &l : lits) {
        if (const itp::EqItpInfo *info = map.lookup(l.atom())) {
            // Only a lemma that assumes the equality can use its halves.
            if (!l.negated() || info->a_half)
                throw error("can't split an Array lemma that proves a mixed equality");
            out.push_back(TheoryLit(make_interface_equality(m, info->a_term, info->c_term), true));
            out.push_back(TheoryLit(make_interface_equality(m, info->b_term, info->c_term), true));
            restated = true;
            continue;
        }
        Status s = c->classify_atom(l.atom());
        if (s == C::UNKNOWN)
            s = c->classify(l.atom(), false);
        if (s == C::AB_MIXED && !l.negated() && m->is_equality(l.atom()->symbol) && mixed == lits.size()) {
            mixed = out.size();
        } else if (s == C::AB_MIXED || s == C::UNKNOWN) {
            throw error("can't split an Array lemma that proves a mixed equality");
        }
        out.push_back(l);
    }
    if (mixed == lits.size()) {
        if (!restated) {
            p->incref();
            return {p, nullptr};
        }
        return {new RoWProof(out), nullptr};
    }
    // The lemma proves a = b, a on the A side and b on the B side: with a
    // common term c that the rest of the lemma already makes equal to a, the
    // lemma holds with a = c in place of a = b, and so with b = c (a = b and
    // a = c give b = c). The common term is searched among the lemma's own,
    // over symbols that the groups of both sides have: the witness index of
    // two arrays of one side occurs on both sides of such a lemma's
    // equality, but a read at it is not common, and a split there would
    // leave the other half with an atom of both sides.
    const Term_ *e = out[mixed].atom();
    const Term_ *a = e->children[0], *b = e->children[1];
    auto colour = [&](const Term_ *t) { return c->classify(t, false); };
    if (!C::is_A_colorable(colour(a)) || !C::is_B_colorable(colour(b)))
        std::swap(a, b);
    if (!C::is_A_colorable(colour(a)) || !C::is_B_colorable(colour(b)))
        throw error("can't split an Array lemma that proves a mixed equality");
    std::vector<const Term_ *> rest, atoms;
    std::vector<TheoryLit> conflict;
    for (size_t i = 0; i < out.size(); ++i) {
        atoms.push_back(out[i].atom());
        if (i != mixed) {
            conflict.push_back(~out[i]);
            rest.push_back(lit_term(m, ~out[i]));
        }
    }
    itp::add_common_forms(m, c, conflict, atoms.size(), atoms);
    const Term_ *common = nullptr;
    itp::LemmaOracle o(m);
    rest.push_back(nullptr);
    for (const Term_ *t : itp::common_terms(m, c, atoms)) {
        if (t->symbol->get_output_type() != a->symbol->get_output_type() || t == a || t == b)
            continue;
        rest.back() = m->make_not(m->make_equal(a, t));
        if (o.unsat(rest)) {
            common = t;
            break;
        }
    }
    if (!common)
        throw error("can't split an Array lemma that proves a mixed equality");
    map.insert(e, itp::EqItpInfo{a, b, common});
    std::vector<TheoryLit> first = out, second = out;
    first[mixed] = TheoryLit(make_interface_equality(m, a, common), false);
    second[mixed] = TheoryLit(make_interface_equality(m, b, common), false);
    return {new RoWProof(first), new RoWProof(second)};
}

} // namespace arr
} // namespace trux
