// The value calculators of the connectives, equality, if-then-else and the
// structural bit-vector operators, called directly on a model store whose
// free coder names the free arguments: which argument gets which value,
// which shapes are refused and with what text, and the log line of a
// recorded value.
#include "smt/preprocessing/modelstore.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/combination/theorymanager.h"
#include "smt/preprocessing/freecoder.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace trux {
namespace {

// A free coder whose free inputs are the terms the test names.
struct NamedFree : FreeCoder {
    using FreeCoder::FreeCoder;
    std::set<const Term_ *> free;
    bool is_proxy_for_unconstrained_term(const Term_ *t) const override { return free.count(t) != 0; }
};

struct Calc : ::testing::Test {
    TermManager mgr;
    Configuration cfg;
    RewriteStack stack;
    NamedFree coder{&mgr, &stack};
    DpllSolver dpll{&cfg.dpll, &mgr};
    TheoryManager th{&cfg.theory, &mgr, &dpll};
    ModelStore store{&mgr, &stack, &coder, &dpll, &th, nullptr, nullptr};
    Logger log;
    std::ostringstream text;

    Calc()
    {
        dpll.set_theory_manager(&th);
        log.set_stream(&text);
        log.set_verbosity(2);
        log.enable_section("MODELSTORE");
        store.set_logger(&log);
        store.test_init_aux_structures();
    }
    const Term_ *var(const char *name, const Type *t, bool is_free = true)
    {
        const Term_ *v = mgr.make_constant(mgr.make_symbol(name, t));
        if (is_free) coder.free.insert(v);
        return v;
    }
    const Term_ *bv(int n, unsigned long w) { return mgr.make_bv_number(n, w); }
    // Runs the calculator of the term's operator; "" or the error's text.
    std::string run(const Term_ *t, const Term_ *value)
    {
        adhoccalculator::AdHocCalculator *c = store.get_ad_hoc_rule(mgr.get_tag(t->symbol));
        if (!c) return "no calculator";
        try {
            (*c)(t, value);
        } catch (const Exception &e) {
            return e.what();
        }
        return "";
    }
    const Term_ *value(const Term_ *t) { return store.get_normalized(t); }
};

const char *const E1 = "Error: term is not free, cannot compute model!";

TEST_F(Calc, RefusedShapes)
{
    const Type *B = mgr.bool_type, *W8 = mgr.get_bv_type(8);
    const Term_ *x = var("x", W8), *y = var("y", W8), *p = var("p", B);
    const Term_ *i = var("i", mgr.int_type), *j = var("j", mgr.int_type);
    const std::string never = "Should not be called is never free!";
    struct Case {
        const Term_ *term, *value;
        std::string error;
    } cases[] = {
        // Never free: refused before the arguments are looked at.
        {mgr.make_bv_urem(x, y), bv(1, 8), never},
        {mgr.make_bv_srem(x, y), bv(1, 8), never},
        {mgr.make_bv_zero_extend(2, x), bv(1, 10), never},
        {mgr.make_bv_sign_extend(2, x), bv(1, 10), never},
        // A valued operand of and, even one that allows the value.
        {mgr.make_term(mgr.and_symbol, {p, mgr.true_term}), mgr.true_term, E1},
        {mgr.make_bv_and(x, bv(255, 8)), bv(3, 8), E1},
        // Two free integers, whatever the wanted value.
        {mgr.make_equal(i, j), mgr.true_term,
         "asked to create non supported type..\n"},
        {mgr.make_equal(i, mgr.make_number(4)), mgr.false_term,
         "asked to create non supported type..\n"},
        // A free condition between two numerals: one free argument only.
        {mgr.make_term_ite(p, bv(1, 8), bv(2, 8)), bv(2, 8), E1},
    };
    for (const Case &c : cases) EXPECT_EQ(run(c.term, c.value), c.error) << c.term->to_str();
    // A refused call records nothing.
    EXPECT_EQ(store.fixed_value(p), nullptr);
    EXPECT_EQ(text.str(), "");
}

TEST_F(Calc, ConnectivesAndEquality)
{
    const Type *B = mgr.bool_type, *W8 = mgr.get_bv_type(8);
    const Term_ *T = mgr.true_term, *F = mgr.false_term;
    const Term_ *a = var("a", B), *b = var("b", B);
    EXPECT_EQ(run(mgr.make_term(mgr.iff_symbol, {a, b}), F), "");
    EXPECT_EQ(store.fixed_value(a), T);
    EXPECT_EQ(store.fixed_value(b), F);
    const Term_ *n = var("n", B);
    EXPECT_EQ(run(mgr.make_term(mgr.not_symbol, {n}), T), "");
    EXPECT_EQ(store.fixed_value(n), F);
    // One free argument: the other's value when v is true, that value plus
    // one (modulo 2^8) when it is false; an integer only when v is true.
    const Term_ *x = var("x", W8), *y = var("y", W8), *i = var("i", mgr.int_type);
    EXPECT_EQ(run(mgr.make_equal(x, bv(255, 8)), F), "");
    EXPECT_EQ(value(x), bv(0, 8));
    EXPECT_EQ(run(mgr.make_equal(bv(7, 8), y), T), "");
    EXPECT_EQ(value(y), bv(7, 8));
    EXPECT_EQ(run(mgr.make_equal(i, mgr.make_number(4)), T), "");
    EXPECT_EQ(value(i), mgr.make_number(4));
    // A Boolean value lands in the store's table and in an iff; a
    // bit-vector one only in an equality, and the log shows each.
    EXPECT_EQ(store.fixed_value(x), nullptr);
    EXPECT_NE(text.str().find("MODELSTORE - calculated adhoc " + a->to_shallow_str() + " := " + T->to_shallow_str() +
                              " .."),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("MODELSTORE - calculated adhoc " + x->to_shallow_str() + " := " +
                              bv(0, 8)->to_shallow_str() + " .."),
              std::string::npos)
        << text.str();
}

TEST_F(Calc, ExtractionSetsTheSelectedBits)
{
    const Type *W8 = mgr.get_bv_type(8);
    const Term_ *x = var("x", W8), *y = var("y", W8);
    EXPECT_EQ(run(mgr.make_bv_extract(5, 2, x), bv(3, 4)), "");
    EXPECT_EQ(value(x), bv(12, 8));
    EXPECT_EQ(run(mgr.make_bv_extract(7, 0, y), bv(200, 8)), "");
    EXPECT_EQ(value(y), bv(200, 8));
}

// If-then-else with a free condition: a numeral branch is avoided, and a
// valued branch that is no numeral (an array value) is never asked to take
// the wanted value. Choosing by numerals alone would, for
// ite(d, const-array(0), f) wanted as const-array(1), set d true and ask
// const-array(0) to be const-array(1): the if-then-else would then keep
// const-array(0), not the proxy's value.
TEST_F(Calc, IfThenElseChoosesAFreeBranch)
{
    const Type *B = mgr.bool_type, *W8 = mgr.get_bv_type(8);
    const Term_ *c = var("c", B), *e = var("e", W8);
    EXPECT_EQ(run(mgr.make_term_ite(c, bv(1, 8), e), bv(9, 8)), "");
    EXPECT_EQ(store.fixed_value(c), mgr.false_term);
    EXPECT_EQ(value(e), bv(9, 8));
    const Type *A = mgr.get_array_type(mgr.int_type, mgr.int_type);
    const Term_ *zeros = mgr.make_array_const(A, mgr.make_number(0));
    const Term_ *ones = mgr.make_array_const(A, mgr.make_number(1));
    ASSERT_TRUE(store.is_good_model_value(zeros));
    const Term_ *d = var("d", B), *f = var("f", A);
    EXPECT_EQ(run(mgr.make_term_ite(d, zeros, f), ones), "");
    EXPECT_EQ(store.fixed_value(d), mgr.false_term);
    EXPECT_EQ(value(f), ones);
    // A valued condition: both branches take the value.
    const Term_ *t = var("t", W8), *u = var("u", W8);
    EXPECT_EQ(run(mgr.make_term_ite(mgr.true_term, t, u), bv(4, 8)), "");
    EXPECT_EQ(value(t), bv(4, 8));
    EXPECT_EQ(value(u), bv(4, 8));
}

} // namespace
} // namespace trux

