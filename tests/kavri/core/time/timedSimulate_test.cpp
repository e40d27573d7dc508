// Simulation of timed models on their discrete translation: picking an
// initial state, extending the run step by step or with look-ahead, the
// runs being timed traces of the model that replay on it, deadlocks, and
// the errors before a model is ready.
#include <gtest/gtest.h>

#include <string>

#include "kavri/core/time/printers/TimedPrinter.h"
#include "kavri/core/time/simulate/TimedTraceSimulate.h"
#include "kavri/core/time/timed.h"
#include "kavri/core/time/trace/TimedTrace.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "timed_env.h"

namespace {

// s = a may leave for b once c >= 1; b goes back at once. Time cannot pass
// beyond c = 3 in a, so every run goes on forever.
const char* kToggle =
    "@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock; s : {a, b};\n"
    "INIT c = 0 & s = a;\nINVAR s = a -> c <= 3;\n"
    "TRANS (s = a & c >= 1 & next(s) = b & next(c) = 0) | (s = b & next(s) = a & next(c) = c);\n";

// No discrete transition from the initial state and no time may pass.
const char* kStuck =
    "@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock; s : {a, b};\n"
    "INIT c = 0 & s = a;\nINVAR TRUE -> c <= 0;\nTRANS s = b & next(s) = a;\n";

TraceMgr_ptr traces(const TimedModel& m) { return TraceMgr_of(m.env); }

// The fixture reads the model itself: the compile status is told so.
struct ReadModel : TimedModel {
  explicit ReadModel(const char* text) : TimedModel(text) { cmp_struct_set_read_model(cmps); }
};

// The trace replays on the model and its times never decrease, increasing
// exactly on the steps left with a positive delta.
void expect_timed_run(TimedModel& m, TimedTrace_ptr run, unsigned length)
{
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(TRACE(run)->kind, TRACE_KIND_TIMED);
  EXPECT_EQ(Trace_get_length(TRACE(run)), length);
  int prev = -1;
  for (TraceIter s = Trace_first_iter(TRACE(run)); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    node_ptr t = TimedTrace_get_time(run, s);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(node_get_type(t), NUMBER) << m.text(t);
    const int now = node_get_int(t);
    EXPECT_GE(now, prev);
    prev = now;
    EXPECT_EQ(m.text(TimedTrace_get_iota(run, s)), "TRUE");
  }
  CompleteTraceExecutor_ptr exec = TraceMgr_get_complete_trace_executor(traces(m), "timed");
  ASSERT_NE(exec, nullptr);
  int steps = -2;
  EXPECT_TRUE(CompleteTraceExecutor_execute(exec, TRACE(run), &steps)) << m.take_out() << m.take_err();
}

// The timed executors work over the translator they were made for: a new
// setup replaces them with executors over the new translator, and once the
// translator is cleared they find no timed model (and touch nothing).
TEST(TimedSimulate, TimedExecutorsFollowTheirTranslator)
{
  ReadModel m(kToggle);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
  ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, "s = a", 0, false, false), 0) << m.take_err();
  auto run = (TimedTrace_ptr)TraceMgr_get_trace_at_index(traces(m), 0);
  CompleteTraceExecutor_ptr first = TraceMgr_get_complete_trace_executor(traces(m), "timed");
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  EXPECT_NE(TraceMgr_get_complete_trace_executor(traces(m), "timed"), first);
  expect_timed_run(m, run, 0);
  TimePkg_clear_time(m.env);
  m.take_err();
  int steps = -2;
  EXPECT_FALSE(CompleteTraceExecutor_execute(TraceMgr_get_complete_trace_executor(traces(m), "timed"), TRACE(run), &steps));
  EXPECT_EQ(m.take_err(), "Error: no timed model to execute the trace on\n");
  for (const char* name : {"timed", "timed_r"}) {
    EXPECT_EQ(PartialTraceExecutor_execute(TraceMgr_get_partial_trace_executor(traces(m), name), TRACE(run), nullptr,
                                           &steps),
              nullptr);
    EXPECT_EQ(m.take_err(), "Error: no timed model to execute the trace on\n") << name;
  }
}

TEST(TimedSimulate, PickStateThenSimulateGivesATimedTraceThatReplays)
{
  for (bool look_ahead : {false, true}) {
    SCOPED_TRACE(look_ahead ? "look-ahead" : "step by step");
    ReadModel m(kToggle);
    ASSERT_TRUE(m.ok) << m.take_err();
    ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
    ASSERT_TRUE(TimePkg_is_ready(m.env));
    EXPECT_FALSE(TimePkg_can_simulate(m.env));
    ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, "s = a", 0, false, false), 0) << m.take_err();
    ASSERT_TRUE(TimePkg_can_simulate(m.env));
    // The start is registered and current.
    ASSERT_EQ(TraceMgr_get_size(traces(m)), 1);
    EXPECT_EQ(TraceMgr_get_current_trace_number(traces(m)), 0);
    auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
    TimedTrace_ptr run = TimedTraceSimulate_get_timed_trace(TranslateUntime_get_trace_simulator(t));
    ASSERT_EQ(TRACE(run), TraceMgr_get_trace_at_index(traces(m), 0));
    EXPECT_EQ(Trace_get_length(TRACE(run)), 0u);
    m.take_err();

    ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, 6, look_ahead, 0, false, false, false), 0) << m.take_err();
    EXPECT_NE(m.take_err().find("Simulation is SAT (can be extended)\n"), std::string::npos);
    expect_timed_run(m, run, 6);
    // Going on extends the same trace.
    ASSERT_EQ(TimePkg_simulate(m.env, "TRUE", false, 3, look_ahead, 0, false, false, false), 0);
    expect_timed_run(m, run, 9);
    // A model left in a for more than 3 time units is not a run; nor is one
    // where b waits.
    bool left_a = false;
    for (TraceIter s = Trace_first_iter(TRACE(run)); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
      const std::string sv = m.text(Trace_step_get_value(TRACE(run), s, m.var("s")));
      left_a = left_a || sv == "b";
    }
    EXPECT_TRUE(left_a) << "nine steps from a with c <= 3 must reach b";
  }
}

// A started run is a trace of its own (not volatile) over the timed
// model's variables and then its defines, whatever their order in the
// text; the defines get their values from the discrete model's evaluator,
// also in the pieces the simulation adds.
TEST(TimedSimulate, RunsListVariablesThenDefinesWithTheirValues)
{
  const char* text =
      "@TIME_DOMAIN discrete\nMODULE main\nDEFINE late := c >= 2;\nVAR c : clock; s : {a, b};\n"
      "INIT c = 0 & s = a;\nINVAR s = a -> c <= 3;\n"
      "TRANS (s = a & c >= 1 & next(s) = b & next(c) = 0) | (s = b & next(s) = a & next(c) = c);\n";
  ReadModel m(text);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
  ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, nullptr, 0, false, false), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  TimedTrace_ptr run = TimedTraceSimulate_get_timed_trace(TranslateUntime_get_trace_simulator(t));
  ASSERT_NE(run, nullptr);
  EXPECT_FALSE(Trace_is_volatile(TRACE(run)));
  std::string names;
  NODE_LIST_FOREACH(Trace_get_symbols(TRACE(run)), it)
  {
    names += m.text((node_ptr)NodeList_get_elem_at(Trace_get_symbols(TRACE(run)), it)) + " ";
  }
  EXPECT_EQ(names, "c s late ");
  ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, 4, false, 0, false, false, false), 0) << m.take_err();
  expect_timed_run(m, run, 4);
  for (TraceIter s = Trace_first_iter(TRACE(run)); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    node_ptr c = Trace_step_get_value(TRACE(run), s, m.var("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(m.text(Trace_step_get_value(TRACE(run), s, m.var("late"))), node_get_int(c) >= 2 ? "TRUE" : "FALSE");
  }
}

// An input clock is a state of the discrete model: it advances by the
// elapsed time on every time step, also across the pieces the simulation
// joins, step by step and with look-ahead.
TEST(TimedSimulate, InputClocksAdvanceAcrossSimulatedPieces)
{
  const char* text =
      "@TIME_DOMAIN discrete\nMODULE main\nVAR s : boolean;\nIVAR ic : clock;\n"
      "INIT s;\nTRANS next(s) = !s;\n";
  for (bool look_ahead : {false, true}) {
    SCOPED_TRACE(look_ahead ? "look-ahead" : "step by step");
    ReadModel m(text);
    ASSERT_TRUE(m.ok) << m.take_err();
    ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
    ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, nullptr, 0, false, false), 0) << m.take_err();
    auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
    TimedTrace_ptr run = TimedTraceSimulate_get_timed_trace(TranslateUntime_get_trace_simulator(t));
    for (int round = 0; round < 4; ++round) {
      ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, 2, look_ahead, 0, false, false, false), 0) << m.take_err();
    }
    ASSERT_EQ(Trace_get_length(TRACE(run)), 8u);
    int timed_steps = 0;
    for (TraceIter s = Trace_first_iter(TRACE(run)); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
      TraceIter n = TraceIter_get_next(s);
      if (TraceIter_is_end(n)) break;
      node_ptr now = TimedTrace_get_time(run, s), later = TimedTrace_get_time(run, n);
      ASSERT_NE(now, nullptr);
      ASSERT_NE(later, nullptr);
      if (node_get_int(now) == node_get_int(later)) continue;
      ++timed_steps;
      node_ptr a = Trace_step_get_value(TRACE(run), s, m.var("ic"));
      node_ptr b = Trace_step_get_value(TRACE(run), n, m.var("ic"));
      ASSERT_NE(a, nullptr);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(node_get_int(b) - node_get_int(a), node_get_int(later) - node_get_int(now))
          << "ic " << m.text(a) << " -> " << m.text(b) << " over " << m.text(now) << " -> " << m.text(later);
    }
    EXPECT_GT(timed_steps, 0);
  }
}

TEST(TimedSimulate, ConstraintsRestrictStartAndSteps)
{
  ReadModel m(kToggle);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
  // Inconsistent with the initial states: no trace and nothing registered.
  EXPECT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, "s = b", 0, false, false), 1);
  EXPECT_NE(m.take_err().find("No trace: constraint and initial state are inconsistent\n"), std::string::npos);
  EXPECT_EQ(TraceMgr_get_size(traces(m)), 0);
  EXPECT_FALSE(TimePkg_can_simulate(m.env));
  EXPECT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, "s = ", 0, false, false), 1);
  EXPECT_NE(m.take_err().find("Parsing error: expected a simple expression.\n"), std::string::npos);

  ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, nullptr, 0, false, false), 0) << m.take_err();
  m.take_err();
  // From c = 0 in a the next state cannot be b (the guard needs c >= 1).
  EXPECT_EQ(TimePkg_simulate(m.env, "s = b", true, 1, false, 0, false, false, false), 0);
  EXPECT_NE(m.take_err().find("Simulation is UNSAT (deadlock found at step 1)\n"), std::string::npos);
  // A time elapse keeps s and advances c and time.
  ASSERT_EQ(TimePkg_simulate(m.env, "s = a & c = 2", true, 1, false, 0, false, false, false), 0);
  EXPECT_NE(m.take_err().find("Simulation is SAT"), std::string::npos);
  TimedTrace_ptr run = TIMED_TRACE(TraceMgr_get_trace_at_index(traces(m), 0));
  TraceIter last = Trace_last_iter(TRACE(run));
  EXPECT_EQ(m.text(TimedTrace_get_time(run, last)), "2");
  EXPECT_EQ(m.text(TimedTrace_get_delta(run, Trace_first_iter(TRACE(run)))), "2");
  // Then the discrete switch keeps the time.
  ASSERT_EQ(TimePkg_simulate(m.env, "s = b", true, 1, false, 0, false, false, false), 0);
  last = Trace_last_iter(TRACE(run));
  EXPECT_EQ(m.text(Trace_step_get_value(TRACE(run), last, m.var("s"))), "b");
  EXPECT_EQ(m.text(TimedTrace_get_time(run, last)), "2");
  expect_timed_run(m, run, 2);
  // A next constraint that does not parse gets the same message.
  m.take_err();
  EXPECT_EQ(TimePkg_simulate(m.env, "next(s) = ", true, 1, false, 0, false, true, false), 1);
  EXPECT_NE(m.take_err().find("Parsing error: expected a simple expression.\n"), std::string::npos);
}

TEST(TimedSimulate, DeadlockIsReportedWithItsStep)
{
  for (bool look_ahead : {false, true}) {
    for (int n : {1, 4}) {
      SCOPED_TRACE(std::string(look_ahead ? "look-ahead " : "step by step ") + std::to_string(n));
      ReadModel m(kStuck);
      ASSERT_TRUE(m.ok) << m.take_err();
      ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
      ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, nullptr, 0, false, false), 0) << m.take_err();
      m.take_err();
      ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, n, look_ahead, 0, false, false, false), 0);
      const std::string err = m.take_err();
      EXPECT_NE(err.find("Simulation is UNSAT (deadlock found at step 1)\n"), std::string::npos) << err;
      EXPECT_EQ(err.find("Simulation is SAT"), std::string::npos) << err;
      EXPECT_EQ(Trace_get_length(TraceMgr_get_trace_at_index(traces(m), 0)), 0u);
    }
  }
}

TEST(TimedSimulate, InconsistentInitialStatesGiveNoTrace)
{
  ReadModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR c : clock;\nINIT c = 1 & c = 2;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
  EXPECT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, nullptr, 0, false, false), 1);
  EXPECT_NE(m.take_err().find("No trace: initial state is inconsistent\n"), std::string::npos);
}

TEST(TimedSimulate, LabelledTraceBecomesTheWorkingTrace)
{
  ReadModel m(kToggle);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
  ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, nullptr, 0, false, false), 0);
  ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, 2, false, 0, false, false, false), 0);
  // A second start replaces the working trace; the label brings back the first.
  ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, nullptr, 0, false, false), 0);
  ASSERT_EQ(TraceMgr_get_size(traces(m)), 2);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), TraceLabel_create(nodes, 0, 0), nullptr, 0, false, false), 0);
  EXPECT_EQ(TraceMgr_get_current_trace_number(traces(m)), 0);
  ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, 1, false, 0, false, false, false), 0);
  EXPECT_EQ(Trace_get_length(TraceMgr_get_trace_at_index(traces(m), 0)), 3u);
  EXPECT_EQ(Trace_get_length(TraceMgr_get_trace_at_index(traces(m), 1)), 0u);
  EXPECT_EQ(TimePkg_pick_state(m.env, traces(m), TraceLabel_create(nodes, 7, 0), nullptr, 0, false, false), 1);
}

TEST(TimedSimulate, NothingRunsBeforeTheModelIsReady)
{
  ReadModel m(kToggle);
  ASSERT_TRUE(m.ok) << m.take_err();
  // Read and flattened, but neither built nor translated.
  EXPECT_FALSE(TimePkg_is_ready(m.env));
  EXPECT_FALSE(TimePkg_can_simulate(m.env));
  EXPECT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, nullptr, 0, false, false), 1);
  EXPECT_EQ(TimePkg_simulate(m.env, nullptr, false, 1, false, 0, false, false, false), 1);
  EXPECT_EQ(TraceMgr_get_size(traces(m)), 0);
  // An untimed model has no translation to simulate on.
  ReadModel plain("MODULE main\nVAR x : boolean;\n");
  ASSERT_TRUE(plain.ok) << plain.take_err();
  EXPECT_NE(TimePkg_go(plain.env), 0);
  EXPECT_FALSE(TimePkg_is_ready(plain.env));
}

// Interactive mode reads its answers from the input stream.
void answer(TimedModel& m, const char* lines)
{
  FILE* in = tmpfile();
  fputs(lines, in);
  rewind(in);
  StreamMgr_set_input_stream(StreamMgr_of(m.env), in);
}

TEST(TimedSimulate, InteractiveChoiceOffersDistinctStatesAndTheTransitionKind)
{
  ReadModel m(kToggle);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
  set_shown_states_level(OptsHandler_of(m.env), 1);
  answer(m, "\n");
  ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, nullptr, 2, false, false), 0) << m.take_err();
  std::string out = m.take_out();
  EXPECT_NE(out.find("AVAILABLE STATES"), std::string::npos) << out;
  EXPECT_NE(out.find("There's only one available state. Press Return to Proceed."), std::string::npos) << out;
  EXPECT_NE(out.find("Chosen state is: 0"), std::string::npos) << out;

  // A time elapse of 1, 2 or 3 (c <= 3 in a): three distinct states; the
  // prompt offers the "shown_states" range, a bad answer (out of the range,
  // in the range but no candidate, no number) is asked again; a line is
  // read in pieces of up to 7 characters.
  set_shown_states_level(OptsHandler_of(m.env), 5);
  answer(m, "1\n9\n4\nx\n99999992\n");
  ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, 1, false, 2, true, false, false), 0) << m.take_err();
  out = m.take_out();
  EXPECT_NE(out.find("Chosen transition type is: time elapse"), std::string::npos) << out;
  EXPECT_NE(out.find("\nChoose a state from the above (0-4): Choose a state from the above (0-4): "), std::string::npos) << out;
  EXPECT_EQ(out.find("(0-2)"), std::string::npos) << out;
  EXPECT_NE(out.find("2) -------------------------"), std::string::npos) << out;
  EXPECT_EQ(out.find("3) -------------------------"), std::string::npos) << out;
  EXPECT_NE(out.find("Chosen state is: 2"), std::string::npos) << out;
  TimedTrace_ptr run = TIMED_TRACE(TraceMgr_get_trace_at_index(traces(m), 0));
  ASSERT_EQ(Trace_get_length(TRACE(run)), 1u);
  const std::string after = m.text(TimedTrace_get_time(run, Trace_last_iter(TRACE(run))));
  EXPECT_NE(after, "0");
  EXPECT_NE(out.find("time = " + after), std::string::npos) << out;

  // A discrete choice keeps the time: from c >= 1 in a it reaches b.
  answer(m, "0\n0\n");
  ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, 1, false, 2, false, false, false), 0) << m.take_err();
  out = m.take_out();
  EXPECT_NE(out.find("Chosen transition type is: discrete"), std::string::npos) << out;
  EXPECT_NE(m.take_err().find("Simulation is SAT"), std::string::npos);
  ASSERT_EQ(Trace_get_length(TRACE(run)), 2u);
  TraceIter last = Trace_last_iter(TRACE(run));
  EXPECT_EQ(m.text(TimedTrace_get_time(run, last)), after);
  EXPECT_EQ(m.text(Trace_step_get_value(TRACE(run), last, m.var("s"))), "b");
  expect_timed_run(m, run, 2);
  // b has no invariant: a time elapse from b changes the time.
  answer(m, "1\n0\n");
  ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, 1, false, 2, false, false, false), 0) << m.take_err();
  m.take_out();
  last = Trace_last_iter(TRACE(run));
  EXPECT_NE(m.text(TimedTrace_get_time(run, last)), after);
  expect_timed_run(m, run, 3);
}

TEST(TimedSimulate, InteractiveDiscreteChoiceCanDeadlock)
{
  ReadModel m(kToggle);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
  ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, nullptr, 0, false, false), 0);
  m.take_err();
  // At c = 0 the guard c >= 1 blocks every discrete step.
  answer(m, "0\n");
  ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, 3, false, 2, false, false, false), 0);
  EXPECT_NE(m.take_err().find("Simulation is UNSAT (deadlock found at step 1)\n"), std::string::npos);
}

// A label naming a trace that is not a timed run of this model is refused
// and leaves the run being extended as it was.
TEST(TimedSimulate, LabelOfAnUntimedTraceIsRefused)
{
  ReadModel m(kToggle);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_go(m.env), 0) << m.take_err();
  ASSERT_EQ(TimePkg_pick_state(m.env, traces(m), nullptr, "s = a", 0, false, false), 0) << m.take_err();
  const int p = TraceMgr_register_trace(traces(m), Trace_create(m.st(), "plain", TRACE_TYPE_SIMULATION, NodeList_create(), false));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  EXPECT_EQ(TimePkg_pick_state(m.env, traces(m), TraceLabel_create(nodes, p, 0), nullptr, 0, false, false), 1);
  auto run = TIMED_TRACE(TraceMgr_get_trace_at_index(traces(m), 0));
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  EXPECT_EQ(TimedTraceSimulate_get_timed_trace(TranslateUntime_get_trace_simulator(t)), run);
  ASSERT_EQ(TimePkg_simulate(m.env, nullptr, false, 2, false, 0, false, false, false), 0) << m.take_err();
  expect_timed_run(m, run, 2);
}

TEST(TimedSimulate, PackageStartsUntimed)
{
  TimedModel m("MODULE main\nVAR x : boolean;\n");
  EXPECT_EQ((intptr_t)TarvoEnv_get_value(m.env, ENV_TIME_DOMAIN_TYPE), TIME_DOMAIN_UNTIMED);
  TimePkg_quit(m.env);
  EXPECT_FALSE(TarvoEnv_has_value(m.env, ENV_TIME_DOMAIN_TYPE));
}

}  // namespace
