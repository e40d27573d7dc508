// The executors of infinite traces on a lasso that carries the values of a
// state define: a define of the state belongs to its own step, so a right
// value replays and completes, a wrong one is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/time/infinite_trace/InfiniteTrace.h"
#include "kavri/core/time/infinite_trace/InfiniteTraceExecutor.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// x: 0, 1, 2, then back to 1; d := x.
const char* kModel =
    "MODULE main\nVAR x : 0..3;\nDEFINE d := x;\n"
    "ASSIGN init(x) := 0; next(x) := case x < 2 : x + 1; TRUE : 1; esac;\n";

struct Lasso {
  ModelEnv& m;
  node_ptr sym(const char* n)
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    return NodeMgr_find_node(nodes, DOT, nullptr,
                             NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, n), nullptr));
  }
  node_ptr num(int v)
  {
    return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR), NUMBER, NODE_FROM_INT(v), nullptr);
  }
  // Steps of x and d values (-1: no value), the loop (when `loop`) starting
  // at the second step: the last step stands for it, and the trace goes on
  // from the last step into the third.
  InfiniteTrace_ptr make(const std::vector<int>& xs, const std::vector<int>& ds, bool loop = true)
  {
    NodeList_ptr lang = NodeList_create();
    NodeList_append(lang, sym("x"));
    NodeList_append(lang, sym("d"));
    NodeList_ptr div = NodeList_create();
    auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
    InfiniteTrace_ptr t = InfiniteTrace_create(st, "lasso", TRACE_TYPE_CNTEXAMPLE, lang, div, false, false);
    NodeList_destroy(lang);
    NodeList_destroy(div);
    Trace_thaw(TRACE(t));
    for (size_t i = 0; i < xs.size(); ++i) {
      TraceIter s = i == 0 ? Trace_first_iter(TRACE(t)) : Trace_append_step(TRACE(t));
      if (xs[i] >= 0) Trace_step_put_value(TRACE(t), s, sym("x"), num(xs[i]));
      if (ds[i] >= 0) Trace_step_put_value(TRACE(t), s, sym("d"), num(ds[i]));
    }
    // Freezing recomputes the marks: the loop start is marked on the frozen
    // trace.
    Trace_freeze(TRACE(t));
    if (loop) Trace_step_copy_loopback(TRACE(t), TraceIter_get_next(Trace_first_iter(TRACE(t))), true);
    return t;
  }
};

TEST(InfiniteTraceExecutor, StateDefinesBelongToTheirStep)
{
  ModelEnv m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  Lasso l{m};
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  // One encoder for every execution: each resets its assertions, and the
  // loop index is there only while a loop is checked.
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(m.env, ENV_BDD_ENCODER));
  auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  struct Case {
    std::vector<int> d;
    bool replays;
  } cases[] = {
      {{-1, -1, -1, -1}, true},  // no define values
      {{0, 1, 2, 1}, true},      // the right ones
      {{0, 2, 2, 1}, false},     // wrong in the prefix
      {{0, 1, 1, 1}, false},     // wrong in the first step after the loop start
      {{0, 1, 2, 2}, false},     // wrong in the last step of the loop
  };
  for (const Case& c : cases) {
    InfiniteTrace_ptr t = l.make({0, 1, 2, 1}, c.d);
    CompleteInfiniteTraceExecutor_ptr ex = CompleteInfiniteTraceExecutor_create(fsm, enc);
    int n = -1;
    EXPECT_EQ(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(ex), TRACE(t), &n), c.replays)
        << c.d[0] << c.d[1] << c.d[2] << m.take_out();
    EXPECT_EQ(SymbTable_get_layer(st, "infinite_trace_loop_idx_layer"), nullptr);
    CompleteInfiniteTraceExecutor_destroy(ex);
    InfiniteTrace_destroy(t);
  }
  m.take_out();
  m.take_err();

  // Completion from the define values alone: x follows d in every step.
  InfiniteTrace_ptr partial = l.make({-1, -1, -1, -1}, {0, 1, 2, 1});
  PartialInfiniteTraceExecutor_ptr px = PartialInfiniteTraceExecutor_create(fsm, enc, false);
  int n = -1;
  Trace_ptr done = PartialTraceExecutor_execute(PARTIAL_TRACE_EXECUTOR(px), TRACE(partial), Trace_get_symbols(TRACE(partial)), &n);
  ASSERT_NE(done, nullptr) << m.take_out() << m.take_err();
  int i = 0;
  for (TraceIter s = Trace_first_iter(done); !TraceIter_is_end(s); s = TraceIter_get_next(s), ++i) {
    node_ptr x = Trace_step_get_value(done, s, l.sym("x"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(node_get_int(x), i == 3 ? 1 : i);
  }
  EXPECT_EQ(i, 4);
  Trace_destroy(done);
  EXPECT_EQ(SymbTable_get_layer(st, "infinite_trace_loop_idx_layer"), nullptr);
  PartialInfiniteTraceExecutor_destroy(px);
  InfiniteTrace_destroy(partial);
  // A first state that is not initial cannot be completed.
  InfiniteTrace_ptr off = l.make({1, -1, -1, -1}, {-1, -1, -1, -1});
  px = PartialInfiniteTraceExecutor_create(fsm, enc, false);
  m.take_out();
  m.take_err();
  EXPECT_EQ(PartialTraceExecutor_execute(PARTIAL_TRACE_EXECUTOR(px), TRACE(off), Trace_get_symbols(TRACE(off)), &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(m.take_err(), "Error: starting state is not initial state\n");
  EXPECT_EQ(m.take_out(), "-- Trace could not be completed.\n");
  PartialInfiniteTraceExecutor_destroy(px);
  InfiniteTrace_destroy(off);
  TruxEnc_destroy(enc);
}

// The messages count the transitions checked (the closing one of a lasso
// included, the failed one of a refused prefix included) and name the
// steps of the transition that broke (numbered from 1; the closing one of
// a trace of n steps goes from n to n + 1).
TEST(InfiniteTraceExecutor, CountsAndFailedTransitions)
{
  ModelEnv m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  Lasso l{m};
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(m.env, ENV_BDD_ENCODER));
  struct Case {
    std::vector<int> x;
    bool loop;
    std::string out;
  } cases[] = {
      {{0, 1, 2}, false, "-- Trace execution completed succesfully(2 steps performed).\n"},
      {{0, 1, 2, 1}, true, "-- Trace execution completed succesfully(4 steps performed).\n"},
      {{0, 2, 2, 1}, true, "-- Trace execution failed!(1 steps performed).\n"},
      {{0, 1, 3, 1}, true, "-- Trace execution failed!(2 steps performed).\n"},
      // the loop's transition 3 -> 4 (2 then 2) is no transition
      {{0, 1, 2, 2}, true, "transition from 3 to 4.\n"},
      // the loop's own transitions are right, the closing one from the last
      // step into the third (2 then 2) is not
      {{0, 1, 2, 1, 2}, true, "transition from 5 to 6.\n"},
  };
  for (const Case& c : cases) {
    InfiniteTrace_ptr t = l.make(c.x, std::vector<int>(c.x.size(), -1), c.loop);
    CompleteInfiniteTraceExecutor_ptr ex = CompleteInfiniteTraceExecutor_create(fsm, enc);
    int n = -1;
    CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(ex), TRACE(t), &n);
    const std::string out = m.take_out();
    // the failing turn is any the solver picks
    const std::string shown = c.out.rfind("transition", 0) == 0 ? out.substr(out.find("transition")) : out;
    EXPECT_EQ(shown, c.out) << c.x.size() << " " << out;
    if (c.out.rfind("transition", 0) == 0) {
      EXPECT_EQ(out.rfind("-- Trace execution failed!loop iteration ", 0), 0u) << out;
      // The step count given back is the failing turn, a turn of the model.
      EXPECT_GE(n, 0) << out;
      EXPECT_EQ(std::to_string(n), out.substr(41, out.find(' ', 41) - 41)) << out;
    }
    CompleteInfiniteTraceExecutor_destroy(ex);
    InfiniteTrace_destroy(t);
  }
  TruxEnc_destroy(enc);
  m.take_err();
}

// A loop that gives a diverging symbol a value that is no relation to the
// previous step (a trace read from a file may have one) is refused with a
// message; the program goes on.
TEST(InfiniteTraceExecutor, LoopValueThatIsNoRelation)
{
  ModelEnv m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  Lasso l{m};
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(m.env, ENV_BDD_ENCODER));
  InfiniteTrace_ptr t = l.make({0, 1, 2, 1}, {0, 1, 2, 1});
  infinite_trace_add_diverging_symbol(t, l.sym("x"));
  CompleteInfiniteTraceExecutor_ptr ex = CompleteInfiniteTraceExecutor_create(fsm, enc);
  int n = -1;
  EXPECT_FALSE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(ex), TRACE(t), &n));
  EXPECT_EQ(m.take_out(), "-- Trace execution failed!(the loop gives a diverging symbol a value that is no relation).\n");
  CompleteInfiniteTraceExecutor_destroy(ex);
  InfiniteTrace_destroy(t);
  TruxEnc_destroy(enc);
  m.take_err();
}

}  // namespace

namespace {

// The loop index k of a step formula becomes k + 1 everywhere, shared
// subterms once; other nodes stay as they are.
TEST(InfiniteTraceExecutor, ReplaceExprWalker)
{
  ModelEnv m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  Lasso l{m};
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto find = [&](int t, node_ptr a, node_ptr b = nullptr) { return NodeMgr_find_node(nodes, t, a, b); };
  node_ptr k = l.sym("k"), x = l.sym("x");
  node_ptr kx = find(PLUS, find(TIMES, k, l.num(3)), x);
  node_ptr e = find(AND, find(EQUAL, x, kx), find(NOT, find(EQUAL, l.sym("d"), kx)));
  node_ptr k1 = find(PLUS, k, l.num(1));
  node_ptr kx1 = find(PLUS, find(TIMES, k1, l.num(3)), x);
  EXPECT_EQ(InfiniteTraceExecutor_replace(m.env, e, k, k1),
            find(AND, find(EQUAL, x, kx1), find(NOT, find(EQUAL, l.sym("d"), kx1))));
  EXPECT_EQ(InfiniteTraceExecutor_replace(m.env, x, k, k1), x);
}

}  // namespace
