// The shapes the PSL rewritings produce on small cases: Booleans joined
// under intersections, a one-letter SERE against a concatenation, shared
// first letters of alternatives, stars of fixed-length SEREs, a second
// rewriting of the same SERE found in the table; suffix operators over a
// concatenation and a zero count; the records of the separation; G floated over conjuncts.
#include <gtest/gtest.h>

#include <vector>

#include "kavri/core/sugar/sugarNormalize.h"
#include "kavri/core/sugar/sugarSereRewrite.h"
#include "kavri/core/sugar/sugarSeparated.h"
#include "kavri/core/sugar/sugarSuffix.h"
#include "psl_tables.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"

namespace {

struct SugarRewrite : ::testing::Test {
  PkgTestEnv t;
  PslTables tables{t.env};
  NodeMgr_ptr nodes() { return (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR); }
  node_ptr mk(int op, node_ptr l = nullptr, node_ptr r = nullptr) { return psl_new_node(nodes(), (PslOp)op, l, r); }
  node_ptr br(node_ptr e) { return mk(PSL_SEREBRACKETS, e); }
  node_ptr a = br(t.atom("a")), b = br(t.atom("b")), c = br(t.atom("c"));
  node_ptr cat(node_ptr x, node_ptr y) { return mk(PSL_SERECONCAT, x, y); }
  node_ptr star(node_ptr x) { return mk(PSL_SEREREPEATED, mk(PSL_STAR, x)); }
  node_ptr both(int op, node_ptr x, node_ptr y) { return psl_node_make_sere_compound(nodes(), x, (PslOp)op, y); }
  node_ptr conj(node_ptr x, node_ptr y) { return br(mk(AND, psl_node_get_left(x), psl_node_get_left(y))); }
};

TEST_F(SugarRewrite, Shapes)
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
  // A starred SERE of no measured length (a goto inside) is not fixed: the
  // intersection stays, and the rewriting does not stop the program.
  node_ptr go = cat(a, mk(PSL_SEREREPEATED, mk(PSL_STARMINUSGT, t.atom("b"))));
  node_ptr both_stars = both(PSL_2AMPERSAND, star(go), star(cat(c, a)));
  EXPECT_EQ(PSL_rewrite_sere(env, both_stars), br(both_stars));
  // Found in the table: one pass, nothing changed.
  changed = 0;
  EXPECT_EQ(PSL_sere_rewrite_1(env, both(PSL_2AMPERSAND, star(ab), star(cde)), &changed), want);
  EXPECT_EQ(changed, 0);
}

// Each pass over a SERE, the recursive ones included, traces its entry and
// the rule that gave its result, at every verbose level; the SERE texts go
// to the standard output.
TEST_F(SugarRewrite, TraceNamesTheRuleApplied)
{
  TarvoEnv_ptr env = t.env;
  node_ptr d = br(t.atom("d"));
  t.take_err();
  testing::internal::CaptureStdout();
  PSL_rewrite_sere(env, both(PSL_2AMPERSAND, d, cat(b, star(c))));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = t.take_err();
  EXPECT_NE(err.find("-- SERE Rewrite -- Enter: \n"), std::string::npos) << err;
  EXPECT_NE(err.find("-- SERE Rewrite -- &&5.2:Exit: \n"), std::string::npos) << err;
  EXPECT_NE(err.find("-- SERE Rewrite -- &&1:Exit: \n"), std::string::npos) << err;
  EXPECT_NE(out.find("{d}"), std::string::npos) << out;
  // A second rewriting of the same SERE finds it in the table: one pass.
  testing::internal::CaptureStdout();
  EXPECT_EQ(PSL_rewrite_sere(env, both(PSL_2AMPERSAND, d, cat(b, star(c)))), conj(d, b));
  testing::internal::GetCapturedStdout();
  const std::string again = t.take_err();
  EXPECT_EQ(again, "-- SERE Rewrite -- Enter: \n") << again;
}

TEST_F(SugarRewrite, SuffixOperators)
{
  TarvoEnv_ptr env = t.env;
  node_ptr strong = mk(NOT);
  auto suffix = [&](int op, node_ptr p, node_ptr c) { return mk(op, mk(COLON, p, c), strong); };
  node_ptr A = t.atom("a"), B = t.atom("b"), C = t.atom("c");
  char changed = 0;
  // {a ; b} |-> c in one call: a -> X!(b -> c).
  EXPECT_EQ(PSL_suffix_operators_rewrite_1(env, suffix(PSL_SUFFIX_OVERLAP, cat(a, b), C), &changed),
            mk(IMPLIES, A, mk(PSL_X_STRONG, mk(IMPLIES, B, C))));
  EXPECT_EQ(changed, 1);
  node_ptr zero = mk(PSL_SEREREPEATED, mk(PSL_STAR, c), t.num(0));
  EXPECT_EQ(PSL_suffix_operators_rewrite_1(env, suffix(PSL_SUFFIX_DIAMOND, zero, A), &changed), mk(FALSEEXP));
  EXPECT_EQ(PSL_suffix_operators_rewrite_1(env, suffix(PSL_SUFFIX_OVERLAP, zero, A), &changed), mk(TRUEEXP));
  // The separated form with a one-letter premise.
  node_ptr q = mk(PSL_ALWAYS, mk(IMPLIES, A, suffix(PSL_SUFFIX_DIAMOND, b, C)));
  lsList vars = lsCreate();
  EXPECT_EQ(PSL_sonf_rewrite_1(env, q, vars, &changed), mk(PSL_ALWAYS, mk(IMPLIES, A, mk(AND, B, C))));
  // A concatenation takes two variables, and the same formula again the
  // same two.
  q = mk(PSL_ALWAYS, mk(IMPLIES, A, suffix(PSL_SUFFIX_OVERLAP, cat(b, c), A)));
  PSL_sonf_rewrite_1(env, q, vars, &changed);
  PSL_sonf_rewrite_1(env, q, vars, &changed);
  ASSERT_EQ(lsLength(vars), 4);
  lsGeneric v[4];
  lsGen g = lsStart(vars);
  for (auto& x : v) lsNext(g, &x, nullptr);
  lsFinish(g);
  EXPECT_NE(v[0], v[1]);
  EXPECT_EQ(v[0], v[2]);
  EXPECT_EQ(v[1], v[3]);
  // At verbose level 3 each SONF step logs the formula it rewrites.
  set_verbose_level(OptsHandler_of(env), 3);
  t.take_err();
  PSL_sonf_rewrite_1(env, q, vars, &changed);
  set_verbose_level(OptsHandler_of(env), 0);
  EXPECT_NE(t.take_err().find("--- PSL_sonf_rewrite_1: rewriting formula "), std::string::npos);
  // "|=>" is removed before these rewritings, and so is anything but
  // separated and LTL conjuncts before the sorting: impossible cases.
  node_ptr late = suffix(PSL_SUFFIX_NONOVERLAP, cat(a, b), C);
  EXPECT_EXIT(PSL_suffix_operators_rewrite_1(env, late, &changed), ::testing::ExitedWithCode(4), "reached invalid code");
  EXPECT_EXIT(PSL_sonf_rewrite_1(env, mk(PSL_ALWAYS, mk(IMPLIES, A, late)), vars, &changed),
              ::testing::ExitedWithCode(4), "reached invalid code");
  lsList ltl = lsCreate(), sonf = lsCreate();
  EXPECT_EXIT(PSL_sonf_extract_sonf_ltl(env, mk(OR, A, B), ltl, sonf), ::testing::ExitedWithCode(4),
              "reached invalid code");
  lsDestroy(ltl, nullptr);
  lsDestroy(sonf, nullptr);
  lsDestroy(vars, nullptr);
}

TEST_F(SugarRewrite, SeparationRecords)
{
  TarvoEnv_ptr env = t.env;
  node_ptr strong = mk(NOT);
  node_ptr P = t.atom("p"), C = t.atom("c");
  node_ptr s = mk(PSL_SUFFIX_OVERLAP, mk(COLON, cat(a, b), C), strong);
  NormalizedPsl_ptr n = PslNormalize_fmcad(env, mk(PSL_ALWAYS, mk(IMPLIES, P, mk(AND, s, s))));
  lsList syms = normalized_psl_get_new_symbols(n);
  ASSERT_EQ(lsLength(syms), 2);
  ASSERT_EQ(lsLength(normalized_psl_get_ltls(n)), 1);
  ASSERT_EQ(lsLength(normalized_psl_get_psl(n)), 1);
  lsGeneric h, V, ltls, psl;
  lsFirstItem(syms, &h, nullptr);
  lsLastItem(syms, &V, nullptr);
  lsFirstItem(normalized_psl_get_ltls(n), &ltls, nullptr);
  lsFirstItem(normalized_psl_get_psl(n), &psl, nullptr);
  auto core = [&](int op, node_ptr l, node_ptr r = nullptr) { return NodeMgr_find_node(nodes(), op, l, r); };
  EXPECT_EQ(normalized_psl_get_ltl(n), core(OP_GLOBAL, core(IMPLIES, P, core(AND, (node_ptr)V, (node_ptr)V))));
  EXPECT_EQ((node_ptr)ltls, core(OP_GLOBAL, core(IMPLIES, (node_ptr)h, C)));
  EXPECT_EQ((node_ptr)psl, mk(PSL_ALWAYS, mk(IMPLIES, (node_ptr)V, mk(PSL_SUFFIX_OVERLAP, mk(COLON, cat(a, b), (node_ptr)h), strong))));
  normalized_psl_destroy(n);
  // A consequence that is TRUE takes no variable; a second call gets the
  // memoised variable again.
  n = PslNormalize_fmcad(env, mk(PSL_SUFFIX_DIAMOND, mk(COLON, a, mk(TRUEEXP)), strong));
  EXPECT_EQ(lsLength(normalized_psl_get_new_symbols(n)), 1);
  EXPECT_EQ(lsLength(normalized_psl_get_ltls(n)), 0);
  normalized_psl_destroy(n);
  n = PslNormalize_fmcad(env, s);
  lsGeneric again;
  lsLastItem(normalized_psl_get_new_symbols(n), &again, nullptr);
  EXPECT_EQ(again, V);
  normalized_psl_destroy(n);
}

// The right operand of a connective is separated first, so its suffix
// formula takes its variables before the left one's.
TEST_F(SugarRewrite, SeparationTakesTheRightOperandFirst)
{
  TarvoEnv_ptr env = t.env;
  node_ptr strong = mk(NOT);
  node_ptr left = mk(PSL_SUFFIX_OVERLAP, mk(COLON, cat(a, c), t.atom("x")), strong);
  node_ptr right = mk(PSL_SUFFIX_OVERLAP, mk(COLON, cat(b, c), t.atom("y")), strong);
  NormalizedPsl_ptr n = PslNormalize_fmcad(env, mk(AND, left, right));
  std::vector<node_ptr> psl;
  lsGeneric x;
  lsGen g = lsStart(normalized_psl_get_psl(n));
  while (lsNext(g, &x, nullptr) == lsStatusOk) psl.push_back((node_ptr)x);
  lsFinish(g);
  ASSERT_EQ(psl.size(), 2u);
  // always(V -> (premise |-> h)!): the premise of the first entry is the
  // right operand's.
  auto premise = [&](node_ptr f) { return psl_node_get_left(psl_node_get_left(psl_node_get_right(psl_node_get_left(f)))); };
  EXPECT_EQ(premise(psl[0]), cat(b, c));
  EXPECT_EQ(premise(psl[1]), cat(a, c));
  normalized_psl_destroy(n);
}

TEST_F(SugarRewrite, GloballyConjuncts)
{
  NodeMgr_ptr n = nodes();
  auto core = [&](int op, node_ptr l, node_ptr r = nullptr) { return NodeMgr_find_node(n, op, l, r); };
  node_ptr A = t.atom("a"), B = t.atom("b"), P = t.atom("p");
  auto G = [&](node_ptr x) { return core(OP_GLOBAL, x); };
  EXPECT_EQ(ltl_pop_globally(n, core(AND, G(A), G(B))), G(core(AND, A, B)));
  EXPECT_EQ(ltl_pop_globally(n, G(core(AND, G(A), B))), G(core(AND, A, B)));
  EXPECT_EQ(ltl_pop_globally(n, G(G(core(AND, G(A), G(B))))), G(core(AND, A, B)));
  EXPECT_EQ(ltl_pop_globally_date07(n, core(AND, A, G(B))), core(AND, A, G(B)));
  EXPECT_EQ(ltl_pop_globally(n, core(CONTEXT, P, core(AND, G(A), G(B)))), core(CONTEXT, P, G(core(AND, A, B))));
  lsList in = lsCreate();
  for (node_ptr f : {G(A), P, G(B)}) lsNewEnd(in, (lsGeneric)f, nullptr);
  lsList out = ltl_process_properties(n, in);
  ASSERT_EQ(lsLength(out), 2);
  lsGeneric first, last;
  lsFirstItem(out, &first, nullptr);
  lsLastItem(out, &last, nullptr);
  EXPECT_EQ((node_ptr)first, P);
  EXPECT_EQ((node_ptr)last, G(core(AND, B, A)));
  lsDestroy(in, nullptr);
  lsDestroy(out, nullptr);
}

}  // namespace
