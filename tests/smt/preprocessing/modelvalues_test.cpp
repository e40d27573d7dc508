// Model semantics of division by zero, fp.min/fp.max of opposite zeros and
// abstract values; numerals and default values of types.
#include "smt/preprocessing/modelvalues.h"

#include "smt/termsimplifications/termoracle.h"

#include <gtest/gtest.h>

#include <string>

namespace trux {
namespace {

using testing::SimpFixture;

struct MvFixture : ::testing::Test {
    SimpFixture fx;
    TermManager &mgr = fx.mgr;
    Configuration cfg;
    MvFixture() { mgr.simplification_enabled = true; }
    // Builds text under the model semantics of cfg.
    const Term_ *M(const std::string &s)
    {
        ModelTermSimplifier ms(&mgr, &cfg.theory);
        return fx.parse(s, true);
    }
    const Term_ *T(const std::string &s) { return fx.parse(s, true); }
};

TEST_F(MvFixture, DivisionByZeroFollowsTheOptions)
{
    // Bit-vectors: hardware semantics by default.
    EXPECT_EQ(M("(bvudiv x8 0:8)"), T("255:8"));
    EXPECT_EQ(M("(bvurem x8 0:8)"), T("x8"));
    EXPECT_EQ(M("(bvsrem x8 0:8)"), T("x8"));
    EXPECT_EQ(M("(bvsdiv 200:8 0:8)"), T("1:8"));
    EXPECT_EQ(M("(bvsdiv 100:8 0:8)"), T("255:8"));
    // The sign of a symbolic dividend is unknown: the standard simplifier
    // decides (it never folds a division by zero).
    EXPECT_EQ(M("(bvsdiv x8 0:8)"), T("(bvsdiv x8 0:8)"));
    cfg.theory.bv.div_by_zero_mode = 1;
    EXPECT_EQ(M("(bvudiv x8 0:8)"), T("(bvudiv x8 0:8)"));
    // Reals: left open by default, 0 in mode 0.
    EXPECT_EQ(M("(/ r 0)"), T("(/ r 0)"));
    cfg.theory.na.div_by_zero_mode = 0;
    EXPECT_EQ(M("(/ r 0)"), T("0"));
    // The simplifier is put back afterwards.
    EXPECT_EQ(mgr.simplifier, fx.simp);
}

TEST_F(MvFixture, MinMaxOfOppositeZeros)
{
    const char *pz = "fp3.4:0", *nz = "fp3.4:128";
    auto mm = [&](const char *op, const char *a, const char *b) {
        return M(std::string("(") + op + " " + a + " " + b + ")");
    };
    // Mode 1 (default): +0 either way.
    EXPECT_EQ(mm("fp.min", nz, pz), T(pz));
    EXPECT_EQ(mm("fp.min", pz, nz), T(pz));
    cfg.theory.fp.minmax_zero_mode = 0;
    EXPECT_EQ(mm("fp.min", nz, pz), T(nz));
    EXPECT_EQ(mm("fp.min", pz, nz), T(nz));
    EXPECT_EQ(mm("fp.max", nz, pz), T(pz));
    EXPECT_EQ(mm("fp.max", pz, nz), T(pz));
    cfg.theory.fp.minmax_zero_mode = 2;
    EXPECT_EQ(mm("fp.max", nz, pz), T(nz));
    cfg.theory.fp.minmax_zero_mode = 3;
    EXPECT_EQ(mm("fp.max", nz, pz), T(pz));
}

TEST_F(MvFixture, AbstractValues)
{
    const Type *u = mgr.get_simple_type("U");
    const Type *v = mgr.get_simple_type("V");
    int32_t n = 0;
    const Symbol *a0 = get_abstract(&mgr, u, n);
    EXPECT_EQ(std::string(a0->name), "@0.U");
    EXPECT_EQ(get_abstract(&mgr, u, n), a0); // same n, same type: the same symbol
    // A name taken by a symbol of another type is skipped.
    mgr.make_symbol("@1.U", v);
    ++n;
    EXPECT_EQ(std::string(get_abstract(&mgr, u, n)->name), "@2.U");
    EXPECT_EQ(n, 2);
    // Equality of abstract values is decided without any model.
    const Term_ *c0 = mgr.make_constant(a0), *c1 = mgr.make_constant(get_abstract(&mgr, u, n));
    {
        ModelTermSimplifier ms(&mgr, nullptr);
        EXPECT_EQ(mgr.make_equal(c0, c1), mgr.false_term);
        EXPECT_EQ(mgr.make_equal(c0, c0), mgr.true_term);
    }
    AbstractValues av(&mgr);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("xu", u));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("yu", u));
    const Term_ *z = mgr.make_constant(mgr.make_symbol("zv", v));
    EXPECT_EQ(av.get_abstract_model_value(x), av.get_abstract_model_value(y));
    EXPECT_NE(av.get_abstract_model_value(x), av.get_abstract_model_value(z));
    EXPECT_EQ(av.get_abstract_model_value(T("p")), mgr.true_term);
    EXPECT_EQ(av.get_abstract_model_value(T("x8")), T("0:8"));
    EXPECT_TRUE(is_good_model_value(&mgr, av.get_abstract_model_value(x)));
    EXPECT_TRUE(is_good_model_value(&mgr, T("5:8")));
    EXPECT_FALSE(is_good_model_value(&mgr, T("x8")));
}

TEST_F(MvFixture, NumeralsOfEachType)
{
    EXPECT_EQ(model_make_number(&mgr, QNumber(3), mgr.int_type), T("3"));
    EXPECT_EQ(model_make_number(&mgr, QNumber(3), mgr.get_bv_type(4)), T("3:4"));
    EXPECT_EQ(model_make_number(&mgr, QNumber(56), mgr.get_fp_type(3, 4)), T("fp3.4:56"));
}

} // namespace
} // namespace trux
