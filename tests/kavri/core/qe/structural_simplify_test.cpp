// The structural engine's rewritings before solving: one-point
// substitution of variables and of sub-expressions defined by an equation
// (only with inlining on), the expression inliner on conjunctions and
// quantifier bodies, and its bound. Every rewriting must give an
// equivalent formula; z3 judges where the text alone would not tell.
#include "oracles.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/qe.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/Set.h"
#include "kavri/core/qe/structural/structural.h"
#include "qe_env.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/ustring.h"

namespace {

const char* kModel =
    "MODULE main\nVAR x : real; y : real; z : real; b : boolean; c : boolean; d : boolean; s : 0..3; n : integer;\n";
const char* kDecls =
    "(declare-const x Real)(declare-const y Real)(declare-const z Real)"
    "(declare-const b Bool)(declare-const c Bool)(declare-const d Bool)\n";

bool have_z3() { return zelk_test::have_oracle("z3"); }

StructuralContext_ptr context(QeModel& m, bool inline_on, int inline_num)
{
  QeStructuralOptions o = Qe_Structural_get_default(m.env);
  o.inline_ = inline_on;
  o.inline_num = inline_num;
  return StructuralContext_create(m.bdd(), array_dup(qe_get_layer_names(m.env)), nullptr, nullptr, true, o);
}

TEST(StructuralSimplify, OnePointSubstitutionOfVariablesAndSubExpressions)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  const struct {
    const char* vars;
    const char* body;
    const char* with;     // with inlining
  } cases[] = {
      {"x", "x = y + 1 & x > 3", "y + 1 > 3"},
      // The equation of the free y stays outside the quantifier.
      {"x", "y = z & x > y", "(y = z & exists x : x > z)"},
      // y := x is refused (its value is quantified), x := y taken.
      {"x", "y = x & (y > 2 | b)", "(y > 2 | b)"},
      // x + z is defined by an equation: replaced elsewhere, the
      // equation stays.
      {"x", "x + z = y & x + z > 3 & x < 1", "exists x : ((x + z = y & y > 3) & x < 1)"},
      // A bounded variable keeps its equation (its range constrains n).
      {"s", "s = n & b", "(b & exists s : s = n)"},
  };
  for (const auto& k : cases) {
    node_ptr f = m.exists(k.vars, m.expr(k.body));
    for (bool on : {false, true}) {
      StructuralContext_ptr ctx = context(m, on, 0);
      EXPECT_EQ(m.print(Structural_Simplify(ctx, f)), on ? k.with : m.print(f)) << k.body << (on ? " with" : " without");
      StructuralContext_destroy(ctx);
    }
  }
  // A sub-expression is not replaced below a quantifier that binds one of
  // its names: there y is another variable.
  node_ptr inner = m.exists("y", m.expr("y > x + 1"));
  node_ptr f = m.exists("x", NodeMgr_find_node(nodes, AND, m.expr("y = x + 1"), inner));
  StructuralContext_ptr ctx = context(m, true, 0);
  node_ptr r = Structural_Simplify(ctx, f);
  EXPECT_NE(m.print(r).find("exists y : y > x + 1"), std::string::npos) << m.print(r);
  StructuralContext_destroy(ctx);
}

TEST(StructuralSimplify, InlinerKeepsTheEquivalencesTheFreeVariablesNeed)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  StructuralContext_ptr ctx = context(m, true, 0);
  const struct {
    const char* vars;
    const char* body;
    const char* expected;
  } cases[] = {
      {"x", "x = y + 1 & x > 3", "exists x : y + 1 > 3"},
      // y is free: y = z is restored beside the inlined body.
      {"x", "y = z & x > y", "exists x : (x > z & y = z)"},
      {"s", "s = n & b", "exists s : (b & s = n)"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(m.print(structural_ll_inline_recur(ctx, m.exists(k.vars, m.expr(k.body)))), k.expected) << k.body;
  // The inliner reads no quantifier: below one its names are other
  // variables, and its variable list is no expression.
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr shadow = NodeMgr_find_node(nodes, AND, m.expr("x = 3"), m.exists("x", m.expr("x > 5")));
  EXPECT_EQ(m.print(structural_ll_inline_recur(ctx, shadow)), "(x = 3 & exists x : x > 5)");
  // A conjunction gets the inliner's complete result: equivalent.
  if (have_z3()) {
    node_ptr f = m.expr("x = 3 & y = x + 1 & (b -> z = y) & (z = 4 -> c)");
    node_ptr r = structural_ll_inline_recur(ctx, f);
    EXPECT_NE(r, f);
    EXPECT_EQ(run_z3(std::string(kDecls) + "(assert (not (= " + to_smtlib(f) + " " + to_smtlib(r) + ")))(check-sat)"),
              "unsat")
        << m.print(r);
  }
  StructuralContext_destroy(ctx);
}

// A predicate whose variables cancel is a constant for the hybrid engine,
// never an atom it may assume either way: inlining z = x + 1 into
// x = z + 2 leaves x = (x + 1) + 2, which no x satisfies.
TEST(StructuralSimplify, PredicatesWhoseVariablesCancelAreConstants)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr shadowing = NodeMgr_find_node(
      nodes, OR,
      m.exists("x y z", NodeMgr_find_node(nodes, AND, m.exists("x y", m.expr("2 * x > -1 & y = x - 2")),
                                          m.expr("(x = z + 2 & z = x + 1) | (x = y + 2 & d)"))),
      m.expr("b"));
  const struct {
    node_ptr f;
    const char* expected;
  } cases[] = {
      {m.exists("x", m.expr("x = x + 3")), "FALSE"},
      {m.exists("x", m.expr("2 * x = 2 * x + 1 | b")), "b"},
      {m.exists("x", m.expr("x + 1 > x & b")), "b"},
      {m.exists("x", m.expr("!(x + 1 > x) & b")), "FALSE"},
      {shadowing, "(b | d)"},
  };
  for (const auto& k : cases)
    for (int num : {-1, 0, 1}) {  // inlining off, unbounded, bounded
      StructuralContext_ptr ctx = context(m, num >= 0, std::max(num, 0));
      node_ptr r = nullptr;
      EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
        node_ptr raw = Structural_LowLevel_QuantElim(ctx, m.st(), k.f);
        r = _expr_remove_bdd_leaves(ctx, raw);
        Structural_expr_free(BddEnc_get_dd_manager(m.bdd()), raw);
      })) << m.take_err();
      EXPECT_EQ(m.print(r), k.expected) << m.print(k.f) << " inlining " << num;
      StructuralContext_destroy(ctx);
    }
}

// The inliner's bound ("qe.structural.inlining_value") limits its passes:
// the result of the elimination changes form, never meaning.
TEST(StructuralSimplify, InlinerBoundChangesTheFormOnly)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  node_ptr f = m.exists("x", m.expr("x = 3 & (b <-> x = 3) & (b -> c) & (c -> y = 2) & (y = 2 -> d) & (d -> z = x)"));
  std::string texts[2];
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  for (int num : {0, 1}) {
    ASSERT_TRUE(OptsHandler_set_bool_option_value(opts, "qe.structural.inlining_enabled", true));
    ASSERT_TRUE(OptsHandler_set_int_option_value(opts, "qe.structural.inlining_value", num));
    ASSERT_TRUE(OptsHandler_set_option_value(opts, "qe.structural.core_engine", "trux"));
    ASSERT_TRUE(OptsHandler_set_option_value(opts, "qe.trux.engine", "fm"));
    QeStructuralOptions o = Qe_Structural_get_opts(opts);
    node_ptr r = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = Qe_Structural_quantifier_elimination(m.env, f, o); }))
        << m.take_err();
    texts[num] = m.print(r);
    if (have_z3()) {
      EXPECT_EQ(run_z3(std::string(kDecls) + "(assert (not (= " + to_smtlib(r) +
                       " (and b c d (= y 2.0) (= z 3.0)))))(check-sat)"),
                "unsat")
          << texts[num];
    }
  }
  EXPECT_NE(texts[0], texts[1]);
}

// Constants between expressions and solver terms, and the node tests of
// the simplifier.
TEST(StructuralSimplify, ConstantsAndNodeTests)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr enc = TruxEnc_create(m.bdd(), true);
  trux_env s = TruxEnc_get_environment(enc);
  node_ptr neg = real_constant_term_to_node(m.env, trux_make_number(s, "-3"));
  ASSERT_EQ(node_get_type(neg), UMINUS);
  ASSERT_EQ(node_get_type(car(neg)), NUMBER_FRAC);
  EXPECT_STREQ(UStringMgr_get_string_text((string_ptr)car(car(neg))), "f'3/1");
  node_ptr half = real_constant_term_to_node(m.env, trux_make_number(s, "7/2"));
  EXPECT_STREQ(UStringMgr_get_string_text((string_ptr)car(half)), "f'7/2");
  EXPECT_EQ(real_constant_term_to_node(m.env, real_constant_node_to_term(m.env, s, half)), half);
  EXPECT_EQ(node_get_type(boolean_constant_term_to_node(m.env, s, trux_make_true(s))), TRUEEXP);
  EXPECT_EQ(node_get_type(boolean_constant_term_to_node(m.env, s, trux_make_false(s))), FALSEEXP);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { boolean_constant_term_to_node(m.env, s, trux_make_number(s, "1")); }));
  EXPECT_NE(m.take_err().find("called with a not boolean-constant term"), std::string::npos);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { real_constant_node_to_term(m.env, s, m.var("x")); }));
  EXPECT_NE(m.take_err().find("Unknown real constant found"), std::string::npos);
  TruxEnc_destroy(enc);
  EXPECT_TRUE(node_is_real_constant(half));
  EXPECT_FALSE(node_is_real_constant(m.expr("3")));
  EXPECT_TRUE(node_is_real(m.st(), m.expr("x + 1")));
  EXPECT_FALSE(node_is_real(m.st(), m.expr("n + 1")));
  EXPECT_TRUE(node_is_boolean(m.st(), m.expr("b & x > 0")));
  EXPECT_FALSE(node_is_const(m.st(), m.var("x")));
}

}  // namespace


namespace {

// Negation normal forms of the equivalences, a free disjunct moved out of
// its quantifier, and the clusters of connected conjuncts.
TEST(StructuralNormalForms, NnfMiniscopingAndClusters)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr b = m.var("b"), c = m.var("c");
  auto negated = [&](int op) { return NodeMgr_find_node(nodes, NOT, NodeMgr_find_node(nodes, op, b, c), nullptr); };
  EXPECT_EQ(m.print(structuralWff2Nnf(m.env, negated(IFF))), "((b & !c) | (!b & c))");
  EXPECT_EQ(m.print(structuralWff2Nnf(m.env, negated(XOR))), "((b | !c) & (!b | c))");
  EXPECT_EQ(m.print(structuralWff2Nnf(m.env, NodeMgr_find_node(nodes, XOR, b, c))), "((b & !c) | (!b & c))");

  StructuralContext_ptr ctx = context(m, false, 0);
  node_ptr r = nullptr;
  node_ptr f = m.exists("x", m.expr("b | x > 0"));
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = structuralLLSimplifyrecur(ctx, m.st(), f); })) << m.take_err();
  EXPECT_EQ(m.print(r), "(b | exists x : x > 0)");

  Set_t vars = Set_MakeSingleton(m.var("x"));
  vars = Set_AddMember(vars, m.var("y"));
  vars = Set_AddMember(vars, m.var("z"));
  Olist_ptr out = Olist_create();
  Structural_Add_indep_conjs(ctx, vars, out, m.expr("x > 0 & y > x & z > 0"));
  std::vector<std::string> parts;
  for (Oiter it = Olist_first(out); !Oiter_is_end(it); it = Oiter_next(it)) parts.push_back(m.print((node_ptr)Oiter_element(it)));
  EXPECT_EQ(parts, (std::vector<std::string>{"TRUE", "z > 0", "(x > 0 & y > x)"}));
  Olist_destroy(out);
  Set_ReleaseSet(vars);
  StructuralContext_destroy(ctx);
}

// The context's memo of occurring variables keeps empty sets too; the
// elimination environment pops back to its saved count; a copy holding a
// BDD leaf takes one reference, and freeing it gives that one back.
TEST(StructuralContext, OccurringMemoEnvironmentPopAndBddLeafReferences)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  StructuralContext_ptr ctx = context(m, false, 0);
  node_ptr none = NodeMgr_find_node(nodes, AND, m.expr("TRUE"), m.expr("FALSE"));
  Set_t first = StructuralContext_occurring(ctx, none);
  EXPECT_TRUE(Set_IsEmpty(first));
  EXPECT_EQ(StructuralContext_occurring(ctx, none), first);
  EXPECT_EQ(Set_GiveCardinality(StructuralContext_occurring(ctx, m.expr("x > y & b"))), 3);

  StructuralElimEnv_ptr e = StructuralElimEnv_create(StructuralContext_get_trux_encoder(ctx), false);
  StructuralElimEnv_assert(e, m.expr("x > 0"));
  StructuralElimEnv_push(e);
  StructuralElimEnv_assert(e, m.expr("y > 0"));
  StructuralElimEnv_assert(e, m.expr("b"));
  EXPECT_EQ(m.print(StructuralElimEnv_get_asserted_conjunction(e)), "((b & y > 0) & x > 0)");
  StructuralElimEnv_pop(e);
  EXPECT_EQ(StructuralElimEnv_get_assertion_count(e), 1);
  EXPECT_EQ(m.print(StructuralElimEnv_get_asserted_conjunction(e)), "x > 0");
  StructuralElimEnv_destroy(e);

  DDMgr_ptr dd = BddEnc_get_dd_manager(m.bdd());
  bdd_handle b = BddEnc_expr_to_bdd(m.bdd(), m.expr("b & c"), nullptr);
  node_ptr leaf = NodeMgr_find_node(nodes, BDD_LEAF, (node_ptr)b, nullptr);
  node_ptr f = NodeMgr_find_node(nodes, AND, leaf, m.expr("x > 0"));
  const int before = bdd_ref_count(dd, b);
  node_ptr copy = Structural_expr_dup(m.st(), f);
  EXPECT_EQ(bdd_ref_count(dd, b), before + 1);
  Structural_expr_free(dd, copy);
  EXPECT_EQ(bdd_ref_count(dd, b), before);
  bdd_free(dd, b);
  StructuralContext_destroy(ctx);
}

// A failure inside a case reads as TRUE after a warning by its kind; a kind
// other than 0-2 is reported as a failure first, which aborts.
TEST(StructuralSimplify, CaseFailuresByKind)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  ErrorMgr_ptr errors = ErrorMgr_of(m.env);
  for (int kind : {0, 1, 2}) {
    node_ptr f = ErrorMgr_failure_make(errors, "no case", kind, 3);
    node_ptr r = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(errors, [&] { r = structural_expand_case_aux(m.env, f); })) << kind;
    EXPECT_EQ(node_get_type(r), TRUEEXP) << kind;
    m.take_err();
  }
  node_ptr other = ErrorMgr_failure_make(errors, "other failure", 3, 3);
  EXPECT_FALSE(ErrorMgr_protect(errors, [&] { structural_expand_case_aux(m.env, other); }));
  EXPECT_NE(m.take_err().find("other failure"), std::string::npos);
}

// The expansion of a conjunction of disjunctions takes one choice of each
// disjunctive conjunct: its quantifier-free disjuncts joined into one, and
// each disjunct holding a quantifier. A body whose every disjunctive
// conjunct has a single choice comes back as it is, and the loop ends.
TEST(StructuralSimplify, DnfExpansionOfSingleChoices)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  QeStructuralOptions o = Qe_Structural_get_default(m.env);
  o.dnf = true;
  StructuralContext_ptr ctx =
      StructuralContext_create(m.bdd(), array_dup(qe_get_layer_names(m.env)), nullptr, nullptr, true, o);
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  node_ptr r = nullptr;
  const struct {
    const char* body;
    const char* expected;  // the one term: the non-disjunctive conjuncts first
  } single[] = {
      {"x > 0 & (y > 0 | z > 0)", "exists x : (x > 0 & (y > 0 | z > 0))"},
      {"(x > 0 | x < -1) & (y > 0 | z > 0)", "exists x : ((x > 0 | x < -1) & (y > 0 | z > 0))"},
      {"(x > 0 | y < 0) & b", "exists x : (b & (x > 0 | y < 0))"},
  };
  for (const auto& k : single) {
    node_ptr f = m.exists("x", m.expr(k.body));
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = structuralLLSimplifyrecur(ctx, st, f); })) << m.take_err();
    EXPECT_EQ(m.print(r), k.expected) << k.body;
  }
  node_ptr inner = m.exists("y", m.expr("y > x"));
  node_ptr mixed = m.exists(
      "x", NodeMgr_find_node(nodes, AND, NodeMgr_find_node(nodes, OR, m.expr("x > 0"), inner), m.expr("b | c")));
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { r = structuralLLSimplifyrecur(ctx, st, mixed); })) << m.take_err();
  const std::string text = m.print(r);
  // One term per choice, each under its own quantifier.
  EXPECT_NE(text.find("exists x : (x > 0 & (b | c))"), std::string::npos) << text;
  EXPECT_NE(text.find("exists y : y > x"), std::string::npos) << text;
  EXPECT_EQ(text.find("x > 0 | "), std::string::npos) << text;
  StructuralContext_destroy(ctx);
}

}  // namespace
