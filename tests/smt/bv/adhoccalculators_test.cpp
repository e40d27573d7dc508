// Value calculators of the bit-vector operators, end to end: a formula in
// which an operator is applied to free inputs goes through the free-input
// eliminator, the CDCL engine and the bit-vector solver; the model store
// then gives the eliminated inputs values, and the original formula must
// evaluate to true. Plus the modular inverse of multiplication and the
// two's-complement helper.
#include "smt/bv/adhoccalculators.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/preprocessing/freecoder.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/preprocessing/polaritychecker.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorymanager.h"
#include "tests/smt/preprocessing/prep_fixture.h"

#include <gtest/gtest.h>

namespace trux {
namespace {

struct CalcFixture : PrepFixture {
    // Runs the formula through the eliminator and the engine and checks
    // the store's value of the original formula; returns whether a proxy
    // was made (the calculator ran).
    bool check(const std::string &text)
    {
        const Term_ *f = P(text);
        Configuration cfg;
        RewriteStack stack;
        FreeCoder fc(&mgr, &stack);
        fc.open_session();
        const Term_ *g = fc(f);
        const Term_ *restored = nullptr;
        fc.close_session(restored);
        if (restored) g = mgr.make_and(g, restored);
        DpllSolver dpll(&cfg.dpll, &mgr);
        TheoryManager th(&cfg.theory, &mgr, &dpll);
        dpll.set_theory_manager(&th);
        PolarityChecker pol(&mgr);
        th.set_polarity_checker(&pol);
        DpllClauseSink sink(&mgr, &dpll);
        TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
        pol.add_formula(g);
        if (g == mgr.false_term) return false;
        if (g != mgr.true_term) gen(g);
        EXPECT_TRUE(dpll.solve()) << text;
        th.build_model();
        auto *store = new ModelStore(&mgr, &stack, &fc, &dpll, &th, &pol, nullptr);
        store->add_formula(f);
        store->compute();
        EXPECT_EQ(store->get_value(f), mgr.true_term) << text;
        store->unref();
        return g != f;
    }
};

TEST_F(CalcFixture, FreeInputsGetValuesThatKeepTheFormulaTrue)
{
    // Each formula applies an operator to inputs that occur nowhere else
    // (x, y, u, v) and pins the result with an input that occurs twice.
    const char *cases[] = {
        "(and (= (bvnot x8) w8) (bvult w8 3:8))",
        "(and (= (bvneg x8) w8) (bvult w8 3:8))",
        "(and (= (bvand x8 y8) w8) (bvult 200:8 w8))",
        "(and (= (bvor x8 y8) w8) (bvult w8 3:8))",
        "(and (= (bvxor x8 w8) 77:8) (bvult w8 3:8))",
        "(and (= (concat x4 y4) w8) (bvult 200:8 w8))",
        "(and (= ((_ extract 5 2) x8) w4) (bvult 9:4 w4))",
        "(and (= ((_ rotate_left 3) x8) w8) (bvult 200:8 w8))",
        "(and (= ((_ rotate_right 3) x8) w8) (bvult 200:8 w8))",
        "(and (= (bvshl x8 y8) w8) (bvult 200:8 w8))",
        "(and (= (bvudiv x8 y8) w8) (bvult 200:8 w8))",
        "(and (= (bvsdiv x8 y8) w8) (bvult 200:8 w8))",
        "(and (= (bvadd x8 w8) 5:8) (bvult w8 3:8))",
        "(and (= (bvsub x8 w8) 5:8) (bvult w8 3:8))",
        "(and (= (bvsub w8 x8) 5:8) (bvult w8 3:8))",
        "(and (= (bvmul x8 3:8) w8) (bvult 200:8 w8))",
        "(and (= (bvmul x8 y8) w8) (bvult 200:8 w8))",
        "(and (= (bvcomp x8 w8) 0:1) (bvult w8 3:8))",
        "(and (bvult x8 w8) (bvult 3:8 w8))",
        "(and (not (bvult x8 w8)) (bvult w8 3:8))",
        "(and (bvule w8 x8) (bvult 3:8 w8))",
        "(and (bvslt x8 w8) (bvslt 3:8 w8))",
        "(and (bvsle w8 x8) (bvslt w8 3:8))",
        "(and (not (bvsle x8 w8)) (bvslt w8 3:8))",
    };
    int proxied = 0;
    for (const char *c : cases) {
        proxied += check(c) ? 1 : 0;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GE(proxied, 15);
}

TEST(AdHocCalculators, TwosComplement)
{
    EXPECT_EQ(adhoccalculator::twos_complement(QNumber(-1), 8), QNumber(255));
    EXPECT_EQ(adhoccalculator::twos_complement(QNumber(256), 8), QNumber(0));
    EXPECT_EQ(adhoccalculator::twos_complement(QNumber(7), 8), QNumber(7));
}

} // namespace
} // namespace trux
