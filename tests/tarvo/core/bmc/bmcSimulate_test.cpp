// SAT-based simulation driven through its text front ends: constraints
// read from text, the interactive choice among candidate states on a
// scripted input stream, and the feasibility report of constraint texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "bmc_env.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmcSimulate.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// x starts below 3 and counts (mod 4) when the input i says so; b toggles.
const char* kCounter =
    "MODULE main\n"
    "VAR x : 0..3; b : boolean;\n"
    "IVAR i : boolean;\n"
    "INIT x < 3 & !b\n"
    "ASSIGN\n"
    "  next(x) := case i : (x + 1) mod 4; TRUE : x; esac;\n"
    "  next(b) := !b;\n";

struct Sim : BmcModel {
  Sim() : BmcModel(kCounter) {}
  BeEnc_ptr enc() const { return (BeEnc_ptr)TarvoEnv_get_value(m.env, ENV_BE_ENCODER); }
  BeFsm_ptr fsm() const { return (BeFsm_ptr)TarvoEnv_get_value(m.env, ENV_BE_FSM); }
  // A constraint from text; NULL (with the error text in *err) on failure.
  be_ptr constraint(const char* text, bool next, std::string* err = nullptr) {
    be_ptr res = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      res = next ? Bmc_Utils_next_costraint_from_string(enc(), m.enc(), text, nullptr)
                 : Bmc_Utils_simple_costraint_from_string(enc(), m.enc(), text, nullptr);
    });
    const std::string e = m.take_err();
    if (err != nullptr) *err = e;
    return ok ? res : nullptr;
  }
  // The value of x in a step of the simulation trace.
  int x_at(TraceIter step) const {
    Trace_ptr tr = bmc_simulate_get_curr_sim_trace(m.env);
    NodeList_ptr vars = Trace_get_s_vars(tr);
    NODE_LIST_FOREACH(vars, it) {
      auto v = (node_ptr)NodeList_get_elem_at(vars, it);
      node_ptr val = Trace_step_get_value(tr, step, v);
      if (val != nullptr && node_get_type(val) == NUMBER) return node_get_int(val);
    }
    return -1;
  }
};

// The x shown for candidate `n` in a listing of available states.
int shown_x(const std::string& out, int n) {
  std::smatch mt;
  const std::regex re(std::to_string(n) + "\\) -------------------------\n(?:   b = \\w+\n)?   x = (\\d)\n");
  if (!std::regex_search(out, mt, re)) return -1;
  return std::stoi(mt[1]);
}

}  // namespace

// Constraint texts: a simple expression, a next expression, and the texts
// that are refused (syntax, next() where a simple expression is wanted, a
// type error, an unknown name, a choice among values), each with the
// conversion error.
TEST(BmcSimulateText, ConstraintsFromText) {
  Sim s;
  ASSERT_TRUE(s.m.ok) << s.m.take_err();
  Be_Manager_ptr mgr = BeEnc_get_be_manager(s.enc());
  be_ptr c = s.constraint("x = 2 & !b", false);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(Be_IsTrue(mgr, c) || Be_IsFalse(mgr, c));
  EXPECT_NE(s.constraint("next(x) = x + 1", true), nullptr);
  const char* bad[][2] = {{"x = ", "simple"}, {"next(x) = 1", "simple"}, {"x = TRUE & 1", "next"},
                          {"zz = 1", "next"}, {"x + ", "next"}, {"x = {0, 1}", "simple"}};
  for (auto& t : bad) {
    SCOPED_TRACE(t[0]);
    std::string err;
    EXPECT_EQ(s.constraint(t[0], std::strcmp(t[1], "next") == 0, &err), nullptr);
    EXPECT_NE(err.find("Conversion from expression to BE (aka RBC) failed."), std::string::npos) << err;
  }
}

// Interactive picking: the candidates are the three initial states, each
// shown once; answers out of range or not numbers are asked again; the
// chosen one starts the simulation trace. A step then offers the two
// successors with the inputs that lead to them.
TEST(BmcSimulateText, InteractiveChoiceFromAScriptedInput) {
  Sim s;
  ASSERT_TRUE(s.m.ok) << s.m.take_err();
  s.m.take_out();
  s.m.set_input("7\nfoo\n2\n1\n");
  ASSERT_EQ(Bmc_Simulate_bmc_pick_state(s.m.env, nullptr, nullptr, 0, 2, false, false), 0);
  std::string out = s.m.take_out();
  EXPECT_NE(out.find("\n***************  AVAILABLE STATES  *************\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nChoose a state from the above (0-2): Choose a state from the above (0-2): "
                     "Choose a state from the above (0-2): \nChosen state is: 2\n"),
            std::string::npos)
      << out;
  std::set<int> xs{shown_x(out, 0), shown_x(out, 1), shown_x(out, 2)};
  EXPECT_EQ(xs, (std::set<int>{0, 1, 2})) << out;
  // Without show-all, b (the same in every candidate) is shown only once.
  size_t bs = 0;
  for (size_t p = out.find("   b = "); p != std::string::npos; p = out.find("   b = ", p + 1)) ++bs;
  EXPECT_EQ(bs, 1u) << out;
  Trace_ptr tr = bmc_simulate_get_curr_sim_trace(s.m.env);
  ASSERT_NE(tr, nullptr);
  const int x0 = s.x_at(Trace_first_iter(tr));
  EXPECT_EQ(x0, shown_x(out, 2));

  Be_Manager_ptr mgr = BeEnc_get_be_manager(s.enc());
  ASSERT_EQ(Bmc_StepWiseSimulation(s.m.env, s.fsm(), s.m.enc(), s.traces(), 1, Be_Truth(mgr), false, false, false, 2,
                                   true),
            1);
  out = s.m.take_out();
  EXPECT_NE(out.find("\nThis state is reachable through:\n   i = "), std::string::npos) << out;
  EXPECT_NE(out.find("Choose a state from the above (0-1): \nChosen state is: 1\n"), std::string::npos) << out;
  EXPECT_EQ((std::set<int>{shown_x(out, 0), shown_x(out, 1)}), (std::set<int>{x0, (x0 + 1) % 4})) << out;
  EXPECT_EQ(Trace_get_length(tr), 1u);
  EXPECT_EQ(s.x_at(Trace_last_iter(tr)), shown_x(out, 1));
}

// A single candidate needs only Return; an input that ends before a valid
// answer takes the first candidate.
TEST(BmcSimulateText, SingleCandidateAndEndOfInput) {
  Sim s;
  ASSERT_TRUE(s.m.ok) << s.m.take_err();
  s.m.take_out();
  s.m.set_input("\n");
  be_ptr one = s.constraint("x = 1", false);
  ASSERT_EQ(Bmc_Simulate_bmc_pick_state(s.m.env, nullptr, one, 0, 2, true, false), 0);
  EXPECT_NE(s.m.take_out().find("\nThere's only one available state. Press Return to Proceed.\nChosen state is: 0\n"),
            std::string::npos);
  Trace_ptr tr = bmc_simulate_get_curr_sim_trace(s.m.env);
  EXPECT_EQ(s.x_at(Trace_first_iter(tr)), 1);
  s.m.set_input("9\n");
  ASSERT_EQ(Bmc_Simulate_bmc_pick_state(s.m.env, nullptr, nullptr, 0, 2, true, false), 0);
  const std::string out = s.m.take_out();
  EXPECT_NE(out.find("(0-2): Choose a state from the above (0-2): \nChosen state is: 0\n"), std::string::npos) << out;
  EXPECT_EQ(s.x_at(Trace_first_iter(bmc_simulate_get_curr_sim_trace(s.m.env))), shown_x(out, 0));
}

// Picking fails with the message that names the cause; a labelled pick
// copies the trace up to the label.
TEST(BmcSimulateText, PickStateFailuresAndLabels) {
  Sim s;
  ASSERT_TRUE(s.m.ok) << s.m.take_err();
  s.m.take_out();
  EXPECT_EQ(Bmc_Simulate_bmc_pick_state(s.m.env, nullptr, s.constraint("x = 3", false), 0, 0, false, false), 1);
  EXPECT_EQ(s.m.take_err(), "No trace: constraint and initial state are inconsistent\n");
  EXPECT_EQ(bmc_simulate_get_curr_sim_trace_index(s.m.env), -1);
  ASSERT_EQ(Bmc_Simulate_bmc_pick_state(s.m.env, nullptr, nullptr, 0, 0, false, true), 0);
  EXPECT_NE(s.m.take_out().find("BMC Simulation"), std::string::npos);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(s.enc());
  ASSERT_EQ(Bmc_StepWiseSimulation(s.m.env, s.fsm(), s.m.enc(), s.traces(), 3, Be_Truth(mgr), false, false, false, 0,
                                   false),
            3);
  const int first = bmc_simulate_get_curr_sim_trace_index(s.m.env);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(s.m.env, ENV_NODE_MGR);
  ASSERT_EQ(Bmc_Simulate_bmc_pick_state(s.m.env, TraceLabel_create(nodes, first, 2), nullptr, 0, 0, false, false), 0);
  const int copy = bmc_simulate_get_curr_sim_trace_index(s.m.env);
  EXPECT_NE(copy, first);
  Trace_ptr tr = bmc_simulate_get_curr_sim_trace(s.m.env);
  EXPECT_EQ(TraceMgr_get_trace_at_index(s.traces(), copy), tr);
  EXPECT_EQ(Trace_get_length(tr), 2u);  // states 0, 1 and 2
  // b toggles, so b in the next state can never stay: with that constraint
  // the second step deadlocks.
  be_ptr b_next = s.constraint("next(b)", true);
  EXPECT_EQ(Bmc_StepWiseSimulation(s.m.env, s.fsm(), s.m.enc(), s.traces(), 3, b_next, false, false, false, 0, false),
            2);
  EXPECT_EQ(s.m.take_err(),
            "The model reached a deadlock state: iteration 1.\nThis might be due to the constraints that are too "
            "strong.\n");
}

// The feasibility report of next-expression texts from the current state
// (x chosen, b false): b must change, x may stay; as a table and as digits.
// A text that is not a next expression stops the report with its name.
TEST(BmcSimulateText, FeasibilityOfConstraintTexts) {
  Sim s;
  ASSERT_TRUE(s.m.ok) << s.m.take_err();
  ASSERT_EQ(Bmc_Simulate_bmc_pick_state(s.m.env, nullptr, s.constraint("x = 0", false), 0, 0, false, false), 0);
  s.m.take_out();
  for (bool table : {true, false}) {
    Olist_ptr texts = Olist_create();
    for (const char* t : {"next(x) = x", "next(b) = b", "next(x) = 3"}) Olist_append(texts, strdup(t));
    Olist_ptr bes = Olist_create(), exprs = Olist_create();
    ASSERT_EQ(Bmc_Simulate_bmc_simulate_check_feasible_constraints(s.m.env, texts, bes, exprs, table), 0);
    EXPECT_TRUE(Olist_is_empty(texts));
    EXPECT_EQ(Olist_get_size(bes), 3);
    EXPECT_EQ(s.m.take_out(), table ? "#num\ttruth\tconstraint\n0\t1\tnext(x) = x\n1\t0\tnext(b) = b\n"
                                      "2\t0\tnext(x) = 3\n\n"
                                    : "100\n");
    Olist_destroy(texts);
    Olist_destroy(bes);
    Olist_destroy(exprs);
  }
  Olist_ptr texts = Olist_create();
  for (const char* t : {"next(x) = x", "x = = 1", "b"}) Olist_append(texts, strdup(t));
  Olist_ptr bes = Olist_create(), exprs = Olist_create();
  EXPECT_EQ(Bmc_Simulate_bmc_simulate_check_feasible_constraints(s.m.env, texts, bes, exprs, true), 1);
  const std::string err = s.m.take_err();
  EXPECT_NE(err.find("In constraint: x = = 1\nParsing error: expected a next expression.\n"), std::string::npos)
      << err;
  EXPECT_EQ(s.m.take_out(), "");
  EXPECT_EQ(Olist_get_size(bes), 1);
  EXPECT_EQ(Olist_get_size(texts), 1);  // the rest is left to the caller
  std::free(Olist_delete_first(texts));
  Olist_destroy(texts);
  Olist_destroy(bes);
  Olist_destroy(exprs);
}
