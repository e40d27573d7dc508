// Property front ends of bounded model checking on a model read from text:
// verdict lines, property status, and the counterexample registered with
// the trace manager, replayed on the machine by the SAT trace executor.
#include "oracles.h"
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <iterator>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include "bmc_env.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcDump.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/bmc/bmcTableau.h"
#include "tarvo/core/bmc/sbmc/sbmcTableau.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/sat/SatSolver.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/bmc/bmcSimulate.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"

namespace {

const char* kModel =
    BMC_COUNTER_MODEL
    "INVARSPEC x < 3;\n"
    "INVARSPEC (x = 3 -> y);\n"
    "LTLSPEC G x < 3;\n"
    "LTLSPEC F y;\n";

// The database keeps the LTL properties before the invariants.
constexpr int kLtlFalse = 0, kLtlTrue = 1, kInvFalse = 2, kInvTrue = 3;

struct BmcEnv : BmcModel {
  explicit BmcEnv(const char* model = kModel) : BmcModel(model) {}
  // The property's trace: its length, and whether the SAT executor accepts it.
  void expect_trace(Prop_ptr p, int states) const {
    const int id = Prop_get_trace(p);
    ASSERT_GE(id, 1);
    Trace_ptr t = TraceMgr_get_trace_at_index(traces(), id - 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((int)Trace_get_length(t) + 1, states);
    expect_replays(t);
    PartialTraceExecutor_ptr partial = TraceMgr_get_partial_trace_executor(traces(), "sat_r");
    ASSERT_NE(partial, nullptr);
    const_cast<ModelEnv&>(m).take_out();  // the executor's report
  }
};

using Check = std::function<int(TarvoEnv_ptr, Prop_ptr)>;

struct InvarCase {
  const char* name;
  Check check;
  bool proves;  // whether the algorithm can prove the true invariant
  std::string true_lines;  // output for the true invariant before the verdict
  std::string false_lines;  // output for the false one before the verdict
};

TEST(BmcProp, InvariantAlgorithms) {
  const std::string none3 =
      "-- no proof or counterexample found with bound 0\n-- no proof or counterexample found with bound 1\n"
      "-- no proof or counterexample found with bound 2\n";
  const std::vector<InvarCase> cases = {
      {"zigzag", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarZigzag(e, p, 10); }, true, "", none3},
      {"dual forward", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarDual(e, p, 10, 1); }, true, "",
       none3},
      {"dual backward", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarDual(e, p, 10, 0); }, true, "",
       none3},
      {"een-sorensson", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvar_EenSorensson(e, p, 10, 0, nullptr, false); },
       true, "", none3},
      {"falsification", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarFalsification(e, p, 4, 1); },
       false, none3 + "-- no proof or counterexample found with bound 3\n-- no proof or counterexample found with bound 4\n",
       none3},
      {"falsification by 2", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarFalsification(e, p, 4, 2); },
       false,
       "-- no proof or counterexample found with bound between 0 and 1\n"
       "-- no proof or counterexample found with bound between 2 and 3\n"
       "-- no proof or counterexample found with bound between 4 and 4\n",
       "-- no proof or counterexample found with bound between 0 and 1\n"},
  };
  for (const InvarCase& c : cases) {
    SCOPED_TRACE(c.name);
    BmcEnv b;
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    b.m.take_out();
    ASSERT_EQ(c.check(b.m.env, b.prop(kInvFalse)), 0);
    const std::string fout = b.m.take_out();
    EXPECT_EQ(fout.rfind(c.false_lines + "-- invariant x < 3   is false\n-- as demonstrated", 0), 0u) << fout;
    EXPECT_EQ(Prop_get_status(b.prop(kInvFalse)), Prop_False);
    b.expect_trace(b.prop(kInvFalse), 4);
    ASSERT_EQ(c.check(b.m.env, b.prop(kInvTrue)), 0);
    std::string out = b.m.take_out();
    if (c.proves) {
      const std::string verdict = "-- invariant (x = 3 -> y)   is true\n";
      ASSERT_GE(out.size(), verdict.size());
      EXPECT_EQ(out.substr(out.size() - verdict.size()), verdict) << out;
      EXPECT_EQ(Prop_get_status(b.prop(kInvTrue)), Prop_True);
    } else {
      EXPECT_EQ(out, c.true_lines);
      EXPECT_EQ(Prop_get_status(b.prop(kInvTrue)), Prop_Unchecked);
    }
    // A decided property is left alone.
    ASSERT_EQ(c.check(b.m.env, b.prop(kInvFalse)), 0);
    EXPECT_EQ(b.m.take_out(), "");
  }
}

// A violation inside a chunk of the falsification algorithm needs no path
// to the chunk's end: here every path stops at x = 1 (no transition leaves
// it), where x = 0 is violated; a chunk of several bounds must still find
// it. Every counterexample ends at its first violated state, and the other
// algorithms agree.
TEST(BmcProp, InvariantViolationsBeforeADeadlock) {
  const char* deadlock = BMC_COUNTER_MODEL "TRANS x != 1\nINVARSPEC x = 0;\n";
  const char* counter = BMC_COUNTER_MODEL "INVARSPEC x < 1;\n";
  const std::vector<std::pair<std::string, Check>> algorithms = {
      {"falsification", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarFalsification(e, p, 6, 1); }},
      {"falsification by 2", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarFalsification(e, p, 6, 2); }},
      {"falsification by 3", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarFalsification(e, p, 6, 3); }},
      {"falsification by 7", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarFalsification(e, p, 6, 7); }},
      {"zigzag", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarZigzag(e, p, 6); }},
      {"dual forward", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarDual(e, p, 6, 1); }},
      {"dual backward", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarDual(e, p, 6, 0); }},
      {"een-sorensson",
       [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvar_EenSorensson(e, p, 6, 0, nullptr, false); }},
  };
  for (const char* model : {deadlock, counter}) {
    for (const auto& [name, check] : algorithms) {
      SCOPED_TRACE(name + (model == deadlock ? " with a deadlock" : ""));
      BmcEnv b(model);
      ASSERT_TRUE(b.m.ok) << b.m.take_err();
      b.m.take_out();
      ASSERT_EQ(check(b.m.env, b.prop(0)), 0);
      const std::string out = b.m.take_out();
      EXPECT_NE(out.find("   is false\n-- as demonstrated"), std::string::npos) << out;
      EXPECT_EQ(Prop_get_status(b.prop(0)), Prop_False);
      if (Prop_get_status(b.prop(0)) == Prop_False) b.expect_trace(b.prop(0), 2);
    }
  }
}

TEST(BmcProp, ClassicInduction) {
  BmcEnv b;
  ASSERT_TRUE(b.m.ok);
  b.m.take_out();
  ASSERT_EQ(Bmc_GenSolveInvar(b.m.env, b.prop(kInvTrue), true, 0, nullptr), 0);
  EXPECT_EQ(b.m.take_out(), "-- invariant (x = 3 -> y)   is true\n");
  EXPECT_EQ(Prop_get_status(b.prop(kInvTrue)), Prop_True);
  // x < 3 holds initially but x = 2 steps to x = 3: the induction fails,
  // the property stays unchecked and the step is shown outside the manager.
  ASSERT_EQ(Bmc_GenSolveInvar(b.m.env, b.prop(kInvFalse), true, 0, nullptr), 0);
  const std::string out = b.m.take_out();
  EXPECT_EQ(out.rfind("-- cannot prove the invariant x < 3  is true or false : the induction fails\n"
                      "-- as demonstrated by the following induction step sequence\n", 0),
            0u)
      << out;
  EXPECT_EQ(Prop_get_status(b.prop(kInvFalse)), Prop_Unchecked);
  EXPECT_EQ(TraceMgr_get_size(b.traces()), 0);
}

struct LtlCase {
  const char* name;
  Check check;
  std::string false_prefix;  // before the false verdict of G x < 3
  std::string true_out;      // the whole output for F y, bound 4
  PropStatus true_status;
};

TEST(BmcProp, LtlAlgorithms) {
  const std::string nocex =
      "-- no counterexample found with bound 0\n-- no counterexample found with bound 1\n"
      "-- no counterexample found with bound 2\n";
  const std::string upto4 = nocex + "-- no counterexample found with bound 3\n-- no counterexample found with bound 4\n";
  const std::string spec_false = "-- specification  G x < 3    is false\n";
  const std::vector<LtlCase> cases = {
      {"per bound", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveLtl(e, p, 4, BMC_ALL_LOOPBACKS, true, true, 0, nullptr); },
       nocex, upto4, Prop_Unchecked},
      {"incremental", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveLtlInc(e, p, 4, BMC_ALL_LOOPBACKS, true); },
       nocex, upto4, Prop_Unchecked},
      {"psl front end", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_Gen_check_psl_property(e, p, false, true, false, 4, BMC_ALL_LOOPBACKS); },
       nocex, upto4, Prop_Unchecked},
      {"sbmc", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_SBMCGenSolveLtl(e, p, 4, BMC_ALL_LOOPBACKS, true, true, 0, nullptr); },
       nocex, upto4, Prop_Unchecked},
      {"sbmc front end", [](TarvoEnv_ptr e, Prop_ptr p) { return Sbmc_Gen_check_psl_property(e, p, false, false, false, 4, BMC_ALL_LOOPBACKS); },
       nocex, upto4, Prop_Unchecked},
      {"sbmc incremental", [](TarvoEnv_ptr e, Prop_ptr p) { return Sbmc_zigzag_incr(e, p, 4, false, false); },
       nocex + "-- terminating with bound 3.\n", upto4 + "-- terminating with bound 4.\n", Prop_Unchecked},
  };
  for (const LtlCase& c : cases) {
    SCOPED_TRACE(c.name);
    BmcEnv b;
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    b.m.take_out();
    ASSERT_EQ(c.check(b.m.env, b.prop(kLtlFalse)), 0);
    const std::string out = b.m.take_out();
    EXPECT_EQ(out.substr(0, c.false_prefix.size() + spec_false.size()), c.false_prefix + spec_false) << out;
    EXPECT_EQ(Prop_get_status(b.prop(kLtlFalse)), Prop_False);
    b.expect_trace(b.prop(kLtlFalse), 4);
    ASSERT_EQ(c.check(b.m.env, b.prop(kLtlTrue)), 0);
    EXPECT_EQ(b.m.take_out(), c.true_out);
    EXPECT_EQ(Prop_get_status(b.prop(kLtlTrue)), c.true_status);
  }
}

TEST(BmcProp, IncrementalSbmcProvesWithTheCompletenessCheck) {
  BmcEnv b;
  ASSERT_TRUE(b.m.ok);
  b.m.take_out();
  ASSERT_EQ(Sbmc_zigzag_incr(b.m.env, b.prop(kLtlTrue), 10, false, true), 0);
  const std::string out = b.m.take_out();
  EXPECT_EQ(out.rfind("-- could not terminate yet with bound 0\n-- no counterexample found with bound 0\n", 0), 0u)
      << out;
  EXPECT_NE(out.find(".\n-- specification  F y    is true\n"), std::string::npos) << out;
  EXPECT_EQ(Prop_get_status(b.prop(kLtlTrue)), Prop_True);
}

// Zig-zag induction on a good initial state A that only steps to itself, a
// good state C that steps to itself and to the bad state D: the step query
// finds C, D at bound 1, and at bound 2 the paths of three states need
// states 0 and 1 to differ, so C, C, D is gone and the invariant is proved.
// With bound 1 the run ends undecided; with bound -1 it does nothing.
TEST(BmcProp, ZigzagProvesWhenLoopFreePathsRunOut) {
  const char* model =
      "MODULE main\nVAR s : {sa, sc, sd};\nINIT s = sa\n"
      "TRANS (s = sa -> next(s) = sa) & (s = sc -> next(s) in {sc, sd}) & (s = sd -> next(s) = sd)\n"
      "INVARSPEC s != sd;\nINVARSPEC s = sa | s != sa;\n";
  const std::string none0 = "-- no proof or counterexample found with bound 0\n";
  const std::string none1 = "-- no proof or counterexample found with bound 1\n";
  struct Case {
    int prop, k;
    std::string out;
    PropStatus status;
  };
  const Case cases[] = {
      {0, 5, none0 + none1 + "-- invariant s != sd   is true\n", Prop_True},
      {0, 1, none0 + none1, Prop_Unchecked},
      {0, -1, "", Prop_Unchecked},
      // A tautology at j = 0 is proved by the step query alone.
      {1, 0, "-- invariant (s = sa | s != sa)   is true\n", Prop_True},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    BmcEnv b(model);
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    b.m.take_out();
    ASSERT_EQ(Bmc_GenSolveInvarZigzag(b.m.env, b.prop(c.prop), c.k), 0);
    EXPECT_EQ(b.m.take_out(), c.out);
    EXPECT_EQ(Prop_get_status(b.prop(c.prop)), c.status);
  }
}

// With a single loopback l, state l equals state k, so the state after k is
// state l + 1: on the toggle path 0, 1, 0 looping at 0, X x holds at the
// last state, and the true property gets no counterexample from either
// tableau, while a false one does.
TEST(BmcProp, SingleLoopbackContinuesAfterTheLoopState) {
  const char* model =
      "MODULE main\n"
      "VAR x : boolean;\n"
      "ASSIGN init(x) := FALSE; next(x) := !x;\n"
      "LTLSPEC G (!x -> X x);\n"
      "LTLSPEC G (!x -> X !x);\n";
  for (bool sbmc : {false, true}) {
    BmcEnv b(model);
    ASSERT_TRUE(b.m.ok);
    b.m.take_out();
    auto check = [&](Prop_ptr p) {
      return sbmc ? Bmc_SBMCGenSolveLtl(b.m.env, p, 2, 0, false, true, 0, nullptr)
                  : Bmc_GenSolveLtl(b.m.env, p, 2, 0, false, true, 0, nullptr);
    };
    ASSERT_EQ(check(b.prop(0)), 0);
    EXPECT_EQ(Prop_get_status(b.prop(0)), Prop_Unchecked) << sbmc;
    EXPECT_EQ(b.m.take_out(), "-- no counterexample found with bound 2 and loop at 0\n") << sbmc;
    ASSERT_EQ(check(b.prop(1)), 0);
    EXPECT_EQ(Prop_get_status(b.prop(1)), Prop_False) << sbmc;
    b.m.take_out();
  }
}

// The undecided LTL line names a single loopback by its relative text.
TEST(BmcProp, LtlLinesNameTheRelativeLoopback) {
  struct Case {
    int k, loop;
    const char* line;
  };
  const Case cases[] = {
      {15, 12, "-- no counterexample found with bound 15 and loop at 12\n"},
      {20, -12, "-- no counterexample found with bound 20 and loop at -12\n"},
      {4, BMC_NO_LOOPBACK, "-- no counterexample found with bound 4 and no loop\n"},
      {4, BMC_ALL_LOOPBACKS, "-- no counterexample found with bound 4\n"},
  };
  for (const Case& c : cases) {
    BmcEnv b;
    ASSERT_TRUE(b.m.ok);
    b.m.take_out();
    ASSERT_EQ(Bmc_GenSolveLtlInc(b.m.env, b.prop(kLtlTrue), c.k, c.loop, false), 0);
    EXPECT_EQ(b.m.take_out(), c.line);
  }
}

// Without the cone of influence and without a boolean machine in the
// environment the property has no machine of its own: the loop-free path
// constraints then compare every state variable of the encoding.
TEST(BmcProp, ZigzagWithoutABooleanMachineComparesEveryStateVariable) {
  BmcEnv b;
  ASSERT_TRUE(b.m.ok);
  unset_cone_of_influence(OptsHandler_of(b.m.env));
  void* machine = TarvoEnv_remove_value(b.m.env, ENV_BOOL_FSM);
  b.m.take_out();
  ASSERT_EQ(Bmc_GenSolveInvarZigzag(b.m.env, b.prop(kInvTrue), 5), 0);
  EXPECT_EQ(b.m.take_out(),
            "-- no proof or counterexample found with bound 0\n-- invariant (x = 3 -> y)   is true\n");
  EXPECT_EQ(Prop_get_status(b.prop(kInvTrue)), Prop_True);
  TarvoEnv_set_value(b.m.env, ENV_BOOL_FSM, machine);
}

TEST(BmcProp, RefusalsAndSkippedBounds) {
  BmcEnv b;
  ASSERT_TRUE(b.m.ok);
  b.m.take_out();
  b.m.take_err();
  EXPECT_EQ(Bmc_Gen_check_psl_property(b.m.env, b.prop(kInvFalse), false, true, false, 4, BMC_ALL_LOOPBACKS), 1);
  EXPECT_EQ(b.m.take_err(), "BMC can be used only with Psl/ltl properties.\n");
  // A single loopback 3 does not fit bounds up to 3: every bound is skipped.
  ASSERT_EQ(Bmc_GenSolveLtlInc(b.m.env, b.prop(kLtlTrue), 3, 3, true), 0);
  EXPECT_EQ(b.m.take_out(), "");
  EXPECT_NE(b.m.take_err().find("\nWarning: problem with bound 3 and loopback 3 is not allowed: skipped\n"),
            std::string::npos);
  EXPECT_EQ(Prop_get_status(b.prop(kLtlTrue)), Prop_Unchecked);
}

// The incremental LTL check makes its solver first: without one it says so
// and leaves the property as it was. The option accepts only the names of
// solvers there are, so the test puts a plain option in its place.
TEST(BmcProp, IncrementalLtlWithoutItsSolver) {
  BmcEnv b;
  ASSERT_TRUE(b.m.ok);
  OptsHandler_ptr opts = OptsHandler_of(b.m.env);
  ASSERT_TRUE(OptsHandler_unregister_option(opts, "sat_solver"));
  ASSERT_TRUE(OptsHandler_register_user_option(opts, "sat_solver", "nosuchsat"));
  b.m.take_out();
  b.m.take_err();
  EXPECT_EQ(Bmc_GenSolveLtlInc(b.m.env, b.prop(kLtlFalse), 3, BMC_ALL_LOOPBACKS, true), 1);
  EXPECT_EQ(b.m.take_out(), "");
  EXPECT_EQ(b.m.take_err(), "Incremental sat solver 'nosuchsat' is not available.\n");
  EXPECT_EQ(Prop_get_status(b.prop(kLtlFalse)), Prop_Unchecked);
  EXPECT_EQ(Prop_get_trace(b.prop(kLtlFalse)), 0);
  // The non-incremental check finds out once the problem of its bound is
  // built, and leaves no loopback labels behind.
  EXPECT_EQ(Bmc_GenSolveLtl(b.m.env, b.prop(kLtlFalse), 3, BMC_ALL_LOOPBACKS, false, true, 0, nullptr), 1);
  EXPECT_EQ(b.m.take_out(), "");
  EXPECT_EQ(b.m.take_err(), "Non-incremental sat solver 'nosuchsat' is not available.\n");
  EXPECT_EQ(Prop_get_status(b.prop(kLtlFalse)), Prop_Unchecked);
  Vector_ptr loops = (Vector_ptr)TarvoEnv_get_value(b.m.env, ENV_BMC_LOOPVAR);
  ASSERT_NE(loops, nullptr);
  EXPECT_EQ(loops->size, 0u);
}

// Generation without solving writes one DIMACS file per bound, named by
// the template, and leaves the property unchecked.
TEST(BmcProp, DumpsWithoutSolving) {
  BmcEnv b;
  ASSERT_TRUE(b.m.ok);
  b.m.take_out();
  char dir[] = "/tmp/zelk_bmcdump_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string tmpl = std::string(dir) + "/p@n_k@k_l@l@@";
  ASSERT_EQ(Bmc_GenSolveLtl(b.m.env, b.prop(kLtlFalse), 2, BMC_ALL_LOOPBACKS, true, false, BMC_DUMP_DIMACS,
                            tmpl.c_str()),
            0);
  EXPECT_EQ(b.m.take_out(), "");
  EXPECT_EQ(Prop_get_status(b.prop(kLtlFalse)), Prop_Unchecked);
  for (int k = 0; k <= 2; ++k) {
    std::ifstream f(std::string(dir) + "/p0_k" + std::to_string(k) + "_l*@.dimacs");
    std::string first;
    EXPECT_TRUE(std::getline(f, first)) << k;
    EXPECT_EQ(first.rfind("c ", 0), 0u) << first;
  }
  ASSERT_EQ(Bmc_GenSolveInvar(b.m.env, b.prop(kInvTrue), false, BMC_DUMP_DIMACS, tmpl.c_str()), 0);
  EXPECT_TRUE(std::ifstream(std::string(dir) + "/p3_k1_lX@.dimacs").good());
  // Without solving, the bounds are still announced and those a single
  // loopback does not fit are skipped with their warning.
  b.m.take_err();
  ASSERT_EQ(Bmc_GenSolveLtl(b.m.env, b.prop(kLtlTrue), 2, 1, true, false, BMC_DUMP_DIMACS, tmpl.c_str()), 0);
  EXPECT_EQ(b.m.take_out(), "");
  EXPECT_EQ(b.m.take_err(),
            "\nWarning: problem with bound 0 and loopback 1 is not allowed: skipped\n"
            "\nWarning: problem with bound 1 and loopback 1 is not allowed: skipped\n");
  EXPECT_FALSE(std::ifstream(std::string(dir) + "/p1_k1_l1@.dimacs").good());
  EXPECT_TRUE(std::ifstream(std::string(dir) + "/p1_k2_l1@.dimacs").good());
  EXPECT_EQ(Prop_get_status(b.prop(kLtlTrue)), Prop_Unchecked);
  EXPECT_EQ(system((std::string("rm -rf '") + dir + "'").c_str()), 0);
}

}  // namespace

// Counterexamples from a solver's model: a named counterexample trace of
// k+1 states that follows the model, announced, registered and printed.
TEST(BmcUtils, CounterexampleFromSolverModel) {
  BmcEnv b;
  ASSERT_TRUE(b.m.ok) << b.m.take_err();
  b.m.take_out();
  auto be_enc = (BeEnc_ptr)TarvoEnv_get_value(b.m.env, ENV_BE_ENCODER);
  auto be_fsm = (BeFsm_ptr)TarvoEnv_get_value(b.m.env, ENV_BE_FSM);
  SatSolver_ptr solver = Sat_CreateNonIncSolver(b.m.env, get_sat_solver(OptsHandler_of(b.m.env)));
  ASSERT_NE(solver, nullptr);
  be_ptr problem = Bmc_Model_GetPathWithInit(be_fsm, 3);
  Bmc_Utils_add_be_into_non_inc_solver_positively(solver, problem, be_enc,
                                                  get_rbc2cnf_algorithm(OptsHandler_of(b.m.env)));
  ASSERT_EQ(SatSolver_solve_all_groups(solver), SAT_RESULT_SATISFIABLE);
  NodeList_ptr symbols = SexpFsm_get_symbols_list(SEXP_FSM(b.bfsm));

  Trace_ptr plain = Bmc_Utils_generate_cntexample(be_enc, solver, problem, 3, "plain", symbols);
  EXPECT_EQ(Trace_get_type(plain), TRACE_TYPE_CNTEXAMPLE);
  EXPECT_STREQ(Trace_get_desc(plain), "plain");
  EXPECT_EQ(Trace_get_length(plain), 3u);
  EXPECT_EQ(b.m.take_out(), "");
  Trace_destroy(plain);

  const int before = TraceMgr_get_size(b.traces());
  Trace_ptr shown = Bmc_Utils_generate_and_print_cntexample(be_enc, b.traces(), solver, problem, 3, "shown", symbols);
  ASSERT_EQ(TraceMgr_get_size(b.traces()), before + 1);
  EXPECT_EQ(TraceMgr_get_trace_at_index(b.traces(), before), shown);
  const std::string out = b.m.take_out();
  const std::string head = "-- as demonstrated by the following execution sequence\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_NE(out.find("shown"), std::string::npos) << out;
  // x counts 0, 1, 2, 3 on the only path: the one numeric symbol.
  int numeric = 0;
  NODE_LIST_FOREACH(symbols, it) {
    auto sym = (node_ptr)NodeList_get_elem_at(symbols, it);
    node_ptr v = Trace_step_get_value(shown, Trace_ith_iter(shown, 4), sym);
    if (v != nullptr && node_get_type(v) == NUMBER) {
      ++numeric;
      EXPECT_EQ(node_get_int(v), 3);
    }
  }
  EXPECT_EQ(numeric, 1);
  b.expect_replays(shown);
  b.m.take_out();
  SatSolver_destroy(solver);

  // A model that also assigns an untimed state variable (no step of the
  // path) gives the same trace: the literal is passed over.
  SatSolver_ptr untimed = Sat_CreateNonIncSolver(b.m.env, get_sat_solver(OptsHandler_of(b.m.env)));
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  be_ptr u = BeEnc_index_to_var(be_enc, BeEnc_get_first_untimed_var_index(be_enc, BE_VAR_TYPE_CURR));
  be_ptr with_u = Be_And(mgr, problem, u);
  Bmc_Utils_add_be_into_non_inc_solver_positively(untimed, with_u, be_enc,
                                                  get_rbc2cnf_algorithm(OptsHandler_of(b.m.env)));
  ASSERT_EQ(SatSolver_solve_all_groups(untimed), SAT_RESULT_SATISFIABLE);
  Trace_ptr t = Bmc_Utils_generate_cntexample(be_enc, untimed, with_u, 3, "untimed", symbols);
  EXPECT_EQ(Trace_get_length(t), 3u);
  b.expect_replays(t);
  b.m.take_out();
  Trace_destroy(t);
  SatSolver_destroy(untimed);
}

namespace {

// a, b and c keep their free initial values, so G a holds exactly on the
// runs where a starts true.
const char* kFrozenish =
    "MODULE main\n"
    "VAR a : boolean; b : boolean; c : boolean;\n"
    "ASSIGN next(a) := a; next(b) := b; next(c) := c;\n"
    "LTLSPEC G a;\n";

// With a | b initially, "a" fails only where b holds: assuming !b proves it
// from the initial condition alone; c is never mentioned before the search.
const char* kInitAB =
    "MODULE main\n"
    "VAR a : boolean; b : boolean; c : boolean;\n"
    "INIT a | b;\n"
    "LTLSPEC a;\n";

struct AssumeRun {
  BmcEnv b;
  explicit AssumeRun(const char* model = kFrozenish) : b(model) {
    init_vars();
  }
  std::map<std::string, node_ptr> vars;
  void init_vars() {
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(b.m.env, ENV_WFF_PRINTER);
    NodeList_ptr symbols = SexpFsm_get_symbols_list(SEXP_FSM(b.bfsm));
    NODE_LIST_FOREACH(symbols, it) {
      auto sym = (node_ptr)NodeList_get_elem_at(symbols, it);
      char* text = sprint_node(printer, sym);
      vars[text] = sym;
      std::free(text);
    }
  }
  node_ptr lit(const std::string& text) {
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(b.m.env, ENV_NODE_MGR);
    if (text[0] == '!') return NodeMgr_find_node(nodes, NOT, vars.at(text.substr(1)), nullptr);
    return vars.at(text);
  }
  // Runs G a under the assumptions; the conflict as "name" / "!name" texts,
  // or {"<unset>"} when the run did not write it.
  std::vector<std::string> run(const std::vector<std::string>& assumed, int max_k, PropStatus want) {
    Slist_ptr as = Slist_create();
    for (const std::string& t : assumed) Slist_push(as, lit(t));
    Slist_reverse(as);  // the given order
    Slist_ptr conflict = nullptr;
    EXPECT_EQ(Sbmc_zigzag_incr_assume(b.m.env, b.prop(0), max_k, false, true, as, &conflict), 0);
    EXPECT_EQ(Prop_get_status(b.prop(0)), want) << b.m.take_out();
    Slist_destroy(as);
    if (conflict == nullptr) return {"<unset>"};
    std::vector<std::string> out;
    for (Siter it = Slist_first(conflict); !Siter_is_end(it); it = Siter_next(it)) {
      auto n = (node_ptr)Siter_element(it);
      const bool neg = node_get_type(n) == NOT;
      for (auto& [text, v] : vars) {
        if (v == (neg ? car(n) : n)) out.push_back((neg ? "!" : "") + text);
      }
    }
    Slist_destroy(conflict);
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

// Under assumptions: a proof names assumptions that suffice (re-proving
// with them alone succeeds) and always includes the one that matters;
// irrelevant or contrary assumptions give no proof and leave the conflict
// unwritten.
TEST(SbmcIncrAssume, ProofsRestOnSufficientAssumptions) {
  std::vector<std::string> conflict;
  {
    AssumeRun r;
    ASSERT_TRUE(r.b.m.ok) << r.b.m.take_err();
    conflict = r.run({"!c", "a", "b"}, 5, Prop_True);
    EXPECT_NE(std::find(conflict.begin(), conflict.end(), "a"), conflict.end());
    for (const std::string& t : conflict) EXPECT_TRUE(t == "a" || t == "b" || t == "!c") << t;
  }
  {
    AssumeRun r;
    EXPECT_NE(r.run(conflict, 5, Prop_True), std::vector<std::string>{"<unset>"});
  }
  {
    AssumeRun r;
    EXPECT_EQ(r.run({"!a"}, 5, Prop_False), std::vector<std::string>{"<unset>"});
    const std::string out = r.b.m.take_out();
    EXPECT_NE(out.find("-- terminating with bound 0.\n"), std::string::npos) << out;
  }
  {
    AssumeRun r;  // b and c say nothing about a: a counterexample
    EXPECT_EQ(r.run({"b", "!c"}, 5, Prop_False), std::vector<std::string>{"<unset>"});
  }
  {
    AssumeRun r;  // no proof within a negative bound, no output but the end
    EXPECT_EQ(r.run({"a"}, -1, Prop_Unchecked), std::vector<std::string>{"<unset>"});
    EXPECT_EQ(r.b.m.take_out(), "-- terminating with bound -1000.\n");
  }
  {
    // Refuted by the initial condition and !b at bound 0: exactly !b.
    AssumeRun r(kInitAB);
    ASSERT_TRUE(r.b.m.ok) << r.b.m.take_err();
    EXPECT_EQ(r.run({"c", "!b"}, 5, Prop_True), std::vector<std::string>{"!b"});
  }
}


namespace {

// x stays at a or b; from c it moves to d (bad) when the input allows, else
// stays at c; d stays. c and d are unreachable. y toggles on its own and
// takes no part in x's behaviour. f is frozen.
const char* kUniq =
    "MODULE main\n"
    "VAR x : {a, b, c, d}; y : boolean;\n"
    "IVAR i : boolean;\n"
    "FROZENVAR f : boolean;\n"
    "ASSIGN\n"
    "  init(x) := a;\n"
    "  next(x) := case x = c & i : d; TRUE : x; esac;\n"
    "  init(y) := FALSE;\n"
    "  next(y) := !y;\n"
    "INVARSPEC x != d;\n"
    "LTLSPEC G x != d;\n";

std::vector<std::string> var_names(TarvoEnv_ptr env, BeEnc_ptr enc, lsList list) {
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  std::vector<std::string> out;
  lsGen gen = lsStart(list);
  lsGeneric v;
  while (lsNext(gen, &v, nullptr) == lsStatusOk) {
    char* text = sprint_node(printer, BeEnc_var_to_name(enc, (be_ptr)v));
    out.push_back(text);
    std::free(text);
  }
  lsFinish(gen);
  return out;
}

}  // namespace

// The simple-path constraints compare the listed variables only: the state
// variables of the machine, bits for scalars, no inputs, no frozen ones.
// Leaving y out proves the invariant one bound earlier (the path c, c, d
// repeats x, while y alternating makes its states differ), with the same
// verdict; the property layer lists its own machine's variables, so with
// the cone of influence (x alone) it proves at bound 2 and without at 3.
TEST(BmcUniqueness, ListsDecideWhichStatesDiffer) {
  BmcEnv b(kUniq);
  ASSERT_TRUE(b.m.ok) << b.m.take_err();
  b.m.take_out();
  auto enc = (BeEnc_ptr)TarvoEnv_get_value(b.m.env, ENV_BE_ENCODER);
  auto fsm = (BeFsm_ptr)TarvoEnv_get_value(b.m.env, ENV_BE_FSM);
  lsList all = Bmc_Utils_get_vars_list_for_uniqueness_fsm(enc, SEXP_FSM(b.bfsm));
  const std::vector<std::string> names = var_names(b.m.env, enc, all);
  ASSERT_EQ(names.size(), 3u) << testing::PrintToString(names);
  EXPECT_EQ(std::count(names.begin(), names.end(), "y"), 1);
  lsList xs = lsCreate();
  {
    lsGen gen = lsStart(all);
    lsGeneric v;
    for (size_t k = 0; lsNext(gen, &v, nullptr) == lsStatusOk; ++k) {
      EXPECT_TRUE(names[k] == "y" || names[k].rfind("x", 0) == 0) << names[k];
      if (names[k] != "y") lsNewEnd(xs, v, nullptr);
    }
    lsFinish(gen);
  }
  node_ptr p = Compile_detexpr2bexpr(b.m.enc(), Prop_get_expr_core(b.prop(1)));
  struct Run {
    const char* name;
    std::function<int(BmcCheckResult*)> run;
  };
  const std::vector<Run> engines = {
      {"zigzag", [&](BmcCheckResult* r) { return Bmc_Check_InvarZigzag(fsm, p, 10, "Zsat", r); }},
      {"een-sorensson", [&](BmcCheckResult* r) { return Bmc_Check_InvarEenSorensson(fsm, p, 10, false, "Zsat", r); }},
      {"dual forward", [&](BmcCheckResult* r) { return Bmc_Check_InvarDual(fsm, p, 10, 1, "Zsat", r); }},
  };
  for (const Run& e : engines) {
    SCOPED_TRACE(e.name);
    for (lsList list : {(lsList) nullptr, all, xs}) {
      BmcCheckResult r;
      r.uniqueness_vars = list;
      ASSERT_EQ(e.run(&r), 0);
      EXPECT_EQ(r.verdict, BMC_VERDICT_TRUE);
      EXPECT_EQ(r.bound, list == xs ? 2 : 3);
      Bmc_CheckResult_clear(&r);
    }
  }
  lsDestroy(xs, nullptr);
  lsDestroy(all, nullptr);

  const std::string bounds01 =
      "-- no proof or counterexample found with bound 0\n-- no proof or counterexample found with bound 1\n";
  const std::string verdict = "-- invariant x != d   is true\n";
  ASSERT_EQ(Bmc_GenSolveInvarZigzag(b.m.env, b.prop(1), 10), 0);
  EXPECT_EQ(b.m.take_out(), bounds01 + "-- no proof or counterexample found with bound 2\n" + verdict);
  ASSERT_EQ(Sbmc_zigzag_incr(b.m.env, b.prop(0), 10, false, true), 0);
  const std::string all_out = b.m.take_out();
  BmcEnv c(kUniq);
  ASSERT_TRUE(c.m.ok);
  c.m.take_out();
  set_cone_of_influence(OptsHandler_of(c.m.env));
  ASSERT_EQ(Bmc_GenSolveInvarZigzag(c.m.env, c.prop(1), 10), 0);
  EXPECT_EQ(c.m.take_out(), bounds01 + verdict);
  EXPECT_EQ(Prop_get_status(c.prop(1)), Prop_True);
  // Incremental SBMC compares the same variables (and the formula's) in
  // its completeness check: with the cone it terminates earlier.
  ASSERT_EQ(Sbmc_zigzag_incr(c.m.env, c.prop(0), 10, false, true), 0);
  const std::string cone_out = c.m.take_out();
  EXPECT_EQ(Prop_get_status(b.prop(0)), Prop_True) << all_out;
  EXPECT_EQ(Prop_get_status(c.prop(0)), Prop_True) << cone_out;
  auto terminating = [](const std::string& out) {
    const size_t at = out.find("-- terminating with bound ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 26);
  };
  EXPECT_LT(terminating(cone_out), terminating(all_out)) << all_out << cone_out;
  EXPECT_GE(terminating(cone_out), 0);
}

namespace {

// cadical's exit status on a DIMACS file: 10 satisfiable, 20 unsatisfiable.
int peer_answer(const std::string& file) {
  const int rc = std::system(("cadical -q '" + file + "' >/dev/null 2>&1").c_str());
  return WEXITSTATUS(rc);
}

}  // namespace

// Een-Sorensson writes the base and the step problem of every bound before
// solving it, to the template's name followed by "_base" and "_step" (the
// bound given to the name is always 1, so later bounds overwrite earlier
// ones). The files left are those of the deciding bound: the peer solver
// finds the counterexample of the false invariant in the base file and
// refutes both problems of the proved one. The verdicts do not change.
TEST(BmcProp, EenSorenssonWritesBaseAndStepProblems) {
  if (!zelk_test::have_oracle("cadical")) GTEST_SKIP() << "cadical not installed";
  BmcEnv b;
  ASSERT_TRUE(b.m.ok);
  b.m.take_out();
  char dir[] = "/tmp/zelk_esdump_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string tmpl = std::string(dir) + "/es_p@n_k@k";
  ASSERT_EQ(Bmc_GenSolveInvar_EenSorensson(b.m.env, b.prop(kInvFalse), 10, BMC_DUMP_DIMACS, tmpl.c_str(), false), 0);
  std::string out = b.m.take_out();
  EXPECT_NE(out.find("-- invariant x < 3   is false\n"), std::string::npos) << out;
  const std::string p2 = std::string(dir) + "/es_p2_k1";
  EXPECT_EQ(peer_answer(p2 + "_base.dimacs"), 10);
  EXPECT_EQ(peer_answer(p2 + "_step.dimacs"), 10);
  std::ifstream base(p2 + "_base.dimacs");
  const std::string text((std::istreambuf_iterator<char>(base)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("c @@@@@ Time 1\n"), std::string::npos);
  EXPECT_EQ(text.find("c @@@@@ Time 2\n"), std::string::npos);

  ASSERT_EQ(Bmc_GenSolveInvar_EenSorensson(b.m.env, b.prop(kInvTrue), 10, BMC_DUMP_DIMACS, tmpl.c_str(), true), 0);
  out = b.m.take_out();
  EXPECT_NE(out.find("-- invariant (x = 3 -> y)   is true\n"), std::string::npos) << out;
  const std::string p3 = std::string(dir) + "/es_p3_k1";
  EXPECT_EQ(peer_answer(p3 + "_base.dimacs"), 20);
  EXPECT_EQ(peer_answer(p3 + "_step.dimacs"), 20);
  EXPECT_EQ(system((std::string("rm -rf '") + dir + "'").c_str()), 0);
}

namespace {

struct LogCase {
  const char* line;  // a log text
  int level;         // the lowest verbose level that shows it
  std::function<void(BmcEnv&)> run;
};

// What `run` logs at a verbose level, on a fresh model.
std::string logged(const LogCase& c, int level) {
  BmcEnv b;
  EXPECT_TRUE(b.m.ok);
  return logged_during(b.m.env, level, [&] { c.run(b); });
}

}  // namespace

// Engine progress lines appear from their verbose level on and not below.
TEST(BmcLogs, LinesAppearFromTheirVerboseLevel) {
  auto es = [](BmcEnv& b) { Bmc_GenSolveInvar_EenSorensson(b.m.env, b.prop(kInvTrue), 3, 0, nullptr, false); };
  auto sbmc = [](BmcEnv& b) { Sbmc_zigzag_incr(b.m.env, b.prop(kLtlTrue), 2, false, true); };
  auto assume = [](BmcEnv& b) { Sbmc_zigzag_incr_assume(b.m.env, b.prop(kLtlTrue), 2, false, true, nullptr, nullptr); };
  auto steps = [](BmcEnv& b) {
    Bmc_Simulate_bmc_pick_state(b.m.env, nullptr, nullptr, 0, 0, false, false);
    auto fsm = (BeFsm_ptr)TarvoEnv_get_value(b.m.env, ENV_BE_FSM);
    Be_Manager_ptr mgr = BeEnc_get_be_manager(BeFsm_get_be_encoding(fsm));
    Bmc_StepWiseSimulation(b.m.env, fsm, b.m.enc(), b.traces(), 2, Be_Truth(mgr), false, false, false, 0, false);
  };
  auto zigzag = [](BmcEnv& b) { Bmc_GenSolveInvarZigzag(b.m.env, b.prop(kInvTrue), 3); };
  auto dual = [](BmcEnv& b) { Bmc_GenSolveInvarDual(b.m.env, b.prop(kInvTrue), 3, 1); };
  auto falsify = [](BmcEnv& b) { Bmc_GenSolveInvarFalsification(b.m.env, b.prop(kInvTrue), 3, 2); };
  auto ltl = [](BmcEnv& b) { Bmc_GenSolveLtl(b.m.env, b.prop(kLtlTrue), 2, BMC_NO_LOOPBACK, true, true, 0, nullptr); };
  const std::vector<LogCase> cases = {
      {"\nExtending the step to k=1\n", 1, zigzag},
      {"\nExtending the base to k=0\n", 1, zigzag},
      {"\nExtending the base to k=1\n", 1, dual},
      {"No counter-example path of length 1 found\n", 1, dual},
      {"\nExtending the base to k in [2:4]\n", 1, falsify},
      {"No counter-example path of length between 0 and 1 found\n", 1, falsify},
      {"\nGenerating problem with bound 2, no loopback...\n", 1, ltl},
      {"\nGenerating invariant problem (Een/Sorensson)\n", 1, es},
      {"\nBuilding the step for k=1\n", 1, es},
      {"\nBuilding the base for k=1\n", 2, es},
      {"\nGenerating problem with bound 1, all possible loopbacks...\n", 1, sbmc},
      {"Adding k-dependent stuff\n", 2, sbmc},
      {"Created (LastState_0 <=> true): ", 6, sbmc},
      {"Deleting k-dependent stuff\n", 2, sbmc},
      {"Deleting k-dependent stuff\n", 3, assume},
      {"Forced T(0,1)\n", 2, sbmc},
      {"Forced T(0,1): ", 7, sbmc},
      {"Forced T(0,1): ", 8, assume},
      {"Creating the base constraints\n", 2, sbmc},
      {"Unrolling k-invariant future stuff at time 1\n", 2, sbmc},
      {"Unrolling k-invariant past stuff at time 1\n", 2, sbmc},
      {"Initializing state vector at time L\n", 2, sbmc},
      {"Initializing state vector at time 2\n", 2, sbmc},
      {"Constructed InLoop_0 := FALSE\n", 2, sbmc},
      {"Created the constraint (InLoop_0 => !l_1)\nConstructed InLoop_1 := InLoop_0 | l_1\n", 2, sbmc},
      {"Created SimplePath_{0,1}\n", 2, sbmc},
      {"Forced (l_1 <=> FALSE)\nForced (s_E = s_0)\nForced (LoopExists <=> InLoop_0)\n"
       "Creating the formula specific k-dependent constraints for k=0\n",
       2, sbmc},
      {"<<G !y>> = 0_#LTL_t1;\n", 2, sbmc},
      {"Computing the past depth information and allocating variables for ", 4, sbmc},
      {"The l variable is: \n", 5, sbmc},
      {"The LoopExists variable is: 0_#LTL_LoopExists\n", 5, sbmc},
      {"Finding vars occurring in ", 5, sbmc},
      {"Forced initial condition: ", 6, sbmc},
      {"Created (l_0 <=> false): ", 6, sbmc},
      {"Forced [[f]]_0^0 to true: ", 6, sbmc},
      {"  LoopExists => (<<Gf>>_E => [[Gf]]_E^0): ", 6, sbmc},
      {" [[G f]]_1^0 <=> [[f]]_1^0 & [[G f]]_2^0: ", 6, sbmc},
      {" Doing <<G f>> translation for ", 6, sbmc},
      {"  l_1 => ([[f]]_L_0 <=> [[f]]_1^0): ", 6, sbmc},
      {"  [[f]]_E^0 <=> [[f]]_1^0: ", 6, sbmc},
      {" The past depth of ", 6, sbmc},
      {"Performing simulation step 2 ...", 2, steps},
      {" -- simulation of step 1 has finished in ", 1, steps},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string below = logged(c, c.level - 1);
    EXPECT_EQ(below.find(c.line), std::string::npos) << below;
    const std::string at = logged(c, c.level);
    EXPECT_NE(at.find(c.line), std::string::npos) << at;
  }
}

// Invariants over an input are rewritten with a monitor variable, which
// the listed variables include: with and without the cone of influence
// every algorithm keeps the verdict.
TEST(BmcUniqueness, RewrittenPropertiesKeepTheirVerdicts) {
  const std::string model = std::string(kUniq) + "INVARSPEC (i -> x = a);\nINVARSPEC (i -> y);\n";
  const std::vector<std::pair<const char*, Check>> algs = {
      {"zigzag", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarZigzag(e, p, 6); }},
      {"dual", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarDual(e, p, 6, 1); }},
      {"een-sorensson", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvar_EenSorensson(e, p, 6, 0, nullptr, true); }},
  };
  for (const auto& [name, check] : algs) {
    for (bool coi : {false, true}) {
      SCOPED_TRACE(std::string(name) + (coi ? " with the cone" : ""));
      BmcEnv b(model.c_str());
      ASSERT_TRUE(b.m.ok) << b.m.take_err();
      if (coi) set_cone_of_influence(OptsHandler_of(b.m.env));
      ASSERT_EQ(check(b.m.env, b.prop(2)), 0);
      ASSERT_EQ(check(b.m.env, b.prop(3)), 0);
      EXPECT_EQ(Prop_get_status(b.prop(2)), Prop_True) << b.m.take_out();
      EXPECT_EQ(Prop_get_status(b.prop(3)), Prop_False) << b.m.take_out();
    }
  }
}

namespace {
int stopAtOnce(void*) { return 1; }
}  // namespace

// A BMC run under a termination test that fires stops with the solver's
// resource report instead of going on or giving a verdict: the SAT solvers
// of every bound take the test.
TEST(BmcProp, TerminationTestStopsTheRun) {
  const std::vector<std::pair<const char*, Check>> runs = {
      {"falsification", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarFalsification(e, p, 10, 1); }},
      {"een-sorensson", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvar_EenSorensson(e, p, 10, 0, nullptr, false); }},
      {"zigzag", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarZigzag(e, p, 10); }},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.first);
    BmcEnv b;
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    b.m.take_out();
    Sat_set_termination_test(b.m.env, stopAtOnce, nullptr);
    const bool finished = ErrorMgr_protect(ErrorMgr_of(b.m.env), [&] { run.second(b.m.env, b.prop(kInvFalse)); });
    Sat_set_termination_test(b.m.env, nullptr, nullptr);
    EXPECT_FALSE(finished);
    EXPECT_NE(b.m.take_err().find("ran out of resources"), std::string::npos);
    EXPECT_EQ(Prop_get_status(b.prop(kInvFalse)), Prop_Unchecked);
    EXPECT_EQ(b.m.take_out().find("is false"), std::string::npos);
  }
}

// An incremental SBMC counterexample says where its loop starts (state m
// of the printed trace, equal to the last state k + 1) or that it has none,
// between the verdict and the trace.
TEST(BmcProp, IncrementalSbmcCounterexampleNamesItsLoop) {
  struct Case {
    const char* name;
    const char* model;
    std::string expected;  // the verdict, the loop line and the trace header
  };
  const std::vector<Case> cases = {
      {"lasso",
       "MODULE main\nVAR b : boolean;\nASSIGN init(b) := FALSE; next(b) := !b;\nLTLSPEC F FALSE;\n",
       "-- specification  F FALSE    is false\n"
       "   the loop starts at state 1 (that is redundantly printed also as state 3)\n"
       "-- as demonstrated by the following execution sequence\n"},
      {"finite path", BMC_COUNTER_MODEL "LTLSPEC G x < 3;\n",
       "-- specification  G x < 3    is false\n   the execution has no loop\n"
       "-- as demonstrated by the following execution sequence\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmcEnv b(c.model);
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    b.m.take_out();
    ASSERT_EQ(Sbmc_zigzag_incr(b.m.env, b.prop(0), 5, false, true), 0);
    const std::string out = b.m.take_out();
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_EQ(Prop_get_status(b.prop(0)), Prop_False);
    b.expect_trace(b.prop(0), c.name[0] == 'l' ? 3 : 4);
  }
}

// Elements of boolean arrays are variables of the tableaux, plain and
// negated, in both the future/past tableau and the SBMC one.
TEST(BmcProp, BooleanArrayElementsInTableaux) {
  const char* model =
      "MODULE main\nVAR a : array 0..1 of boolean;\n"
      "ASSIGN init(a[0]) := TRUE; next(a[0]) := !a[0]; init(a[1]) := FALSE; next(a[1]) := a[1];\n"
      "LTLSPEC G a[0];\nLTLSPEC G !a[1];\nLTLSPEC F a[1];\n"
      "LTLSPEC G (!a[0] -> Y a[0]);\nLTLSPEC G (a[0] -> Y !a[0]);\n";
  const std::vector<std::pair<const char*, Check>> checks = {
      {"tableau", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveLtl(e, p, 3, BMC_ALL_LOOPBACKS, true, true, 0, nullptr); }},
      {"sbmc", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_SBMCGenSolveLtl(e, p, 3, BMC_ALL_LOOPBACKS, true, true, 0, nullptr); }},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(c.first);
    BmcEnv b(model);
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(c.second(b.m.env, b.prop(i)), 0);
    EXPECT_EQ(Prop_get_status(b.prop(0)), Prop_False);
    EXPECT_EQ(Prop_get_status(b.prop(1)), Prop_Unchecked);
    EXPECT_EQ(Prop_get_status(b.prop(2)), Prop_False);
    // Past operators over array elements (the past-capable tableau).
    EXPECT_EQ(Prop_get_status(b.prop(3)), Prop_Unchecked);
    EXPECT_EQ(Prop_get_status(b.prop(4)), Prop_False);
    b.m.take_out();
  }
}

// The flattened form of an expression over the variables of the model.
static node_ptr flat_expr(TarvoEnv_ptr env, const char* text) {
  auto be_fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(BeFsm_get_be_encoding(be_fsm)));
  node_ptr tree = nullptr;
  EXPECT_EQ(Parser_ReadSimpExprFromString(env, text, &tree), 0) << text;
  return Compile_FlattenSexp(st, car(tree), nullptr);
}

// A leaf that is not a declared boolean variable is an internal error of
// both tableaux, never a read of a missing variable.
TEST(BmcProp, TableauxRefuseLeavesThatAreNotBooleanVariables) {
  BmcEnv b("MODULE main\nVAR c : array 0..1 of 0..2; d : boolean;\nASSIGN init(d) := TRUE;\nLTLSPEC G d;\n");
  ASSERT_TRUE(b.m.ok) << b.m.take_err();
  TarvoEnv_ptr env = b.m.env;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto be_fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto leaf = [&](const char* text) { return flat_expr(env, text); };
  struct Case {
    node_ptr formula;
    const char* message;
  };
  const std::vector<Case> cases = {
      {leaf("c[0]"), "Detected scalar array variable 'c[0]'"},
      {NodeMgr_find_node(nodes, NOT, leaf("c[1]"), nullptr), "Scalar array variable has been found"},
      {NodeMgr_find_node(nodes, NOT, NodeMgr_find_node(nodes, OP_NEXT, leaf("d"), nullptr), nullptr),
       "Unexpected scalar or undefined node"},
  };
  b.m.take_err();
  for (const Case& c : cases) {
    for (bool sbmc : {false, true}) {
      SCOPED_TRACE(std::string(c.message) + (sbmc ? " (sbmc)" : ""));
      if (sbmc) sbmc_add_loop_variable(bdd_enc, be_fsm);
      const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] {
        if (sbmc) BmcInt_SBMCTableau_GetAtTime(enc, c.formula, 0, 1, Bmc_Utils_GetAllLoopbacks());
        else BmcInt_Tableau_GetAtTime(enc, c.formula, 0, 1, Bmc_Utils_GetNoLoopback());
      });
      if (sbmc) sbmc_remove_loop_variable(bdd_enc, be_fsm);
      EXPECT_FALSE(done);
      const std::string err = b.m.take_err();
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

// The invariant algorithms on a given machine answer with their codes and
// hand over the trace of a failure.
TEST(BmcProp, InvariantAlgorithmsOnAGivenMachine) {
  BmcEnv b;
  ASSERT_TRUE(b.m.ok) << b.m.take_err();
  TarvoEnv_ptr env = b.m.env;
  auto be_fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
  auto bool_fsm = SEXP_FSM(TarvoEnv_get_value(env, ENV_BOOL_FSM));
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto expr = [&](int i) { return Wff2Nnf(env, Compile_detexpr2bexpr(bdd_enc, Prop_get_expr_core(b.prop(i)))); };
  struct Case {
    const char* name;
    std::function<int(Trace_ptr*)> run;
    int code;
    int trace_states;  // 0: no trace
    const char* out;
  };
  const std::vector<Case> cases = {
      {"falsified", [&](Trace_ptr* t) { return Bmc_een_sorensson_algorithm(env, be_fsm, bool_fsm, expr(kInvFalse), 5, 0, nullptr, nullptr, nullptr, true, false, t); },
       1, 4, "-- no proof or counterexample found with bound 0\n-- no proof or counterexample found with bound 1\n"
             "-- no proof or counterexample found with bound 2\n"},
      {"proved", [&](Trace_ptr* t) { return Bmc_een_sorensson_algorithm(env, be_fsm, bool_fsm, expr(kInvTrue), 5, 0, nullptr, nullptr, nullptr, true, false, t); },
       0, 0, "-- no proof or counterexample found with bound 0\n"},
      {"undecided", [&](Trace_ptr* t) { return Bmc_een_sorensson_algorithm_without_dump(env, be_fsm, bool_fsm, expr(kInvFalse), 1, false, t); },
       2, 0, ""},
      {"inductive", [&](Trace_ptr* t) { return Bmc_induction_algorithm(env, be_fsm, expr(kInvTrue), t, SexpFsm_get_symbols_list(bool_fsm)); },
       0, 0, ""},
      {"not inductive", [&](Trace_ptr* t) { return Bmc_induction_algorithm(env, be_fsm, expr(kInvFalse), t, SexpFsm_get_symbols_list(bool_fsm)); },
       2, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.m.take_out();
    Trace_ptr trace = nullptr;
    EXPECT_EQ(c.run(&trace), c.code);
    EXPECT_EQ(b.m.take_out(), c.out);
    if (c.trace_states == 0) {
      EXPECT_EQ(trace, nullptr);
      continue;
    }
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ((int)Trace_get_length(trace) + 1, c.trace_states);
    if (c.code == 2) {
      EXPECT_STREQ(Trace_get_desc(trace), "BMC Failed Induction");
      EXPECT_EQ(Trace_get_type(trace), TRACE_TYPE_INDUCTION_SEQUENCE);
    } else {
      b.expect_replays(trace);
    }
    Trace_destroy(trace);
  }
}

// On a finite path a release is a witness only when it is released within
// the path: the past-capable tableau must not take a prefix on which the
// right operand held for a counterexample of a true property.
TEST(BmcProp, PastTableauReleaseOnAFinitePath) {
  BmcEnv b(BMC_COUNTER_MODEL "LTLSPEC TRUE U x = 3;\nLTLSPEC !(FALSE V x < 2);\n");
  ASSERT_TRUE(b.m.ok) << b.m.take_err();
  set_bmc_force_pltl_tableau(OptsHandler_of(b.m.env));
  // x = 0, 1, 2 satisfies x != 3 throughout, but x reaches 3 at step 3.
  ASSERT_EQ(Bmc_GenSolveLtl(b.m.env, b.prop(0), 2, BMC_NO_LOOPBACK, true, true, 0, nullptr), 0);
  EXPECT_EQ(Prop_get_status(b.prop(0)), Prop_Unchecked);
  // !(FALSE V x < 2) holds (x reaches 2): the prefix x = 0, 1 is no witness.
  ASSERT_EQ(Bmc_GenSolveLtl(b.m.env, b.prop(1), 3, BMC_NO_LOOPBACK, true, true, 0, nullptr), 0);
  EXPECT_EQ(Prop_get_status(b.prop(1)), Prop_Unchecked);
  b.m.take_out();
}

// The optimised all-loops tableau of a depth-one formula keeps the loop part
// of X at bound 1: the finite path cannot show the input read at time 1, the
// one-state lasso can.
TEST(BmcProp, OptimisedTableauKeepsTheLassoOfNextAtBoundOne) {
  BmcEnv b("MODULE main\nIVAR i : boolean;\nVAR s : boolean;\nASSIGN init(s) := FALSE; next(s) := s;\n");
  ASSERT_TRUE(b.m.ok) << b.m.take_err();
  TarvoEnv_ptr env = b.m.env;
  set_bmc_optimized_tableau(OptsHandler_of(env));
  auto be_fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
  node_ptr next_i =
      NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), OP_NEXT, flat_expr(env, "i"), nullptr);
  BmcCheckResult res;
  ASSERT_EQ(Bmc_Check_Ltl(be_fsm, next_i, 1, BMC_ALL_LOOPBACKS, true, false, "Zsat", &res), 0);
  EXPECT_EQ(res.verdict, BMC_VERDICT_FALSE);
  EXPECT_EQ(res.bound, 1);
  Bmc_CheckResult_clear(&res);
  b.m.take_out();
}

namespace {

// What `run` writes to the output stream and the logger together, in the
// order written, at a verbose level.
std::string interleaved(BmcEnv& b, int level, const std::function<void()>& run) {
  FILE* shared = tmpfile();
  StreamMgr_ptr streams = StreamMgr_of(b.m.env);
  OStream_ptr log = Logger_get_ostream(Logger_of(b.m.env));
  FILE* own_out = StreamMgr_reset_output_stream(streams);  // detached, not closed
  FILE* own_log = OStream_reset_stream(log);
  StreamMgr_set_output_stream(streams, shared);
  OStream_set_stream(log, shared);
  set_verbose_level(OptsHandler_of(b.m.env), level);
  run();
  set_verbose_level(OptsHandler_of(b.m.env), 0);
  StreamMgr_reset_output_stream(streams);
  OStream_reset_stream(log);
  StreamMgr_set_output_stream(streams, own_out);
  OStream_set_stream(log, own_log);
  std::fflush(shared);
  std::rewind(shared);
  std::string all;
  for (int ch; (ch = std::fgetc(shared)) != EOF;) all.push_back((char)ch);
  std::fclose(shared);
  return all;
}

// Fires once the output stream holds the line of bound 1.
int stopAfterBoundOne(void* data) {
  auto* m = (ModelEnv*)data;
  std::fflush(m->out);
  std::string text;
  std::rewind(m->out);
  for (int ch; (ch = std::fgetc(m->out)) != EOF;) text.push_back((char)ch);
  std::fseek(m->out, 0, SEEK_END);
  return text.find("with bound 1\n") != std::string::npos ? 1 : 0;
}

}  // namespace

// The line of each undecided bound is printed when the bound ends, before
// the logs of the next bound: every check prints its lines between its
// progress logs, not all of them after the search.
TEST(BmcProp, BoundLinesComeBetweenTheLogsOfTheirBounds) {
  struct Case {
    const char* name;
    int prop;
    Check check;
    std::vector<std::string> order;  // texts that follow each other
  };
  const std::string ltl0 = "-- no counterexample found with bound 0\n";
  const std::string ltl1 = "-- no counterexample found with bound 1\n";
  const std::string inv0 = "-- no proof or counterexample found with bound 0\n";
  const std::string inv1 = "-- no proof or counterexample found with bound 1\n";
  const std::string gen1 = "\nGenerating problem with bound 1, all possible loopbacks...\n";
  const std::string gen2 = "\nGenerating problem with bound 2, all possible loopbacks...\n";
  const std::vector<Case> cases = {
      {"per bound", kLtlTrue,
       [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveLtl(e, p, 2, BMC_ALL_LOOPBACKS, true, true, 0, nullptr); },
       // The line comes before its solver goes.
       {ltl0, "Destroying a SAT solver instance", gen1, ltl1, gen2}},
      {"incremental", kLtlTrue,
       [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveLtlInc(e, p, 2, BMC_ALL_LOOPBACKS, true); },
       {ltl0, gen1, ltl1, gen2}},
      {"sbmc", kLtlTrue,
       [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_SBMCGenSolveLtl(e, p, 2, BMC_ALL_LOOPBACKS, true, true, 0, nullptr); },
       {ltl0, gen1, ltl1, gen2}},
      {"sbmc incremental", kLtlTrue,
       [](TarvoEnv_ptr e, Prop_ptr p) { return Sbmc_zigzag_incr(e, p, 2, false, false); },
       {ltl0, gen1, ltl1, gen2}},
      {"sbmc incremental, completeness check", kLtlTrue,
       [](TarvoEnv_ptr e, Prop_ptr p) { return Sbmc_zigzag_incr(e, p, 2, false, true); },
       {"-- could not terminate yet with bound 0\n", ltl0, gen1, "-- could not terminate yet with bound 1\n", ltl1,
        gen2}},
      {"zigzag", kInvFalse, [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarZigzag(e, p, 5); },
       {"No counter-example path of length 0 found\n", inv0, "\nExtending the step to k=1\n", inv1,
        "\nExtending the step to k=2\n"}},
      {"dual forward", kInvFalse, [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarDual(e, p, 5, 1); },
       {"\nExtending the step to k=0\n", inv0, "\nExtending the base to k=1\n", inv1,
        "\nExtending the base to k=2\n"}},
      {"dual backward", kInvFalse, [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarDual(e, p, 5, 0); },
       {"\nExtending the step to k=0\n", inv0, "\nExtending the base to k=1\n", inv1,
        "\nExtending the base to k=2\n"}},
      {"falsification", kInvFalse,
       [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarFalsification(e, p, 5, 1); },
       {"No counter-example path of length 0 found\n", inv0, "\nExtending the base to k=1\n", inv1,
        "\nExtending the base to k=2\n"}},
      {"falsification by 2", kInvTrue,
       [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarFalsification(e, p, 3, 2); },
       {"-- no proof or counterexample found with bound between 0 and 1\n", "\nExtending the base to k in [2:4]\n",
        "-- no proof or counterexample found with bound between 2 and 3\n"}},
      {"een-sorensson", kInvFalse,
       [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvar_EenSorensson(e, p, 5, 0, nullptr, false); },
       {"\nBuilding the step for k=0\n", inv0, "\nBuilding the step for k=1\n", inv1,
        "\nBuilding the step for k=2\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmcEnv b;
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    b.m.take_out();
    const std::string all = interleaved(b, 1, [&] { c.check(b.m.env, b.prop(c.prop)); });
    size_t at = 0;
    for (const std::string& text : c.order) {
      const size_t found = all.find(text, at);
      EXPECT_NE(found, std::string::npos) << "'" << text << "' after offset " << at << " in:\n" << all;
      if (found == std::string::npos) break;
      at = found + text.size();
    }
  }
}

// A run that a solver failure stops keeps the lines of the bounds it
// finished before the failure.
TEST(BmcProp, StoppedRunKeepsTheLinesOfFinishedBounds) {
  const std::vector<std::pair<const char*, Check>> runs = {
      {"per bound", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveLtl(e, p, 6, BMC_ALL_LOOPBACKS, true, true, 0, nullptr); }},
      {"incremental", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveLtlInc(e, p, 6, BMC_ALL_LOOPBACKS, true); }},
      {"sbmc", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_SBMCGenSolveLtl(e, p, 6, BMC_ALL_LOOPBACKS, true, true, 0, nullptr); }},
      {"sbmc incremental", [](TarvoEnv_ptr e, Prop_ptr p) { return Sbmc_zigzag_incr(e, p, 6, false, false); }},
      {"zigzag", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarZigzag(e, p, 6); }},
      {"dual", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarDual(e, p, 6, 1); }},
      {"falsification", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvarFalsification(e, p, 6, 1); }},
      {"een-sorensson", [](TarvoEnv_ptr e, Prop_ptr p) { return Bmc_GenSolveInvar_EenSorensson(e, p, 6, 0, nullptr, false); }},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.first);
    // Fails only from bound 12 on: the stop ends the run before. The free
    // variable makes every bound's problem need a search, where the solver
    // polls its termination test.
    BmcEnv b("MODULE main\nVAR x : 0..15; c : boolean;\nASSIGN init(x) := 0;\n"
             "next(x) := case c & x < 15 : x + 1; TRUE : x; esac;\nINVARSPEC x < 12;\nLTLSPEC G x < 12;\n");
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    b.m.take_out();
    const std::string name = run.first;
    Prop_ptr p = b.prop(name == "per bound" || name == "incremental" || name.rfind("sbmc", 0) == 0 ? 0 : 1);
    Sat_set_termination_test(b.m.env, stopAfterBoundOne, &b.m);
    const bool finished = ErrorMgr_protect(ErrorMgr_of(b.m.env), [&] { run.second(b.m.env, p); });
    Sat_set_termination_test(b.m.env, nullptr, nullptr);
    const std::string out = b.m.take_out();
    EXPECT_FALSE(finished);
    EXPECT_NE(b.m.take_err().find("ran out of resources"), std::string::npos);
    const std::string line = Prop_get_type(p) == Prop_Ltl ? "-- no counterexample found with bound "
                                                          : "-- no proof or counterexample found with bound ";
    EXPECT_EQ(out.rfind(line + "0\n" + line + "1\n", 0), 0u) << out;
    EXPECT_EQ(Prop_get_status(p), Prop_Unchecked);
  }
}

// An unknown dual strategy stops the program before the status test only
// at verbose level 3; otherwise a checked property is left alone and an
// unchecked one stops once the solvers exist, after the run's first log.
TEST(BmcProp, UnknownDualStrategyStopsWhereItIsMet) {
  BmcEnv b;
  ASSERT_TRUE(b.m.ok) << b.m.take_err();
  Prop_set_status(b.prop(kInvTrue), Prop_True);
  EXPECT_EQ(Bmc_GenSolveInvarDual(b.m.env, b.prop(kInvTrue), 3, 2), 0);
  EXPECT_EXIT(
      {
        set_verbose_level(OptsHandler_of(b.m.env), 3);
        Bmc_GenSolveInvarDual(b.m.env, b.prop(kInvTrue), 3, 2);
      },
      ::testing::ExitedWithCode(4), "reached invalid code");
  EXPECT_EXIT(
      {
        StreamMgr_set_error_stream(StreamMgr_of(b.m.env), stderr);
        OStream_ptr log = Logger_get_ostream(Logger_of(b.m.env));
        OStream_reset_stream(log);
        OStream_set_stream(log, stderr);
        set_verbose_level(OptsHandler_of(b.m.env), 1);
        Bmc_GenSolveInvarDual(b.m.env, b.prop(kInvFalse), 3, 2);
      },
      ::testing::ExitedWithCode(4), "Solving invariant problem \\(Dual\\)\n(.|\n)*reached invalid code");
}

// The per-bound checks write each bound's problem just before they solve
// it: with a file that cannot be written, the warning of each bound comes
// between the lines of the bounds before and after it.
TEST(BmcProp, ProblemFilesAreWrittenBoundByBound) {
  const std::vector<std::pair<const char*, Check>> runs = {
      {"per bound",
       [](TarvoEnv_ptr e, Prop_ptr p) {
         return Bmc_GenSolveLtl(e, p, 1, BMC_ALL_LOOPBACKS, true, true, BMC_DUMP_DIMACS, "/nonexistent-dir/p@k");
       }},
      {"sbmc",
       [](TarvoEnv_ptr e, Prop_ptr p) {
         return Bmc_SBMCGenSolveLtl(e, p, 1, BMC_ALL_LOOPBACKS, true, true, BMC_DUMP_DIMACS, "/nonexistent-dir/p@k");
       }},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.first);
    BmcEnv b;
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    b.m.take_out();
    FILE* own_err = StreamMgr_reset_error_stream(StreamMgr_of(b.m.env));
    const std::string all = interleaved(b, 0, [&] {
      StreamMgr_set_error_stream(StreamMgr_of(b.m.env), StreamMgr_get_output_stream(StreamMgr_of(b.m.env)));
      run.second(b.m.env, b.prop(kLtlTrue));
      StreamMgr_reset_error_stream(StreamMgr_of(b.m.env));
    });
    StreamMgr_set_error_stream(StreamMgr_of(b.m.env), own_err);
    const size_t w0 = all.find("/nonexistent-dir/p0");
    const size_t l0 = all.find("-- no counterexample found with bound 0\n");
    const size_t w1 = all.find("/nonexistent-dir/p1");
    const size_t l1 = all.find("-- no counterexample found with bound 1\n");
    ASSERT_NE(w0, std::string::npos) << all;
    ASSERT_NE(w1, std::string::npos) << all;
    EXPECT_LT(w0, l0) << all;
    EXPECT_LT(l0, w1) << all;
    EXPECT_LT(w1, l1) << all;
  }
}

// The checks that write problem files solve the CNF they wrote: a false
// property is still refuted at its bound, and the file of that bound exists.
TEST(BmcProp, ChecksThatWriteProblemsSolveTheWrittenCnf) {
  const std::string dir = ::testing::TempDir();
  const std::vector<std::pair<const char*, Check>> runs = {
      {"per bound",
       [](TarvoEnv_ptr e, Prop_ptr p) {
         const std::string t = ::testing::TempDir() + "f2_ltl_@k";
         return Bmc_GenSolveLtl(e, p, 5, BMC_ALL_LOOPBACKS, true, true, BMC_DUMP_DIMACS, t.c_str());
       }},
      {"sbmc",
       [](TarvoEnv_ptr e, Prop_ptr p) {
         const std::string t = ::testing::TempDir() + "f2_sbmc_@k";
         return Bmc_SBMCGenSolveLtl(e, p, 5, BMC_ALL_LOOPBACKS, true, true, BMC_DUMP_DIMACS, t.c_str());
       }},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.first);
    BmcEnv b;
    ASSERT_TRUE(b.m.ok) << b.m.take_err();
    b.m.take_out();
    Prop_ptr p = b.prop(kLtlFalse);
    EXPECT_EQ(run.second(b.m.env, p), 0);
    EXPECT_EQ(Prop_get_status(p), Prop_False) << b.m.take_out();
    const std::string stem = dir + (std::string(run.first) == "sbmc" ? "f2_sbmc_" : "f2_ltl_");
    EXPECT_TRUE(std::ifstream(stem + "0.dimacs").good());
    for (int k = 0; k <= 5; ++k) std::remove((stem + std::to_string(k) + ".dimacs").c_str());
  }
}

// The next value of an input has no variable in the BE encoding (models
// refuse next(i), but expressions built by the engines can hold it): the
// conversion stops with a message, never with a null circuit.
TEST(BmcProp, NextOfAnInputIsRefused) {
  BmcEnv b("MODULE main\nIVAR i : boolean;\nVAR x : boolean;\nLTLSPEC G x;\n");
  ASSERT_TRUE(b.m.ok) << b.m.take_err();
  TarvoEnv_ptr env = b.m.env;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto be_fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  node_ptr next_i = NodeMgr_find_node(nodes, NEXT, flat_expr(env, "i"), nullptr);
  b.m.take_err();
  const bool done = ErrorMgr_protect(ErrorMgr_of(env), [&] { Bmc_Conv_Bexp2Be(enc, next_i); });
  EXPECT_FALSE(done);
  const std::string err = b.m.take_err();
  EXPECT_NE(err.find("the next value of the input variable i cannot be encoded by SAT-based BMC"), std::string::npos)
      << err;
}
