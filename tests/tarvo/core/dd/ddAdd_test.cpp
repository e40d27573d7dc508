// ADDs over expression leaves: pointwise operations against brute force,
// BDD conversions, and type errors of non-boolean leaves.
#include <string>
#include <vector>

#include "bdd/ddk.h"
#include "dd_fixture.h"
#include "tarvo/core/wff/operators.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Holds three boolean variables with indices 0 to 2 and helpers for building and evaluating small
// diagrams. Handles returned by the helpers belong to the caller, who must free them.
struct AddOps : DdFixture {
  std::vector<add_handle> vars;
  AddOps() {
    for (int i = 0; i < 3; ++i) vars.push_back(add_new_var_with_index(dd, i));
  }
  ~AddOps() override {
    // Runs before the base fixture's destructor, while the manager in dd is still usable.
    for (add_handle v : vars) add_free(dd, v);
  }
  add_handle leaf(int v) { return add_leaf(dd, t.num(v)); }
  // ite(var, a, b) over number leaves
  add_handle choose(int var, int a, int b) {
    add_handle la = leaf(a);
    add_handle lb = leaf(b);
    add_handle r = add_ifthenelse(dd, vars[var], la, lb);
    // The result keeps its own hold on the leaves, so the local handles can go.
    add_free(dd, la);
    add_free(dd, lb);
    return r;
  }
  // The leaf f takes under the assignment (bit i of row = var i).
  node_ptr at(add_handle f, int row) {
    add_handle cube = add_true(dd);
    for (int i = 0; i < 3; ++i) {
      // Both branches give a handle of their own, so one add_free fits either. Row 5 (binary 101)
      // takes variables 0 and 2 as they are and negates variable 1.
      add_handle lit = (row >> i) & 1 ? add_dup(vars[i]) : add_not(dd, vars[i]);
      add_and_accumulate(dd, &cube, lit);
      add_free(dd, lit);
    }
    // The cube fixes all three variables, leaving a single leaf for add_value to read.
    add_handle restricted = add_if_then(dd, cube, f);
    node_ptr v = add_value(dd, restricted);
    add_free(dd, restricted);
    add_free(dd, cube);
    return v;
  }
};

TEST_F(AddOps, PointwiseOperationsAgreeWithBruteForce) {
  add_handle f = choose(0, 3, 5);
  add_handle g = choose(2, 1, 2);
  add_handle sum = add_apply(dd, node_plus, f, g);
  add_handle lt = add_apply(dd, node_lt, f, g);
  add_handle both = add_and(dd, vars[0], vars[1]);
  add_handle either_not = add_implies(dd, vars[0], vars[1]);
  add_handle same = add_iff(dd, vars[1], vars[2]);
  for (int row = 0; row < 8; ++row) {
    const bool x = row & 1, y = row & 2, z = row & 4;
    // Row 5 has x and z true, so f is 3 and g is 1: the sum leaf must be 4 and the comparison
    // false.
    const int fv = x ? 3 : 5, gv = z ? 1 : 2;
    EXPECT_EQ(at(sum, row), t.num(fv + gv));
    EXPECT_EQ(at(lt, row), fv < gv ? ExprMgr_true(t.expr()) : ExprMgr_false(t.expr()));
    EXPECT_EQ(at(both, row) == ExprMgr_true(t.expr()), x && y);
    EXPECT_EQ(at(either_not, row) == ExprMgr_true(t.expr()), !x || y);
    EXPECT_EQ(at(same, row) == ExprMgr_true(t.expr()), y == z);
  }
  EXPECT_TRUE(add_is_false(dd, lt));  // 3 or 5 is never below 1 or 2
  bdd_handle b = add_to_bdd(dd, both);
  add_handle back = bdd_to_add(dd, b);
  // Equal functions share one diagram within a manager, so comparing handles is enough to check
  // the round trip.
  EXPECT_EQ(back, both);
  bdd_handle nb = bdd_not(dd, b);
  add_handle nback = bdd_to_add(dd, nb);
  add_handle nboth = add_not(dd, both);
  // Negating as a BDD and then converting must match negating the ADD directly.
  EXPECT_EQ(nback, nboth);
  for (add_handle h : {f, g, sum, lt, both, either_not, same, back, nback, nboth}) add_free(dd, h);
  bdd_free(dd, b);
  bdd_free(dd, nb);
}

TEST_F(AddOps, NonBooleanLeavesAreTypeErrors) {
  add_handle f = choose(0, 3, 5);
  // The leaves 3 and 5 are numbers, so a boolean operation raises an error and leaves no result to
  // free.
  EXPECT_TRUE(t.fails([&] { add_and(dd, f, vars[1]); }));
  const std::string err = t.take_err();
  EXPECT_NE(err.find("Expected a boolean expression\n"), std::string::npos) << err;
  // The first message was taken above, so the next search sees the conversion's own error.
  EXPECT_TRUE(t.fails([&] { add_to_bdd(dd, f); }));
  EXPECT_NE(t.take_err().find("add_to_bdd: result = NULL"), std::string::npos);
  add_free(dd, f);
}

}  // namespace
