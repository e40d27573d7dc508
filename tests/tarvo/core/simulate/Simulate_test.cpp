// Simulation on small models: walks in every mode are executions of the
// model (replayed by the BDD executor), the walk stops where no successor
// exists, the interactive choice numbers states and inputs and reads the
// user's constraints and choices, and labels start new traces.
#include <gtest/gtest.h>

#include "../mc/model_env.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/simulate/simulate.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

const char* const kCounter =
    "MODULE main\nVAR\n  x : 0..3;\nIVAR\n  go : boolean;\nASSIGN\n  init(x) := 0;\n"
    "  next(x) := go ? (x + 1) mod 4 : x;\n";

bool replays(ModelEnv& m, Trace_ptr trace) {
  BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(m.fsm(), m.enc());
  BaseTraceExecutor_set_output_stream((BaseTraceExecutor_ptr)exec, m.out);
  int steps = 0;
  const bool ok = CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, trace, &steps);
  BDDCompleteTraceExecutor_destroy(exec);
  return ok;
}

Trace_ptr current_trace(ModelEnv& m) {
  TraceMgr_ptr traces = TraceMgr_of(m.env);
  return TraceMgr_get_trace_at_index(traces, TraceMgr_get_current_trace_number(traces));
}

TEST(Simulate, WalksInEveryModeAreExecutions) {
  for (int mode : {SIMULATE_DETERMINISTIC, SIMULATE_RANDOM}) {
    ModelEnv m(kCounter);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(Simulate_pick_state(m.env, nullptr, mode, false, false, nullptr), 0);
    DDMgr_ptr dd = BddEnc_get_dd_manager(m.enc());
    bdd_handle one = bdd_true(dd);
    ASSERT_EQ(Simulate_simulate(m.env, false, mode, 6, false, false, true, one), 0);
    ASSERT_EQ(Simulate_simulate(m.env, false, mode, 3, false, false, true, one), 0);
    bdd_free(dd, one);
    Trace_ptr t = current_trace(m);
    EXPECT_EQ(Trace_get_length(t), 9u);
    EXPECT_EQ(Trace_get_type(t), TRACE_TYPE_SIMULATION);
    EXPECT_TRUE(replays(m, t));
    EXPECT_NE(m.take_out().find("Simulation Starting From State 1.7"), std::string::npos);
  }
}

TEST(Simulate, ConstraintsSteerTheWalkAndAnEmptyImageStopsIt) {
  ModelEnv m(kCounter);
  ASSERT_TRUE(m.ok);
  ASSERT_EQ(Simulate_pick_state(m.env, nullptr, SIMULATE_DETERMINISTIC, false, false, nullptr), 0);
  bdd_handle go = simulate_get_constraints_from_string(m.env, "x < 2", m.enc(), false, false);
  ASSERT_NE(go, nullptr);
  // the walk must stay below 2: two steps, then no successor under the
  // shifted constraint unless x stays
  ASSERT_EQ(Simulate_simulate(m.env, true, SIMULATE_RANDOM, 4, false, false, true, go), 0);
  Trace_ptr t = current_trace(m);
  for (TraceIter it = Trace_first_iter(t); it != TRACE_END_ITER; it = TraceIter_get_next(it)) {
    NodeList_ptr sf = Trace_get_sf_vars(t);
    node_ptr v = Trace_step_get_value(t, it, (node_ptr)NodeList_get_elem_at(sf, NodeList_get_first_iter(sf)));
    ASSERT_NE(v, nullptr);
    EXPECT_LT(node_get_int(v), 2);
  }
  bdd_free(BddEnc_get_dd_manager(m.enc()), go);

  // A model whose only state has no successor.
  ModelEnv d("MODULE main\nVAR\n  b : boolean;\nINIT !b\nTRANS FALSE\n");
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(Simulate_pick_state(d.env, nullptr, SIMULATE_DETERMINISTIC, false, false, nullptr), 0);
  DDMgr_ptr dd = BddEnc_get_dd_manager(d.enc());
  bdd_handle one = bdd_true(dd);
  ASSERT_EQ(Simulate_simulate(d.env, false, SIMULATE_DETERMINISTIC, 3, false, false, true, one), 0);
  bdd_free(dd, one);
  EXPECT_EQ(d.take_err(), "No future state exists: trace not built.\nSimulation stopped at step 1.\n");
}

TEST(Simulate, ConstraintTextsAreChecked) {
  ModelEnv m(kCounter);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(simulate_get_constraints_from_string(m.env, "go", m.enc(), false, false), nullptr);
  EXPECT_NE(m.take_err().find("constraints cannot contain input variables"), std::string::npos);
  EXPECT_EQ(simulate_get_constraints_from_string(m.env, "next(x) = 1", m.enc(), false, true), nullptr);
  EXPECT_NE(m.take_err().find("constraints must be \"simple expressions\""), std::string::npos);
}

// One interactive step from the initial state x = 0 with the given answer
// lines; what it printed.
std::string interactive_step(ModelEnv& m, const char* answers) {
  EXPECT_EQ(Simulate_pick_state(m.env, nullptr, SIMULATE_DETERMINISTIC, false, false, nullptr), 0);
  m.set_input(answers);
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.enc());
  bdd_handle one = bdd_true(dd);
  EXPECT_EQ(Simulate_simulate(m.env, false, SIMULATE_INTERACTIVE, 1, true, false, true, one), 0);
  bdd_free(dd, one);
  return m.take_out();
}

TEST(Simulate, InteractiveChoiceNumbersStatesAndInputs) {
  // From x = 0 the successors are x = 0 (go FALSE) and x = 1 (go TRUE):
  // two states with one input each, numbered 0 and 1.
  ModelEnv m(kCounter);
  ASSERT_TRUE(m.ok);
  const std::string out = interactive_step(m, "7\nx\n1\n");
  EXPECT_NE(out.find("Choose a state from the above (0-1): "), std::string::npos);
  EXPECT_NE(out.find("Chosen state is: 1"), std::string::npos);
  EXPECT_NE(out.find("This state is reachable through:"), std::string::npos);
  Trace_ptr t = current_trace(m);
  EXPECT_EQ(Trace_get_length(t), 1u);
  EXPECT_TRUE(replays(m, t));
}

TEST(Simulate, InteractiveChoiceAsksAgainForEveryUnreadableChunk) {
  // The answer is read seven characters at a time: a ten-letter line is two
  // chunks, each asking again, before the valid answer 1 is taken.
  ModelEnv m(kCounter);
  ASSERT_TRUE(m.ok);
  const std::string prompt = "Choose a state from the above (0-1): ";
  EXPECT_NE(interactive_step(m, "abcdefghij\n1\n").find("\n" + prompt + prompt + prompt + "\nChosen state is: 1\n"),
            std::string::npos);
}

TEST(Simulate, LabelsStartNewTraces) {
  ModelEnv m(kCounter);
  ASSERT_TRUE(m.ok);
  ASSERT_EQ(Simulate_pick_state(m.env, nullptr, SIMULATE_DETERMINISTIC, false, false, nullptr), 0);
  DDMgr_ptr dd = BddEnc_get_dd_manager(m.enc());
  bdd_handle go = simulate_get_constraints_from_string(m.env, "x != 0 | TRUE", m.enc(), false, false);
  ASSERT_EQ(Simulate_simulate(m.env, false, SIMULATE_RANDOM, 4, false, false, true, go), 0);
  bdd_free(dd, go);
  int number = -2;
  EXPECT_EQ(Simulate_get_new_trace_no_from_label(m.env, TraceMgr_of(m.env), "9.9", &number), nullptr);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(m.take_err(), "Label \"9.9\" is invalid\n");
  ASSERT_NE(Simulate_get_new_trace_no_from_label(m.env, TraceMgr_of(m.env), "1.3", &number), nullptr);
  EXPECT_EQ(number, 1);
  Trace_ptr copy = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), 1);
  EXPECT_EQ(Trace_get_length(copy), 2u);
  EXPECT_EQ(Simulate_goto_state(m.env, TraceLabel_create((NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR), 0, 2)), 0);
  EXPECT_NE(m.take_out().find("-> State 3.3 <-"), std::string::npos);
  EXPECT_EQ(Simulate_print_current_state(m.env, true), 0);
  EXPECT_EQ(m.take_out(), "Current state is 3.3\n");
}

}  // namespace
