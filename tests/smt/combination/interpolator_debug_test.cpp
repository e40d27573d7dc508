// The resolution-proof interpolator's debugging aids that need no solver:
// literal sets of clauses, the resolvent of a chain from the sets of its
// antecedents, and the text of a set.
#include "smt/combination/interpolator.h"
#include "smt/dpll/dpllproof.h"
#include "smt/itp/atomclassifier.h"
#include "smt/itp/ielocalproofbuilder.h"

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
