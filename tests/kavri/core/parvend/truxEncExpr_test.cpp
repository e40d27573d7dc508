// The forward translation of model expressions into solver terms: time
// codes, the operators whose encoding depends on operand types, ranges in
// set membership, and the refusals; answers checked by our solver.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/parvend.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

const char* const kModel =
    "MODULE main\nVAR x : integer; y : integer; r : real; b : boolean; c : boolean; k : 0..7;\n"
    "u : unsigned word[8]; v : signed word[8]; a : unsigned word[4];\n";

struct TruxEncExpr : ::testing::Test {
  Model m{kModel};
  TruxEnc_ptr enc = nullptr;
  trux_env s{nullptr};
  void SetUp() override
  {
    ASSERT_TRUE(m.ok);
    enc = trux_bmc_new_encoder(m.bdd());
    s = TruxEnc_get_environment(enc);
  }
  void TearDown() override
  {
    if (enc != nullptr) TruxEnc_destroy(enc);
  }
  node_ptr parse(const char* text) { return Compile_compile_nextwff_from_string(m.env, m.st(), text); }
  bool fails(const std::function<void()>& f) { return !ErrorMgr_protect(ErrorMgr_of(m.env), f); }
  std::string repr(node_ptr e)
  {
    std::string out = "(failed)";
    fails([&] {
      char* c = trux_term_repr(TruxEnc_expr_to_term(enc, e));
      out = c;
      trux_free(c);
    });
    return out;
  }
  // Whether the expression is satisfiable together with `with`.
  int sat(const char* text, const char* with = "TRUE")
  {
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, parse(text));
    TruxEnc_assert_expr(enc, parse(with));
    const int r = TruxEnc_solve(enc);
    TruxEnc_pop_backtrack_point(enc);
    return r;
  }
};

// A range or a union of values on the right of "in", over integers, reals
// and ranges: membership, also under a negation.
TEST_F(TruxEncExpr, RangesInSetMembership)
{
  struct Case {
    const char* expr;
    const char* with;
    int sat;
  } cases[] = {
      {"x in 1..3", "x = 2", 1},         {"x in 1..3", "x = 4", 0},         {"x in 1..3", "x = 0", 0},
      {"!(x in 1..3)", "x = 1", 0},      {"!(x in 1..3)", "x = 5", 1},      {"x in {y, 7}", "x = y + 3", 1},
      {"!(x in {1, 2})", "x = 1", 0},    {"x in {1, 4..6}", "x = 5", 1},    {"x in {1, 4..6}", "x = 3", 0},
      {"k in 2..4", "k = 5", 0},
      {"!(k in {2, 5..6})", "k = 6", 0}, {"!(k in {2, 5..6})", "k = 4", 1},
  };
  for (const Case& c : cases) {
    int r = -5;
    const bool failed = fails([&] { r = sat(c.expr, c.with); });
    EXPECT_FALSE(failed) << c.expr << "\n" << m.take_err();
    EXPECT_EQ(r, c.sat) << c.expr << " with " << c.with;
  }
}

// Time codes: untimed x is step 0, next(x) step 1, x@5 step 5 (and every
// variable is then declared up to 5); next(next(x)) is refused; next(x)
// at step 2 is step 3, y@2 under next of an untimed expression is step 3.
TEST_F(TruxEncExpr, TimeCodesSelectTheSteps)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr x = m.atom("x"), y = m.atom("y");
  auto next = [&](node_ptr n) { return NodeMgr_find_node(nodes, NEXT, n, nullptr); };
  EXPECT_EQ(repr(x), "x__AT0");
  EXPECT_EQ(repr(next(x)), "x__AT1");
  EXPECT_EQ(repr(TruxEnc_expr_to_timed_expr(enc, x, 5)), "x__AT5");
  EXPECT_EQ(TruxEnc_get_max_time(enc), 5);
  EXPECT_FALSE(TRUX_ERROR_TERM(TruxEnc_term_from_timed_var(enc, y, 5)));
  EXPECT_EQ(repr(TruxEnc_expr_to_timed_expr(enc, next(x), 2)), "x__AT3");
  EXPECT_EQ(repr(next(TruxEnc_expr_to_timed_expr(enc, y, 2))), "y__AT3");
  EXPECT_TRUE(fails([&] { TruxEnc_expr_to_term(enc, next(next(x))); }));
  EXPECT_NE(m.take_err().find("Shifting twice next"), std::string::npos);
}

// The solver operation chosen by the operand types.
TEST_F(TruxEncExpr, OperatorsFollowTheOperandTypes)
{
  struct Case {
    const char* expr;
    const char* has;
  } cases[] = {
      {"b = c", "(`iff` b__AT0 c__AT0)"}, {"x = y", "`=_int`"},   {"b != c", "(`not` (`iff` b__AT0 c__AT0))"},
      {"v < v + v", "`bvslt"},            {"u < u + u", "`bvult"}, {"x < y", "`not` (`<=_int` y__AT0 x__AT0)"},
      {"x > y", "`not` (`<=_int` x__AT0 y__AT0)"},
  };
  for (const Case& c : cases) {
    const std::string text = repr(parse(c.expr));
    EXPECT_NE(text.find(c.has), std::string::npos) << c.expr << ": " << text;
  }
}

// Resizing: a signed word keeps its sign bit and the low bits, an unsigned
// one is cut or zero-extended; a signed word resized to one bit is its sign
// bit (the extract of bits -1..0 the general form asks for does not exist,
// and the solver's refusal ended the process).
TEST_F(TruxEncExpr, ResizeKeepsTheSignBit)
{
  struct Case {
    const char* with;
    const char* holds;
  } cases[] = {
      {"v = -0sd8_128", "resize(v, 4) = -0sd4_8"}, {"v = 0sd8_5", "resize(v, 4) = 0sd4_5"},
      {"v = -0sd8_3", "resize(v, 4) = -0sd4_3"},   {"u = 0ud8_255", "resize(u, 12) = 0ud12_255"},
      {"v = -0sd8_1", "resize(v, 1) = -0sd1_1"},   {"v = 0sd8_127", "resize(v, 1) = 0sd1_0"},
      {"u = 0ud8_18", "resize(u, 4) = 0ud4_2"},
  };
  for (const Case& c : cases) {
    int r = -5;
    EXPECT_FALSE(fails([&] { r = sat((std::string("!(") + c.holds + ")").c_str(), c.with); })) << c.holds << m.take_err();
    EXPECT_EQ(r, 0) << c.holds << " with " << c.with;
  }
}

// Each occurrence of a union has its own determinisation variable; the
// remainder of integers is the model language's.
TEST_F(TruxEncExpr, UnionsAndRemainders)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  node_ptr choice = NodeMgr_find_node(nodes, UNION, ExprMgr_number(x, 1), ExprMgr_number(x, 2));
  node_ptr both = ExprMgr_and(x, NodeMgr_find_node(nodes, EQDEF, m.atom("x"), choice),
                              NodeMgr_find_node(nodes, EQDEF, m.atom("y"), choice));
  auto solve = [&](node_ptr e, const char* with) {
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, e);
    TruxEnc_assert_expr(enc, parse(with));
    const int r = TruxEnc_solve(enc);
    TruxEnc_pop_backtrack_point(enc);
    return r;
  };
  EXPECT_EQ(solve(both, "x != y"), 1);
  EXPECT_EQ(solve(both, "x != 1 & x != 2"), 0);
  EXPECT_EQ(sat("x mod 3 = 2", "x = 5"), 1);
  EXPECT_EQ(sat("x mod 3 = 2", "x = 6"), 0);
}

// Nondeterministic assignments over a range are booleanised over its bits;
// every booleanisation shares the one open determinisation layer.
TEST_F(TruxEncExpr, BooleanisedChoicesShareTheDeterminisationLayer)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  auto det_layers = [&] {
    int n = 0;
    NodeList_ptr layers = SymbTable_get_layers(m.st());
    NODE_LIST_FOREACH(layers, it)
    {
      auto l = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
      if (std::string(SymbLayer_get_name(l)).rfind("TRUX_determ", 0) == 0) ++n;
    }
    return n;
  };
  auto solve = [&](node_ptr e, const char* with) {
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, e);
    TruxEnc_assert_expr(enc, parse(with));
    const int r = TruxEnc_solve(enc);
    TruxEnc_pop_backtrack_point(enc);
    return r;
  };
  auto choice = [&](int a, int b) {
    return NodeMgr_find_node(nodes, UNION, ExprMgr_number(x, a), ExprMgr_number(x, b));
  };
  node_ptr now = NodeMgr_find_node(nodes, EQDEF, m.atom("k"),
                                   ExprMgr_ite(x, m.atom("b"), choice(1, 2), ExprMgr_number(x, 3), m.st()));
  node_ptr next = NodeMgr_find_node(nodes, EQDEF, ExprMgr_next(x, m.atom("k"), m.st()),
                                    ExprMgr_ite(x, m.atom("c"), ExprMgr_number(x, 5), choice(6, 7), m.st()));
  const struct {
    node_ptr e;
    const char* with;
    int sat;
  } cases[] = {{now, "b & k = 2", 1}, {now, "b & k = 3", 0}, {now, "!b & k = 3", 1},
               {next, "c & next(k) = 5", 1}, {next, "!c & next(k) = 5", 0}, {next, "!c & next(k) = 7", 1}};
  for (const auto& c : cases) EXPECT_EQ(solve(c.e, c.with), c.sat) << c.with;
  EXPECT_EQ(det_layers(), 1);
}

// The same memberships in invariants checked by the SMT engines (BMC
// falsification 3, zig-zag 5, interpolation 6, and IC3 as 0): a counter
// from 0 leaves 0..3 at step 4; it never leaves {0, 1} or 2 and above.
TEST(TruxEncExprEngines, RangesInInvariants)
{
  const char* model = "MODULE main\nVAR x : integer;\nASSIGN init(x) := 0; next(x) := x + 1;\n";
  struct Case {
    const char* prop;
    unsigned algorithm;
    PropStatus status;
  } cases[] = {
      {"x in 0..3", 3, Prop_False}, {"x in 0..3", 5, Prop_False},           {"x in 0..3", 6, Prop_False},
      {"x in {0, 1} | x >= 2", 5, Prop_True}, {"x in {0, 1} | x >= 2", 6, Prop_True},
      {"!(x in {-2, -5..-1})", 3, Prop_Unchecked}, {"x in 0..3", 0, Prop_False},
      {"x in {0, 1} | x >= 2", 0, Prop_True},
  };
  for (const Case& c : cases) {
    Model m(model);
    ASSERT_TRUE(m.ok);
    Prop_ptr p = Prop_create_from_string(m.env, c.prop, Prop_Invar);
    ASSERT_NE(p, nullptr) << c.prop;
    Prop_set_status(p, Prop_Unchecked);
    if (c.algorithm == 0) {  // SMT IC3
      Ic3TruxOpts o;
      Ic3_truxic3_opts_init_invar(&o, m.env);
      ASSERT_EQ(Ic3_smt_check_invar_property(m.env, p, &o, nullptr, nullptr), 0) << c.prop << "\n" << m.take_err();
    } else {
      ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 6, 1, c.algorithm, true, false, false, 0, nullptr), 0)
          << c.prop << "\n" << m.take_err();
    }
    EXPECT_EQ(Prop_get_status(p), c.status) << c.prop << " algorithm " << c.algorithm << "\n" << m.take_out();
    if (c.status == Prop_False) {
      Trace_ptr t = TraceMgr_get_trace_at_index(m.traces(), Prop_get_trace(p) - 1);
      EXPECT_EQ((int)Trace_get_length(t), 4) << c.prop;
    }
    Prop_destroy(p);
  }
}

// The legal-value masks of the variables an expression reads, also
// through a define, at the step each is read at.
TEST(TruxEncExprMasks, MasksOfTheVariablesRead)
{
  Model m("MODULE main\nVAR k : 0..5; b : boolean;\nDEFINE d := k + 1;\n");
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  auto expr = [&](const char* text) { return Compile_compile_nextwff_from_string(m.env, m.st(), text); };
  node_ptr mask = BoolEnc_get_var_mask(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(m.bdd())), m.atom("k"));
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  ASSERT_FALSE(ExprMgr_is_true(x, mask));
  node_ptr e = expr("d = 2");
  EXPECT_EQ(TruxEnc_get_expr_with_mask(enc, e), ExprMgr_and(x, e, mask));
  node_ptr n = expr("next(k) = 2");
  EXPECT_EQ(TruxEnc_get_expr_with_mask(enc, n), ExprMgr_and(x, n, ExprMgr_next(x, mask, m.st())));
  node_ptr b = m.atom("b");
  EXPECT_EQ(TruxEnc_get_expr_with_mask(enc, b), b);
  TruxEnc_destroy(enc);
}

// Words as their bits: a word compared with itself at steps 0 and 1 is the
// conjunction of the equivalences of its bits at those steps.
TEST(TruxEncExprBits, WordAtTwoStepsBitByBit)
{
  Model m("MODULE main\nVAR u : unsigned word[3];\n");
  ASSERT_TRUE(m.ok);
  Parvend_init(m.env);
  unset_trux_native_word_support(OptsHandler_of(m.env));
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  ASSERT_FALSE(TruxEnc_get_native_word_support(enc));
  auto solve = [&](const char* text) {
    int r = -5;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      TruxEnc_push_backtrack_point(enc);
      TruxEnc_assert_expr(enc, TruxEnc_expr_to_timed_expr(enc, Compile_compile_nextwff_from_string(m.env, m.st(), text), 0));
      r = TruxEnc_solve(enc);
      TruxEnc_pop_backtrack_point(enc);
    });
    EXPECT_TRUE(ok) << text << m.take_err();
    return r;
  };
  EXPECT_EQ(solve("u = next(u) & u = 0ud3_1 & next(u) = 0ud3_2"), 0);
  EXPECT_EQ(solve("u = next(u) & u = 0ud3_5"), 1);
  EXPECT_EQ(solve("u != next(u) & u = 0ud3_5 & next(u) = 0ud3_5"), 0);
  EXPECT_EQ(solve("u != next(u) & u = 0ud3_5"), 1);
  TruxEnc_destroy(enc);
  Parvend_quit(m.env);
}

}  // namespace
