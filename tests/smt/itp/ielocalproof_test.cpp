// Interface-equality-local proofs on hand-made proofs: x = y is mixed (an
// atom of no group over x of group 0 and y of group 1), the bounds on x
// and y are atoms of their groups and not mixed. In a step (p, Q) the
// clause so far holds ~p and Q's clause holds p.
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/atomclassifier.h"
#include "smt/itp/ielocalproofbuilder.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <vector>

namespace trux {
namespace {

using dpll::Lit;
using dpll::mk_lit;
using dpll::neg;
using dpll::proof::BooleanResolutionChain;
using dpll::proof::ClauseHyp;
using Chain = BooleanResolutionChain;

struct IeLocal : ::testing::Test {
    TermManager m;
    Configuration cfg;
    DpllSolver s{&cfg.dpll, &m};
    itp::AtomClassifier c;
    // c: the mixed literal; d, a: bounds on x (group 0); b, z: bounds on y
    // (group 1).
    Lit mixed, d, a, b, z;

    IeLocal()
    {
        c.solver = &s;
        c.new_group_index();
        c.new_group_index();
        const Term_ *x = m.make_constant(m.make_symbol("x", m.int_type));
        const Term_ *y = m.make_constant(m.make_symbol("y", m.int_type));
        auto var = [&](const Term_ *t, int group) {
            int v = -1;
            s.make_proxy(t, &v);
            if (group >= 0)
                c.add_atom(v, group);
            return mk_lit(v);
        };
        d = var(m.make_leq(x, m.make_number(1)), 0);
        a = var(m.make_leq(x, m.make_number(2)), 0);
        b = var(m.make_leq(y, m.make_number(1)), 1);
        z = var(m.make_leq(y, m.make_number(2)), 1);
        mixed = var(m.make_equal(x, y), -1);
    }
    static ClauseHyp *hyp(std::vector<Lit> ls) { return new ClauseHyp(dpll::Clause_new(false, 0, ls, false, false)); }
    static Chain *res(proof::Proof *first, Lit pivot, proof::Proof *second)
    {
        auto *ch = new Chain(first);
        ch->add_to_chain(pivot, second);
        return ch;
    }
    // The single step of a binary chain, or a failure.
    static const std::pair<Lit, proof::Proof *> &step(const Chain *ch)
    {
        EXPECT_EQ(ch->get_steps().size(), 1u);
        return ch->get_steps()[0];
    }
};

TEST_F(IeLocal, MixednessOfThePivots)
{
    itp::IeLocalProofBuilder builder(&c);
    EXPECT_TRUE(builder.must_raise(mixed));
    EXPECT_TRUE(builder.must_raise(neg(mixed)));
    EXPECT_FALSE(builder.must_raise(d));
    EXPECT_FALSE(builder.must_raise(mk_lit(1000))) << "a variable without an atom";
}

TEST_F(IeLocal, ProofWithoutMixedPivotsComesBackAsItIs)
{
    Chain *root = res(hyp({d, a}), neg(d), hyp({neg(d)}));
    itp::IeLocalProofBuilder builder(&c);
    Chain *r = builder.make_ie_local(root);
    EXPECT_EQ(r, root);
    EXPECT_EQ(root->refcount(), 2);
    proof::release(r);
    proof::release(root);
}

// A mixed step over two leaves stays one resolution; with a negative pivot
// it becomes the resolution on the positive pivot, the premise that holds
// the negative literal first.
TEST_F(IeLocal, MixedStepOverLeavesGetsAPositivePivot)
{
    ClauseHyp *holds_pos = hyp({mixed, a}), *holds_neg = hyp({neg(mixed), b});
    Chain *root = res(holds_pos, neg(mixed), holds_neg);
    itp::IeLocalProofBuilder builder(&c);
    Chain *r = builder.make_ie_local(root);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->get_start(), holds_neg);
    EXPECT_EQ(step(r).first, mixed);
    EXPECT_EQ(step(r).second, holds_pos);
    proof::release(r);
    proof::release(root);
}

// A mixed step on c below a resolution of e and f on the unmixed d, where
// only e holds ~c: when the second premise holds ~d it is resolved with e
// alone; when it decides nothing on d the result is (e res B on c) res f
// on d.
TEST_F(IeLocal, MixedStepMovesAboveAnUnmixedResolution)
{
    ClauseHyp *e = hyp({neg(mixed), neg(d), a}), *f = hyp({d, b});
    {
        ClauseHyp *B = hyp({mixed, neg(d)});
        Chain *root = res(res(proof::share(e), d, proof::share(f)), mixed, B);
        itp::IeLocalProofBuilder builder(&c);
        Chain *r = builder.make_ie_local(root);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->get_start(), e);
        EXPECT_EQ(step(r).first, mixed);
        EXPECT_EQ(step(r).second, B);
        proof::release(r);
        proof::release(root);
    }
    {
        ClauseHyp *B = hyp({mixed, z});
        Chain *root = res(res(proof::share(e), d, proof::share(f)), mixed, B);
        itp::IeLocalProofBuilder builder(&c);
        Chain *r = builder.make_ie_local(root);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(step(r).first, d);
        EXPECT_EQ(step(r).second, f);
        auto *low = dynamic_cast<Chain *>(r->get_start());
        ASSERT_NE(low, nullptr);
        EXPECT_EQ(low->get_start(), e);
        EXPECT_EQ(step(low).first, mixed);
        EXPECT_EQ(step(low).second, B);
        proof::release(r);
        proof::release(root);
    }
    proof::release(e);
    proof::release(f);
}

// A chain without steps inside a rewritten sub-proof stands for its first
// proof, like a leaf.
TEST_F(IeLocal, ChainsWithoutStepsAreLeavesOfTheRaising)
{
    ClauseHyp *e = hyp({neg(mixed), neg(d), a}), *f = hyp({d, b});
    auto *B = new Chain(hyp({mixed, neg(d)}));
    Chain *root = res(res(e, d, f), mixed, B);
    itp::IeLocalProofBuilder builder(&c);
    Chain *r = builder.make_ie_local(root);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->get_start(), e);
    EXPECT_EQ(step(r).first, mixed);
    auto *copy = dynamic_cast<Chain *>(step(r).second);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->get_steps().empty());
    EXPECT_EQ(copy->get_start(), B->get_start());
    proof::release(r);
    proof::release(root);
}

// Above a rewritten sub-proof whose clause got stronger, a step whose
// pivot's negation the clause lost is dropped, and the chain keeps what it
// built; a chain of several unmixed steps keeps them in order.
TEST_F(IeLocal, ChainsAboveARewrittenSubProof)
{
    ClauseHyp *e = hyp({neg(mixed), neg(d), a}), *f = hyp({d, b}), *B = hyp({mixed, neg(d)});
    Chain *sub = res(res(e, d, f), mixed, B); // proves (a b ~d), rewritten to (~d a)
    ClauseHyp *kills_b = hyp({neg(b), z}), *kills_a = hyp({neg(a)}), *kills_d = hyp({d});
    auto *root = new Chain(sub);
    root->add_to_chain(neg(b), kills_b);
    root->add_to_chain(neg(a), kills_a);
    root->add_to_chain(d, kills_d);
    itp::IeLocalProofBuilder builder(&c);
    Chain *r = builder.make_ie_local(root);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->get_steps().size(), 2u);
    EXPECT_EQ(r->get_steps()[0].first, neg(a));
    EXPECT_EQ(r->get_steps()[0].second, kills_a);
    EXPECT_EQ(r->get_steps()[1].first, d);
    EXPECT_EQ(r->get_steps()[1].second, kills_d);
    auto *low = dynamic_cast<Chain *>(r->get_start());
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->get_start(), e);
    EXPECT_EQ(step(low).second, B);
    proof::release(r);
    proof::release(root);
}

// A mixed step whose first premise lacks the negated pivot shrinks the
// proof to that premise, a leaf: the caller gets null and no reference.
TEST_F(IeLocal, ProofShrunkToALeafGivesNull)
{
    ClauseHyp *x = hyp({a});
    Chain *root = res(x, mixed, hyp({mixed, b}));
    itp::IeLocalProofBuilder builder(&c);
    EXPECT_EQ(builder.make_ie_local(root), nullptr);
    proof::release(root);
}

// A node of another kind in the part of the proof that is rebuilt.
TEST_F(IeLocal, UnknownNodesAreRefused)
{
    struct Other : proof::Proof {};
    Chain *sub = res(res(hyp({neg(mixed), neg(d), a}), d, hyp({d, b})), mixed, hyp({mixed, neg(d)}));
    Chain *root = res(sub, neg(a), new Other);
    itp::IeLocalProofBuilder builder(&c);
    std::string msg;
    try {
        proof::release(builder.make_ie_local(root));
    } catch (const itp::IeLocalProofBuilder::error &err) {
        msg = err.what();
    }
    EXPECT_EQ(msg, "unrecognized proof rule");
    proof::release(root);
}

} // namespace
} // namespace trux
