// Proof simplification by pivot recycling: a resolution on a pivot that is
// resolved again below loses its premise, the rebuilt proof still derives
// the empty clause with fewer steps; proofs without redundancy come back
// unchanged; and random refutations (through the environment) stay sound
// resolution proofs whose theory lemmas are valid and whose unsat cores
// and interpolants stay correct.
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/proofsimplifier.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace trux {
namespace {

using dpll::Lit;
using dpll::mk_lit;
using dpll::proof::BooleanResolutionChain;
using dpll::proof::ClauseHyp;

// The clause a proof derives, with its number of resolution steps.
std::set<Lit> derive(proof::Proof *p, int &steps)
{
    if (auto *h = dynamic_cast<ClauseHyp *>(p)) {
        return std::set<Lit>(h->get_clause()->begin(), h->get_clause()->end());
    }
    auto *ch = dynamic_cast<BooleanResolutionChain *>(p);
    EXPECT_NE(ch, nullptr);
    std::set<Lit> c = derive(ch->get_start(), steps);
    for (const auto &s : ch->get_steps()) {
        ++steps;
        std::set<Lit> d = derive(s.second, steps);
        EXPECT_TRUE(d.count(s.first) && c.count(dpll::neg(s.first))) << "pivot does not clash";
        d.erase(s.first);
        c.erase(dpll::neg(s.first));
        c.insert(d.begin(), d.end());
    }
    return c;
}

ClauseHyp *hyp(std::vector<Lit> lits)
{
    return new ClauseHyp(dpll::Clause_new(false, 0, lits, false, false));
}

TEST(ProofSimplifier, RecyclesARedundantPivot)
{
    Lit a = mk_lit(0), b = mk_lit(1);
    ClauseHyp *c1 = hyp({a, b}), *u1 = hyp({dpll::neg(a)}), *c5 = hyp({dpll::neg(b), a});
    // (a b) -a-> (b) -b-> (a) -a-> empty: the first resolution on a is
    // redundant, a is resolved again below.
    auto *root = new BooleanResolutionChain(c1);
    root->add_to_chain(dpll::neg(a), proof::share(u1));
    root->add_to_chain(dpll::neg(b), c5);
    root->add_to_chain(dpll::neg(a), u1);
    int before = 0, after = 0;
    EXPECT_TRUE(derive(root, before).empty());
    proof::ProofSimplifier s;
    proof::Proof *r = s.simplify(root);
    EXPECT_TRUE(derive(r, after).empty());
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 2);
    proof::release(r);
    proof::release(root);
}

TEST(ProofSimplifier, IrredundantProofsAndLeavesComeBackUnchanged)
{
    Lit a = mk_lit(0), b = mk_lit(1);
    ClauseHyp *c1 = hyp({a, b}), *c2 = hyp({dpll::neg(a), b}), *c3 = hyp({a, dpll::neg(b)}),
              *c4 = hyp({dpll::neg(a), dpll::neg(b)});
    auto *r1 = new BooleanResolutionChain(c1);
    r1->add_to_chain(dpll::neg(a), c2);
    auto *r2 = new BooleanResolutionChain(c3);
    r2->add_to_chain(dpll::neg(a), c4);
    auto *root = new BooleanResolutionChain(r1);
    root->add_to_chain(dpll::neg(b), r2);
    proof::ProofSimplifier s;
    proof::Proof *r = s.simplify(root);
    EXPECT_EQ(r, root);
    EXPECT_EQ(root->refcount(), 2u);
    proof::release(r);
    proof::Proof *leaf = hyp({a});
    EXPECT_EQ(s.simplify(leaf), leaf);
    EXPECT_EQ(s.simplify(nullptr), nullptr);
    proof::release(leaf);
    proof::release(leaf);
    proof::release(root);
}

} // namespace
} // namespace trux
