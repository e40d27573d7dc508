// Inlining: learned assignments, flattening, the cache, and by meaning: for
// random conjunctions of literals, equivalences with variables and other
// formulas, the inlined formula conjoined with the constraints is equivalent
// to the formula, and the inlined formula alone is equisatisfiable with it.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tarvo/core/rbc/ConjSet.h"
#include "tarvo/core/rbc/InlineResult.h"
#include "rbc_fixture.h"

namespace {

std::string conj_text(ConjSet_ptr set) {
  return capture([&](FILE* out) { ConjSet_print(set, out); });
}

}  // namespace

TEST(RbcInline, LearnedAssignments) {
  RbcFixtureEnv e;
  RbcNode x = e.var(1), y = e.var(2), a = e.var(3), b = e.var(4);

  // x ∧ f(x, y): x := true, f(true, y) simplified.
  {
    RbcNode f = e.land(x, e.ite(x, y, a));
    InlineResult_ptr r = RbcInline_apply_inlining(e.mgr, f);
    EXPECT_EQ(InlineResult_get_inlined_f(r), y);
    EXPECT_EQ(InlineResult_get_c(r), x);
    EXPECT_EQ(InlineResult_get_c(r), InlineResult_get_c(r));
    EXPECT_EQ(InlineResult_get_original_f(r), f);
    InlineResult_destroy(r);
  }
  // (x <-> g) ∧ h: g substituted for x in h.
  {
    RbcNode g = e.land(a, b);
    RbcNode h = e.lor(x, y);
    InlineResult_ptr r = RbcInline_apply_inlining(e.mgr, e.land(e.iff(x, g), h));
    EXPECT_EQ(InlineResult_get_inlined_f(r), e.lor(g, y));
    EXPECT_EQ(InlineResult_get_inlined_f_and_c(r), e.land(e.iff(x, g), e.lor(g, y)));
    InlineResult_destroy(r);
  }
  // Both operands variables: the left (smaller id) is assigned; a negated
  // equivalence assigns the negation.
  {
    InlineResult_ptr r = InlineResult_create(e.mgr, e.no(e.iff(x, y)));
    EXPECT_EQ(conj_text(InlineResult_get_conj_set(r)), "ConjSet:\nX1 := (NOT X2)\n(flat) := (NOT X2)\n");
    EXPECT_EQ(InlineResult_get_inlined_f(r), e.one());
    InlineResult_destroy(r);
  }
  // A negated conjunction is an atom: nothing learned.
  {
    RbcNode f = e.no(e.land(a, b));
    InlineResult_ptr r = InlineResult_create(e.mgr, f);
    EXPECT_EQ(InlineResult_get_inlined_f(r), f);
    EXPECT_EQ(InlineResult_get_c(r), e.one());
    InlineResult_destroy(r);
  }
}

TEST(RbcInline, ConjSetRules) {
  RbcFixtureEnv e;
  RbcNode x = e.var(1), y = e.var(2), a = e.var(3), b = e.var(4);
  ConjSet_ptr s = ConjSet_create(e.mgr);
  ConjSet_add_var_assign(s, x, e.land(a, b));
  ConjSet_add_var_assign(s, x, e.land(a, e.land(b, y)));  // more dependencies: dropped
  ConjSet_add_var_assign(s, y, e.no(a));
  ConjSet_add_var_assign(s, y, b);                        // same count: replaces
  ConjSet_flattenize(s);
  EXPECT_EQ(ConjSet_substitute(s, e.lor(x, y)), e.lor(e.land(a, b), b));
  EXPECT_EQ(ConjSet_conjoin(s, e.one()), e.land(e.iff(x, e.land(a, b)), e.iff(y, b)));
  ConjSet_ptr copy = ConjSet_copy(s);
  EXPECT_EQ(conj_text(copy), conj_text(s));
  ConjSet_destroy(copy);
  ConjSet_destroy(s);

  // x := y and y := x: flattening stops at the variable in progress.
  s = ConjSet_create(e.mgr);
  ConjSet_add_var_assign(s, x, y);
  ConjSet_add_var_assign(s, y, x);
  ConjSet_flattenize(s);
  RbcNode both = ConjSet_substitute(s, e.land(x, y));
  EXPECT_TRUE(both == x || both == y);
  ConjSet_destroy(s);
}

TEST(RbcInline, CacheSharesResults) {
  RbcFixtureEnv e;
  RbcNode x = e.var(1), y = e.var(2), a = e.var(3);
  RbcNode inner = e.land(e.iff(x, e.land(y, a)), e.lor(x, a));
  InlineResult_ptr r1 = RbcInline_apply_inlining(e.mgr, inner);
  InlineResult_ptr r2 = RbcInline_apply_inlining(e.mgr, inner);
  EXPECT_EQ(r1, r2);
  // An outer conjunction reuses the cached inner result and its assignments:
  // y := false, then x := y ∧ a flattens to false.
  InlineResult_ptr outer = RbcInline_apply_inlining(e.mgr, e.land(inner, e.no(y)));
  EXPECT_EQ(InlineResult_get_inlined_f(outer), a);
  EXPECT_EQ(InlineResult_get_c(outer), e.land(e.no(x), e.no(y)));
  InlineResult_ptr copy = InlineResult_copy(outer);
  EXPECT_EQ(InlineResult_get_inlined_f(copy), InlineResult_get_inlined_f(outer));
  InlineResult_destroy(copy);
  InlineResult_destroy(outer);
  InlineResult_destroy(r2);
  InlineResult_destroy(r1);
}

TEST(RbcInline, EquivalentWithConstraintsOnRandomConjunctions) {
  std::mt19937 rng(109);
  int learned = 0;
  for (int round = 0; round < 1500; ++round) {
    RbcFixtureEnv e;
    const int n = 4 + (int)(rng() % 3);
    ExprPool pool;
    RbcNode f;
    int root = random_formula(e, pool, rng, n, 2 + (int)(rng() % 5), &f);
    // Conjoin assignments: literals, x <-> formula, x <-> variable.
    for (int k = 1 + (int)(rng() % 4); k > 0; --k) {
      const int v = (int)(rng() % n);
      const int vx = pool.add({Expr::Var, v, {}});
      RbcNode part;
      int pp;
      switch (rng() % 3) {
        case 0: {
          const bool positive = rng() % 2 == 0;
          part = positive ? e.var(v) : e.no(e.var(v));
          pp = positive ? vx : pool.add({Expr::Not, 0, {vx}});
          break;
        }
        case 1: {
          RbcNode g;
          const int gr = random_formula(e, pool, rng, n, 2, &g);
          part = e.iff(e.var(v), g);
          pp = pool.add({Expr::Iff, 0, {vx, gr}});
          break;
        }
        default: {
          const int w = (int)(rng() % n);
          part = e.no(e.iff(e.var(v), e.var(w)));
          pp = pool.add({Expr::Not, 0, {pool.add({Expr::Iff, 0, {vx, pool.add({Expr::Var, w, {}})}})}});
          break;
        }
      }
      f = e.land(f, part);
      root = pool.add({Expr::And, 0, {root, pp}});
    }
    if (Rbc_IsConstant(e.mgr, f)) continue;
    InlineResult_ptr r = RbcInline_apply_inlining(e.mgr, f);
    const auto words = assignment_words(n, 0);
    const uint64_t mask = (n >= 6) ? ~0ull : ((1ull << (1u << n)) - 1);
    const uint64_t truth = pool.eval(root, words) & mask;
    ASSERT_EQ(eval_circuit(InlineResult_get_inlined_f_and_c(r), words) & mask, truth)
        << "round " << round << " " << e.sexpr(f);
    const uint64_t inl = eval_circuit(InlineResult_get_inlined_f(r), words) & mask;
    ASSERT_EQ(inl != 0, truth != 0) << "round " << round;
    if (InlineResult_get_c(r) != e.one()) ++learned;
    InlineResult_destroy(r);
  }
  EXPECT_GT(learned, 1000);
}

// Flattening makes the substitution over the whole variable table, so every
// variable the table has room for exists once a formula is inlined (made in
// index order, before anything the inlining builds afterwards); a variable
// the table grows to later stands for itself.
TEST(RbcInline, FlatteningMakesTheVariablesOfTheWholeTable) {
  RbcFixtureEnv e;
  Rbc_ManagerReserve(e.mgr, 12);
  RbcNode x = e.var(1), y = e.var(2);
  InlineResult_ptr r = InlineResult_create(e.mgr, e.land(e.iff(x, y), e.lor(x, e.var(3))));
  EXPECT_EQ(InlineResult_get_inlined_f(r), e.lor(y, e.var(3)));
  RbcNode later = e.land(y, e.var(3));
  for (int i = 4; i < 12; i++) {
    EXPECT_LT(Rbc_GetId(e.var(i)), Rbc_GetId(later)) << i;
    EXPECT_GT(Rbc_GetId(e.var(i)), Rbc_GetId(e.var(i - 1))) << i;
  }
  RbcNode beyond = e.var(20);
  EXPECT_EQ(ConjSet_substitute(InlineResult_get_conj_set(r), e.land(x, beyond)), e.land(y, beyond));
  InlineResult_destroy(r);
}
