// Splitting an integer disequality conflict a != b whose common term is a
// fraction: A says 2a = s, B says 2b = s, so c = s/2. The split rounds c
// to floor(s/2) (or its ceiling) on A's side; the two halves' proofs must
// interpolate, and z3 checks both partial interpolants against their
// lemmas' A and B parts.
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/itp/atomclassifier.h"
#include "smt/la/laitpmapper.h"
#include "smt/la/lainterpolator.h"
#include "smt/la/lainterpolator_internal.h"
#include "smt/la/laproof.h"
#include "smt/la/termmapper.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/configuration.h"
#include "tests/smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

namespace trux {
namespace la {
namespace {

TEST(LaSplitMixed, FractionalCommonTermOfAnIntegerDisequality)
{
    if (!testing::Z3Batch::available()) GTEST_SKIP() << "z3 not installed";
    // Both orders of the two sides' constants, so that A's side of c is
    // below and above in turn (floor and ceiling).
    for (int flip = 0; flip < 2; ++flip) {
        testing::Z3Batch z3;
        TermManager mgr;
        Configuration cfg;
        DpllSolver dpll{&cfg.dpll, &mgr};
        itp::AtomClassifier ac;
        ac.solver = &dpll;
        LinearTermMapper lm{&mgr};
        hsh::HashMap<int, TheoryEq *> teqs;
        LaItpMapper im{&mgr, &lm, teqs};
        Interpolator itp{&mgr, &im};
        auto k = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, mgr.int_type)); };
        const Term_ *s = k("s"), *a = k("a"), *b = k("b");
        const Term_ *two = mgr.make_number(2);
        const Term_ *ga = mgr.make_equal(mgr.make_times(two, a), s), *gb = mgr.make_equal(mgr.make_times(two, b), s);
        const Term_ *e = flip ? mgr.make_equal(b, a) : mgr.make_equal(a, b);
        int ca = lm.map_term(ga, false, nullptr, true), cb = lm.map_term(gb, false, nullptr, true);
        int ce = lm.map_term(e, true, nullptr, true);
        itp::TheoryAtomClassifier tc(&ac);
        tc.add_A_atom(ga);
        tc.add_B_atom(gb);
        // Each branch of the disequality with the halves of the two
        // equalities that refute it (found by trying the sides).
        auto branch = [&](int side) -> proof::Proof * {
            for (int sa : {-1, 1})
                for (int sb : {-1, 1}) {
                    Sum t = summand(lm.linear_term(ce), side);
                    t.add(summand(lm.linear_term(ca), sa), QNumber(1L, 2));
                    t.add(summand(lm.linear_term(cb), sb), QNumber(1L, 2));
                    if (!t.contradiction()) continue;
                    return new LaComb(nullptr, new LaHyp(ce, static_cast<signed char>(side)), nullptr,
                                      new LaComb(new QNumber(1L, 2), new LaHyp(ca, static_cast<signed char>(sa)),
                                                 new QNumber(1L, 2), new LaHyp(cb, static_cast<signed char>(sb)), 0,
                                                 0, 0),
                                      0, 0, 0);
                }
            return nullptr;
        };
        proof::Proof *below = branch(-1), *above = branch(1);
        ASSERT_TRUE(below && above);
        proof::Proof *neq = new LaNeq(ce, below, above);
        itp::EqItpMap map(&mgr);
        auto sp = itp.split_mixed_proof(&tc, neq, map);
        ASSERT_NE(sp.second, nullptr);
        const itp::EqItpInfo *info = map.lookup(e);
        ASSERT_NE(info, nullptr);
        const Term_ *c = info->c_term;
        EXPECT_EQ(c->symbol->get_output_type(), mgr.int_type);
        const Term_ *I1 = itp.get_interpolant(&tc, sp.first);
        const Term_ *I2 = itp.get_interpolant(&tc, sp.second);
        // The a = c lemma: A part 2a = s and a != c, B part 2b = s; the
        // b = c lemma: A part 2a = s, B part 2b = s and b != c.
        std::string what = flip ? "ceiling side" : "floor side";
        const Term_ *ne_a = mgr.make_not(make_interface_equality(&mgr, info->a_term, c));
        const Term_ *ne_b = mgr.make_not(make_interface_equality(&mgr, info->b_term, c));
        z3.add_check(mgr, mgr.make_and(mgr.make_and(ga, ne_a), mgr.make_not(I1)), what + ": A1 and not I1");
        z3.add_check(mgr, mgr.make_and(I1, gb), what + ": I1 and B1");
        z3.add_check(mgr, mgr.make_and(ga, mgr.make_not(I2)), what + ": A2 and not I2");
        z3.add_check(mgr, mgr.make_and(mgr.make_and(I2, gb), ne_b), what + ": I2 and B2");
        proof::release(sp.first);
        proof::release(sp.second);
        proof::release(neq);
        EXPECT_TRUE(z3.run().empty()) << what;
    }
}

// The split point search: the extreme offset of a monotone condition,
// found by doubling and halving, also far from 0 and across it.
TEST(LaSplitMixed, ExtremeOffsetOfMonotoneConditions)
{
    struct Case {
        long limit;
        bool below; // holds for j <= limit (else for j >= limit)
    };
    const Case cases[] = {{0, true}, {1, true}, {-1, true}, {37, true}, {-1000, true}, {5000000, true},
                          {0, false}, {1, false}, {-1, false}, {64, false}, {-65, false}, {-3000000, false}};
    for (const Case &c : cases) {
        int calls = 0;
        long out = 0;
        auto holds = [&](long j) {
            ++calls;
            return c.below ? j <= c.limit : j >= c.limit;
        };
        ASSERT_TRUE(Interpolator::extreme_offset(holds, c.below, out)) << c.limit;
        EXPECT_EQ(out, c.limit) << (c.below ? "below " : "above ") << c.limit;
        EXPECT_LT(calls, 100) << c.limit;
    }
    long out = 0;
    // Nowhere within the bound: no offset. Everywhere: the bound itself.
    EXPECT_FALSE(Interpolator::extreme_offset([](long) { return false; }, true, out));
    EXPECT_FALSE(Interpolator::extreme_offset([](long) { return false; }, false, out));
    ASSERT_TRUE(Interpolator::extreme_offset([](long) { return true; }, true, out));
    EXPECT_EQ(out, 1L << 24);
    ASSERT_TRUE(Interpolator::extreme_offset([](long) { return true; }, false, out));
    EXPECT_EQ(out, -(1L << 24));
}

} // namespace
} // namespace la
} // namespace trux
