// Interpolants of Farkas proofs in the three modes, checked by z3 (A implies
// I, I and B unsatisfiable) and by their shape where the modes differ.
#include "smt/itp/tclassifier.h"
#include "smt/la/laproof.h"
#include "tests/smt/la/laitpcontext.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

namespace trux {
namespace la {
namespace {

struct Fixture : LaItpContext {
    itp::TheoryAtomClassifier tc{&ac};
    std::vector<const Term_ *> A, B;
    const Term_ *var(const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.real_type)); }
    proof::Proof *hyp(const Term_ *atom, bool a_side)
    {
        (a_side ? A : B).push_back(atom);
        if (a_side)
            tc.add_A_atom(atom);
        else
            tc.add_B_atom(atom);
        return new LaHyp(lm.map_term(atom, false, nullptr, true), 0);
    }
    const Term_ *conj(const std::vector<const Term_ *> &v)
    {
        const Term_ *r = mgr.true_term;
        for (const Term_ *t : v) r = mgr.make_and(r, t);
        return r;
    }
};

// A: x <= 0, y <= 0; B: 1 <= x + y. The A summands -x and -y share no
// variable the B side lacks, so MULTIPLE_A keeps them apart; SINGLE_A adds
// them; NEGATED_B negates the summary of B, x + y - 1 >= 0.
TEST(LaInterpolator, ModesGiveTheirOwnInterpolants)
{
    struct Case {
        Interpolator::Mode mode;
        const char *shape; // "and", "leq" or "not"
    };
    const Case cases[] = {{Interpolator::SINGLE_A, "leq"}, {Interpolator::MULTIPLE_A, "and"},
                          {Interpolator::NEGATED_B, "not"}};
    for (const Case &cs : cases) {
        Fixture f;
        const Term_ *x = f.var("x"), *y = f.var("y");
        const Term_ *zero = f.mgr.make_number(0);
        proof::Proof *ha1 = f.hyp(f.mgr.make_leq(x, zero), true), *ha2 = f.hyp(f.mgr.make_leq(y, zero), true);
        proof::Proof *hb = f.hyp(f.mgr.make_leq(f.mgr.make_number(1), f.mgr.make_plus(x, y)), false);
        proof::Proof *root = new LaComb(nullptr, ha1, nullptr, new LaComb(nullptr, ha2, nullptr, hb, 0, 0, 0), 0, 0, 0);
        Interpolator itp{&f.mgr, nullptr, &f.im, cs.mode, true};
        const Term_ *I = itp.get_interpolant(&f.tc, root);
        proof::release(root);
        SymbolTag::tag tag = f.mgr.get_tag(I->symbol);
        std::string shape = cs.shape;
        SymbolTag::tag want = shape == "and" ? SymbolTag::AND : shape == "leq" ? SymbolTag::LEQ : SymbolTag::NOT;
        EXPECT_EQ(tag, want) << cs.mode;
        if (!testing::Z3Batch::available()) continue;
        testing::Z3Batch z3;
        z3.add_check(f.mgr, f.mgr.make_and(f.conj(f.A), f.mgr.make_not(I)), "A and not I");
        z3.add_check(f.mgr, f.mgr.make_and(f.conj(f.B), I), "I and B");
        EXPECT_TRUE(z3.run().empty()) << cs.mode;
    }
}

// Proofs with nothing on one side: true when every hypothesis is B's (in
// SINGLE_A), false in NEGATED_B when every one is A's.
TEST(LaInterpolator, OneSidedProofs)
{
    for (Interpolator::Mode mode : {Interpolator::SINGLE_A, Interpolator::NEGATED_B}) {
        Fixture f;
        const Term_ *x = f.var("x");
        bool a_side = mode == Interpolator::NEGATED_B;
        proof::Proof *h1 = f.hyp(f.mgr.make_leq(x, f.mgr.make_number(0)), a_side);
        proof::Proof *h2 = f.hyp(f.mgr.make_leq(f.mgr.make_number(1), x), a_side);
        proof::Proof *root = new LaComb(nullptr, h1, nullptr, h2, 0, 0, 0);
        Interpolator itp{&f.mgr, nullptr, &f.im, mode, true};
        const Term_ *I = itp.get_interpolant(&f.tc, root);
        if (a_side) {
            // The negation of true, as made without a simplifier.
            ASSERT_EQ(f.mgr.get_tag(I->symbol), SymbolTag::NOT);
            EXPECT_EQ(I->children[0], f.mgr.true_term);
        } else {
            EXPECT_EQ(I, f.mgr.true_term);
        }
        proof::release(root);
    }
}

// A multiplier on a combination whose summary keeps two summands scales
// both: 2 (-x - y) + (2x + 2y - 1) must give 0 <= -2x - 2y, not a sum with
// only its first summand doubled (-2x - y, which B satisfies at x = -1,
// y = 3/2).
TEST(LaInterpolator, MultiplierOfASummaryScalesEverySummand)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    Fixture f;
    const Term_ *x = f.var("x"), *y = f.var("y");
    const Term_ *zero = f.mgr.make_number(0);
    proof::Proof *ha1 = f.hyp(f.mgr.make_leq(x, zero), true), *ha2 = f.hyp(f.mgr.make_leq(y, zero), true);
    const Term_ *two = f.mgr.make_number(2);
    proof::Proof *hb = f.hyp(
        f.mgr.make_leq(f.mgr.make_number(1), f.mgr.make_plus(f.mgr.make_times(two, x), f.mgr.make_times(two, y))),
        false);
    // The B hypothesis first, so that x and y are known as B's when the A
    // summands meet.
    proof::Proof *root =
        new LaComb(nullptr, hb, new QNumber(2L), new LaComb(nullptr, ha1, nullptr, ha2, 0, 0, 0), 0, 0, 0);
    for (Interpolator::Mode mode : {Interpolator::SINGLE_A, Interpolator::MULTIPLE_A}) {
        Interpolator itp{&f.mgr, nullptr, &f.im, mode, true};
        const Term_ *I = itp.get_interpolant(&f.tc, root);
        testing::Z3Batch z3;
        z3.add_check(f.mgr, f.mgr.make_and(f.conj(f.A), f.mgr.make_not(I)), "A and not I");
        z3.add_check(f.mgr, f.mgr.make_and(f.conj(f.B), I), "I and B");
        EXPECT_TRUE(z3.run().empty()) << mode;
    }
    proof::release(root);
}

// An implied literal x <= 0 (from x <= y and y <= 0) enters negated, as
// 0 < x, on the side of its atom; its negation was never asserted, so it
// has no constraint of its own. With the atom on A: A = {x <= y, not x <= 0},
// B = {y <= 0}; on B the negation joins B. A negation read with the wrong
// sign is no refutation, and the summary would not be the Farkas sum.
TEST(LaInterpolator, ImpliedLiteralEntersNegatedOnItsSide)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    for (bool implied_on_a : {true, false}) {
        for (Interpolator::Mode mode : {Interpolator::SINGLE_A, Interpolator::MULTIPLE_A, Interpolator::NEGATED_B}) {
            Fixture f;
            const Term_ *x = f.var("x"), *y = f.var("y");
            const Term_ *zero = f.mgr.make_number(0);
            proof::Proof *ha = f.hyp(f.mgr.make_leq(x, y), true);
            proof::Proof *hb = f.hyp(f.mgr.make_leq(y, zero), false);
            const Term_ *l = f.mgr.make_leq(x, zero);
            int cl = f.lm.map_term(l, false, nullptr, true);
            (implied_on_a ? f.A : f.B).push_back(f.mgr.make_not(l));
            if (implied_on_a)
                f.tc.add_A_atom(l);
            else
                f.tc.add_B_atom(l);
            proof::Proof *root = new LaCombImp(cl, 0, new LaComb(nullptr, ha, nullptr, hb, 0, 0, 0));
            Interpolator itp{&f.mgr, nullptr, &f.im, mode, true};
            const Term_ *I = itp.get_interpolant(&f.tc, root);
            proof::release(root);
            testing::Z3Batch z3;
            z3.add_check(f.mgr, f.mgr.make_and(f.conj(f.A), f.mgr.make_not(I)), "A and not I");
            z3.add_check(f.mgr, f.mgr.make_and(f.conj(f.B), I), "I and B");
            // SINGLE_A gives the A part of the Farkas sum itself: 0 < y from
            // x <= y and 0 < x, or x <= y alone.
            if (mode == Interpolator::SINGLE_A) {
                const Term_ *farkas = implied_on_a ? f.mgr.make_not(f.mgr.make_leq(y, zero)) : f.mgr.make_leq(x, y);
                z3.add_check(f.mgr, f.mgr.make_not(f.mgr.make_iff(I, farkas)), "I is the Farkas sum");
            }
            EXPECT_TRUE(z3.run().empty()) << implied_on_a << " " << mode << " " << I->to_str();
        }
    }
}

// A proof whose sum is no contradiction is refused, not interpolated.
TEST(LaInterpolator, NonRefutationIsRefused)
{
    Fixture f;
    const Term_ *x = f.var("x");
    proof::Proof *h1 = f.hyp(f.mgr.make_leq(x, f.mgr.make_number(1)), true);
    proof::Proof *h2 = f.hyp(f.mgr.make_leq(f.mgr.make_number(0), x), false);
    proof::Proof *root = new LaComb(nullptr, h1, nullptr, h2, 0, 0, 0);
    Interpolator itp{&f.mgr, nullptr, &f.im, Interpolator::SINGLE_A, true};
    EXPECT_THROW(itp.get_interpolant(&f.tc, root), Interpolator::error);
    proof::release(root);
}

} // namespace
} // namespace la
} // namespace trux
