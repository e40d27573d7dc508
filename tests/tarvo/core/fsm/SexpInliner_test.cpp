// The inliner keeps meaning: on random constraints full of equalities, the
// inlined expression with its kept facts has the BDD of the input; and the
// learning cases of small fixed constraints.
#include <gtest/gtest.h>

#include <vector>

#include "fsm_fixture.h"
#include "tarvo/core/fsm/sexp/SexpInliner.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct SexpInlinerTest : FsmFixture {
  RandomModel m;
  ExprMgr_ptr em = nullptr;
  node_ptr n = nullptr, k = nullptr;  // 0..7 ranges
  void SetUp() override {
    em = t.expr();
    std::vector<node_ptr> vals;
    for (int v = 0; v < 8; ++v) vals.push_back(t.num(v));
    n = add_enum("n", vals);
    k = add_enum("k", vals);
    std::mt19937 rng(3);
    make_model(m, rng, 4, true, 1);
  }
  bdd_handle bdd(node_ptr e) { return BddEnc_expr_to_bdd(enc, e, nullptr); }
  bool same(node_ptr a, node_ptr b) {
    bdd_handle x = bdd(a), y = bdd(b);
    const bool r = x == y;
    bdd_free(dd, x);
    bdd_free(dd, y);
    return r;
  }
  node_ptr num(int v) { return t.num(v); }
  // A conjunct likely to teach the inliner something.
  node_ptr fact(std::mt19937& rng) {
    const int b = (int)(rng() % 4);
    switch (rng() % 9) {
      case 0: return ExprMgr_iff(em, m.bools[b], random_expr(m, rng, 2, false, true).node);
      case 1: return ExprMgr_iff(em, ExprMgr_next(em, m.bools[b], st), random_expr(m, rng, 2, false, true).node);
      case 2: return ExprMgr_equal(em, m.e, num((int)(rng() % 3)), st);
      case 3: return ExprMgr_not(em, m.bools[b]);
      case 4: return ExprMgr_not(em, ExprMgr_notequal(em, m.e, num((int)(rng() % 3)), st));
      case 5: return ExprMgr_equal(em, n, ExprMgr_plus(em, k, num(1)), st);
      case 6: return ExprMgr_equal(em, k, num((int)(rng() % 7)), st);
      case 7: return ExprMgr_not(em, ExprMgr_or(em, m.bools[b], m.bools[(b + 1) % 4]));
      default: return random_expr(m, rng, 3, true, true).node;
    }
  }
};

TEST_F(SexpInlinerTest, InlinedResultKeepsMeaning) {
  SexpInliner_ptr inl = SexpInliner_create(st, 0);
  for (int seed = 0; seed < 1000; ++seed) {
    std::mt19937 rng(seed);
    node_ptr e = ExprMgr_true(em);
    const int nconj = 2 + (int)(rng() % 5);
    for (int c = 0; c < nconj; ++c) e = ExprMgr_and(em, e, fact(rng));
    if (seed % 7 == 0) SexpInliner_blacklist_name(inl, m.bools[0]);
    if (seed % 7 == 3) SexpInliner_clear_blacklist(inl);
    InlineRes_ptr r = SexpInliner_inline(inl, e, nullptr);
    EXPECT_TRUE(same(InlineRes_get_result(r), e)) << "seed " << seed << ": " << text(e);
    EXPECT_TRUE(same(InlineRes_get_result_unique(r), e)) << "seed " << seed;
    InlineRes_destroy(r);
  }
  SexpInliner_destroy(inl);
}

TEST_F(SexpInlinerTest, ForcedFactsAndLimitedPasses) {
  SexpInliner_ptr inl = SexpInliner_create(st, 1);
  node_ptr b0 = m.bools[0], b1 = m.bools[1];
  EXPECT_TRUE(SexpInliner_force_equivalence(inl, b0, ExprMgr_not(em, b1)));
  EXPECT_FALSE(SexpInliner_force_equivalence(inl, b1, ExprMgr_not(em, b1)));  // depends on itself
  // next(n) follows from n; next(n) + 1 is next(n) itself again.
  node_ptr next_n = ExprMgr_next(em, n, st);
  EXPECT_TRUE(SexpInliner_force_equivalence(inl, next_n, ExprMgr_plus(em, n, num(1))));
  EXPECT_FALSE(SexpInliner_force_equivalence(inl, next_n, ExprMgr_plus(em, next_n, num(1))));
  SexpInliner_clear_equivalences(inl);
  // Two forced facts that would replace each other's variable for ever.
  EXPECT_TRUE(SexpInliner_force_equivalence(inl, b0, b1));
  EXPECT_FALSE(SexpInliner_force_equivalence(inl, b1, ExprMgr_and(em, b0, m.bools[3])));
  SexpInliner_clear_equivalences(inl);
  EXPECT_TRUE(SexpInliner_force_equivalence(inl, b0, ExprMgr_not(em, b1)));
  bool changed = false;
  node_ptr e = SexpInliner_inline_no_learning(inl, ExprMgr_and(em, b0, m.bools[2]), &changed);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(same(e, ExprMgr_and(em, ExprMgr_not(em, b1), m.bools[2])));
  SexpInliner_destroy(inl);
}

TEST_F(SexpInlinerTest, TablesShowTheForcedFacts) {
  SexpInliner_ptr inl = SexpInliner_create(st, 0);
  node_ptr b0 = m.bools[0], b1 = m.bools[1], b2 = m.bools[2];
  SexpInlinerHash_ptr eqs = SexpInliner_get_var2expr_hash(inl);
  SexpInlinerHash_ptr invs = SexpInliner_get_var2invar_hash(inl);
  EXPECT_EQ(SexpInlinerHash_size(eqs), 0u);
  EXPECT_EQ(SexpInlinerHash_size(invs), 0u);
  ASSERT_TRUE(SexpInliner_force_equivalence(inl, b0, ExprMgr_not(em, b1)));
  ASSERT_TRUE(SexpInliner_force_invariant(inl, b1, b2));
  // b1 through !b0 would come back to b1 (b0 is !b1): refused.
  EXPECT_FALSE(SexpInliner_force_invariant(inl, b1, ExprMgr_not(em, b0)));
  ASSERT_TRUE(SexpInliner_force_invariant(inl, b1, ExprMgr_not(em, m.bools[3])));
  // The handles are the inliner's own tables: they follow its changes.
  EXPECT_EQ(SexpInlinerHash_size(eqs), 1u);
  EXPECT_EQ(SexpInlinerHash_lookup(eqs, b0), ExprMgr_not(em, b1));
  EXPECT_EQ(SexpInlinerHash_lookup(eqs, b1), nullptr);
  EXPECT_EQ(SexpInlinerHash_size(invs), 1u);
  EXPECT_TRUE(same(SexpInlinerHash_lookup(invs, b1), ExprMgr_and(em, b2, ExprMgr_not(em, m.bools[3]))));
  int entries = 0;
  SexpInlinerHash_foreach(
      eqs, [](node_ptr, node_ptr, void* arg) { ++*(int*)arg; }, &entries);
  EXPECT_EQ(entries, 1);
  SexpInliner_ptr copy = SexpInliner_copy(inl);
  EXPECT_NE(SexpInliner_get_var2expr_hash(copy), eqs);
  EXPECT_EQ(SexpInlinerHash_lookup(SexpInliner_get_var2expr_hash(copy), b0), ExprMgr_not(em, b1));
  SexpInliner_clear_equivalences(inl);
  SexpInliner_clear_invariants(inl);
  EXPECT_EQ(SexpInlinerHash_size(eqs), 0u);
  EXPECT_EQ(SexpInlinerHash_size(invs), 0u);
  EXPECT_EQ(SexpInlinerHash_size(SexpInliner_get_var2expr_hash(copy)), 1u);
  SexpInliner_destroy(copy);
  SexpInliner_destroy(inl);
}

TEST_F(SexpInlinerTest, LearningCases) {
  SexpInliner_ptr inl = SexpInliner_create(st, 0);
  auto inlined = [&](node_ptr e) {
    InlineRes_ptr r = SexpInliner_inline(inl, e, nullptr);
    node_ptr out = InlineRes_get_inlined_expr(r);
    EXPECT_TRUE(same(InlineRes_get_result(r), e));
    InlineRes_destroy(r);
    return out;
  };
  // k = 3 & n = k + 1: everything learned
  EXPECT_EQ(inlined(ExprMgr_and(em, ExprMgr_equal(em, k, num(3), st),
                                ExprMgr_equal(em, n, ExprMgr_plus(em, k, num(1)), st))),
            T());
  // n = n + 1 is never used: it stays
  node_ptr loop = ExprMgr_equal(em, n, ExprMgr_plus(em, n, num(1)), st);
  EXPECT_NE(inlined(loop), T());
  // a range is not learned
  node_ptr range = ExprMgr_equal(em, n, t.find(TWODOTS, num(1), num(3)), st);
  EXPECT_NE(inlined(ExprMgr_and(em, range, m.bools[0])), T());
  // NOT (a | b) teaches a <-> FALSE and b <-> FALSE
  EXPECT_EQ(inlined(ExprMgr_not(em, ExprMgr_or(em, m.bools[0], m.bools[1]))), T());
  // NOT (n = 5) teaches nothing
  node_ptr ne = ExprMgr_not(em, ExprMgr_equal(em, n, num(5), st));
  EXPECT_NE(inlined(ne), T());
  // A node that teaches nothing is still rebuilt by the expression manager.
  EXPECT_EQ(inlined(t.find(OR, ExprMgr_false(em), T())), T());
  SexpInliner_destroy(inl);
}

// Inputs on which learning must not lose or turn a constraint: each result
// must mean its input.
TEST_F(SexpInlinerTest, ExtractionKeepsPolarityAndCallsApart) {
  node_ptr b = m.bools[0], c = m.bools[1];
  node_ptr k3 = ExprMgr_equal(em, k, num(3), st);
  struct Case {
    const char* what;
    std::vector<node_ptr> calls;  // inlined one after the other by one inliner
    bool blacklist_b;
  } cases[] = {
      // !b learned under a negation, then met again positively as NOT b.
      {"!b & !(b | c)", {ExprMgr_and(em, ExprMgr_not(em, b), ExprMgr_not(em, ExprMgr_or(em, b, c)))}, false},
      // A conjunct learned in one call is met again in the next one.
      {"k = 3, then k = 3 & n = k", {k3, ExprMgr_and(em, k3, ExprMgr_equal(em, n, k, st))}, false},
      // A next-state equality whose value holds its own variable is a loop.
      {"next(n) = next(n) + 1 & next(n) < 3",
       {ExprMgr_and(em, ExprMgr_equal(em, ExprMgr_next(em, n, st), ExprMgr_plus(em, ExprMgr_next(em, n, st), num(1)), st),
                    ExprMgr_lt(em, ExprMgr_next(em, n, st), num(3)))},
       false},
      // A negated variable that cannot be learned stays as it was.
      {"!b, b never learned", {ExprMgr_and(em, ExprMgr_not(em, b), c)}, true},
  };
  for (const Case& cs : cases) {
    SexpInliner_ptr inl = SexpInliner_create(st, 0);
    if (cs.blacklist_b) SexpInliner_blacklist_name(inl, b);
    for (node_ptr e : cs.calls) {
      InlineRes_ptr r = SexpInliner_inline(inl, e, nullptr);
      EXPECT_TRUE(same(InlineRes_get_result(r), e)) << cs.what << ": " << text(e) << " gave "
                                                    << text(InlineRes_get_result(r));
      InlineRes_destroy(r);
    }
    SexpInliner_destroy(inl);
  }
}

}  // namespace
