// The checked BDD/ADD layer: references, its own BDD algorithms against
// brute force, parameters from options, and reordering control.
#include <cstdlib>
#include <string>
#include <vector>

#include "bdd/ddk.h"
#include "dd_fixture.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/array.h"

namespace {

struct DdOps : DdFixture {
  // Holds one reference per variable, released by the destructor; position i has BDD index i after
  // a single make_vars call.
  std::vector<bdd_handle> vars;
  void make_vars(int n) {
    for (int i = 0; i < n; ++i) vars.push_back(bdd_new_var_with_index(dd, i));
  }
  // The derived destructor runs before ~DdFixture, so these references go while the manager still
  // exists.
  ~DdOps() override {
    for (bdd_handle v : vars) bdd_free(dd, v);
  }
  OptsHandler_ptr opts() { return (OptsHandler_ptr)TarvoEnv_get_value(t.env, ENV_OPTS_HANDLER); }
  // A BDD from a truth table over vars[0..n-1] (bit i of a row = var i).
  bdd_handle from_table(const std::vector<bool>& table, int n) {
    // The result is the OR of one cube per true row, so a table with no true row gives FALSE; the
    // caller owns the returned reference.
    bdd_handle f = bdd_false(dd);
    for (size_t row = 0; row < table.size(); ++row) {
      if (!table[row]) continue;
      bdd_handle cube = bdd_true(dd);
      for (int i = 0; i < n; ++i) {
        // Both branches yield a reference of their own, so freeing lit is right either way. Row 5
        // with n = 4 gives the cube v0 & !v1 & v2 & !v3.
        bdd_handle lit = (row >> i) & 1 ? bdd_dup(vars[i]) : bdd_not(dd, vars[i]);
        bdd_and_accumulate(dd, &cube, lit);
        bdd_free(dd, lit);
      }
      bdd_or_accumulate(dd, &f, cube);
      bdd_free(dd, cube);
    }
    return f;
  }
};

TEST_F(DdOps, ComplementAndConstantsCarryTheirOwnReferences) {
  make_vars(1);
  bdd_handle one = bdd_true(dd);
  bdd_handle zero = bdd_not(dd, one);
  EXPECT_TRUE(bdd_is_false(dd, zero));
  bdd_handle back = bdd_not(dd, zero);
  EXPECT_TRUE(bdd_is_true(dd, back));
  bdd_handle same = bdd_iff(dd, vars[0], vars[0]);
  EXPECT_TRUE(bdd_is_true(dd, same));
  for (bdd_handle h : {one, zero, back, same}) bdd_free(dd, h);

  const int before = bdd_ref_count(dd, vars[0]);
  add_handle child = add_dup(vars[0]);
  // A node with two equal children is redundant, so the child itself comes back with one more
  // reference; with the one from add_dup that makes before + 2.
  add_handle built = add_build(dd, 3, child, child);
  EXPECT_EQ(built, child);
  EXPECT_EQ(bdd_ref_count(dd, vars[0]), before + 2);
  add_free(dd, built);
  add_free(dd, child);
  // Four levels starting at the largest int cannot be numbered in an int, so the call must answer
  // null here.
  EXPECT_EQ(dd_new_var_block(dd, 2147483647, 4), nullptr);
}

TEST_F(DdOps, FailedChecksReportThroughTheErrorManager) {
  // The limit itself is already refused: the index asked for is the number the message quotes.
  EXPECT_TRUE(t.fails([&] { add_new_var_with_index(dd, 2147483646); }));
  EXPECT_NE(t.take_err().find("Unable to allocate a new BDD variable, max. number exceeded (2147483646)"),
            std::string::npos);
  bdd_handle one = bdd_true(dd);
  EXPECT_TRUE(t.fails([&] { bdd_then(dd, one); }));
  EXPECT_NE(t.take_err().find("bdd_then: called on a constant bdd."), std::string::npos);
  make_vars(1);
  EXPECT_TRUE(t.fails([&] { add_get_leaf(dd, vars[0]); }));
  EXPECT_NE(t.take_err().find("add_get_leaf: not a leaf!"), std::string::npos);
  bdd_free(dd, one);
}

TEST_F(DdOps, SparseSatisfyingCubes) {
  make_vars(2);
  bdd_handle nx = bdd_not(dd, vars[0]);
  bdd_handle xy = bdd_and(dd, vars[0], vars[1]);
  bdd_handle x_or_y = bdd_or(dd, vars[0], vars[1]);
  struct Case { bdd_handle f, expect; };
  // Handles can be compared directly because equal functions share one node. For x | y either
  // variable alone would satisfy it; the expected cube is x, without y.
  const Case cases[] = {{vars[0], vars[0]}, {nx, nx}, {xy, xy}, {x_or_y, vars[0]}};
  // Switched on so that the end of the test can see that the calls leave the reordering state and
  // its method as they were.
  dd_autodyn_enable(dd, 4);
  for (const Case& c : cases) {
    bdd_handle r = bdd_get_one_sparse_sat(dd, c.f);
    EXPECT_EQ(r, c.expect);
    bdd_free(dd, r);
  }
  bdd_handle one = bdd_true(dd);
  bdd_handle r = bdd_get_one_sparse_sat(dd, one);
  EXPECT_TRUE(bdd_is_true(dd, r));
  int method = 0;
  EXPECT_EQ(dd_reordering_status(dd, &method), 1);
  EXPECT_EQ(method, 4);
  for (bdd_handle h : {nx, xy, x_or_y, one, r}) bdd_free(dd, h);
}

TEST_F(DdOps, EvaluationCountingAndPrimesAgreeWithTruthTables) {
  const int n = 4;
  make_vars(n);
  srand(7);
  for (int round = 0; round < 30; ++round) {
    std::vector<bool> table(1 << n);
    int count = 0;
    // The inner assignment fills the row and its 0 or 1 is added to count; about one row in three
    // is true.
    for (size_t i = 0; i < table.size(); ++i) count += (table[i] = rand() % 3 == 0);
    bdd_handle f = from_table(table, n);
    EXPECT_EQ(bdd_count_minterm(dd, f, n), count);
    for (int row = 0; row < (1 << n); ++row) {
      int values[n];
      // values is indexed by BDD index, which equals the bit position in row because make_vars
      // numbered the variables from 0.
      for (int i = 0; i < n; ++i) values[i] = (row >> i) & 1;
      EXPECT_EQ(calculate_bdd_value(dd, f, values), table[row] ? 1 : 0);
    }
    // The primes cover f exactly, each implies f.
    array_t* primes = bdd_compute_primes(dd, f);
    bdd_handle cover = bdd_false(dd);
    for (int i = 0; i < array_count(primes); ++i) {
      bdd_handle p = array_fetch(bdd_handle, primes, i);
      EXPECT_TRUE(bdd_leq(dd, p, f));
      bdd_or_accumulate(dd, &cover, p);
      // Each prime in the array carries a reference that is released here, before the array itself
      // goes.
      bdd_free(dd, p);
    }
    array_free(primes);
    EXPECT_EQ(cover, f);
    bdd_handle b = bdd_between(dd, f, f);
    EXPECT_EQ(b, f);
    // f meets itself unless it is FALSE, which a table without true rows gives.
    EXPECT_EQ(bdd_intersected(dd, f, f), count > 0 ? 1 : 0);
    for (bdd_handle h : {cover, b, f}) bdd_free(dd, h);
  }
}

TEST_F(DdOps, PickAllTermsOfTrueSplitsOnTheFirstVariable) {
  make_vars(2);
  bdd_handle one = bdd_true(dd);
  bdd_handle result[4] = {};
  ASSERT_EQ(bdd_pick_all_terms(dd, one, vars.data(), 2, result, 4), 0);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(result[i], nullptr);
    // The four terms are the full assignments of two variables: slots 0 and 1 have vars[0] true,
    // slots 2 and 3 have it false. The order inside each half is left open.
    EXPECT_EQ(bdd_leq(dd, result[i], vars[0]), i < 2 ? 1 : 0);
  }
  EXPECT_NE(result[0], result[1]);
  EXPECT_NE(result[2], result[3]);
  bdd_free(dd, one);
}

TEST_F(DdOps, MethodAndActionNames) {
  EXPECT_EQ(StringConvertToDynOrderType("none"), 1);
  // Names are case-sensitive: "Sift" falls back to the value of "none", while "sift" is method 4.
  EXPECT_EQ(StringConvertToDynOrderType("Sift"), 1);
  EXPECT_EQ(StringConvertToDynOrderType("same"), 0);
  EXPECT_EQ(StringConvertToDynOrderType("exact"), 21);
  EXPECT_EQ(Dd_action_str_to_enum("force_dyn_var_order"), 3);
  EXPECT_EQ(Dd_action_str_to_enum("force"), -1);
  EXPECT_STREQ(Dd_action_enum_to_str(1), "disable_dyn_var_order");
  EXPECT_EQ(Dd_action_enum_to_str(7), nullptr);
}

TEST_F(DdOps, ParametersFromOptionsWarnAboutBadValues) {
  struct Case { const char* name; const char* value; const char* warning; };
  const Case cases[] = {
      {"BDD.Default BDD reordering method", "-1", "Illegal type detected. integer expected\n"},
      {"BDD.Garbage collection enabled", "No", "Illegal type detected. (yes,no) expected\n"},
      {"BDD.Maximum growth while sifting a variable", "1.5x", "Illegal type detected. real expected\n"},
      {"BDD.Hard limit for cache size", "-3", "Illegal type detected. unsigned integer expected\n"},
      {"BDD.Frobnication level", "3", "Warning: Parameter Frobnication level not recognized. Ignored.\n"},
  };
  for (const Case& c : cases) {
    OptsHandler_register_user_option(opts(), c.name, c.value);
    FILE* f = tmpfile();
    EXPECT_EQ(dd_set_parameters(dd, opts(), f), 1);
    rewind(f);
    char buf[1024] = {};
    EXPECT_GT(fread(buf, 1, sizeof buf - 1, f), 0u);
    fclose(f);
    EXPECT_NE(std::string(buf).find(c.warning), std::string::npos) << buf;
    // Removed again so that its warning cannot turn up in the next case's output.
    OptsHandler_unregister_option(opts(), c.name);
  }
  OptsHandler_register_user_option(opts(), "BDD.Dynamic reordering of BDDs enabled", "yes");
  OptsHandler_register_user_option(opts(), "BDD.Maximum growth while sifting a variable", "1.5");
  FILE* f = tmpfile();
  dd_set_parameters(dd, opts(), f);
  // A position of 0 means that good values write no warning.
  EXPECT_EQ(ftell(f), 0);
  fclose(f);
  EXPECT_DOUBLE_EQ(Ddk_ReadMaxGrowth(DDMgr_get_dd_manager(dd)), 1.5);
  int method = 0;
  EXPECT_EQ(dd_reordering_status(dd, &method), 1);
}

TEST_F(DdOps, ReorderingOptionsAndActionsSwitchThePackage) {
  int method = 0;
  EXPECT_EQ(dd_reordering_status(dd, &method), 0);
  // A new method while dynamic reordering is off leaves it off.
  OptsHandler_set_option_value(opts(), "reorder_method", "window2");
  EXPECT_EQ(dd_reordering_status(dd, &method), 0);
  set_dynamic_reorder(opts());
  EXPECT_EQ(dd_reordering_status(dd, &method), 1);
  OptsHandler_set_option_value(opts(), "reorder_method", "window3");
  EXPECT_EQ(dd_reordering_status(dd, &method), 1);
  // The new method takes effect at once while reordering is on; 9 is window3.
  EXPECT_EQ(method, 9);
  unset_dynamic_reorder(opts());
  EXPECT_EQ(dd_reordering_status(dd, &method), 0);

  Dd_dynamic_var_ordering(t.env, dd, 4, DD_DYN_ENABLE);
  EXPECT_EQ(t.take_out(), "Dynamic variable ordering is enabled with method \"sift\".\n");
  // The action updates the options as well as the package, so the two keep agreeing.
  EXPECT_TRUE(opt_dynamic_reorder(opts()));
  EXPECT_EQ(get_reorder_method(opts()), 4);
  Dd_dynamic_var_ordering(t.env, dd, 4, DD_DYN_DISABLE);
  EXPECT_EQ(t.take_out(), "Dynamic variable ordering is disabled.\n");
  EXPECT_FALSE(opt_dynamic_reorder(opts()));
  EXPECT_EQ(dd_reordering_status(dd, &method), 0);
}

}  // namespace
