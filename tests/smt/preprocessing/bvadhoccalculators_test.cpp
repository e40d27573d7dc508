// Value calculators of the bit-vector operators, end to end: a formula in
// which an operator is applied to free inputs goes through the free-input
// eliminator, the CDCL engine and the bit-vector solver; the model store
// then gives the eliminated inputs values, and the original formula must
// evaluate to true. Plus the modular inverse of multiplication and the
// two's-complement helper.
#include "smt/preprocessing/bvadhoccalculators.h"

#include "smt/terms/termmanager.h"
#include "tests/smt/preprocessing/free_pipeline.h"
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
        testing::FreePipelineResult r = testing::run_free_pipeline(mgr, f);
        EXPECT_TRUE(r.sat) << text;
        EXPECT_EQ(r.error, "") << text;
        EXPECT_EQ(r.value, mgr.true_term) << text;
        return r.coded;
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
        "(and (not (= x8 w8)) (bvult w8 3:8))",
        "(and (= x8 w8) (bvult 3:8 w8))",
        "(and (bvult x8 w8) (bvult 3:8 w8))",
        "(and (not (bvult x8 w8)) (bvult w8 3:8))",
        "(and (bvule w8 x8) (bvult 3:8 w8))",
        "(and (bvslt x8 w8) (bvslt 3:8 w8))",
        "(and (bvsle w8 x8) (bvslt w8 3:8))",
        "(and (not (bvsle x8 w8)) (bvslt w8 3:8))",
        // The inverse of an odd factor (3 * 171 = 1 mod 256), also beyond
        // machine words; a signed bound that wraps (x < 0 gives x = -1).
        "(and (= (bvmul x8 3:8) w8) (and (bvult 0:8 w8) (bvult w8 2:8)))",
        "(and (= (bvmul x72 7:72) w72) (bvult 200:72 w72))",
        "(and (bvslt x8 w8) (bvult w8 1:8))",
        "(and (= (bvcomp x4 w4) 0:1) (bvult 14:4 w4))",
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
