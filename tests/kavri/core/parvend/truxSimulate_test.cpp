// SMT simulation: picked and extended traces replay through the SMT trace
// executor and follow the constraints; deadlocks stop the extension where
// the transition relation ends.
#include <gtest/gtest.h>

#include <cstring>

#include <string>

#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/sim/truxSimulate.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

struct Sim {
  Model m;
  explicit Sim(const char* text) : m(text)
  {
    if (m.ok) Trux_init_trux_encoding(m.env);
    trux_simulate_init(m.env);
  }
  ~Sim()
  {
    trux_simulate_quit(m.env);
    if (m.ok) Trux_quit_encodings(m.env);
  }
  Trace_ptr trace() const { return trux_simulate_get_curr_sim_trace(); }
  int value(const char* var, unsigned step) const
  {
    return atoi(m.print(Trace_step_get_value(trace(), Trace_ith_iter(trace(), step + 1), m.atom(var))).c_str());
  }
  // Replays the current trace on the model; its number of steps, or -1.
  int replay() const
  {
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), enc);
    int steps = -2;
    const bool ok = CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), trace(), &steps);
    SMTCompleteTraceExecutor_destroy(exec);
    TruxEnc_destroy(enc);
    return ok ? steps : -1;
  }
};

const char* const kCounter =
    "MODULE main\nVAR x : integer; s : 0..5; r : real;\nIVAR i : 0..2;\n"
    "ASSIGN init(x) := 0; next(x) := x + i; init(s) := 0; next(s) := case s < 5 : s + 1; TRUE : 0; esac;\n"
    "init(r) := 0; next(r) := r / 2 + i;\n";

TEST(TruxSimulate, StepwiseAndLookAheadTracesReplay)
{
  Sim sim(kCounter);
  ASSERT_TRUE(sim.m.ok);
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 0, false, false), 0);
  ASSERT_NE(sim.trace(), nullptr);
  EXPECT_EQ(Trace_get_length(sim.trace()), 0u);
  // Every input 2: x doubles the step number; s counts modulo 6.
  ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, "i = 2", 0, 7, true, false, false, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is SAT (can be extended)"), std::string::npos);
  ASSERT_EQ(Trace_get_length(sim.trace()), 7u);
  for (unsigned t = 0; t <= 7; ++t) {
    EXPECT_EQ(sim.value("x", t), 2 * (int)t);
    EXPECT_EQ(sim.value("s", t), (int)t % 6);
  }
  EXPECT_EQ(sim.replay(), 7);
  // Look-ahead, with a constraint over the current state read in the next.
  ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, "x < 17", 0, 4, true, true, true, false, false), 0);
  ASSERT_EQ(Trace_get_length(sim.trace()), 11u);
  for (unsigned t = 8; t <= 11; ++t) EXPECT_LT(sim.value("x", t), 17);
  EXPECT_EQ(sim.replay(), 11);
  // A constraint that cannot hold: a deadlock at the first step, the trace
  // unchanged.
  ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, "x < 0", 0, 3, true, false, true, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is UNSAT (deadlock found at step 1)"), std::string::npos);
  EXPECT_EQ(Trace_get_length(sim.trace()), 11u);
  // Feasibility from the last state.
  node_ptr cs = nullptr;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(sim.m.env, ENV_NODE_MGR);
  for (const char* c : {"next(x) = x + 3", "next(x) = x + 2", "s = 5"}) {
    cs = NodeMgr_cons(nodes, Compile_compile_nextwff_from_string(sim.m.env, sim.m.st(), c), cs);
  }
  sim.m.take_out();
  ASSERT_EQ(Parvend_simulate_check_feasable_constraints(sim.m.env, cs, StreamMgr_of(sim.m.env), false), 0);
  const int s_last = sim.value("s", 11);
  EXPECT_EQ(sim.m.take_out(), std::string("\n") + (s_last == 5 ? "1" : "0") + "10\n");
}

// A state picked from a trace label: the labelled trace up to that state
// becomes a new simulation trace, which the simulation extends from there.
TEST(TruxSimulate, PickedFromALabelGoesOnFromTheLabelledState)
{
  Sim sim(kCounter);
  ASSERT_TRUE(sim.m.ok);
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 0, false, false), 0);
  ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, "i = 2", 0, 5, true, false, false, false, false), 0);
  Trace_ptr first = sim.trace();
  sim.m.take_err();
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), "1.9", nullptr, 0, false, false), 1);
  EXPECT_EQ(sim.m.take_err(), "Label \"1.9\" is invalid\n");
  EXPECT_EQ(sim.trace(), first);
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), "1.4", nullptr, 0, false, false), 0);
  ASSERT_NE(sim.trace(), first);
  ASSERT_EQ(Trace_get_length(sim.trace()), 3u);
  EXPECT_EQ(Trace_get_length(first), 5u);
  ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, "i = 1", 0, 2, true, false, false, false, false), 0);
  ASSERT_EQ(Trace_get_length(sim.trace()), 5u);
  const int xs[] = {0, 2, 4, 6, 7, 8};
  for (unsigned t = 0; t <= 5; ++t) EXPECT_EQ(sim.value("x", t), xs[t]) << t;
  EXPECT_EQ(sim.replay(), 5);
}

TEST(TruxSimulate, DeadlocksStopTheExtension)
{
  Sim sim("MODULE main\nVAR x : integer;\nINIT x = 0\nTRANS x < 3 & next(x) = x + 1\n");
  ASSERT_TRUE(sim.m.ok);
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "x = 1", 0, false, false), 1);
  EXPECT_NE(sim.m.take_err().find("No trace: constraint and initial state are inconsistent"), std::string::npos);
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 0, false, false), 0);
  ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, nullptr, 0, 5, true, false, false, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is UNSAT (deadlock found at step 4)"), std::string::npos);
  EXPECT_EQ(Trace_get_length(sim.trace()), 3u);
  EXPECT_EQ(sim.replay(), 3);
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 0, false, false), 0);
  ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, nullptr, 0, 5, true, true, false, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is UNSAT (deadlock found at step 3)"), std::string::npos);
  EXPECT_EQ(Trace_get_length(sim.trace()), 3u);
  EXPECT_EQ(sim.replay(), 3);
  // A formula that does not parse fails the command, used or not; the
  // trace is left alone.
  EXPECT_EQ(Parvend_simulate(sim.m.env, "G (x <", nullptr, 0, 2, true, false, false, false, false), 1);
  EXPECT_EQ(Trace_get_length(sim.trace()), 3u);
}

TEST(TruxSimulate, ShiftToNextMovesStateVariablesOnly)
{
  Sim sim(kCounter);
  ASSERT_TRUE(sim.m.ok);
  TruxEnc_ptr enc = Trux_get_trux_encoding(sim.m.env);
  node_ptr e = Compile_FlattenSexp(sim.m.st(), Compile_compile_simpwff_from_string(sim.m.env, sim.m.st(), "x = 1 & i = 2"),
                                   nullptr);
  EXPECT_EQ(sim.m.print(trux_simulate_shift_state_to_next(enc, e)), "(next(x) = 1 & i = 2)");
  node_ptr n =
      Compile_FlattenSexp(sim.m.st(), Compile_compile_nextwff_from_string(sim.m.env, sim.m.st(), "next(x) = 1"), nullptr);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(sim.m.env), [&] { trux_simulate_shift_state_to_next(enc, n); }));
}

}  // namespace

namespace {

// Partial traces: a simulated trace with its inputs and the middle states
// of x removed is completed, in both modes, to a trace that replays and
// keeps every recorded value; an impossible recorded value fails.
TEST(TruxPartialExecutor, CompletesTracesThatReplay)
{
  Sim sim(kCounter);
  ASSERT_TRUE(sim.m.ok);
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 0, false, false), 0);
  ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, nullptr, 0, 6, true, false, false, false, false), 0);
  Trace_ptr full = sim.trace();
  const unsigned n = Trace_get_length(full);
  ASSERT_EQ(n, 6u);
  for (bool impossible : {false, true}) {
    Trace_ptr partial = Trace_create(sim.m.st(), "partial", TRACE_TYPE_SIMULATION, Trace_get_symbols(full), false);
    TraceIter it = Trace_first_iter(partial);
    for (unsigned t = 0; t <= n; ++t) {
      if (t > 0) it = Trace_append_step(partial);
      TraceIter src = Trace_ith_iter(full, t + 1);
      if (t % 3 == 0) Trace_step_put_value(partial, it, sim.m.atom("x"), Trace_step_get_value(full, src, sim.m.atom("x")));
      Trace_step_put_value(partial, it, sim.m.atom("s"), Trace_step_get_value(full, src, sim.m.atom("s")));
    }
    if (impossible) {
      auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(sim.m.env, ENV_NODE_MGR);
      // x grows by at most 2 a step: 100 three steps later cannot be reached.
      Trace_step_put_value(partial, Trace_ith_iter(partial, 4), sim.m.atom("x"),
                           NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(100), nullptr));
    }
    for (bool restart : {false, true}) {
      TruxEnc_ptr enc = trux_bmc_new_encoder(sim.m.bdd());
      SMTPartialTraceExecutor_ptr exec = SMTPartialTraceExecutor_create(sim.m.fsm(), enc, restart);
      int steps = -2;
      Trace_ptr done = PartialTraceExecutor_execute(PARTIAL_TRACE_EXECUTOR(exec), partial, Trace_get_symbols(full), &steps);
      const std::string out = sim.m.take_out();
      if (impossible) {
        EXPECT_EQ(done, nullptr) << restart;
        EXPECT_EQ(steps, 2) << restart;
      } else {
        ASSERT_NE(done, nullptr) << restart << out;
        EXPECT_EQ(steps, 6);
        EXPECT_EQ(Trace_get_length(done), n);
        for (unsigned t = 0; t <= n; ++t) {
          TraceIter a = Trace_ith_iter(done, t + 1), b = Trace_ith_iter(partial, t + 1);
          for (const char* v : {"x", "s"}) {
            node_ptr want = Trace_step_get_value(partial, b, sim.m.atom(v));
            if (want != nullptr) {
              EXPECT_EQ(Trace_step_get_value(done, a, sim.m.atom(v)), want) << v << "@" << t;
            }
          }
        }
        SMTCompleteTraceExecutor_ptr check = SMTCompleteTraceExecutor_create(sim.m.fsm(), enc);
        int replayed = -2;
        EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(check), done, &replayed)) << restart;
        EXPECT_EQ(replayed, 6);
        SMTCompleteTraceExecutor_destroy(check);
        Trace_destroy(done);
      }
      SMTPartialTraceExecutor_destroy(exec);
      TruxEnc_destroy(enc);
    }
    Trace_destroy(partial);
  }
}

}  // namespace

namespace {

// Feeds the lines to the simulation as the user's answers.
struct Answers {
  TarvoEnv_ptr env;
  FILE* in = tmpfile();
  FILE* old;
  Answers(TarvoEnv_ptr e, const char* lines) : env(e), old(StreamMgr_get_input_stream(StreamMgr_of(e)))
  {
    fputs(lines, in);
    rewind(in);
    StreamMgr_set_input_stream(StreamMgr_of(env), in);
  }
  ~Answers()
  {
    StreamMgr_set_input_stream(StreamMgr_of(env), old);
    fclose(in);
  }
};

// Interactive choice: the candidates differ in their state; bad answers are
// asked again; the chosen candidate becomes the trace. With one candidate
// only Return is awaited.
TEST(TruxSimulate, InteractiveChoiceAmongCandidates)
{
  Sim sim("MODULE main\nVAR x : 0..9;\nINIT x <= 2\nTRANS next(x) = x + 1 | next(x) = x + 2\n");
  ASSERT_TRUE(sim.m.ok);
  OptsHandler_set_int_option_value(OptsHandler_of(sim.m.env), "shown_states", 5);
  {
    Answers a(sim.m.env, "7\nno\n1\n");
    ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 2, true, false), 0);
  }
  std::string out = sim.m.take_out();
  EXPECT_NE(out.find("***************  AVAILABLE STATES  *************"), std::string::npos) << out;
  EXPECT_NE(out.find("2) -------------------------"), std::string::npos) << "three initial states";
  EXPECT_EQ(out.find("3) -------------------------"), std::string::npos);
  EXPECT_NE(out.find("Choose a state from the above (0-2): Choose a state from the above (0-2): Choose"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Chosen state is: 1"), std::string::npos);
  const int first = sim.value("x", 0);
  // Candidate 1 of the listing is the initial state of the trace.
  const std::string listed = "1) -------------------------\n   x = " + std::to_string(first) + "\n";
  EXPECT_NE(out.find(listed), std::string::npos) << out;
  {
    Answers a(sim.m.env, "1\n");
    ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, nullptr, 2, 1, true, false, false, true, false), 0);
  }
  out = sim.m.take_out();
  ASSERT_EQ(Trace_get_length(sim.trace()), 1u);
  EXPECT_NE(out.find("Chosen state is: 1"), std::string::npos) << out;
  EXPECT_TRUE(sim.value("x", 1) == first + 1 || sim.value("x", 1) == first + 2);
  EXPECT_EQ(sim.replay(), 1);
  OptsHandler_set_int_option_value(OptsHandler_of(sim.m.env), "shown_states", 1);
  {
    Answers a(sim.m.env, "\n");
    ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, nullptr, 2, 1, true, false, false, true, false), 0);
  }
  out = sim.m.take_out();
  EXPECT_NE(out.find("There's only one available state. Press Return to Proceed."), std::string::npos) << out;
  EXPECT_EQ(Trace_get_length(sim.trace()), 2u);
  EXPECT_EQ(sim.replay(), 2);
}

// Trace generation: every generated path has the asked length, replays, and
// differs from the paths before it in every variable at every step; the
// count stops where no more such path exists.
TEST(TruxSimulate, GeneratedTracesReplayAndDiffer)
{
  Sim sim("MODULE main\nVAR x : integer;\nIVAR i : 0..1;\nASSIGN init(x) := 0; next(x) := x + i;\n");
  ASSERT_TRUE(sim.m.ok);
  const int before = TraceMgr_get_size(sim.m.traces());
  ASSERT_EQ(Parvend_generate_traces(sim.m.env, nullptr, nullptr, 3, true, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is SAT (can be extended)"), std::string::npos);
  const int made = TraceMgr_get_size(sim.m.traces()) - before;
  // x at step 0 is always 0: a second path cannot change it, so only one.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(Trace_get_length(sim.trace()), 3u);
  EXPECT_EQ(sim.replay(), 3);
  // With a free start and three inputs there are as many paths as asked
  // (an input of two values would allow only two: inputs are blocked too).
  Sim free("MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nASSIGN next(x) := x + i;\n");
  ASSERT_TRUE(free.m.ok);
  ASSERT_EQ(Parvend_generate_traces(free.m.env, nullptr, nullptr, 3, true, false, false), 0);
  ASSERT_EQ(TraceMgr_get_size(free.m.traces()), 3);
  for (int a = 0; a < 3; ++a) {
    Trace_ptr ta = TraceMgr_get_trace_at_index(free.m.traces(), a);
    trux_simulate_set_curr_sim_trace(ta);
    EXPECT_EQ(free.replay(), 3) << a;
    for (int b = 0; b < a; ++b) {
      Trace_ptr tb = TraceMgr_get_trace_at_index(free.m.traces(), b);
      for (unsigned t = 0; t <= 3; ++t) {
        EXPECT_NE(Trace_step_get_value(ta, Trace_ith_iter(ta, t + 1), free.m.atom("x")),
                  Trace_step_get_value(tb, Trace_ith_iter(tb, t + 1), free.m.atom("x")))
            << a << " vs " << b << " at " << t;
      }
    }
  }
  ASSERT_EQ(Parvend_generate_traces(free.m.env, nullptr, "x < 0 & x > 0", 2, true, true, false), 0);
  EXPECT_NE(free.m.take_err().find("Simulation is UNSAT (deadlock found at step 0)"), std::string::npos);
}

}  // namespace

namespace {

// An LTL constraint restricts the simulated path from the next state on:
// with G (x != 2) the counter that may step by 1 or 2 never visits 2, step
// by step and with look-ahead; the monitor's layer goes at the quit. A
// constraint that cannot hold deadlocks at once.
TEST(TruxSimulate, LtlConstraintRestrictsThePath)
{
  Sim sim("MODULE main\nVAR x : integer;\nIVAR i : 1..2;\nASSIGN init(x) := 0; next(x) := x + i;\n");
  ASSERT_TRUE(sim.m.ok);
  auto monitor_layers = [&] {
    std::string names;
    NodeList_ptr all = SymbTable_get_layers(sim.m.st());
    NODE_LIST_FOREACH(all, it)
    {
      const std::string n = SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(all, it));
      // (the boolean encoding keeps the bits of a layer in a "_bool" one)
      if (n.rfind("TruxSimLayer_", 0) == 0 && n.find("_bool") == std::string::npos) names += n + " ";
    }
    return names;
  };
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 0, false, false), 0);
  // Both successors of 0 excluded: a deadlock at once, in both modes.
  for (bool look_ahead : {false, true}) {
    ASSERT_EQ(Parvend_simulate(sim.m.env, "G (x != 1 & x != 2)", nullptr, 0, 3, false, look_ahead, false, false, false), 0);
    EXPECT_NE(sim.m.take_err().find(look_ahead ? "deadlock found at step 0" : "deadlock found at step 1"), std::string::npos)
        << look_ahead;
    EXPECT_EQ(Trace_get_length(sim.trace()), 0u);
  }
  // Step-wise, the monitor starts from its INIT at every new state: with
  // its state left free after the first step, x would reach 2.
  ASSERT_EQ(Parvend_simulate(sim.m.env, "G (x != 2 & x != 5)", nullptr, 0, 4, false, false, false, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is SAT (can be extended)"), std::string::npos);
  ASSERT_EQ(Trace_get_length(sim.trace()), 4u);
  ASSERT_EQ(Parvend_simulate(sim.m.env, "G x != 8", nullptr, 0, 3, false, true, false, false, false), 0);
  ASSERT_EQ(Trace_get_length(sim.trace()), 7u);
  for (unsigned t = 0; t <= 7; ++t) {
    EXPECT_NE(sim.value("x", t), 2) << t;
    if (t <= 4) {
      EXPECT_NE(sim.value("x", t), 5) << t;
    }
    EXPECT_NE(sim.value("x", t), 8) << t;
  }
  EXPECT_EQ(sim.replay(), 7);
  const std::string kept = monitor_layers();
  EXPECT_TRUE(kept.find(' ') == kept.size() - 1) << "one monitor layer at a time: " << kept;
  ASSERT_EQ(Parvend_simulate(sim.m.env, "FALSE", nullptr, 0, 2, false, false, false, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is UNSAT (deadlock found at step 1)"), std::string::npos);
  // Look-ahead without a formula keeps the monitor FALSE left; TRUE
  // replaces it with a monitor of its own that restricts nothing.
  ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, nullptr, 0, 2, true, true, false, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is UNSAT (deadlock found at step 0)"), std::string::npos);
  ASSERT_EQ(Parvend_simulate(sim.m.env, "TRUE", nullptr, 0, 2, false, false, false, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is SAT (can be extended)"), std::string::npos);
  EXPECT_EQ(Trace_get_length(sim.trace()), 9u);
  const std::string after_true = monitor_layers();
  EXPECT_TRUE(!after_true.empty() && after_true.find(' ') == after_true.size() - 1) << after_true;
  EXPECT_EQ(sim.replay(), 9);
  // The step-wise simulation and the look-ahead number their layers apart.
  auto layer_number = [&](bool look_ahead) {
    EXPECT_EQ(Parvend_simulate(sim.m.env, "G x != 20", nullptr, 0, 0, false, look_ahead, false, false, false), 0);
    const std::string n = monitor_layers();
    return n.empty() ? -1 : atoi(n.c_str() + strlen("TruxSimLayer_"));
  };
  const int step1 = layer_number(false), ahead1 = layer_number(true);
  EXPECT_EQ(layer_number(false), step1 + 1);
  EXPECT_EQ(layer_number(true), ahead1 + 1);
  trux_simulate_quit(sim.m.env);
  EXPECT_EQ(monitor_layers(), "");
}

}  // namespace

namespace {

// PSL constraints: a formula in the LTL subset restricts the path like its
// LTL translation; a SERE must be matched from the next state on, its end
// marked by a fresh variable; branching-time PSL is refused with a message
// and leaves the trace alone. Each simulated path is checked against the
// constraint's meaning on its values, and replays on the model.
struct PslSim : Sim {
  PslSim() : Sim("MODULE main\nVAR x : integer; __sere_end_0__ : boolean;\nIVAR i : 1..2;\n"
                 "ASSIGN init(x) := 0; next(x) := x + i;\n")
  {
  }
  bool run(const std::string& psl, int steps, bool look_ahead)
  {
    // A bare SERE is no property of the grammar: it is read as the
    // operand of "always".
    const bool sere = psl[0] == '{';
    Prop_ptr p = Prop_create_from_string(m.env, (sere ? "always " + psl : psl).c_str(), Prop_Psl);
    if (p == nullptr) {
      ADD_FAILURE() << m.take_err();
      return false;
    }
    if (sere) {
      node_ptr e = Prop_get_expr(p);
      if (node_get_type(e) == CONTEXT) e = cdr(e);
      Prop_ptr s = Prop_create_partial(m.env, car(e), Prop_Psl);
      Prop_destroy(p);
      p = s;
    }
    TruxEnc_ptr enc = Trux_get_trux_encoding(m.env);
    auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
    if (look_ahead) trux_simulate_look_ahead(fsm, enc, nullptr, false, p, steps);
    else trux_simulate(fsm, enc, nullptr, false, p, steps, 0, false);
    Prop_destroy(p);
    return true;
  }
};

TEST(TruxSimulate, PslConstraintsRestrictThePath)
{
  PslSim sim;
  ASSERT_TRUE(sim.m.ok);
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 0, false, false), 0);
  // The LTL subset, step by step and with look-ahead.
  ASSERT_TRUE(sim.run("always (x != 2 & x != 5)", 4, false));
  EXPECT_NE(sim.m.take_err().find("Simulation is SAT (can be extended)"), std::string::npos);
  ASSERT_TRUE(sim.run("always (x != 9)", 3, true));
  ASSERT_EQ(Trace_get_length(sim.trace()), 7u);
  for (unsigned t = 0; t <= 7; ++t) {
    if (t <= 4) {
      EXPECT_NE(sim.value("x", t), 2) << t;
      EXPECT_NE(sim.value("x", t), 5) << t;
    }
    if (t >= 5) {
      EXPECT_NE(sim.value("x", t), 9) << t;
    }
  }
  EXPECT_EQ(sim.replay(), 7);

  // A SERE, matched from the next state on: after 3 steps x has gone up by
  // 1 and then by 2 from where it stood.
  const int x0 = sim.value("x", 7);
  sim.m.take_err();
  ASSERT_TRUE(sim.run("{x = " + std::to_string(x0 + 1) + " ; x = " + std::to_string(x0 + 3) + "}", 3, true));
  const std::string sere_err = sim.m.take_err();
  EXPECT_NE(sere_err.find("Simulation is SAT (can be extended)"), std::string::npos) << sere_err;
  ASSERT_EQ(Trace_get_length(sim.trace()), 10u);
  EXPECT_EQ(sim.value("x", 8), x0 + 1);
  EXPECT_EQ(sim.value("x", 9), x0 + 3);
  EXPECT_EQ(sim.replay(), 10);
  // The end marker takes the first free name: the model has the first.
  node_ptr taken = sim.m.atom("__sere_end_0__"), fresh = sim.m.atom("__sere_end_1__");
  EXPECT_TRUE(SymbTable_is_symbol_state_var(sim.m.st(), fresh));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(sim.m.st(), taken));
  // A SERE that cannot be matched (x cannot stay put) deadlocks.
  const int x1 = sim.value("x", 10);
  ASSERT_TRUE(sim.run("{x = " + std::to_string(x1) + "}", 2, true));
  EXPECT_NE(sim.m.take_err().find("Simulation is UNSAT (deadlock found at step"), std::string::npos);
  EXPECT_EQ(Trace_get_length(sim.trace()), 10u);

  // Branching time is refused: no monitor, the trace unchanged.
  sim.m.take_err();
  ASSERT_TRUE(sim.run("AG x != 100", 2, false));
  const std::string err = sim.m.take_err();
  EXPECT_NE(err.find("Simulation constraint refused: the PSL formula has no LTL translation"), std::string::npos) << err;
  EXPECT_EQ(err.find("Simulation is SAT"), std::string::npos) << err;
  EXPECT_EQ(Trace_get_length(sim.trace()), 10u);
  trux_simulate_quit(sim.m.env);
  EXPECT_FALSE(SymbTable_is_symbol_declared(sim.m.st(), fresh));
}

// Generated traces follow an LTL constraint through a monitor of their own,
// which goes with its layer at the end of the call.
TEST(TruxSimulate, GeneratedTracesFollowAFormula)
{
  Sim sim("MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0; next(x) := x + i;\n");
  ASSERT_TRUE(sim.m.ok);
  ASSERT_EQ(Parvend_generate_traces(sim.m.env, "G (x != 1 & x != 2)", nullptr, 3, false, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is SAT (can be extended)"), std::string::npos);
  ASSERT_GE(TraceMgr_get_size(sim.m.traces()), 1);
  for (int a = 0; a < TraceMgr_get_size(sim.m.traces()); ++a) {
    trux_simulate_set_curr_sim_trace(TraceMgr_get_trace_at_index(sim.m.traces(), a));
    EXPECT_EQ(sim.replay(), 3) << a;
    for (unsigned t = 0; t <= 3; ++t) {
      EXPECT_NE(sim.value("x", t), 1) << a << " at " << t;
      EXPECT_NE(sim.value("x", t), 2) << a << " at " << t;
    }
  }
  NodeList_ptr all = SymbTable_get_layers(sim.m.st());
  NODE_LIST_FOREACH(all, it)
  {
    EXPECT_NE(std::string(SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(all, it))).rfind("TruxSimLayer_", 0), 0u);
  }
}

}  // namespace

namespace {

// The formula text is compiled and type-checked as an LTL specification:
// an ill-typed formula fails the call before anything is simulated. A
// property of another kind restricts the path as X of its expression.
TEST(TruxSimulate, FormulaTextIsTypeCheckedAndOtherKindsRestrictFromTheNextState)
{
  Sim sim("MODULE main\nVAR x : integer;\nIVAR i : 1..2;\nASSIGN init(x) := 0; next(x) := x + i;\n");
  ASSERT_TRUE(sim.m.ok);
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 0, false, false), 0);
  sim.m.take_err();
  for (bool look_ahead : {false, true}) {
    EXPECT_EQ(Parvend_simulate(sim.m.env, "G (x + 1)", nullptr, 0, 2, false, look_ahead, false, false, false), 1);
    EXPECT_NE(sim.m.take_err().find("Type System Violation"), std::string::npos);
  }
  EXPECT_EQ(Parvend_generate_traces(sim.m.env, "G (x + 1)", nullptr, 2, false, false, false), 1);
  EXPECT_NE(sim.m.take_err().find("Type System Violation"), std::string::npos);
  // Even when the formula is not to be used.
  EXPECT_EQ(Parvend_simulate(sim.m.env, "G (x + 1)", nullptr, 0, 2, true, false, false, false, false), 1);
  EXPECT_EQ(Trace_get_length(sim.trace()), 0u);
  // An invariant x != 1 holds from the next state on: x = 0 now, then 2.
  Prop_ptr p = Prop_create_from_string(sim.m.env, "x != 1", Prop_Invar);
  ASSERT_NE(p, nullptr);
  trux_simulate((SexpFsm_ptr)TarvoEnv_get_value(sim.m.env, ENV_SEXP_FSM), Trux_get_trux_encoding(sim.m.env), nullptr, false,
                p, 1, 0, false);
  Prop_destroy(p);
  EXPECT_NE(sim.m.take_err().find("Simulation is SAT (can be extended)"), std::string::npos);
  ASSERT_EQ(Trace_get_length(sim.trace()), 1u);
  EXPECT_EQ(sim.value("x", 1), 2);
}

// Trace generation builds a monitor of its own for its formula and leaves
// the simulation's monitor alone: after it, a look-ahead without a formula
// still follows the monitor the simulation set up. Without a formula the
// generation follows no monitor.
TEST(TruxSimulate, GenerationMonitorIsLocalToTheCall)
{
  Sim sim("MODULE main\nVAR x : integer;\nIVAR i : 1..2;\nASSIGN init(x) := 0; next(x) := x + i;\n");
  ASSERT_TRUE(sim.m.ok);
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 0, false, false), 0);
  auto sim_layers = [&] {
    std::string names;
    NodeList_ptr all = SymbTable_get_layers(sim.m.st());
    NODE_LIST_FOREACH(all, it)
    {
      const std::string n = SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(all, it));
      if (n.rfind("TruxSimLayer_", 0) == 0 && n.find("_bool") == std::string::npos) names += n + " ";
    }
    return names;
  };
  // The simulation's monitor forbids x = 2.
  ASSERT_EQ(Parvend_simulate(sim.m.env, "G x != 2", nullptr, 0, 0, false, false, false, false, false), 0);
  sim.m.take_err();
  // Names the generation's numbering will meet are taken: its layer
  // skips them, and they stay as they are.
  for (int k = 1; k <= 40; ++k) {
    const std::string n = "TruxSimLayer_" + std::to_string(k);
    if (!SymbTable_has_layer(sim.m.st(), n.c_str())) SymbTable_create_layer(sim.m.st(), n.c_str(), SYMB_LAYER_POS_BOTTOM);
  }
  const std::string before = sim_layers();
  // Without a formula the generated path may go through 2: x + 2 from 0
  // is forced by asking x = 2 at step 1.
  ASSERT_EQ(Parvend_generate_traces(sim.m.env, nullptr, "next(x) = 2", 1, true, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is SAT (can be extended)"), std::string::npos);
  EXPECT_EQ(sim.value("x", 1), 2);
  // With a formula of its own, the generated paths follow it; its layer
  // goes at the end of the call, the others stay.
  ASSERT_EQ(Parvend_generate_traces(sim.m.env, "G x != 1", nullptr, 2, false, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is SAT (can be extended)"), std::string::npos);
  for (unsigned t = 0; t <= 2; ++t) EXPECT_NE(sim.value("x", t), 1) << t;
  EXPECT_EQ(sim_layers(), before);
  // A look-ahead without a formula still follows G x != 2.
  ASSERT_EQ(Parvend_simulate_pick_state(sim.m.env, sim.m.traces(), nullptr, "TRUE", 0, false, false), 0);
  ASSERT_EQ(Parvend_simulate(sim.m.env, nullptr, "next(x) = 2", 0, 1, true, true, false, false, false), 0);
  EXPECT_NE(sim.m.take_err().find("Simulation is UNSAT (deadlock found at step 0)"), std::string::npos);
}

}  // namespace
