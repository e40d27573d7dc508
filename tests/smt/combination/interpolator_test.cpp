// The propositional rules of the resolution-proof interpolator on a small
// hand-made refutation: the leaf and pivot rules of the three labelling
// systems, assumptions, backtrack-point variables and the errors.
#include "smt/combination/interpolator.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/atomclassifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

namespace trux {
namespace {

using dpll::mk_lit;
using dpll::proof::AssumptionHyp;
using dpll::proof::BooleanResolutionChain;
using dpll::proof::ClauseHyp;
using Itp = itp::Interpolator;

// A = (p | q) & !p, B = !q: p is A-local, q shared. The refutation resolves
// (p q) with (!p) on p, then with (!q) on q.
struct SmallRefutation : ::testing::Test {
    TermManager m;
    Configuration cfg;
    DpllSolver s{&cfg.dpll, &m};
    itp::AtomClassifier c;
    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    const Term_ *q = m.make_constant(m.make_symbol("q", m.bool_type));
    int vp = -1, vq = -1;
    BooleanResolutionChain *root = nullptr;

    SmallRefutation()
    {
        s.make_proxy(p, &vp);
        s.make_proxy(q, &vq);
        c.solver = &s;
        c.new_group_index();
        c.new_group_index();
        auto *pq = new ClauseHyp(dpll::Clause_new(false, 0, {mk_lit(vp), mk_lit(vq)}, false, false));
        auto *np = new ClauseHyp(dpll::Clause_new(false, 0, {mk_lit(vp, true)}, false, false));
        auto *nq = new ClauseHyp(dpll::Clause_new(false, 0, {mk_lit(vq, true)}, false, false));
        c.add_clause(pq->get_clause(), 0);
        c.add_clause(np->get_clause(), 0);
        c.add_clause(nq->get_clause(), 1);
        c.add_atom(vp, 0);
        c.add_atom(vq, 0);
        c.add_atom(vq, 1);
        c.set_A_groups({0});
        root = new BooleanResolutionChain(pq);
        root->add_to_chain(mk_lit(vp, true), np);
        root->add_to_chain(mk_lit(vq, true), nq);
    }
    ~SmallRefutation() override { proof::release(root); }
};

TEST_F(SmallRefutation, EachSystemLabelsLeavesAndPivotsByItsColours)
{
    Itp itp(&s, nullptr, &c);
    const Term_ *F = m.false_term;
    // McMillan: q is B-coloured. The A clause (p q) keeps q, (!p) nothing,
    // the B clause gives the negation of nothing; p joins with or, q with and.
    EXPECT_EQ(itp.get_interpolant(root, Itp::MCMILLAN), m.make_and(m.make_or(q, F), m.make_not(F)));
    // Symmetric: q is shared, both A leaves give false, and the step on q
    // takes the shared rule with q as it occurs in the clause so far.
    const Term_ *I = m.make_or(F, F), *J = m.make_not(F);
    EXPECT_EQ(itp.get_interpolant(root, Itp::SYMMETRIC), m.make_and(m.make_or(q, I), m.make_or(m.make_not(q), J)));
    // Inverse McMillan: q is A-coloured; the B clause gives !(!q), both
    // pivots join with or.
    EXPECT_EQ(itp.get_interpolant(root, Itp::MCMILLAN_PRIME), m.make_or(m.make_or(F, F), m.make_not(m.make_not(q))));
    // The cache is emptied after each call.
    EXPECT_EQ(itp.find_in_cache(root), nullptr);
    // Outside 0..2 no variable has a colour: the first pivot is refused.
    try {
        itp.get_interpolant(root, static_cast<Itp::Algorithm>(3));
        ADD_FAILURE() << "no error";
    } catch (const Itp::error &e) {
        EXPECT_STREQ(e.what(), "Unclassified pivot variable");
    }
}

TEST_F(SmallRefutation, AssumptionsAndBacktrackPoints)
{
    Itp itp(&s, nullptr, &c);
    // An assumption on the shared q: B under McMillan (true), A under the
    // inverse system (false), refused by the symmetric one.
    auto *aq = new AssumptionHyp(dpll::Clause_new(false, 0, {mk_lit(vq)}, false, false));
    EXPECT_EQ(itp.get_interpolant(aq, Itp::MCMILLAN), m.make_not(m.false_term));
    EXPECT_EQ(itp.get_interpolant(aq, Itp::MCMILLAN_PRIME), m.false_term);
    try {
        itp.get_interpolant(aq, Itp::SYMMETRIC);
        ADD_FAILURE() << "no error";
    } catch (const Itp::error &e) {
        EXPECT_STREQ(e.what(), "Assumption literal shared by A and B");
    }
    // An assumption on a backtrack point's activation variable gives false;
    // a resolution step on it joins with or in every system.
    const int w = s.new_var();
    c.add_btpoint_atom(w);
    auto *aw = new AssumptionHyp(dpll::Clause_new(false, 0, {mk_lit(w)}, false, false));
    auto *np = new ClauseHyp(dpll::Clause_new(false, 0, {mk_lit(w, true), mk_lit(vp, true)}, false, false));
    c.add_clause(np->get_clause(), 1);
    auto *ch = new BooleanResolutionChain(aw);
    ch->add_to_chain(mk_lit(w, true), np);
    for (Itp::Algorithm alg : {Itp::MCMILLAN, Itp::SYMMETRIC, Itp::MCMILLAN_PRIME}) {
        Itp fresh(&s, nullptr, &c);
        const Term_ *J = fresh.get_interpolant(np, alg);
        EXPECT_EQ(fresh.get_interpolant(ch, alg), m.make_or(m.false_term, J)) << alg;
    }
    // A plain input clause of no group is refused.
    auto *lost = new ClauseHyp(dpll::Clause_new(false, 0, {mk_lit(vq)}, false, false));
    try {
        itp.get_interpolant(lost, Itp::MCMILLAN);
        ADD_FAILURE() << "no error";
    } catch (const Itp::error &e) {
        EXPECT_STREQ(e.what(), "Hypothesis belongs neither to A nor to B");
    }
    proof::release(aq);
    proof::release(ch);
    proof::release(lost);
}

} // namespace
} // namespace trux
