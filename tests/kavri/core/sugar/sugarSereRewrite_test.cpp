// The shapes the SERE rewriting produces on small cases: Booleans joined
// under intersections, a one-letter SERE against a concatenation, shared
// first letters of alternatives, stars of fixed-length SEREs, and a second
// rewriting of the same SERE found in the table.
#include <gtest/gtest.h>

#include "kavri/core/sugar/sugarSereRewrite.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/parser/symbols.h"

namespace {

struct SugarSereRewrite : ::testing::Test {
  PkgTestEnv t;
  NodeMgr_ptr nodes() { return (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR); }
  node_ptr mk(int op, node_ptr l = nullptr, node_ptr r = nullptr) { return psl_new_node(nodes(), (PslOp)op, l, r); }
  node_ptr br(node_ptr e) { return mk(PSL_SEREBRACKETS, e); }
  node_ptr a = br(t.atom("a")), b = br(t.atom("b")), c = br(t.atom("c"));
  node_ptr cat(node_ptr x, node_ptr y) { return mk(PSL_SERECONCAT, x, y); }
  node_ptr star(node_ptr x) { return mk(PSL_SEREREPEATED, mk(PSL_STAR, x)); }
  node_ptr both(int op, node_ptr x, node_ptr y) { return psl_node_make_sere_compound(nodes(), x, (PslOp)op, y); }
  node_ptr conj(node_ptr x, node_ptr y) { return br(mk(AND, psl_node_get_left(x), psl_node_get_left(y))); }
};

TEST_F(SugarSereRewrite, Shapes)
{
  TarvoEnv_ptr env = t.env;
  EXPECT_EQ(PSL_rewrite_sere(env, both(PSL_2AMPERSAND, a, b)), conj(a, b));
  EXPECT_EQ(PSL_rewrite_sere(env, both(AND, a, b)), conj(a, b));
  EXPECT_EQ(PSL_rewrite_sere(env, both(PSL_2AMPERSAND, a, br(mk(TRUEEXP)))), a);
  EXPECT_EQ(PSL_rewrite_sere(env, both(PSL_2AMPERSAND, a, cat(b, c))), br(mk(FALSEEXP)));
  char changed = 0;
  node_ptr q = both(PSL_2AMPERSAND, a, cat(b, star(c)));
  node_ptr once = PSL_sere_rewrite_1(env, q, &changed);
  EXPECT_EQ(once, both(PSL_2AMPERSAND, a, b));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(PSL_rewrite_sere(env, q), conj(a, b));
  EXPECT_EQ(PSL_rewrite_sere(env, both(OR, cat(a, b), cat(a, c))), cat(a, both(OR, b, c)));
  EXPECT_EQ(PSL_rewrite_sere(env, both(OR, a, a)), a);
  // Lengths 2 and 3: blocks of six letters.
  node_ptr ab = cat(a, b), cde = cat(c, cat(b, a));
  node_ptr want = star(both(PSL_2AMPERSAND, cat(ab, cat(ab, ab)), cat(cde, cde)));
  EXPECT_EQ(PSL_rewrite_sere(env, both(PSL_2AMPERSAND, star(ab), star(cde))), want);
  // Found in the table: one pass, nothing changed.
  changed = 0;
  EXPECT_EQ(PSL_sere_rewrite_1(env, both(PSL_2AMPERSAND, star(ab), star(cde)), &changed), want);
  EXPECT_EQ(changed, 0);
}

}  // namespace
