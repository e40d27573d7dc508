// The resolution-proof interpolator's debugging aids that need no solver:
// literal sets of clauses, the resolvent of a chain from the sets of its
// antecedents, and the text of a set.
#include "smt/combination/interpolator.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/atomclassifier.h"
#include "smt/itp/ielocalproofbuilder.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <set>

namespace trux {
namespace {

using dpll::Lit;
using dpll::mk_lit;
using dpll::proof::BooleanResolutionChain;
using dpll::proof::ClauseHyp;
using Itp = itp::Interpolator;

std::set<Lit> as_set(const Itp::LitSet &s)
{
    return std::set<Lit>(s.begin(), s.end());
}

TEST(InterpolatorDebug, LiteralSetsAndResolvents)
{
    Lit a = mk_lit(1), b = mk_lit(2), c = mk_lit(3);
    auto *c1 = new ClauseHyp(dpll::Clause_new(false, 0, {a, b}, false, false));
    auto *c2 = new ClauseHyp(dpll::Clause_new(false, 0, {dpll::neg(a), c}, false, false));
    auto *c3 = new ClauseHyp(dpll::Clause_new(false, 0, {dpll::neg(b)}, false, false));
    // (a b) -~a-> (b c) -~b-> (c): the pivot is the antecedent's literal.
    auto *ch = new BooleanResolutionChain(c1);
    ch->add_to_chain(dpll::neg(a), c2);
    ch->add_to_chain(dpll::neg(b), c3);
    Itp::LitSet s1 = Itp::get_lit_set(c1->get_clause()), s2 = Itp::get_lit_set(c2->get_clause()),
                s3 = Itp::get_lit_set(c3->get_clause());
    EXPECT_EQ(as_set(s2), (std::set<Lit>{dpll::neg(a), c}));
    Itp::LitSetMap sets;
    sets.insert({c1, &s1});
    sets.insert({c2, &s2});
    sets.insert({c3, &s3});
    Itp::LitSet r = Itp::get_resolution(ch, sets);
    EXPECT_EQ(as_set(r), (std::set<Lit>{c}));
    // In ascending order of literal codes, "~" for negative ones.
    ::testing::internal::CaptureStdout();
    Itp::dump_lit_set(s2);
    Itp::dump_lit_set(r);
    Itp::dump_lit_set(Itp::LitSet());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "~1 3 \n3 \n\n");
    proof::release(ch);
}

// The input clauses under a chain, as an A and a B formula: a clause that
// both sides hold is in both, a clause of one side in that side's alone.
TEST(InterpolatorDebug, ClausesOfBothSidesAreInBothFormulas)
{
    TermManager m;
    Configuration cfg;
    DpllSolver s(&cfg.dpll, &m);
    const Term_ *p = m.make_constant(m.make_symbol("p", m.bool_type));
    const Term_ *q = m.make_constant(m.make_symbol("q", m.bool_type));
    int vp = -1, vq = -1;
    s.make_proxy(p, &vp);
    s.make_proxy(q, &vq);
    itp::AtomClassifier c;
    c.solver = &s;
    c.new_group_index();
    c.new_group_index();
    auto *both = new ClauseHyp(dpll::Clause_new(false, 0, {mk_lit(vp), mk_lit(vq)}, false, false));
    auto *only_b = new ClauseHyp(dpll::Clause_new(false, 0, {mk_lit(vp, true)}, false, false));
    c.add_clause(both->get_clause(), 0);
    c.add_clause(both->get_clause(), 1);
    c.add_clause(only_b->get_clause(), 1);
    c.set_A_groups({0});
    auto *ch = new BooleanResolutionChain(both);
    ch->add_to_chain(mk_lit(vp, true), only_b);
    Itp itp(&s, nullptr, &c);
    auto [A, B] = itp.get_AB(ch);
    const Term_ *pq = m.make_or(m.make_or(m.false_term, p), q);
    EXPECT_EQ(A, m.make_and(m.true_term, pq));
    // The step's antecedent is met first.
    EXPECT_EQ(B, m.make_and(m.make_and(m.true_term, m.make_or(m.false_term, m.make_not(p))), pq));
    proof::release(ch);
}

// The ie-local builder's proof log: nodes numbered from 2 in the order
// written, a shared node by its number, literals without atom terms by
// variable, pivots in brackets ending their line.
TEST(IeLocalProofLog, NumbersNodesAndWritesLiteralsByVariable)
{
    itp::AtomClassifier c;
    itp::IeLocalProofBuilder b(&c);
    auto *h1 = new dpll::proof::ClauseHyp(dpll::Clause_new(false, 0, std::vector<dpll::Lit>{4, 7}, false, false));
    auto *h2 = new dpll::proof::ClauseHyp(dpll::Clause_new(false, 0, std::vector<dpll::Lit>{6, 11}, false, false));
    auto *ch = new dpll::proof::BooleanResolutionChain(h1);
    ch->add_to_chain(6, h2);
    ch->add_to_chain(5, proof::share(h1));
    ::testing::internal::CaptureStdout();
    b.log_proof(ch, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "@2(RES:\n @3(HYP: <2> <~3> ) [<3>]\n @4(HYP: <3> <~5> ) [<~2>]\n #3)\n");
    proof::release(ch);
}

} // namespace
} // namespace trux
