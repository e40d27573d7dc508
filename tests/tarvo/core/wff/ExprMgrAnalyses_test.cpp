// Whole-expression operations of the expression manager: the memoised
// simplifier, explicit-time analyses, next transformations, syntax classes
// and the numeric helpers.
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

#include <climits>

#include <gtest/gtest.h>

#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Builds expression trees by hand, passes them to whole-expression operations and compares results
// by pointer with trees built the same way. The fixture declares one symbol of each kind, because
// the analyses ask the symbol table whether a leaf is state, input, frozen or constant. Members
// initialise in declaration order, so the environment must stay first. Tests that expect an error
// run the call through the environment's failure helper and then read the collected text.
struct ExprAnalyses : ::testing::Test {
  PkgTestEnv t;
  ExprMgr_ptr e = t.expr();
  SymbTable_ptr st = SymbTable_create(t.env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
  // state x, y; input i; frozen f; constant c (flattened names)
  node_ptr x = name("x"), y = name("y"), i = name("i"), f = name("f"), c = name("c");

  ExprAnalyses() {
    for (node_ptr v : {x, y})
      SymbLayer_declare_state_var(layer, v, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
    SymbLayer_declare_input_var(layer, i, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
    SymbLayer_declare_frozen_var(layer, f, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
    SymbLayer_declare_constant(layer, c);
  }
  // The table goes first; the environment it was created in is a member and is destroyed after
  // this body.
  ~ExprAnalyses() override { SymbTable_destroy(st); }

  node_ptr name(const char* s) { return t.find(DOT, nullptr, t.atom(s)); }
  node_ptr n(int type, node_ptr l = nullptr, node_ptr r = nullptr) { return t.find(type, l, r); }
  // Builds the ATTIME node directly, so no constructor rule can drop the time from a frozen
  // variable or refuse a nested time.
  node_ptr at(node_ptr v, int time) { return n(ATTIME, v, t.num(time)); }
};

TEST_F(ExprAnalyses, Simplifier) {
  node_ptr T = n(TRUEEXP);
  EXPECT_EQ(ExprMgr_simplify(e, st, n(AND, n(OR, x, T), y)), y);
  EXPECT_EQ(ExprMgr_simplify(e, st, n(IMPLIES, n(FALSEEXP), x)), ExprMgr_true(e));
  // A first case condition that simplifies to TRUE: the first value; the
  // rest is never looked at (a NULL there would not survive a visit).
  node_ptr cs = n(CASE, n(COLON, n(OR, y, T), n(AND, x, T)), n(FAILURE));
  EXPECT_EQ(ExprMgr_simplify(e, st, cs), x);
  node_ptr expr = n(AND, n(NOT, n(NOT, x)), n(OR, y, n(FALSEEXP)));
  node_ptr once = ExprMgr_simplify(e, st, expr);
  // Shared nodes would give the same pointer even without a memo, so the entry count below is what
  // shows that results are stored.
  EXPECT_EQ(ExprMgr_simplify(e, st, expr), once);
  // The memo lives in the table and is emptied when symbols are removed.
  hash_ptr memo = SymbTable_get_handled_hash_ptr(st, "___expr_simplifier_hash___", nullptr, nullptr,
                                                 nullptr, nullptr,
                                                 SymbTable_clear_handled_remove_action_hash, nullptr);
  EXPECT_GT(memo->num_entries, 0);
  // Stored results may mention y, so they must go when it does. The memo is emptied in place,
  // which keeps the pointer fetched above valid.
  SymbLayer_remove_var(layer, y);
  EXPECT_EQ(memo->num_entries, 0);
}

TEST_F(ExprAnalyses, SimplifierTakesDeepChains) {
  // A left-deep conjunction of half a million constraints: no call stack
  // grows with it.
  node_ptr chain = x;
  // Even steps add y | TRUE and odd steps add TRUE. Both fold to TRUE, so the whole chain must
  // shrink to x.
  for (int k = 0; k < 500000; ++k) chain = n(AND, chain, k % 2 ? n(TRUEEXP) : n(OR, y, n(TRUEEXP)));
  EXPECT_EQ(ExprMgr_simplify(e, st, chain), x);
  node_ptr falsified = n(AND, n(FALSEEXP), chain);
  EXPECT_EQ(ExprMgr_simplify(e, st, falsified), ExprMgr_false(e));
}

TEST_F(ExprAnalyses, ExplicitTimes) {
  // An explicit time wins over an untimed current variable. A plain minimum would return the
  // negative code for "current" instead of 3.
  EXPECT_EQ(ExprMgr_get_time(e, st, n(AND, at(x, 3), y)), 3);
  EXPECT_EQ(ExprMgr_get_time(e, st, f), EXPR_UNTIMED_DONTCARE);
  EXPECT_EQ(ExprMgr_get_time(e, st, y), EXPR_UNTIMED_CURRENT);
  EXPECT_EQ(ExprMgr_get_time(e, st, nullptr), EXPR_UNTIMED_DONTCARE);
  EXPECT_EQ(ExprMgr_get_time(e, st, n(AND, at(x, 3), at(y, 1))), 1);
  // A frozen variable has the same value at each step, so its time 4 is ignored.
  EXPECT_EQ(ExprMgr_get_time(e, st, at(f, 4)), EXPR_UNTIMED_DONTCARE);
  EXPECT_TRUE(t.fails([&] { ExprMgr_get_time(e, st, at(at(x, 1), 2)); }));
  EXPECT_NE(t.take_err().find("Invalid nested ATTIME"), std::string::npos);

  // The search does not look below NEXT, so the timed x inside is not reported.
  EXPECT_FALSE(ExprMgr_is_timed(e, n(NEXT, at(x, 2)), nullptr));
  EXPECT_TRUE(ExprMgr_is_timed(e, n(AND, at(x, 2), y), nullptr));
  EXPECT_FALSE(ExprMgr_is_timed(e, n(AND, x, y), nullptr));

  // The times found are 4 and 2, and f adds none, giving [2, 4]. The caller owns the returned
  // array and frees it.
  int32_t* iv = ExprMgr_get_time_interval(e, st, n(AND, at(x, 4), n(OR, at(y, 2), f)));
  EXPECT_EQ(iv[0], 2);
  EXPECT_EQ(iv[1], 4);
  MMfree(iv);
  iv = ExprMgr_get_time_interval(e, st, n(AND, n(NEXT, x), y));
  EXPECT_EQ(iv[0], EXPR_UNTIMED_CURRENT);
  EXPECT_EQ(iv[1], EXPR_UNTIMED_NEXT);
  MMfree(iv);

  // Time 4 relative to 3 is one step later, hence NEXT. Time 3 itself becomes the bare variable,
  // and 5 is neither, so it raises an error below.
  EXPECT_EQ(ExprMgr_untimed_explicit_time(e, st, at(x, 4), 3), n(NEXT, x));
  EXPECT_EQ(ExprMgr_untimed_explicit_time(e, st, n(AND, at(x, 3), at(f, 9)), 3), n(AND, x, f));
  EXPECT_TRUE(t.fails([&] { ExprMgr_untimed_explicit_time(e, st, at(x, 5), 3); }));
  EXPECT_NE(t.take_err().find("Invalid ATTIME node"), std::string::npos);
  EXPECT_EQ(ExprMgr_untimed(e, st, n(AND, at(x, 7), at(y, 7))), n(AND, x, y));
  EXPECT_TRUE(ExprMgr_time_is_dont_care(-3) && ExprMgr_time_is_current(-2) && ExprMgr_time_is_next(-1));
}

TEST_F(ExprAnalyses, NextTransformations) {
  // NEXT is pushed through the operator to the leaves and dropped on c, which cannot change
  // between states.
  EXPECT_EQ(ExprMgr_move_next_to_leaves(e, st, n(NEXT, n(AND, x, c))), n(AND, n(NEXT, x), c));
  EXPECT_EQ(ExprMgr_move_next_to_leaves(e, st, n(NEXT, n(OR, x, f))), n(OR, n(NEXT, x), f));
  EXPECT_EQ(ExprMgr_remove_next(e, st, n(AND, n(NEXT, x), y)), n(AND, x, y));
  EXPECT_TRUE(t.fails([&] { ExprMgr_move_next_to_leaves(e, st, n(NEXT, i)); }));
  EXPECT_NE(t.take_err().find("Invalid next arounf an input"), std::string::npos);
  EXPECT_TRUE(t.fails([&] { ExprMgr_remove_next(e, st, n(AND, name("nosuch"), x)); }));
  EXPECT_NE(t.take_err().find("Expression not flattened and/or define not inlined."), std::string::npos);
}

TEST_F(ExprAnalyses, SyntaxClasses) {
  // Nested NEXT is refused for each class number tried, while a single NEXT is accepted by the
  // NEXT class below.
  node_ptr nn = n(NEXT, n(NEXT, x));
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(ExprMgr_is_syntax_correct(nn, k)) << k;
  node_ptr g = n(OP_GLOBAL, n(EQUAL, n(NEXT, x), y));
  EXPECT_TRUE(ExprMgr_is_syntax_correct(g, EXPR_LTL));
  for (int k : {EXPR_SIMPLE, EXPR_NEXT, EXPR_CTL}) EXPECT_FALSE(ExprMgr_is_syntax_correct(g, k)) << k;
  node_ptr ag = n(AG, n(EX, x));
  EXPECT_TRUE(ExprMgr_is_syntax_correct(ag, EXPR_CTL));
  EXPECT_FALSE(ExprMgr_is_syntax_correct(ag, EXPR_LTL));
  EXPECT_TRUE(ExprMgr_is_syntax_correct(n(AND, x, n(NEXT, y)), EXPR_NEXT));
  EXPECT_FALSE(ExprMgr_is_syntax_correct(n(AND, x, n(NEXT, y)), EXPR_SIMPLE));
  EXPECT_FALSE(ExprMgr_is_syntax_correct(n(BOUNDED_UNTIL, x, y), EXPR_LTL));
}

TEST_F(ExprAnalyses, Numbers) {
  EXPECT_EQ(ExprMgr_plus_one(e, t.num(4)), t.num(5));
  EXPECT_EQ(ExprMgr_minus_one(e, t.num(4)), t.num(3));
  EXPECT_EQ(ExprMgr_plus_number(e, t.num(4), t.num(-6)), t.num(-2));
  // Four bits hold 0 to 15, so 15 + 1 = 16 wraps to 0; the next line wraps the other way.
  EXPECT_EQ(ExprMgr_plus_one(e, t.uw(15, 4)), t.uw(0, 4));
  EXPECT_EQ(ExprMgr_minus_one(e, t.uw(0, 4)), t.uw(15, 4));
  EXPECT_EQ(ExprMgr_plus_number(e, t.uw(3, 4), t.num(2)), t.uw(5, 4));
  EXPECT_TRUE(ExprMgr_is_equal_to_zero(e, t.num(0)));
  EXPECT_TRUE(ExprMgr_is_equal_to_zero(e, t.uw(0, 3)));
  EXPECT_FALSE(ExprMgr_is_equal_to_zero(e, t.sw(-1, 3)));
  EXPECT_TRUE(ExprMgr_is_ge_to_number(e, t.num(3), t.num(3)));
  EXPECT_FALSE(ExprMgr_is_ge_to_number(e, t.num(2), t.num(3)));
  // 0b111 is 7 unsigned but -1 signed.
  EXPECT_TRUE(ExprMgr_is_ge_to_number(e, t.uw(7, 3), t.num(1)));
  EXPECT_FALSE(ExprMgr_is_ge_to_number(e, t.sw(-1, 3), t.num(1)));

  // Word constants wider than 64 bits, and NUMBER sums that wrap.
  EXPECT_EQ(ExprMgr_plus_one(e, t.uw(1, 100)), t.uw(2, 100));
  EXPECT_EQ(ExprMgr_minus_one(e, t.uw(1, 100)), t.uw(0, 100));
  // The -2 must act over the full 100 bits. Filling just the low 64 would give 5 + 2^64 - 2 = 2^64
  // + 3 instead of 3.
  EXPECT_EQ(ExprMgr_plus_number(e, t.uw(5, 100), t.num(-2)), t.uw(3, 100));
  EXPECT_TRUE(ExprMgr_is_ge_to_number(e, t.uw(5, 100), t.num(5)));
  EXPECT_FALSE(ExprMgr_is_equal_to_zero(e, t.uw(5, 100)));
  // Signed overflow is undefined in C++, so the wrap to INT_MIN must not come from a plain int
  // addition.
  EXPECT_EQ(ExprMgr_plus_one(e, t.num(INT_MAX)), t.num(INT_MIN));
}

}  // namespace
