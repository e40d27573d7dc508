// The TCC constraint store through the function API: consistency checks of
// assumption stacks over arithmetic constraints, the explanations of failed
// checks and searches, undo, values, and background formulas.
#include "smt/api/parvend.h"

#include <gtest/gtest.h>

namespace {

struct Tcc : ::testing::Test {
    trux_env env{};
    trux_tcc_env tcc{};
    trux_term x{}, le0{}, ge1{}, le5{}, p{};
    void SetUp() override
    {
        trux_config cfg = trux_create_config();
        env = trux_create_env(cfg);
        trux_destroy_config(cfg);
        x = trux_make_constant(env, trux_declare_function(env, "x", trux_get_rational_type(env)));
        p = trux_make_constant(env, trux_declare_function(env, "p", trux_get_bool_type(env)));
        trux_term zero = trux_make_number(env, "0"), one = trux_make_number(env, "1"), five = trux_make_number(env, "5");
        le0 = trux_make_leq(env, x, zero);
        ge1 = trux_make_leq(env, one, x);
        le5 = trux_make_leq(env, x, five);
        tcc = trux_create_tcc_env(env, 0);
        ASSERT_NE(tcc.object, nullptr);
        for (trux_term c : {le0, ge1, le5}) EXPECT_EQ(trux_tcc_add_constraint(tcc, c), 0);
    }
    void TearDown() override
    {
        trux_destroy_tcc_env(tcc);
        trux_destroy_env(env);
    }
};

TEST_F(Tcc, ChecksExplanationsAndUndo)
{
    trux_term why{nullptr};
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 1);
    EXPECT_EQ(trux_tcc_assume(tcc, le5, 1), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 1);
    EXPECT_EQ(trux_tcc_assume(tcc, le0, 1), 0);
    EXPECT_EQ(trux_tcc_assume(tcc, ge1, 1), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 0);
    // The first assumption since the last consistent check.
    EXPECT_EQ(why.object, le0.object);
    EXPECT_EQ(trux_tcc_undo(tcc, ge1), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 1);
    // Assuming the negation true is assuming the atom false.
    EXPECT_EQ(trux_tcc_assume(tcc, trux_make_not(env, ge1), 1), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 1);
    EXPECT_EQ(trux_tcc_undo_all(tcc), 0);
    EXPECT_EQ(trux_tcc_assume(tcc, ge1, 1), 0);
    EXPECT_EQ(trux_tcc_assume(tcc, le0, 1), 0);
    why = trux_term{nullptr};
    EXPECT_EQ(trux_tcc_solve(tcc, &why), 0);
    EXPECT_EQ(why.object, le0.object);
    // Undo of an atom never assumed empties the trail.
    EXPECT_EQ(trux_tcc_undo(tcc, p), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 1);
}

TEST_F(Tcc, BackgroundFormulasAndValues)
{
    trux_term why{nullptr};
    EXPECT_EQ(trux_tcc_get_value(tcc, p), -1);
    EXPECT_EQ(trux_tcc_assert_formula(tcc, p), 0);
    EXPECT_EQ(trux_tcc_get_value(tcc, p), 1);
    EXPECT_EQ(trux_tcc_get_value(tcc, trux_make_not(env, p)), 0);
    EXPECT_EQ(trux_tcc_assume(tcc, ge1, 1), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 1);
    // The engine is back at its base level after a check: an atom that only
    // an assumption forced has no value there, one the background fixes has.
    EXPECT_EQ(trux_tcc_get_value(tcc, ge1), -1);
    EXPECT_EQ(trux_tcc_get_value(tcc, p), 1);
    EXPECT_EQ(trux_tcc_solve(tcc, &why), 1);
    EXPECT_EQ(trux_tcc_get_value(tcc, ge1), -1);
    // A background formula that contradicts an assumption already found
    // consistent: the failed check names nothing.
    EXPECT_EQ(trux_tcc_assert_formula(tcc, le0), 0);
    why = trux_term{nullptr};
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 0);
    EXPECT_EQ(why.object, nullptr);
    EXPECT_EQ(trux_tcc_undo_all(tcc), 0);
    EXPECT_EQ(trux_tcc_solve(tcc, &why), 1);
    EXPECT_EQ(trux_tcc_assert_formula(tcc, ge1), 0);
    why = trux_term{nullptr};
    EXPECT_EQ(trux_tcc_solve(tcc, &why), 0);
    EXPECT_EQ(why.object, nullptr);
}

// The constraint reported for an atom is the term it was last added with;
// an atom first met through assume keeps the term of that assume.
TEST_F(Tcc, ReportedConstraintOfAnAtom)
{
    trux_term why{nullptr};
    trux_term not_le0 = trux_make_not(env, le0);
    EXPECT_EQ(trux_tcc_add_constraint(tcc, not_le0), 0);
    EXPECT_EQ(trux_tcc_assume(tcc, ge1, 1), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 1);
    EXPECT_EQ(trux_tcc_assume(tcc, le0, 1), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 0);
    EXPECT_EQ(why.object, not_le0.object);

    EXPECT_EQ(trux_tcc_undo_all(tcc), 0);
    trux_term two = trux_make_number(env, "2");
    trux_term ge2 = trux_make_leq(env, two, x);
    trux_term not_ge2 = trux_make_not(env, ge2);
    EXPECT_EQ(trux_tcc_assume(tcc, not_ge2, 0), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 1);
    EXPECT_EQ(trux_tcc_undo_all(tcc), 0);
    EXPECT_EQ(trux_tcc_assume(tcc, le0, 1), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 1);
    EXPECT_EQ(trux_tcc_assume(tcc, ge2, 1), 0);
    EXPECT_EQ(trux_tcc_check(tcc, 0, &why), 0);
    EXPECT_EQ(why.object, not_ge2.object);
}

} // namespace
