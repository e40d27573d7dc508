// The simplifying PSL constructors and the SERE utilities on the cases
// that matter: complementary operands, numbers acting as constants, the
// ends of chains and their removal, emptiness, fixed lengths and the
// expansion of counted stars.
#include <gtest/gtest.h>

#include <string>

#include "kavri/core/sugar/sugarSere.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/node/Set.h"

namespace {

struct SugarSere : ::testing::Test {
  PkgTestEnv t;
  NodeMgr_ptr nodes() { return (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR); }
  node_ptr mk(int op, node_ptr l = nullptr, node_ptr r = nullptr) { return t.find(op, l, r); }
  node_ptr a() { return t.atom("a"); }
  node_ptr b() { return t.atom("b"); }
  node_ptr c() { return t.atom("c"); }
  node_ptr br(node_ptr e) { return mk(PSL_SEREBRACKETS, e); }
  node_ptr star(node_ptr e, node_ptr count = nullptr) { return mk(PSL_SEREREPEATED, mk(PSL_STAR, e), count); }
  node_ptr range(int lo, int hi) { return mk(PSL_RANGE, t.num(lo), t.num(hi)); }
  std::string text(node_ptr e)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), e);
    std::string r = s;
    free(s);
    return r;
  }
};

TEST_F(SugarSere, SimplifyingConstructors)
{
  NodeMgr_ptr n = nodes();
  node_ptr x = a(), nx = mk(NOT, a());
  node_ptr T = psl_node_make_true(n), F = psl_node_make_false(n);
  EXPECT_EQ(Psl_make_and(n, x, nx), F);
  EXPECT_EQ(Psl_make_or(n, x, nx), T);
  EXPECT_EQ(Psl_make_imply(n, nx, x), x);
  EXPECT_EQ(Psl_make_imply(n, x, F), nx);
  EXPECT_EQ(Psl_make_imply(n, nx, F), x);
  EXPECT_EQ(Psl_make_not(n, nx), x);
  // Numbers 1 and 0 act as TRUE and FALSE.
  EXPECT_EQ(Psl_make_and(n, t.num(1), x), x);
  EXPECT_EQ(Psl_make_and(n, x, t.num(0)), F);
  EXPECT_EQ(Psl_make_or(n, t.num(0), x), x);
  EXPECT_EQ(Psl_make_or(n, x, t.num(1)), T);
  EXPECT_EQ(Psl_make_not(n, t.num(1)), F);
  EXPECT_EQ(Psl_make_imply(n, t.num(0), x), T);
  EXPECT_EQ(Psl_make_and(n, x, b()), mk(AND, x, b()));
}

TEST_F(SugarSere, ChainsEmptinessLengthsAndExpansion)
{
  NodeMgr_ptr n = nodes();
  // {a ; b : c}: ends, operators on the walk and pruning.
  node_ptr chain = br(mk(PSL_SERECONCAT, br(a()), mk(PSL_SEREFUSION, br(b()), br(c()))));
  EXPECT_EQ(psl_node_sere_get_leftmost(chain), br(a()));
  EXPECT_EQ(psl_node_sere_get_rightmost(chain), br(c()));
  EXPECT_EQ(PSL_sere_rewrite_1_get_op(chain, br(a()), 1), PSL_SERECONCAT);
  EXPECT_EQ(PSL_sere_rewrite_1_get_op(chain, br(c()), 0), PSL_SEREFUSION);
  EXPECT_TRUE(PSL_sere_rewrite_1_is_concat_fusion(chain, 1));
  EXPECT_TRUE(PSL_sere_rewrite_1_is_concat_fusion(chain, 0));
  EXPECT_EQ(psl_node_prune_date07(n, mk(PSL_SERECONCAT, br(a()), br(b())), br(a()), 1), br(b()));
  EXPECT_EQ(psl_node_prune_date07(n, br(a()), br(a()), 1), nullptr);
  // Emptiness.
  EXPECT_FALSE(psl_sere_contain_empty(br(mk(PSL_SERECONCAT, br(a()), star(br(b()))))));
  EXPECT_TRUE(psl_sere_contain_empty(br(mk(PSL_SERECONCAT, star(br(a())), star(br(b()))))));
  EXPECT_FALSE(psl_sere_contain_empty(br(mk(PSL_SEREFUSION, br(a()), star(br(b()))))));
  EXPECT_TRUE(psl_sere_contain_empty(star(br(a()), range(0, 2))));  // a range from 0
  EXPECT_FALSE(psl_sere_contain_empty(star(br(a()), range(1, 2))));
  // Repetitions that can be done zero times match the empty word too.
  EXPECT_TRUE(psl_sere_contain_empty(mk(PSL_SEREREPEATED, mk(PSL_STAREQ, br(b())), t.num(0))));    // b[=0]
  EXPECT_TRUE(psl_sere_contain_empty(mk(PSL_SEREREPEATED, mk(PSL_PLUS, star(br(a()))), nullptr)));  // {a[*]}[+]
  EXPECT_FALSE(psl_sere_contain_empty(mk(PSL_SEREREPEATED, mk(PSL_PLUS, br(a())), nullptr)));        // a[+]
  // Fixed lengths.
  EXPECT_EQ(psl_sere_compute_length(t.env, chain), 2);
  EXPECT_EQ(psl_sere_compute_length(t.env, br(mk(PSL_SERECONCAT, br(a()), mk(PSL_SERECONCAT, br(b()), br(c()))))), 3);
  EXPECT_EQ(psl_sere_compute_length(t.env, br(star(br(a())))), -1);
  EXPECT_EQ(psl_sere_compute_length(t.env, br(star(br(a()), t.num(0)))), 0);
  EXPECT_EQ(psl_sere_compute_length(t.env, br(br(br(a())))), 1);
  // A bare Boolean outside braces is no SERE the measure knows.
  EXPECT_EXIT(psl_sere_compute_length(t.env, mk(PSL_SERECONCAT, br(a()), b())), ::testing::ExitedWithCode(4),
              "psl_sere_compute_length: reached invalid code");
  // A goto repetition has no length the measure knows: an impossible case.
  node_ptr go = mk(PSL_SEREREPEATED, mk(PSL_STARMINUSGT, b()), nullptr);
  EXPECT_EXIT(psl_sere_compute_length(t.env, br(mk(PSL_SERECONCAT, br(a()), go))), ::testing::ExitedWithCode(4),
              "psl_sere_compute_length: reached invalid code");
  // The right operand is measured also after a left one of no fixed length.
  EXPECT_EXIT(psl_sere_compute_length(t.env, br(mk(PSL_SERECONCAT, star(br(a())), go))), ::testing::ExitedWithCode(4),
              "psl_sere_compute_length: reached invalid code");
  // Counted stars expanded; a range whose high bound is below its low one
  // has no alternative at all.
  EXPECT_EQ(psl_node_sere_remove_star_count(n, star(br(a()), range(3, 1))), nullptr);
  EXPECT_EQ(psl_node_sere_remove_star_count(n, star(br(a()), t.num(3))),
            mk(PSL_SERECONCAT, br(a()), mk(PSL_SERECONCAT, br(a()), br(a()))));
  EXPECT_EQ(psl_node_sere_remove_star_count(n, star(br(a()), range(1, 2))),
            mk(PSL_SERECOMPOUND, mk(OR, br(a()), mk(PSL_SERECONCAT, br(a()), br(a())))));
  node_ptr T = psl_node_make_sere_propositional(n, psl_node_make_true(n));
  EXPECT_EQ(psl_node_sere_remove_star_count(n, star(nullptr, t.num(2))), mk(PSL_SERECONCAT, T, T));
  // Atoms.
  Set_t atoms = psl_SONFextract_atoms_date07(t.env, mk(AND, a(), mk(OR, b(), a())));
  EXPECT_EQ(Set_GiveCardinality(atoms), 2);
  Set_ReleaseSet(atoms);
}

}  // namespace
