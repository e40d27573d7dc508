// Receptiveness problems on small SMV models whose answer is reasoned by
// hand: the verdict with and without an assumption, the counterexample of a
// refusal (it runs on the total machine, stays out of the sink until the
// refused step and ends in the sink), and the SMV dump, which read back and
// checked gives the same verdict.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/qe.h"
#include "zelk/core/recept/recept.h"

namespace {

struct Recept {
  explicit Recept(const std::string& model) : m(model) {}
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE); }
  SexpFsm_ptr sexp() const { return (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM); }
  node_ptr var(const char* name) { return SymbTable_get_symbol_from_str(st(), name); }
  node_ptr ltl(const char* text) {
    if (text == nullptr) return nullptr;
    node_ptr parsed = nullptr;
    const char* argv[2] = {"", text};
    EXPECT_EQ(Parser_ReadCmdFromString(m.env, 2, argv, "LTLWFF ", ";\n", &parsed), 0) << text;
    return Compile_FlattenSexp(st(), car(parsed), nullptr);
  }
  // Creates the problem over the named uncontrollables.
  bool make(std::initializer_list<const char*> names) {
    for (const char* n : names) Slist_push(u, var(n));
    return ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      problem = Recept_problem_create(m.env, RECEPT_KIND_AUTO, sexp(), nullptr, u);
      total = Recept_build_total_fsm(m.env, problem);
    });
  }
  ~Recept() {
    if (total != nullptr) SexpFsm_destroy(total);
    if (problem != nullptr) Recept_problem_destroy(m.env, problem);
    Slist_destroy(u);
  }
  ModelEnv m;
  Slist_ptr u = Slist_create();
  Recept_problem_ptr problem = nullptr;
  SexpFsm_ptr total = nullptr;
};

const char* kStep =
    "MODULE main\nIVAR i : boolean;\nVAR x : boolean;\n"
    "ASSIGN init(x) := FALSE; next(x) := i;\n";
// After a TRUE input the model refuses a second TRUE input.
const char* kRefuse =
    "MODULE main\nIVAR i : boolean;\nVAR x : boolean;\n"
    "ASSIGN init(x) := FALSE; next(x) := i;\nTRANS x -> !i\n";
// The uncontrollable state variable must start FALSE and never change.
const char* kFrozenState =
    "MODULE main\nVAR u : boolean; c : 0..2;\n"
    "INIT !u & c = 0\nTRANS next(u) = u & next(c) = (c + 1) mod 3\n";
// Every initial value and every change of u is accepted; the range
// variable leaves two illegal bit patterns unused.
const char* kFreeState =
    "MODULE main\nVAR u : boolean; c : 0..2;\n"
    "INIT c = 0\nTRANS next(c) = (u ? c : (c + 1) mod 3)\n";

struct Case {
  const char* model;
  std::initializer_list<const char*> uncontrollables;
  const char* assumption;
  int status;  // 2 receptive, 3 not receptive
};

TEST(ReceptProblem, VerdictsAgreeWithHandReasonedAnswers) {
  const Case cases[] = {
      {kStep, {"i"}, nullptr, 2},
      {kRefuse, {"i"}, nullptr, 3},
      {kRefuse, {"i"}, "G !i", 2},
      // Two TRUE inputs in a row are refused, whatever comes later.
      {kRefuse, {"i"}, "G (i -> X !i)", 2},
      {kRefuse, {"i"}, "F G !i", 3},
      {kFrozenState, {"u"}, nullptr, 3},
      {kFrozenState, {"u"}, "!u & G (u <-> X u)", 2},
      {kFrozenState, {"u"}, "G (u <-> X u)", 3},
      {kFreeState, {"u"}, nullptr, 2},
      // Ranges of three values: the unused bit pattern of an uncontrollable
      // is not a value the environment can give.
      {"MODULE main\nVAR u : 0..2; x : boolean;\nTRANS next(x) = x\n", {"u"}, nullptr, 2},
      {"MODULE main\nIVAR j : 0..2;\nVAR x : boolean;\nASSIGN next(x) := j = 1;\n", {"j"}, nullptr, 2},
      {"MODULE main\nIVAR j : 0..2;\nVAR x : boolean;\nTRANS j != 2\n", {"j"}, nullptr, 3},
      // Eliminated ranges and enumerations: only their values are witnesses.
      {"MODULE main\nVAR u : boolean; c : 0..2;\nINIT u -> c > 2\n", {"u"}, nullptr, 3},
      {"MODULE main\nIVAR u : boolean;\nVAR c : 0..2;\nINIT c = 0\nTRANS u -> next(c) > 2\n", {"u"}, nullptr, 3},
      {"MODULE main\nIVAR j : {a, b, c};\nVAR e : {a, b, c};\nINIT e = a\nTRANS next(e) = j\n", {"j"}, nullptr, 2},
      {"MODULE main\nIVAR j : {a, b, c};\nVAR e : {a, b, c};\nINIT e = a\nTRANS next(e) = j & j != c\n", {"j"}, nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.assumption ? c.assumption : "TRUE"));
    Recept r(c.model);
    ASSERT_TRUE(r.m.ok);
    ASSERT_TRUE(r.make(c.uncontrollables));
    EXPECT_EQ(Recept_problem_get_kind(r.problem), RECEPT_KIND_BDD);
    int status = 0;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(r.m.env), [&] {
      status = Recept_test_receptiveness(r.m.env, r.problem, r.total, r.ltl(c.assumption));
    })) << r.m.take_err();
    EXPECT_EQ(status, c.status);
  }
}

// The automatic kind: decision diagrams for finite variables, symbolic
// elimination as soon as one variable is an integer, a real or an array of
// integers or words.
TEST(ReceptProblem, AutomaticKindFollowsTheVariableTypes) {
  const struct {
    const char* vars;
    int kind;
  } cases[] = {
      {"b : boolean; e : {a, c}; r : 0..5; w : unsigned word[4];", RECEPT_KIND_BDD},
      {"b : boolean; n : integer;", RECEPT_KIND_SMT},
      {"b : boolean; x : real;", RECEPT_KIND_SMT},
      {"b : boolean; m : array integer of integer;", RECEPT_KIND_SMT},
      {"b : boolean; m : array word[2] of word[3];", RECEPT_KIND_SMT},
  };
  for (const auto& c : cases) {
    Recept r(std::string("MODULE main\nVAR ") + c.vars + "\n");
    ASSERT_NE(r.sexp(), nullptr) << c.vars << r.m.take_err();
    EXPECT_EQ(Recept_required_kind(r.st(), SexpFsm_get_vars(r.sexp())), c.kind) << c.vars;
  }
}

// A model that starts in a state whatever its input has no blocked initial
// values: the total machine starts outside the sink only. Without an
// assumption the test is G !sink (TRUE -> G !sink simplified).
TEST(ReceptProblem, UnblockedInitialStatesAndTheTestWithoutAssumption) {
  Recept r(kStep);
  ASSERT_TRUE(r.m.ok);
  ASSERT_TRUE(r.make({"i"})) << r.m.take_err();
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(r.m.env, ENV_EXPR_MANAGER);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(r.m.env, ENV_NODE_MGR);
  node_ptr not_sink = ExprMgr_not(em, Recept_problem_get_sink(r.problem));
  node_ptr iv = ExprMgr_and(em, SexpFsm_get_init(r.sexp()), SexpFsm_get_invar(r.sexp()));
  EXPECT_EQ(SexpFsm_get_init(r.total), ExprMgr_and(em, iv, not_sink));
  Prop_ptr prop = Recept_build_receptiveness_test(r.m.env, r.problem, r.total, nullptr);
  EXPECT_EQ(Prop_get_expr(prop), Wff_make_globally(nodes, not_sink));
  Prop_destroy(prop);
}

// A symbolic problem whose formulas mention none of the variables to
// eliminate (x appears nowhere) keeps them as they are and runs no
// elimination.
TEST(ReceptProblem, NothingToEliminateRunsNoElimination) {
  Recept r("MODULE main\nIVAR u : real;\nVAR x : boolean;\nTRANS u >= 0\n");
  ASSERT_NE(r.sexp(), nullptr);
  r.m.take_err();
  r.m.take_out();
  Qe_init(r.m.env);
  ASSERT_TRUE(r.make({"u"})) << r.m.take_err();
  EXPECT_EQ(Recept_problem_get_kind(r.problem), RECEPT_KIND_SMT);
  EXPECT_EQ(r.m.take_out().find("QE using"), std::string::npos);
  Qe_quit(r.m.env);
}

// The counterexample of a refusal is a run of the total machine that stays
// out of the sink while the model can follow it and enters the sink at the
// refused step: from x = TRUE, the input TRUE.
TEST(ReceptProblem, CounterexampleEndsInTheSinkAtTheRefusedStep) {
  Recept r(kRefuse);
  ASSERT_TRUE(r.m.ok);
  set_counter_examples(OptsHandler_of(r.m.env));
  ASSERT_TRUE(r.make({"i"}));
  Prop_ptr prop = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(r.m.env), [&] {
    prop = Recept_build_receptiveness_test(r.m.env, r.problem, r.total, nullptr);
    Ltl_CheckLtlSpec(r.m.env, prop);
  })) << r.m.take_err();
  ASSERT_EQ(Prop_get_status(prop), Prop_False);
  ASSERT_GT(Prop_get_trace(prop), 0);
  Trace_ptr tr = TraceMgr_get_trace_at_index(TraceMgr_of(r.m.env), Prop_get_trace(prop) - 1);
  ASSERT_NE(tr, nullptr);
  BddFsm_ptr fsm = Prop_get_bdd_fsm(prop);
  BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(fsm, BddFsm_get_bdd_encoding(fsm));
  int steps = 0;
  EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, tr, &steps));
  BDDCompleteTraceExecutor_destroy(exec);

  node_ptr sink = Recept_problem_get_sink(r.problem);
  node_ptr x = r.var("x");
  int first_sink = -1, k = 0;
  bool x_before = false, prev_x = false;
  for (TraceIter it = Trace_first_iter(tr); !TraceIter_is_end(it); it = TraceIter_get_next(it), ++k) {
    node_ptr s = Trace_step_get_value(tr, it, sink);
    ASSERT_NE(s, nullptr);
    const bool in_sink = node_get_type(s) == TRUEEXP;
    if (in_sink && first_sink < 0) {
      first_sink = k;
      x_before = prev_x;
    }
    if (first_sink >= 0) {
      EXPECT_TRUE(in_sink) << "left the sink at step " << k;
    }
    node_ptr xv = Trace_step_get_value(tr, it, x);
    prev_x = xv != nullptr && node_get_type(xv) == TRUEEXP;
  }
  EXPECT_GE(first_sink, 2);  // x must first become TRUE
  EXPECT_TRUE(x_before);
  Prop_destroy(prop);
}

// Models with real variables: the total machine by symbolic quantifier
// elimination (structural engine, or the solver's own elimination), the
// check by SMT IC3. x follows the uncontrollable input
// u; with the bound x <= 10 an input u = 11 has no successor.
TEST(ReceptProblem, RealModelsBySymbolicElimination) {
  const char* bounded = "MODULE main\nIVAR u : real;\nVAR x : real;\nINIT x = 0\nTRANS next(x) = x + u & next(x) <= 10\n";
  const char* open = "MODULE main\nIVAR u : real;\nVAR x : real;\nINIT x = 0\nTRANS next(x) = x + u\n";
  for (bool solver : {false, true}) {
    for (const char* model : {bounded, open}) {
      Recept r(model);
      ASSERT_NE(r.sexp(), nullptr);
      r.m.take_err();
      Qe_init(r.m.env);
      EXPECT_EQ(Recept_required_kind(r.st(), SexpFsm_get_vars(r.sexp())), RECEPT_KIND_SMT);
      Slist_push(r.u, r.var("u"));
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(r.m.env), [&] {
        r.problem = Recept_problem_create(r.m.env, RECEPT_KIND_AUTO, r.sexp(), nullptr, r.u);
        Recept_problem_set_solver_elimination(r.problem, solver);
        r.total = Recept_build_total_fsm(r.m.env, r.problem);
      })) << r.m.take_err();
      EXPECT_EQ(Recept_problem_get_kind(r.problem), RECEPT_KIND_SMT);
      EXPECT_NE(r.m.take_out().find(solver ? "QE using truxexistelim...\n" : "QE using qe...\n"), std::string::npos);
      // Refused with u = 11 (False); receptive, proved by SMT IC3 (True).
      EXPECT_EQ(Recept_test_receptiveness(r.m.env, r.problem, r.total, nullptr), model == bounded ? 3 : 2)
          << (solver ? "solver " : "structural ") << model;
      Qe_quit(r.m.env);
    }
  }
}

// The solver's elimination takes no enumeration variable: the total
// machine is refused with its message.
TEST(ReceptProblem, SolverEliminationRefusesEnumerations) {
  Recept r("MODULE main\nIVAR u : real;\nVAR e : {a, b}; x : real;\nINIT x = 0 & e = a\n"
           "TRANS next(x) = x + u & next(e) = (u > 0 ? a : b)\n");
  ASSERT_NE(r.sexp(), nullptr);
  r.m.take_err();
  Qe_init(r.m.env);
  Slist_push(r.u, r.var("u"));
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(r.m.env), [&] {
    r.problem = Recept_problem_create(r.m.env, RECEPT_KIND_AUTO, r.sexp(), nullptr, r.u);
    Recept_problem_set_solver_elimination(r.problem, true);
    r.total = Recept_build_total_fsm(r.m.env, r.problem);
  }));
  EXPECT_EQ(r.m.take_out(), "QE using truxexistelim...\nTRUX Quantifier Elimination does not support enum in the model\n");
  Qe_quit(r.m.env);
}

// An SMT IC3 run that a failed refinement of its abstraction ends decides
// nothing: the bounded search runs instead, and finds the refusal (before,
// the Unchecked run read as receptive up to the bound).
TEST(ReceptProblem, FailedRefinementIsDecidedByTheBoundedSearch) {
  const char* bounded = "MODULE main\nIVAR u : real;\nVAR x : real;\nINIT x = 0\nTRANS next(x) = x + u & next(x) <= 10\n";
  Recept r(bounded);
  ASSERT_NE(r.sexp(), nullptr);
  r.m.take_err();
  Qe_init(r.m.env);
  Slist_push(r.u, r.var("u"));
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(r.m.env), [&] {
    r.problem = Recept_problem_create(r.m.env, RECEPT_KIND_AUTO, r.sexp(), nullptr, r.u);
    r.total = Recept_build_total_fsm(r.m.env, r.problem);
  })) << r.m.take_err();
  Ic3_smt_fail_refinements(true);
  const int status = Recept_test_receptiveness(r.m.env, r.problem, r.total, nullptr);
  Ic3_smt_fail_refinements(false);
  EXPECT_EQ(status, 3);
  Qe_quit(r.m.env);
}

// Integer models: the solver's elimination takes the integer variables
// (by virtual term substitution, congruences included), so the total
// machine is built and the verdict is exact. x follows the uncontrollable
// integer input u: with 2 * next(x) = x + u an odd u from x = 0 has no
// successor; a bound refuses u = 11; without constraint every input is
// taken; halving from 0 stays at 0 whatever the uncontrollable b does.
TEST(ReceptProblem, IntegerModelsBySymbolicElimination) {
  const struct {
    const char* model;
    const char* u;
    int verdict;  // 2 receptive, 3 refused
  } cases[] = {
      {"MODULE main\nIVAR u : integer;\nVAR x : integer;\nINIT x = 0\nTRANS 2 * next(x) = x + u\n", "u", 3},
      {"MODULE main\nIVAR u : integer;\nVAR x : integer;\nINIT x = 0\nTRANS next(x) = x + u & next(x) <= 10\n", "u", 3},
      {"MODULE main\nIVAR u : integer;\nVAR x : integer;\nINIT x = 0\nTRANS next(x) = x + u\n", "u", 2},
      {"MODULE main\nVAR n : integer; b : boolean;\nINIT n = 0\nTRANS 2 * next(n) = n\n", "b", 2},
  };
  for (bool solver : {false, true}) {
    for (const auto& c : cases) {
      Recept r(c.model);
      ASSERT_NE(r.sexp(), nullptr);
      r.m.take_err();
      Qe_init(r.m.env);
      EXPECT_EQ(Recept_required_kind(r.st(), SexpFsm_get_vars(r.sexp())), RECEPT_KIND_SMT);
      Slist_push(r.u, r.var(c.u));
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(r.m.env), [&] {
        r.problem = Recept_problem_create(r.m.env, RECEPT_KIND_AUTO, r.sexp(), nullptr, r.u);
        Recept_problem_set_solver_elimination(r.problem, solver);
        r.total = Recept_build_total_fsm(r.m.env, r.problem);
      })) << r.m.take_err() << c.model;
      EXPECT_EQ(Recept_test_receptiveness(r.m.env, r.problem, r.total, nullptr), c.verdict)
          << (solver ? "solver " : "structural ") << c.model;
      Qe_quit(r.m.env);
    }
  }
}

// The dump writes assignments as equalities, leaves the daggifier option as
// it was, and the written model, read and checked, gives the same verdict.
TEST(ReceptProblem, DumpReadBackGivesTheSameVerdict) {
  for (bool dag : {true, false}) {
    Recept r(kRefuse);
    ASSERT_TRUE(r.m.ok);
    OptsHandler_ptr opts = OptsHandler_of(r.m.env);
    if (dag) {
      opt_enable_daggifier(opts);
    } else {
      opt_disable_daggifier(opts);
    }
    ASSERT_TRUE(r.make({"i"}));
    char path[] = "/tmp/recept_dump_XXXXXX";
    close(mkstemp(path));
    ASSERT_EQ(Recept_dump_receptiveness_smv(r.m.env, r.problem, r.total, nullptr, path), 0);
    EXPECT_EQ(opt_is_daggifier_enabled(opts), dag);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    const std::string smv = text.str();
    EXPECT_EQ(smv.find(":="), std::string::npos) << smv;
    EXPECT_NE(smv.find("LTLSPEC"), std::string::npos) << smv;
    EXPECT_NE(smv.find("__recept_sink"), std::string::npos) << smv;
    ModelEnv back(smv);
    ASSERT_TRUE(back.ok) << smv << back.take_err();
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(back.env),
                                 [&] { PropDbAccessor_verify_all_type(PropDbAccessor_of(back.env), Prop_Ltl); }));
    Prop_ptr p = PropDbAccessor_get_prop_at_index(PropDbAccessor_of(back.env), 0);
    ASSERT_NE(p, nullptr) << smv;
    EXPECT_EQ(Prop_get_status(p), Prop_False) << smv;
  }
}

}  // namespace

#include "tarvo/core/compile/compileUtil.h"

namespace {

// The auxiliary commands on a loaded model: the list of uncontrollables
// (duplicates kept, one removal removes them all) and the check with its
// outcomes and errors.
struct ReceptCmd : ::testing::Test {
  // The fixture's scalar machine is the model's: the SMT engines' set-up
  // keeps it instead of building a second one over it.
  ReceptCmd() : m(kRefuse) {
    cmp_struct_set_read_model(cmps);
    cmp_struct_set_flatten_hrc(cmps);
    cmp_struct_set_build_flat_model(cmps);
  }
  int run(std::initializer_list<const char*> words, int (*cmd)(TarvoEnv_ptr, int, char**)) {
    std::vector<std::string> store(words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& w : store) argv.push_back(w.data());
    return cmd(m.env, (int)argv.size(), argv.data());
  }
  // The package is not started here: its quit releases the list the edit
  // command keeps. The SMT engines' encoder and trace services, made by the
  // checks, go before the model they were built on.
  ~ReceptCmd() override {
    Trux_quit_encodings(m.env);
    Recept_quit(m.env);
  }
  int edit(std::initializer_list<const char*> w) { return run(w, CommandEditUnControllables); }
  int check(std::initializer_list<const char*> w) { return run(w, CommandCheckReceptiveness); }
  ModelEnv m;
};

TEST_F(ReceptCmd, EditsAndListsTheUncontrollables) {
  const char* e = "_recept_edit_uncontrollables";
  EXPECT_EQ(edit({e}), 1);
  EXPECT_NE(m.take_err().find("usage: _recept_edit_uncontrollables [-h | -l |"), std::string::npos);
  EXPECT_EQ(edit({e, "-l"}), 0);
  EXPECT_EQ(m.take_out(), "0 uncontrollables defined:\n");
  EXPECT_EQ(edit({e, "-a", "i"}), 0);
  EXPECT_EQ(edit({e, "-a", "i"}), 0);
  EXPECT_EQ(m.take_out(), "i added.\ni added.\n");
  EXPECT_EQ(edit({e, "-l"}), 0);
  EXPECT_EQ(m.take_out(), "2 uncontrollables defined:\ni\ni\n");
  EXPECT_EQ(edit({e, "-r", "i"}), 0);
  EXPECT_EQ(edit({e, "-r", "i"}), 0);
  EXPECT_EQ(m.take_out(), "i removed.\ni was not in the list.\n");
  EXPECT_EQ(edit({e, "-a", "i +"}), 1);
  EXPECT_NE(m.take_err().find("Uncontrollable not found.\n"), std::string::npos);
  EXPECT_EQ(edit({e, "-l", "extra"}), 1);
}

TEST_F(ReceptCmd, ChecksTheLoadedModel) {
  const char* c = "_recept_check_receptiveness";
  EXPECT_EQ(check({c}), 1);
  EXPECT_NE(m.take_err().find("At least one uncontrollable must be defined"), std::string::npos);
  ASSERT_EQ(edit({"_recept_edit_uncontrollables", "-a", "i"}), 0);
  m.take_out();
  EXPECT_EQ(check({c}), 0);
  std::string out = m.take_out();
  EXPECT_EQ(out.substr(out.size() - 7), "FAILED\n") << out;
  EXPECT_EQ(check({c, "-a", "G !i", "-e", "bdd"}), 0);
  out = m.take_out();
  EXPECT_EQ(out.substr(out.size() - 7), "PASSED\n") << out;
  EXPECT_EQ(check({c, "-a", "G ("}), 1);
  EXPECT_NE(m.take_err().find("Parsing error: expected an LTL expression.\n"), std::string::npos);
  EXPECT_EQ(check({c, "-e", "magic"}), 1);
  EXPECT_NE(m.take_err().find("usage: _recept_check_receptiveness"), std::string::npos);
  // The symbolic engines (structural elimination, the solver's own
  // elimination) over the SMT encoding find the same refusal.
  Qe_init(m.env);
  for (const char* engine : {"smt", "trux"}) {
    EXPECT_EQ(check({c, "-e", engine}), 0) << m.take_err();
    out = m.take_out();
    EXPECT_EQ(out.substr(out.size() - 7), "FAILED\n") << engine << out;
  }
  Qe_quit(m.env);
  // -p wins over -o: the property is added and no file is written.
  EXPECT_EQ(PropDbAccessor_get_last(PropDbAccessor_of(m.env)), nullptr);
  // (a name in a fresh directory: a fixed name in /tmp may exist already,
  // left by another run or another user)
  char dir[] = "/tmp/recept_cmd_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/never_written.smv";
  EXPECT_EQ(check({c, "-p", "-o", path.c_str()}), 0);
  Prop_ptr added = PropDbAccessor_get_last(PropDbAccessor_of(m.env));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(Prop_get_type(added), Prop_Ltl);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // A problem that cannot be written is a failure of the command.
  const std::string missing = std::string(dir) + "/no_dir/f.smv";
  EXPECT_EQ(check({c, "-o", missing.c_str()}), 1);
  EXPECT_NE(m.take_err().find("Unable to open file"), std::string::npos);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace

#include <random>

#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/bmc/bmc_env.h"

namespace {

// The written problem checked again by SAT bounded model checking: a
// refusal is found within the bound exactly when the decision-diagram check
// reports one (the models have at most eight states, so a refusal needs at
// most nine steps).
int bmc_status_of_dump(Recept& r) {
  char path[] = "/tmp/recept_bmc_XXXXXX";
  close(mkstemp(path));
  EXPECT_EQ(Recept_dump_receptiveness_smv(r.m.env, r.problem, r.total, nullptr, path), 0);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  BmcModel b(text.str().c_str());
  EXPECT_TRUE(b.m.ok) << text.str();
  if (!b.m.ok) return 0;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(b.m.env), [&] {
    Bmc_GenSolveLtl(b.m.env, b.prop(0), 10, BMC_ALL_LOOPBACKS, true, true, 0, nullptr);
  })) << b.m.take_err();
  return Prop_get_status(b.prop(0));
}

// Random boolean models whose INIT and TRANS are sets of clauses over the
// state bits b, the inputs i and next(b), against an explicit-state
// reference: receptive exactly when every value of the uncontrollable state
// bits has an initial state, and every reachable state accepts every input
// and every next value of the uncontrollable state bits.
struct Clause {
  std::vector<std::pair<int, bool>> lits;  // atom (b: k, i: n+k, next b: n+m+k), sign
};

struct RandomModel {
  int n = 0, m = 0;
  std::vector<Clause> init, trans;
  unsigned ustate = 0;  // uncontrollable state bits

  static bool holds(const std::vector<Clause>& cs, unsigned atoms) {
    for (const Clause& c : cs) {
      bool any = false;
      for (auto [a, pos] : c.lits) any = any || (((atoms >> a) & 1) != 0) == pos;
      if (!any) return false;
    }
    return true;
  }
  bool is_init(unsigned s) const { return holds(init, s); }
  bool step(unsigned s, unsigned in, unsigned s2) const { return holds(trans, s | in << n | s2 << (n + m)); }

  bool receptive() const {
    const unsigned ns = 1u << n, ni = 1u << m;
    for (unsigned u = 0; u < ns; ++u) {
      if ((u & ~ustate) != 0) continue;
      bool found = false;
      for (unsigned s = 0; s < ns && !found; ++s) found = (s & ustate) == u && is_init(s);
      if (!found) return false;
    }
    std::vector<bool> seen(ns, false);
    std::vector<unsigned> todo;
    for (unsigned s = 0; s < ns; ++s)
      if (is_init(s)) seen[s] = true, todo.push_back(s);
    while (!todo.empty()) {
      const unsigned s = todo.back();
      todo.pop_back();
      for (unsigned in = 0; in < ni; ++in) {
        for (unsigned u = 0; u < ns; ++u) {
          if ((u & ~ustate) != 0) continue;
          bool found = false;
          for (unsigned s2 = 0; s2 < ns && !found; ++s2) found = (s2 & ustate) == u && step(s, in, s2);
          if (!found) return false;
        }
        for (unsigned s2 = 0; s2 < ns; ++s2)
          if (step(s, in, s2) && !seen[s2]) seen[s2] = true, todo.push_back(s2);
      }
    }
    return true;
  }

  std::string atom(int a) const {
    if (a < n) return "b" + std::to_string(a);
    if (a < n + m) return "i" + std::to_string(a - n);
    return "next(b" + std::to_string(a - n - m) + ")";
  }
  std::string clauses(const std::vector<Clause>& cs) const {
    std::string t;
    for (const Clause& c : cs) {
      t += t.empty() ? "(" : " & (";
      for (size_t k = 0; k < c.lits.size(); ++k)
        t += (k ? " | " : "") + std::string(c.lits[k].second ? "" : "!") + atom(c.lits[k].first);
      t += ")";
    }
    return t.empty() ? "TRUE" : t;
  }
  std::string text() const {
    std::string t = "MODULE main\nVAR\n";
    for (int k = 0; k < n; ++k) t += "  b" + std::to_string(k) + " : boolean;\n";
    t += "IVAR\n";
    for (int k = 0; k < m; ++k) t += "  i" + std::to_string(k) + " : boolean;\n";
    return t + "INIT " + clauses(init) + "\nTRANS " + clauses(trans) + "\n";
  }
};

RandomModel random_model(std::mt19937& rng) {
  auto pick = [&](int k) { return (int)(rng() % (unsigned)k); };
  RandomModel r;
  r.n = 2 + pick(2);
  r.m = 1 + pick(2);
  auto clause = [&](int atoms, int width) {
    Clause c;
    for (int k = 1 + pick(width); k > 0; --k) c.lits.push_back({pick(atoms), pick(2) == 0});
    return c;
  };
  // Short initial clauses, so that some fix an uncontrollable state bit.
  for (int k = pick(3); k > 0; --k) r.init.push_back(clause(r.n, 2));
  for (int k = pick(3); k > 0; --k) r.trans.push_back(clause(2 * r.n + r.m, 3));
  if (pick(2) == 0) r.ustate = 1u << pick(r.n);
  return r;
}

TEST(ReceptProblem, RandomModelsAgreeWithExplicitStates) {
  std::mt19937 rng(20261217);
  int receptive = 0, refused = 0, symbolic_checks = 0;
  for (int round = 0; round < 60; ++round) {
    RandomModel rm = random_model(rng);
    const std::string text = rm.text();
    SCOPED_TRACE(text + "uncontrollable state bits " + std::to_string(rm.ustate));
    Recept r(text);
    ASSERT_TRUE(r.m.ok) << r.m.take_err();
    std::vector<std::string> names;
    for (int k = 0; k < rm.m; ++k) names.push_back("i" + std::to_string(k));
    for (int k = 0; k < rm.n; ++k)
      if ((rm.ustate >> k) & 1) names.push_back("b" + std::to_string(k));
    for (const std::string& nm : names) Slist_push(r.u, r.var(nm.c_str()));
    int status = 0;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(r.m.env), [&] {
      r.problem = Recept_problem_create(r.m.env, RECEPT_KIND_AUTO, r.sexp(), nullptr, r.u);
      r.total = Recept_build_total_fsm(r.m.env, r.problem);
      status = Recept_test_receptiveness(r.m.env, r.problem, r.total, nullptr);
    })) << r.m.take_err();
    const bool expected = rm.receptive();
    EXPECT_EQ(status, expected ? 2 : 3);
    if (round % 3 == 0) {
      const int bmc = bmc_status_of_dump(r);
      if (expected) {
        EXPECT_NE(bmc, Prop_False);
      } else {
        EXPECT_EQ(bmc, Prop_False);
      }
    }
    if (round % 2 == 0) {
      // The symbolic route (structural quantifier elimination, SMT IC3)
      // gives the same verdict on the same finite model.
      Recept sym(text);
      ASSERT_TRUE(sym.m.ok);
      Qe_init(sym.m.env);
      for (const std::string& nm : names) Slist_push(sym.u, sym.var(nm.c_str()));
      int symbolic = 0;
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(sym.m.env), [&] {
        sym.problem = Recept_problem_create(sym.m.env, RECEPT_KIND_SMT, sym.sexp(), nullptr, sym.u);
        sym.total = Recept_build_total_fsm(sym.m.env, sym.problem);
        symbolic = Recept_test_receptiveness(sym.m.env, sym.problem, sym.total, nullptr);
      })) << sym.m.take_err();
      if (expected) {
        EXPECT_NE(symbolic, 3);
      } else {
        EXPECT_EQ(symbolic, 3);
      }
      ++symbolic_checks;
      Qe_quit(sym.m.env);
    }
    (expected ? receptive : refused) += 1;
  }
  RecordProperty("symbolic_checks", symbolic_checks);
  // The sample exercises both answers.
  EXPECT_GT(receptive, 5);
  EXPECT_GT(refused, 5);
}

}  // namespace

namespace {

// Blocked conditions over ranges and enumerations are written as
// expressions over their values: the dump reads back and gives the verdict.
TEST(ReceptProblem, DumpOfFiniteDomainsReadsBack) {
  struct C {
    const char* model;
    const char* u;
    int status;
  } cases[] = {
    {"MODULE main\nIVAR j : 0..2;\nVAR x : boolean;\nTRANS j != 2\n", "j", Prop_False},
    {"MODULE main\nIVAR j : 0..2;\nVAR x : boolean;\nASSIGN next(x) := j = 1;\n", "j", Prop_True},
    {"MODULE main\nVAR u : 0..2; c : 0..2;\nINIT c = u\nTRANS next(c) = next(u)\n", "u", Prop_True},
    {"MODULE main\nIVAR j : {a, b, c};\nVAR e : {a, b, c};\nINIT e = a\nTRANS next(e) = j & j != c\n", "j", Prop_False},
    {"MODULE main\nVAR u : boolean; c : 0..2;\nINIT u -> c > 2\n", "u", Prop_False},
  };
  for (const auto& c : cases) {
    Recept r(c.model);
    ASSERT_TRUE(r.m.ok);
    ASSERT_TRUE(r.make({c.u}));
    char path[] = "/tmp/recept_dump_XXXXXX";
    close(mkstemp(path));
    ASSERT_EQ(Recept_dump_receptiveness_smv(r.m.env, r.problem, r.total, nullptr, path), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    const std::string smv = text.str();
    ModelEnv back(smv);
    ASSERT_TRUE(back.ok) << smv << back.take_err();
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(back.env),
                                 [&] { PropDbAccessor_verify_all_type(PropDbAccessor_of(back.env), Prop_Ltl); }));
    Prop_ptr p = PropDbAccessor_get_prop_at_index(PropDbAccessor_of(back.env), 0);
    ASSERT_NE(p, nullptr) << smv;
    EXPECT_EQ(Prop_get_status(p), c.status) << smv;
  }
}

}  // namespace
