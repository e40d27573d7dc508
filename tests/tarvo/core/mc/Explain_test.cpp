// Witness paths and the traces made from them, on a counter that climbs
// 0, 1, 2, 3 and stays at 3, with a free bit x.
#include <gtest/gtest.h>

#include <string>

#include "model_env.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/symbols.h"

namespace {

const char* const kModel =
    "MODULE main\n"
    "VAR x : boolean; c : 0..3;\n"
    "ASSIGN init(c) := 0; next(c) := c < 3 ? c + 1 : 3;\n";

struct Explain : ::testing::Test {
  ModelEnv m{kModel};
  DDMgr_ptr dd = nullptr;
  NodeMgr_ptr nodes = nullptr;

  void SetUp() override {
    ASSERT_TRUE(m.ok);
    dd = BddEnc_get_dd_manager(m.enc());
    nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  }
  SymbTable_ptr st() const { return BaseEnc_get_symb_table((BaseEnc_ptr)m.enc()); }
  node_ptr expr(const char* text) {
    node_ptr parsed = nullptr;
    EXPECT_EQ(Parser_ReadNextExprFromString(m.env, text, &parsed), 0) << text;
    return Compile_FlattenSexp(st(), car(parsed), nullptr);
  }
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) { return NodeMgr_find_node(nodes, type, l, r); }
  bdd_handle states(const char* text) { return BddEnc_expr_to_bdd(m.enc(), expr(text), nullptr); }
  node_ptr start(const char* text) { return NodeMgr_cons(nodes, (node_ptr)states(text), nullptr); }
  static int length(node_ptr p) {
    int n = 0;
    for (; p != nullptr; p = cdr(p)) ++n;
    return n;
  }
  // Whether a cell holds exactly one state, and one of `text`.
  bool one_state_of(node_ptr cell, const char* text) {
    auto b = (bdd_handle)car(cell);
    bdd_handle s = states(text);
    const bool in = bdd_entailed(dd, b, s);
    bdd_free(dd, s);
    return in && BddEnc_count_states_of_bdd(m.enc(), b) == 1.0;
  }
};

// Already in g: the head is narrowed to one g-state, no step is added.
TEST_F(Explain, UntilFromATargetStateOnlyNarrowsTheHead) {
  node_ptr p = start("c >= 2");
  bdd_handle t = states("TRUE"), g = states("c = 3");
  node_ptr r = eu_explain(m.fsm(), m.enc(), p, t, g);
  EXPECT_EQ(r, p);
  EXPECT_EQ(length(r), 1);
  EXPECT_TRUE(one_state_of(r, "c = 3"));
  Mc_free_witness_path(dd, r);
  bdd_free(dd, t);
  bdd_free(dd, g);
}

// A failing AG is explained as the shortest way to a violating state; a
// failing existential formula and exclusive or give no witness.
TEST_F(Explain, FormulasGiveShortestWitnessesOrNone) {
  node_ptr p = start("c = 0 & !x");
  node_ptr r = explain(m.fsm(), m.enc(), p, op(AG, expr("c < 2")), nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(length(r), 5);  // c = 0, 1, 2 with the inputs between them
  EXPECT_TRUE(one_state_of(r, "c = 2"));
  EXPECT_TRUE(one_state_of(cdr(cdr(r)), "c = 1"));
  Mc_free_witness_path(dd, r);

  for (node_ptr f : {op(EX, expr("c = 2")), op(XOR, op(EF, expr("c = 3")), op(EF, expr("c = 2")))}) {
    node_ptr q = start("c = 0");
    EXPECT_EQ(explain(m.fsm(), m.enc(), q, f, nullptr), nullptr);
    Mc_free_witness_path(dd, q);
  }
}

// The bounded until needs g within sup - inf steps after the inf first ones.
TEST_F(Explain, BoundedUntilFailsWhenTheTargetComesTooLate) {
  bdd_handle t = states("TRUE"), g = states("c = 3");
  struct Case {
    int inf, sup;
    bool found;
  } cases[] = {{0, 2, false}, {0, 3, true}, {1, 2, false}, {1, 3, true}, {2, 5, true}};
  for (const Case& c : cases) {
    node_ptr p = start("c = 0");
    node_ptr r = ebu_explain(m.fsm(), m.enc(), p, t, g, c.inf, c.sup);
    EXPECT_EQ(r != nullptr, c.found) << c.inf << ".." << c.sup;
    if (r != nullptr) {
      EXPECT_EQ(length(r), 7) << c.inf << ".." << c.sup;
      EXPECT_TRUE(one_state_of(r, "c = 3"));
      EXPECT_TRUE(one_state_of(cdr(cdr(r)), "c = 2"));  // layers were narrowed
    }
    Mc_free_witness_path(dd, r != nullptr ? r : p);
  }
  bdd_free(dd, t);
  bdd_free(dd, g);
}

// A bounded globally whose window ends outside g gives no witness.
TEST_F(Explain, BoundedGloballyEndingOutsideTheTargetGivesNone) {
  bdd_handle g = states("c = 0");
  node_ptr p = start("c = 0");
  EXPECT_EQ(ebg_explain(m.fsm(), m.enc(), p, g, 1, 1), nullptr);
  EXPECT_EQ(length(p), 1);
  Mc_free_witness_path(dd, p);
  bdd_free(dd, g);
}

// Both conjuncts extend the path: the right one's extension is kept, with a
// warning above verbose level 2.
TEST_F(Explain, ConjunctionKeepsTheRightExtension) {
  node_ptr f = op(AND, op(EF, expr("c = 3")), op(EF, expr("c = 1")));
  node_ptr r = nullptr;
  const std::string log = logged_during(m.env, 3, [&] { r = explain(m.fsm(), m.enc(), start("c = 0"), f, nullptr); });
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(length(r), 3);
  EXPECT_TRUE(one_state_of(r, "c = 1"));
  EXPECT_NE(log.find("Warning: Witness generation terminated at branch point.\nWarning: Branch due to a conjunction."),
            std::string::npos)
      << log;
  Mc_free_witness_path(dd, r);

  // Neither side extends (each eventuality holds at once): the given
  // head, narrowed to the states of the conjunction and no further.
  node_ptr p = start("c = 1");
  node_ptr q = explain(m.fsm(), m.enc(), p, op(AND, op(EF, expr("c = 1")), op(EF, expr("x"))), nullptr);
  EXPECT_EQ(q, p);
  EXPECT_EQ(length(q), 1);
  bdd_handle c1 = states("c = 1");
  EXPECT_EQ((bdd_handle)car(q), c1);  // a set: x stays free
  bdd_free(dd, c1);
  Mc_free_witness_path(dd, q);
}

TEST_F(Explain, ListsBecomeTraces) {
  SymbTableIter iter;
  SymbTable_gen_iter(st(), &iter, STT_VAR);
  NodeList_ptr vars = SymbTable_iter_to_list(st(), iter);
  EXPECT_EQ(Mc_create_trace_from_bdd_state_input_list(m.enc(), vars, "t", TRACE_TYPE_CNTEXAMPLE, nullptr), nullptr);

  node_ptr x = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(m.env, "x"));
  node_ptr c = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(m.env, "c"));
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  // One element: only the first step; x, left free by the state, is written
  // only when single-value variables are kept.
  for (bool keep : {false, true}) {
    if (keep) set_keep_single_value_vars(opts);
    node_ptr one = start("c = 1");
    Trace_ptr tr = Mc_create_trace_from_bdd_state_input_list(m.enc(), vars, "t", TRACE_TYPE_CNTEXAMPLE, one);
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(Trace_get_length(tr), 0u);
    TraceIter s0 = Trace_first_iter(tr);
    node_ptr cv = Trace_step_get_value(tr, s0, c);
    ASSERT_NE(cv, nullptr);
    EXPECT_EQ(node_get_type(cv), NUMBER);
    EXPECT_EQ(NODE_TO_INT(car(cv)), 1);
    EXPECT_EQ(Trace_step_get_value(tr, s0, x) != nullptr, keep);
    Trace_destroy(tr);
    Mc_free_witness_path(dd, one);
  }
  unset_keep_single_value_vars(opts);

  // A witness in path order: each input lands in the step of the state it
  // leads to.
  node_ptr w = reverse(explain(m.fsm(), m.enc(), start("c = 0 & x"), op(EF, expr("c = 2")), nullptr));
  Trace_ptr tr = Mc_create_trace_from_bdd_state_input_list(m.enc(), vars, "t", TRACE_TYPE_CNTEXAMPLE, w);
  ASSERT_NE(tr, nullptr);
  EXPECT_EQ(Trace_get_length(tr), 2u);
  int k = 0;
  TraceIter step;
  TRACE_FOREACH(tr, step) {
    node_ptr v = Trace_step_get_value(tr, step, c);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(NODE_TO_INT(car(v)), k++);
  }
  Trace_destroy(tr);
  Mc_free_witness_path(dd, w);
  NodeList_destroy(vars);
}

// Words are assembled from their bits, most significant first; a word of
// width 1 is its one bit.
TEST(ExplainWords, WordValuesComeFromTheirBits) {
  ModelEnv w("MODULE main\nVAR u : unsigned word[3]; s : signed word[3]; b : unsigned word[1];\n");
  ASSERT_TRUE(w.ok);
  SymbTable_ptr st = BaseEnc_get_symb_table((BaseEnc_ptr)w.enc());
  node_ptr parsed = nullptr;
  ASSERT_EQ(Parser_ReadNextExprFromString(w.env, "u = 0ud3_6 & s = -0sd3_2 & b = 0ud1_1", &parsed), 0);
  bdd_handle state = BddEnc_expr_to_bdd(w.enc(), Compile_FlattenSexp(st, car(parsed), nullptr), nullptr);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(w.env, ENV_NODE_MGR);
  SymbTableIter iter;
  SymbTable_gen_iter(st, &iter, STT_VAR);
  NodeList_ptr vars = SymbTable_iter_to_list(st, iter);
  node_ptr list = NodeMgr_cons(nodes, (node_ptr)state, nullptr);
  Trace_ptr tr = Mc_create_trace_from_bdd_state_input_list(w.enc(), vars, "t", TRACE_TYPE_CNTEXAMPLE, list);
  ASSERT_NE(tr, nullptr);
  struct Case {
    const char* name;
    int type;
    uint64_t bits;
    int width;
  } cases[] = {{"u", NUMBER_UNSIGNED_WORD, 6, 3}, {"s", NUMBER_SIGNED_WORD, 6, 3}, {"b", NUMBER_UNSIGNED_WORD, 1, 1}};
  for (const Case& c : cases) {
    node_ptr v = Trace_step_get_value(tr, Trace_first_iter(tr), NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(w.env, c.name)));
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(node_get_type(v), c.type) << c.name;
    auto word = (WordNumber_ptr)car(v);
    EXPECT_EQ(WordNumber_get_width(word), c.width) << c.name;
    EXPECT_EQ(WordNumber_get_unsigned_value(word), c.bits) << c.name;
  }
  Trace_destroy(tr);
  Mc_free_witness_path(BddEnc_get_dd_manager(w.enc()), list);
  NodeList_destroy(vars);
}

}  // namespace
