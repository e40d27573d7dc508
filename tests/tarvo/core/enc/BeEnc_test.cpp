// The boolean-expression encoding: logical layout, timed copies, layers
// committed after timed blocks exist, index reuse, and shifts checked by
// evaluating expressions on assignments of their variables.
#include <map>

#include "../compile/symb_table/symb_fixture.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/enc/bool/BoolEnc.h"

namespace {

struct BeEncTest : SymbFixture {
  BeEncTest() {
    model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
    SymbLayer_declare_state_var(model, top("s0"), boolean());
    SymbLayer_declare_state_var(model, top("s1"), boolean());
    SymbLayer_declare_frozen_var(model, top("f"), boolean());
    SymbLayer_declare_input_var(model, top("i"), boolean());
    benc = BoolEnc_create(st);
    BaseEnc_commit_layer(BASE_ENC(benc), "model");
    enc = BeEnc_create(st, benc);
    BaseEnc_commit_layer(BASE_ENC(enc), "model");
  }
  ~BeEncTest() override {
    BeEnc_destroy(enc);
    BoolEnc_destroy(benc);
  }
  be_ptr var(const char* n) { return BeEnc_name_to_untimed(enc, top(n)); }
  int idx(be_ptr v) { return BeEnc_var_to_index(enc, v); }
  Be_Manager_ptr mgr() { return BeEnc_get_be_manager(enc); }

  SymbLayer_ptr model = nullptr;
  BoolEnc_ptr benc = nullptr;
  BeEnc_ptr enc = nullptr;
};

TEST_F(BeEncTest, LayoutAndTimedCopies) {
  EXPECT_EQ(BeEnc_get_state_vars_num(enc), 2);
  EXPECT_EQ(BeEnc_get_frozen_vars_num(enc), 1);
  EXPECT_EQ(BeEnc_get_input_vars_num(enc), 1);
  EXPECT_TRUE(BeEnc_is_index_untimed_curr(enc, idx(var("s0"))));
  EXPECT_TRUE(BeEnc_is_index_untimed_frozen(enc, idx(var("f"))));
  EXPECT_TRUE(BeEnc_is_index_untimed_input(enc, idx(var("i"))));
  be_ptr next0 = BeEnc_var_curr_to_next(enc, var("s0"));
  EXPECT_TRUE(BeEnc_is_index_untimed_next(enc, idx(next0)));
  EXPECT_EQ(BeEnc_var_to_name(enc, next0), t.find(NEXT, top("s0")));
  EXPECT_EQ(BeEnc_get_max_time(enc), -1);

  be_ptr s0_at0 = BeEnc_var_to_timed(enc, var("s0"), 0);
  EXPECT_EQ(BeEnc_get_max_time(enc), 0);
  EXPECT_EQ(BeEnc_index_to_time(enc, idx(s0_at0)), 0);
  EXPECT_EQ(BeEnc_var_to_untimed(enc, s0_at0), var("s0"));
  // Frozen variables have one copy for all times.
  EXPECT_EQ(BeEnc_var_to_timed(enc, var("f"), 0), var("f"));
  // An input at time 3 extends the blocks to time 4.
  BeEnc_var_to_timed(enc, var("i"), 3);
  EXPECT_EQ(BeEnc_get_max_time(enc), 4);
  // next(s0) at time t is s0 at time t + 1.
  EXPECT_EQ(BeEnc_var_to_timed(enc, next0, 2), BeEnc_var_to_timed(enc, var("s0"), 3));

  // Iteration over untimed variables by kind.
  const int last_state = idx(var("s1"));
  EXPECT_EQ(BeEnc_get_next_var_index(enc, last_state, BE_VAR_TYPE_CURR | BE_VAR_TYPE_INPUT), idx(var("i")));
  EXPECT_EQ(BeEnc_get_next_var_index(enc, last_state, BE_VAR_TYPE_CURR), -1);
  EXPECT_TRUE(Be_IsTrue(mgr(), BeEnc_untimed_to_timed_and_interval(enc, var("s0"), 3, 2)));
  EXPECT_TRUE(Be_IsFalse(mgr(), BeEnc_untimed_to_timed_or_interval(enc, var("s0"), 3, 2)));
}

// A name the encoding has no variable for has no index and no copies.
TEST_F(BeEncTest, UnknownNameHasNoVariable) {
  node_ptr ghost = top("ghost");
  EXPECT_EQ(BeEnc_name_to_untimed(enc, ghost), nullptr);
  EXPECT_EQ(BeEnc_name_to_index(enc, ghost), -1);
  EXPECT_FALSE(BeEnc_is_var_index_valid(enc, BeEnc_name_to_index(enc, ghost)));
  EXPECT_EQ(BeEnc_name_to_timed(enc, ghost, 2), nullptr);
  EXPECT_EQ(BeEnc_get_max_time(enc), -1);
}

TEST_F(BeEncTest, ShiftsKeepTheirMeaningAcrossCommits) {
  // e = s0 & !next(s1) | i | f
  be_ptr e = Be_Or(mgr(), Be_And(mgr(), var("s0"), Be_Not(mgr(), BeEnc_var_curr_to_next(enc, var("s1")))),
                   Be_Or(mgr(), var("i"), var("f")));
  be_ptr at2 = BeEnc_untimed_expr_to_timed(enc, e, 2);
  // A second layer after timed blocks exist moves the blocks; physical
  // indices stay, so at2 still means the same.
  SymbLayer_ptr extra = SymbTable_create_layer(st, "extra", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(extra, top("s2"), boolean());
  BaseEnc_commit_layer(BASE_ENC(benc), "extra");
  BaseEnc_commit_layer(BASE_ENC(enc), "extra");
  EXPECT_EQ(BeEnc_get_state_vars_num(enc), 3);
  EXPECT_EQ(BeEnc_untimed_expr_to_timed(enc, e, 2), at2);
  be_ptr s0_2 = BeEnc_name_to_timed(enc, top("s0"), 2);
  be_ptr s1_3 = BeEnc_name_to_timed(enc, top("s1"), 3);
  be_ptr i_2 = BeEnc_name_to_timed(enc, top("i"), 2);
  be_ptr want = Be_Or(mgr(), Be_And(mgr(), s0_2, Be_Not(mgr(), s1_3)), Be_Or(mgr(), i_2, var("f")));
  EXPECT_EQ(at2, want);
  // Current to next.
  be_ptr shifted = BeEnc_shift_curr_to_next(enc, Be_And(mgr(), var("s0"), var("f")));
  EXPECT_EQ(shifted, Be_And(mgr(), BeEnc_var_curr_to_next(enc, var("s0")), var("f")));

  // Removing a layer frees its indices; the next commit reuses them.
  const int before = BeEnc_get_max_var_index(enc);
  BaseEnc_remove_layer(BASE_ENC(enc), "extra");
  EXPECT_EQ(BeEnc_get_state_vars_num(enc), 2);
  EXPECT_EQ(BeEnc_name_to_timed(enc, top("s0"), 2), s0_2);
  BaseEnc_commit_layer(BASE_ENC(enc), "extra");
  EXPECT_EQ(BeEnc_get_max_var_index(enc), before);
  EXPECT_EQ(BeEnc_untimed_expr_to_timed(enc, e, 2), at2);
}

// Shifting current to next has no place for an input: the substitution
// meets the not-allowed entry and stops with an internal error.
TEST_F(BeEncTest, CurrentToNextRefusesInputs) {
  be_ptr e = Be_And(mgr(), var("s0"), var("i"));
  EXPECT_DEATH(BeEnc_shift_curr_to_next(enc, e), "");
}

}  // namespace

#include "tarvo/core/utils/opt.h"

namespace {

// The or-interval nests to the right and the and-interval to the left.
TEST_F(BeEncTest, IntervalsNestAsBuilt) {
  be_ptr s0 = var("s0");
  be_ptr at0 = BeEnc_untimed_expr_to_timed(enc, s0, 0);
  be_ptr at1 = BeEnc_untimed_expr_to_timed(enc, s0, 1);
  be_ptr at2 = BeEnc_untimed_expr_to_timed(enc, s0, 2);
  EXPECT_EQ(BeEnc_untimed_to_timed_or_interval(enc, s0, 0, 2), Be_Or(mgr(), at0, Be_Or(mgr(), at1, at2)));
  EXPECT_EQ(BeEnc_untimed_to_timed_and_interval(enc, s0, 0, 2), Be_And(mgr(), Be_And(mgr(), at0, at1), at2));
  EXPECT_EQ(BeEnc_untimed_to_timed_or_interval(enc, s0, 1, 1), at1);
}

// A layer without boolean variables still logs its three (empty) categories.
TEST_F(BeEncTest, EmptyLayerLogsItsCategories) {
  SymbLayer_ptr empty = SymbTable_create_layer(st, "empty", SYMB_LAYER_POS_BOTTOM);
  (void)empty;
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(t.env, ENV_OPTS_HANDLER);
  set_verbose_level(opts, 4);
  t.take_out();
  t.take_err();
  BaseEnc_commit_layer(BASE_ENC(enc), "empty");
  const std::string log = t.take_out() + t.take_err();
  set_verbose_level(opts, 0);
  EXPECT_NE(log.find("BeEnc: encoding layer empty\n"), std::string::npos) << log;
  for (const char* text : {"BeEnc: encoding 0 input variables...\n", "BeEnc: encoding 0 state variables...\n",
                           "BeEnc: encoding 0 frozen variables...\n"}) {
    EXPECT_NE(log.find(text), std::string::npos) << log;
  }
  EXPECT_EQ(BeEnc_get_vars_num(enc), 4);
  BaseEnc_remove_layer(BASE_ENC(enc), "empty");
}

// Every block of entries is logged when it is moved, even onto itself: a
// frozen-only layer leaves the frozen part where it was.
TEST_F(BeEncTest, BlockMovesAreLoggedEvenInPlace) {
  SymbLayer_ptr more = SymbTable_create_layer(st, "more", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_frozen_var(more, top("g"), boolean());
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(t.env, ENV_OPTS_HANDLER);
  set_verbose_level(opts, 6);
  t.take_out();
  t.take_err();
  BaseEnc_commit_layer(BASE_ENC(enc), "more");
  const std::string log = t.take_out() + t.take_err();
  set_verbose_level(opts, 0);
  for (const char* text : {"BeEnc: moving a log block of 2 indices from 4 to 5\n",
                           "BeEnc: moving a log block of 1 indices from 3 to 4\n",
                           "BeEnc: moving a log block of 1 indices from 2 to 2\n"}) {
    EXPECT_NE(log.find(text), std::string::npos) << text << log;
  }
  EXPECT_EQ(BeEnc_get_frozen_vars_num(enc), 2);
  BaseEnc_remove_layer(BASE_ENC(enc), "more");
}

}  // namespace

// Two BE encodings over one table share the table's conversion memo; each
// conversion must still answer in its own manager.
TEST_F(BeEncTest, ConversionsOfTwoEncodingsOverOneTable) {
  node_ptr f = t.find(AND, top("s0"), t.find(NOT, top("s1"), nullptr));
  auto expected = [&](BeEnc_ptr e) {
    Be_Manager_ptr m = BeEnc_get_be_manager(e);
    return Be_And(m, BeEnc_name_to_untimed(e, top("s0")), Be_Not(m, BeEnc_name_to_untimed(e, top("s1"))));
  };
  EXPECT_EQ(Bmc_Conv_Bexp2Be(enc, f), expected(enc));
  BeEnc_ptr other = BeEnc_create(st, benc);
  BaseEnc_commit_layer(BASE_ENC(other), "model");
  EXPECT_EQ(Bmc_Conv_Bexp2Be(other, f), expected(other));
  EXPECT_EQ(Bmc_Conv_Bexp2Be(enc, f), expected(enc));
  BeEnc_destroy(other);
}
