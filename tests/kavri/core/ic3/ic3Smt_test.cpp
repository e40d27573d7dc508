// The SMT IC3 bridge on small models with infinite domains: invariants that
// hold and that fail (counterexample traces replayed step by step on the
// model's own arithmetic), inputs and frozen variables in properties, the
// verdict printer, the VMT dump, the theory check and the LTL path's
// clean-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kavri/core/compile/compileTheory.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "kavri/core/parvend/enc/TruxEnc.h"

#include "tests/kavri/core/parvend/trux_model.h"

namespace {

// A flattened and encoded model with its scalar machine.
struct Model : trux_test::Model {
  using trux_test::Model::Model;
  static std::string take(FILE* f) { return drain(f); }
};

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

node_ptr atom(TarvoEnv_ptr env, const char* name)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr a = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
  return NodeMgr_find_node(nodes, DOT, nullptr, a);
}

// The printed value of a variable at each step of a trace ("" when unset).
std::vector<std::string> column(Model& m, Trace_ptr t, const char* var)
{
  std::vector<std::string> col;
  TraceIter step;
  TRACE_FOREACH(t, step)
  {
    node_ptr v = Trace_step_get_value(t, step, atom(m.env, var));
    col.push_back(v != nullptr ? printed(m.env, v) : "");
  }
  return col;
}

struct Outcome {
  int result;
  PropStatus status;
  Trace_ptr trace;  // owned by the trace manager
};

Outcome check(Model& m, const char* text, PropType type, bool cex = true, bool abstraction = true)
{
  Prop_ptr p = Prop_create_from_string(m.env, text, type);
  Ic3TruxOpts o;
  if (type == Prop_Ltl) Ic3_truxic3_opts_init_ltl(&o, m.env);
  else Ic3_truxic3_opts_init_invar(&o, m.env);
  o.counterexample = cex;
  o.use_abstraction = abstraction;
  Outcome r{};
  r.result = type == Prop_Ltl ? Ic3_smt_check_ltl_property(m.env, p, &o, nullptr, nullptr)
                              : Ic3_smt_check_invar_property(m.env, p, &o, nullptr, nullptr);
  r.status = Prop_get_status(p);
  r.trace = Prop_get_trace(p) > 0 ? TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1) : nullptr;
  Prop_destroy(p);
  return r;
}

const char* kCounter =
    "MODULE main\nVAR x : integer; y : integer;\nIVAR step : 1..3;\n"
    "ASSIGN init(x) := 0; init(y) := 0;\n"
    "next(x) := x < 10 ? x + step : 0;\n"
    "next(y) := y + 2;\n";

TEST(Ic3Smt, InvariantsHoldAndFail)
{
  Model m(kCounter);
  ASSERT_TRUE(m.ok) << m.take_err();
  struct Case {
    const char* text;
    PropStatus expected;
  } cases[] = {
      {"x <= 12", Prop_True},     // needs an inductive strengthening over the integers
      {"x >= 0", Prop_True},
      {"y >= x - 12", Prop_True},  // over unbounded values: beyond any BMC bound
      {"x != 7", Prop_False},
      {"x < 12", Prop_False},
      {"y != 8", Prop_False},
  };
  for (const Case& c : cases) {
    Outcome r = check(m, c.text, Prop_Invar);
    EXPECT_EQ(r.result, 0) << c.text << m.take_err();
    EXPECT_EQ(r.status, c.expected) << c.text << m.take_out();
    EXPECT_EQ(r.trace != nullptr, c.expected == Prop_False) << c.text;
    // Plain IC3 (no abstraction) refuses integers before running.
    r = check(m, c.text, Prop_Invar, true, false);
    EXPECT_EQ(r.result, 1) << c.text;
    EXPECT_NE(r.status, Prop_True) << c.text;
    EXPECT_NE(r.status, Prop_False) << c.text;
    m.take_err();
  }
}

// A counterexample replayed on the model: x starts at 0, grows by the input
// of the step before, and the last state violates the property.
TEST(Ic3Smt, CounterexampleReplays)
{
  Model m(kCounter);
  ASSERT_TRUE(m.ok);
  Outcome r = check(m, "x != 7", Prop_Invar);
  ASSERT_EQ(r.status, Prop_False);
  ASSERT_NE(r.trace, nullptr);
  std::vector<std::string> xs = column(m, r.trace, "x"), steps = column(m, r.trace, "step");
  ASSERT_GE(xs.size(), 2u);
  EXPECT_EQ(xs[0], "0");
  EXPECT_EQ(steps[0], "");  // no input leads into the first state
  for (size_t i = 1; i < xs.size(); ++i) {
    ASSERT_NE(steps[i], "") << "step " << i;
    EXPECT_EQ(std::stoi(xs[i]), std::stoi(xs[i - 1]) + std::stoi(steps[i])) << "step " << i;
  }
  EXPECT_EQ(xs.back(), "7");
  EXPECT_STREQ(Trace_get_desc(r.trace), "IC3 smt counterexample");
}

TEST(Ic3Smt, InputsFrozenAndNextInProperties)
{
  Model m(
      "MODULE main\nVAR x : integer; e : {a, b, c};\nFROZENVAR k : integer;\nIVAR i : boolean;\n"
      "ASSIGN init(x) := k; next(x) := i ? x + 1 : x; next(e) := case e = a : b; e = b : c; TRUE : a; esac;\n"
      "INVAR k >= 0 & k <= 5\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  struct Case {
    const char* text;
    PropStatus expected;
  } cases[] = {
      {"x >= k", Prop_True},
      {"x >= 0", Prop_True},
      {"x < 9", Prop_False},
      {"next(x) <= x + 1", Prop_True},  // next() in an invariant
      {"i -> next(x) = x + 1", Prop_True},
      {"next(x) = x", Prop_False},
      {"e = c -> next(e) = a", Prop_True},
      {"e != c", Prop_False},
  };
  for (const Case& c : cases) {
    Outcome r = check(m, c.text, Prop_Invar);
    EXPECT_EQ(r.result, 0) << c.text << m.take_err();
    EXPECT_EQ(r.status, c.expected) << c.text;
  }
  // Nondeterministic choices in the initial and next values.
  Model sets(
      "MODULE main\nVAR x : integer; c : 0..3;\nASSIGN init(c) := {1, 3}; next(c) := {c, 0};\n"
      "init(x) := c; next(x) := x + c;\n");
  ASSERT_TRUE(sets.ok) << sets.take_err();
  const Case set_cases[] = {{"c != 2", Prop_True}, {"x >= 0", Prop_True}, {"c != 3", Prop_False}, {"x != 6", Prop_False},
                            {"x != 2", Prop_False}, {"x >= 1", Prop_True}};
  for (const Case& c : set_cases) {
    EXPECT_EQ(check(sets, c.text, Prop_Invar).status, c.expected) << c.text << sets.take_err();
  }
  // The frozen variable keeps its first value along the counterexample.
  Outcome r = check(m, "x < 9", Prop_Invar);
  ASSERT_NE(r.trace, nullptr);
  std::vector<std::string> ks = column(m, r.trace, "k"), xs = column(m, r.trace, "x");
  EXPECT_EQ(xs[0], ks[0]);
  EXPECT_GE(std::stoi(xs.back()), 9);
}

TEST(Ic3Smt, PrintedVerdicts)
{
  Model m(kCounter);
  ASSERT_TRUE(m.ok);
  Prop_ptr p = Prop_create_from_string(m.env, "x != 7", Prop_Invar);
  Ic3TruxOpts o;
  Ic3_truxic3_opts_init_invar(&o, m.env);
  o.counterexample = false;
  ASSERT_EQ(Ic3_smt_check_invar_property(m.env, p, &o, nullptr, nullptr), 0);
  m.take_out();
  EXPECT_EQ(Ic3_print_verification_result(m.env, p), 0);
  EXPECT_EQ(m.take_out(), "-- invariant x != 7  is false\n-- (trace generation was suppressed)\n");
  Prop_set_status(p, Prop_Unchecked);
  Ic3_print_verification_result(m.env, p);
  EXPECT_EQ(m.take_out(), "-- invariant x != 7   is unknown\n");
  // An undecided run (prover result -4) sets the status back to Unchecked
  // with the table's line alone, also in the verbose log.
  Prop_set_status(p, Prop_False);
  m.take_err();
  OptsHandler_set_option_value(OptsHandler_of(m.env), "verbose_level", "1");
  Ic3_smt_force_undecided(true);
  EXPECT_EQ(Ic3_smt_check_invar_property(m.env, p, &o, nullptr, nullptr), 0);
  Ic3_smt_force_undecided(false);
  OptsHandler_set_option_value(OptsHandler_of(m.env), "verbose_level", "0");
  EXPECT_EQ(Prop_get_status(p), Prop_Unchecked);
  EXPECT_EQ(m.take_out(), "Maximum bound reached\n");
  EXPECT_EQ(m.take_err().find("verdict"), std::string::npos);
  Prop_destroy(p);
  Prop_ptr ctl = Prop_create_from_string(m.env, "AG x >= 0", Prop_Ctl);
  EXPECT_EQ(Ic3_print_verification_result(m.env, ctl), 1);
  EXPECT_NE(m.take_err().find("Unsupported property type in Ic3_print_verification_result"), std::string::npos);
  Prop_destroy(ctl);
}

// A set-up hook that returns 255 takes over the engine's initialisation:
// it is called once, and the run goes on to its verdict.
TEST(Ic3Smt, SetupHookThatInitialisesTheEngine)
{
  Model m(kCounter);
  ASSERT_TRUE(m.ok);
  Ic3TruxOpts o;
  Ic3_truxic3_opts_init_invar(&o, m.env);
  int calls = 0;
  Ic3SmtSetupHook hook = [](trux_ic3* ic3, TruxEnc_ptr, int, void* data) {
    ++*static_cast<int*>(data);
    return trux_ic3_init(*ic3, 1) == 0 ? 255 : 0;
  };
  Prop_ptr p = Prop_create_from_string(m.env, "x <= 12", Prop_Invar);
  EXPECT_EQ(Ic3_smt_check_invar_property(m.env, p, &o, hook, &calls), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Prop_get_status(p), Prop_True);
  Prop_destroy(p);
}

TEST(Ic3Smt, VmtDump)
{
  Model m(kCounter);
  ASSERT_TRUE(m.ok);
  FILE* f = tmpfile();
  Ic3_smt_dump_model(m.env, nullptr, f, nullptr, nullptr);
  std::string text = Model::take(f);
  EXPECT_NE(text.find(":invar-property 0"), std::string::npos) << text;
  EXPECT_NE(text.find(":next"), std::string::npos) << text;
  fclose(f);
}

// The older dump: the three formulas and one per frozen variable, as named
// SMT-LIB terms that a solver can read back.
TEST(Ic3Smt, NamedFormulaDump)
{
  Model m("MODULE main\nVAR x : integer;\nFROZENVAR k : integer; l : boolean;\n"
          "ASSIGN init(x) := k; next(x) := x + 1;\n");
  ASSERT_TRUE(m.ok);
  Prop_ptr p = Prop_create_from_string(m.env, "x >= k", Prop_Invar);
  FILE* f = tmpfile();
  Ic3_smt_dump_model_deprecated(m.env, p, f);
  std::string text = Model::take(f);
  fclose(f);
  Prop_destroy(p);
  for (const char* name : {":named init", ":named trans", ":named property", ":named param1", ":named param2"}) {
    EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
  }
  EXPECT_EQ(text.find(":named param3"), std::string::npos) << text;
}

TEST(Ic3Smt, TheoryCheck)
{
  Model m("MODULE main\nVAR x : integer; r : real; b : boolean; w : unsigned word[3];\n");
  ASSERT_TRUE(m.ok);
  struct Case {
    int mask;
    int expected;
  } cases[] = {{1 | 2 | 4 | 16, 0}, {2 | 4 | 16, 1}, {1 | 8 | 16, 8},      {1 | 2 | 16, 4},
               {1 | 2 | 4, 16},     {1 | 2 | 4 | 8 | 16, 8}, {1 | 2 | 4 | 8 | 16 | 32 | 64, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(Kavri_compile_check_theory_symb_table(m.env, m.st(), c.mask), c.expected) << c.mask;
  }
  EXPECT_STREQ(KavriFlagTheoryType_to_explanation(8),
               "mixed Linear Integer Arithmetic (LIA) and Linear Real Arithmetic (LRA)");
  EXPECT_EQ(KavriFlagTheoryType_to_explanation(3), nullptr);
  // A variable of a bounded array type is refused whatever the mask;
  // defines do not count.
  Model arr("MODULE main\nVAR b : boolean;\n");
  ASSERT_TRUE(arr.ok);
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(arr.env, ENV_STRING_MGR);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(arr.env, ENV_NODE_MGR);
    node_ptr name = NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, "a")), nullptr);
    SymbLayer_ptr layer = SymbTable_create_layer(arr.st(), "theory_array", SYMB_LAYER_POS_BOTTOM);
    SymbLayer_declare_state_var(layer, name,
                                SymbType_create_array(SymbType_create(arr.env, SYMB_TYPE_BOOLEAN, nullptr), 0, 1));
  }
  EXPECT_EQ(Kavri_compile_check_theory_symb_table(arr.env, arr.st(), 127), 64);
  // A clock is an integer in discrete time and a real in continuous time.
  Model clk("MODULE main\nVAR b : boolean;\n");
  ASSERT_TRUE(clk.ok);
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(clk.env, ENV_STRING_MGR);
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(clk.env, ENV_NODE_MGR);
    node_ptr name = NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, "c")), nullptr);
    SymbLayer_ptr layer = SymbTable_create_layer(clk.st(), "theory_clock", SYMB_LAYER_POS_BOTTOM);
    SymbLayer_declare_state_var(layer, name, SymbType_create(clk.env, SYMB_TYPE_CLOCK, nullptr));
  }
  const char* const domain = "env_time_domain_type";
  const bool had = TarvoEnv_has_value(clk.env, domain);
  void* const saved = had ? TarvoEnv_get_value(clk.env, domain) : nullptr;
  TarvoEnv_set_or_replace_value(clk.env, domain, (void*)(intptr_t)2);
  EXPECT_EQ(Kavri_compile_check_theory_symb_table(clk.env, clk.st(), 1 | 2), 0);
  EXPECT_EQ(Kavri_compile_check_theory_symb_table(clk.env, clk.st(), 1 | 4), 2);
  TarvoEnv_set_or_replace_value(clk.env, domain, (void*)(intptr_t)3);
  EXPECT_EQ(Kavri_compile_check_theory_symb_table(clk.env, clk.st(), 1 | 4), 0);
  EXPECT_EQ(Kavri_compile_check_theory_symb_table(clk.env, clk.st(), 1 | 2), 4);
  if (had) TarvoEnv_set_or_replace_value(clk.env, domain, saved);
  else TarvoEnv_remove_value(clk.env, domain);
  // No variables and no functions: nothing to refuse, whatever the mask.
  Model none("MODULE main\nDEFINE d := 1.5;\n");
  ASSERT_TRUE(none.ok);
  for (int mask : {0, 1, 127}) EXPECT_EQ(Kavri_compile_check_theory_symb_table(none.env, none.st(), mask), 0) << mask;
  Model defs("MODULE main\nVAR b : boolean;\nDEFINE d := 1.5;\n");
  ASSERT_TRUE(defs.ok);
  EXPECT_EQ(Kavri_compile_check_theory_symb_table(defs.env, defs.st(), 1), 0);
  // Without abstraction the plain engine takes finite domains and reals only.
  Model ints(kCounter);
  ASSERT_TRUE(ints.ok);
  Outcome r = check(ints, "x >= 0", Prop_Invar, true, false);
  (void)r;
  Ic3TruxOpts o;
  Ic3_truxic3_opts_init_invar(&o, ints.env);
  o.use_abstraction = false;
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(ints.env, ENV_SEXP_FSM);
  EXPECT_FALSE(Ic3_smt_check_theory_fsm_constraints(ints.env, fsm, &o, true));
  EXPECT_NE(ints.take_err().find("found unexpected Linear Integer Arithmetic (LIA)"), std::string::npos);
  // The report names the first refused kind (the input range 1..3 is an
  // enumeration) and is silent when every kind is accepted.
  EXPECT_EQ(Kavri_compile_check_theory_fsm_language_report(ints.env, fsm, 2), 1);
  EXPECT_EQ(ints.take_err(), "FSM language is not compatible with expected types: found unexpected Pure Boolean\n");
  EXPECT_EQ(Kavri_compile_check_theory_fsm_constraints_report(ints.env, fsm, 3), 0);
  EXPECT_EQ(ints.take_err(), "");
}

}  // namespace

namespace {

// LTL through the tableau's liveness signal: verdicts, the tableau layer
// removed again, and a lasso counterexample.
TEST(Ic3Smt, LtlVerdictsAndLassos)
{
  // Without the ever-growing y: every violation has a lasso.
  Model m(
      "MODULE main\nVAR x : integer;\nIVAR step : 1..3;\n"
      "ASSIGN init(x) := 0; next(x) := x < 10 ? x + step : 0;\n");
  ASSERT_TRUE(m.ok);
  const int layers = NodeList_get_length(SymbTable_get_layers(m.st()));
  struct Case {
    const char* text;
    PropStatus expected;
  } cases[] = {
      {"G F x = 0", Prop_True},  // x climbs past 9 and is reset
      {"G (x >= 0)", Prop_True},
      {"F G x > 3", Prop_False},
      {"G (step = 1 -> X x >= 0)", Prop_True},  // an input under a temporal operator
  };
  for (const Case& c : cases) {
    Outcome r = check(m, c.text, Prop_Ltl);
    EXPECT_EQ(NodeList_get_length(SymbTable_get_layers(m.st())), layers) << c.text;
    EXPECT_EQ(r.result, 0) << c.text << m.take_err();
    EXPECT_EQ(r.status, c.expected) << c.text << m.take_out();
    m.take_out();
  }
  // The lasso of the violated "F G x > 3", replayed: a frozen trace with
  // one loopback, x following the model's rule, no tableau variable.
  Outcome r = check(m, "F G x > 3", Prop_Ltl);
  ASSERT_NE(r.trace, nullptr);
  EXPECT_TRUE(Trace_is_frozen(r.trace));
  EXPECT_EQ(Trace_get_loopback_count(r.trace), 1u);
  std::vector<std::string> xs = column(m, r.trace, "x"), steps = column(m, r.trace, "step");
  EXPECT_EQ(xs[0], "0");
  for (size_t i = 1; i < xs.size(); ++i) {
    const int prev = std::stoi(xs[i - 1]);
    EXPECT_EQ(std::stoi(xs[i]), prev < 10 ? prev + std::stoi(steps[i]) : 0) << "step " << i;
  }
  NodeList_ptr symbols = Trace_get_symbols(r.trace);
  EXPECT_EQ(NodeList_get_length(symbols), 2);  // x and step

  // Justice constraints restrict the paths.
  Model fair(
      "MODULE main\nVAR b : boolean;\nASSIGN init(b) := FALSE;\nJUSTICE b\n");
  ASSERT_TRUE(fair.ok) << fair.take_err();
  EXPECT_EQ(check(fair, "G F b", Prop_Ltl).status, Prop_True);
  EXPECT_EQ(check(fair, "F G b", Prop_Ltl).status, Prop_False);
}

// Compassion: s may idle at 0, visit 1 and come back, or go from 1 to the
// sink 2. Under (s = 1, s = 2) the 0-1 loop is unfair, so "F G s != 1"
// holds only because of compassion; idling at 0 stays fair.
TEST(Ic3Smt, LtlUnderCompassion)
{
  const char* model =
      "MODULE main\nVAR s : 0..2;\n"
      "ASSIGN init(s) := 0;\n"
      "next(s) := case s = 0 : {0, 1}; s = 1 : {0, 2}; TRUE : 2; esac;\n";
  Model strong((std::string(model) + "COMPASSION (s = 1, s = 2)\n").c_str());
  ASSERT_TRUE(strong.ok) << strong.take_err();
  Model weak(model);
  ASSERT_TRUE(weak.ok) << weak.take_err();
  const int layers = NodeList_get_length(SymbTable_get_layers(strong.st()));
  struct Case {
    const char* text;
    PropStatus with, without;
  } cases[] = {
      {"F G s != 1", Prop_True, Prop_False},
      {"G (s = 1 -> F s != 1)", Prop_True, Prop_True},
      {"F s = 2", Prop_False, Prop_False},
      {"G F s = 0", Prop_False, Prop_False},  // the sink is fair
  };
  for (const Case& c : cases) {
    Outcome r = check(strong, c.text, Prop_Ltl);
    EXPECT_EQ(r.result, 0) << c.text << strong.take_err();
    EXPECT_EQ(r.status, c.with) << c.text << strong.take_out();
    EXPECT_EQ(NodeList_get_length(SymbTable_get_layers(strong.st())), layers) << c.text;
    EXPECT_EQ(check(weak, c.text, Prop_Ltl).status, c.without) << c.text << weak.take_out();
    strong.take_out();
    weak.take_out();
  }
  // The lasso of "F s = 2" idles at 0 (a loop through 1 would be unfair),
  // and the monitors stay out of the trace.
  Outcome r = check(strong, "F s = 2", Prop_Ltl);
  ASSERT_NE(r.trace, nullptr);
  EXPECT_EQ(Trace_get_loopback_count(r.trace), 1u);
  const std::vector<std::string> ss = column(strong, r.trace, "s");
  TraceIter step;
  bool in_loop = false;
  size_t k = 0;
  TRACE_FOREACH(r.trace, step)
  {
    in_loop = in_loop || Trace_step_is_loopback(r.trace, step);
    if (in_loop) {
      EXPECT_EQ(ss[k], "0") << "step " << k;
    }
    ++k;
  }
  EXPECT_EQ(NodeList_get_length(Trace_get_symbols(r.trace)), 1);  // s alone
}

}  // namespace

namespace {

// The list drivers: Unchecked properties only; LTL of invariant shape
// checked as an invariant, other LTL skipped with the message.
TEST(Ic3Smt, ListDrivers)
{
  Model m(kCounter);
  ASSERT_TRUE(m.ok);
  Olist_ptr props = Olist_create();
  Prop_ptr inv = Prop_create_from_string(m.env, "x <= 12", Prop_Invar);
  Prop_ptr g = Prop_create_from_string(m.env, "G x != 7", Prop_Ltl);
  Prop_ptr f = Prop_create_from_string(m.env, "F x = 3", Prop_Ltl);
  Prop_ptr done = Prop_create_from_string(m.env, "x < 0", Prop_Invar);
  for (Prop_ptr p : {inv, g, f}) Prop_set_status(p, Prop_Unchecked);
  Prop_set_status(done, Prop_True);  // not checked again
  for (Prop_ptr p : {inv, g, f, done}) Olist_append(props, p);
  Ic3TruxOpts o;
  Ic3_truxic3_opts_init_invar(&o, m.env);
  EXPECT_EQ(Ic3_smt_check_properties_as_invar(m.env, props, &o), 0);
  EXPECT_EQ(Prop_get_status(inv), Prop_True);
  EXPECT_EQ(Prop_get_status(g), Prop_False);
  EXPECT_EQ(Prop_get_status(f), Prop_Unchecked);
  EXPECT_EQ(Prop_get_status(done), Prop_True);
  const std::string err = m.take_err();
  EXPECT_NE(err.find("The property \""), std::string::npos) << err;
  EXPECT_NE(err.find("\" cannot be converted into INVARSPEC. Skipping it.\n"), std::string::npos) << err;
  // Again with the SMT model built: the rewriting runs over its encoder.
  const int layers = NodeList_get_length(SymbTable_get_layers(m.st()));
  Parvend_compile_encode_variables(m.env);
  for (Prop_ptr p : {inv, g, f}) {
    Prop_set_status(p, Prop_Unchecked);
    Prop_set_trace(p, 0);
  }
  EXPECT_EQ(Ic3_smt_check_properties_as_invar(m.env, props, &o), 0);
  EXPECT_EQ(Prop_get_status(inv), Prop_True);
  EXPECT_EQ(Prop_get_status(g), Prop_False);
  EXPECT_EQ(Prop_get_status(f), Prop_Unchecked);
  EXPECT_EQ(NodeList_get_length(SymbTable_get_layers(m.st())), layers);
  m.take_err();
  for (Prop_ptr p : {inv, g, f, done}) Prop_destroy(p);
  Olist_destroy(props);
  Trux_quit_encodings(m.env);  // the SMT model built above
}

// The external portfolio (the test executable over the library): the
// library's verdicts, counterexamples that replay, and each protocol case
// ending as the protocol says.
TEST(Ic3Smt, Portfolio)
{
  Model m(kCounter);
  ASSERT_TRUE(m.ok);
  OptsHandler_ptr handler = OptsHandler_of(m.env);
  if (!OptsHandler_is_option_registered(handler, "ic3.portfolio_exe")) {
    OptsHandler_register_generic_option(handler, "ic3.portfolio_exe", "", true);
  }
  struct Run {
    int result;
    PropStatus status;
    Trace_ptr trace;
    std::string out, err;
  };
  // LTL violations need lassos: a model without the ever-growing y.
  Model lasso(
      "MODULE main\nVAR x : integer; y : integer;\nIVAR step : 1..3;\n"
      "ASSIGN init(x) := 0; init(y) := 0; next(x) := x < 10 ? x + step : 0; next(y) := x < 10 ? y + 2 : 0;\n");
  ASSERT_TRUE(lasso.ok);
  if (!OptsHandler_is_option_registered(OptsHandler_of(lasso.env), "ic3.portfolio_exe")) {
    OptsHandler_register_generic_option(OptsHandler_of(lasso.env), "ic3.portfolio_exe", TRUX_IC3_PORTFOLIO_EXE, true);
  }
  OptsHandler_set_option_value(OptsHandler_of(lasso.env), "ic3.portfolio_exe", TRUX_IC3_PORTFOLIO_EXE);
  auto run_on = [&](Model& m, const char* text, PropType type, const char* scenario) {
    if (scenario != nullptr) setenv("PORTFOLIO_SCENARIO", scenario, 1);
    else unsetenv("PORTFOLIO_SCENARIO");
    Prop_ptr p = Prop_create_from_string(m.env, text, type);
    Prop_set_status(p, Prop_Unchecked);
    Olist_ptr props = Olist_create();
    Olist_append(props, p);
    Ic3TruxOpts o;
    if (type == Prop_Ltl) Ic3_truxic3_opts_init_ltl(&o, m.env);
    else Ic3_truxic3_opts_init_invar(&o, m.env);
    o.portfolio = true;
    Run r{1, Prop_NoStatus, nullptr, "", ""};
    const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      r.result = type == Prop_Ltl ? Ic3_smt_check_ltl_properties(m.env, props, &o)
                                  : Ic3_smt_check_invar_properties(m.env, props, &o);
    });
    if (!ok) r.result = -1;
    r.status = Prop_get_status(p);
    r.trace = Prop_get_trace(p) > 0 ? TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1) : nullptr;
    Prop_destroy(p);
    Olist_destroy(props);
    r.out = m.take_out();
    r.err = m.take_err();
    unsetenv("PORTFOLIO_SCENARIO");
    return r;
  };
  auto run = [&](const char* text, PropType type, const char* scenario) { return run_on(m, text, type, scenario); };
  Run r = run("x <= 12", Prop_Invar, nullptr);
  EXPECT_NE(r.err.find("trux_ic3 portfolio executable not set\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.result, -1);
  OptsHandler_set_option_value(handler, "ic3.portfolio_exe", "/nonexistent/portfolio");
  r = run("x <= 12", Prop_Invar, nullptr);
  EXPECT_NE(r.err.find("trux_ic3 portfolio executable '/nonexistent/portfolio' not found\n"), std::string::npos) << r.err;
  OptsHandler_set_option_value(handler, "ic3.portfolio_exe", TRUX_IC3_PORTFOLIO_EXE);

  // Verdicts as the library gives them; traces replay on the model.
  struct Case {
    Model* model;
    const char* text;
    PropType type;
  } cases[] = {{&m, "x <= 12", Prop_Invar},       {&m, "x != 7", Prop_Invar},
               {&m, "y != 8", Prop_Invar},        {&m, "next(x) <= x + 3", Prop_Invar},
               {&lasso, "G F x = 0", Prop_Ltl},   {&lasso, "F G x > 3", Prop_Ltl},
               {&lasso, "G (y != 6)", Prop_Ltl}, {&lasso, "G (x <= 12)", Prop_Ltl}};
  for (const Case& c : cases) {
    const PropStatus lib = check(*c.model, c.text, c.type).status;
    c.model->take_out();
    r = run_on(*c.model, c.text, c.type, nullptr);
    EXPECT_EQ(r.result, 0) << c.text << r.err;
    EXPECT_EQ(r.status, lib) << c.text << r.out << r.err;
    EXPECT_NE(r.out.find("-- solution found by engine ic3\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.trace != nullptr, lib == Prop_False) << c.text;
    if (r.trace == nullptr) continue;
    EXPECT_STREQ(Trace_get_desc(r.trace), "IC3 counterexample");
    Model& mm = *c.model;
    std::vector<std::string> xs = column(mm, r.trace, "x"), ys = column(mm, r.trace, "y"),
                             steps = column(mm, r.trace, "step");
    ASSERT_GE(xs.size(), 1u) << c.text;
    EXPECT_EQ(xs[0], "0");
    EXPECT_EQ(ys[0], "0");
    for (size_t i = 1; i < xs.size(); ++i) {
      ASSERT_NE(steps[i], "") << c.text << " step " << i;
      const int prev = std::stoi(xs[i - 1]);
      EXPECT_EQ(std::stoi(xs[i]), prev < 10 ? prev + std::stoi(steps[i]) : 0) << c.text << " step " << i;
      const int y = std::stoi(ys[i - 1]);
      EXPECT_EQ(std::stoi(ys[i]), c.model == &m || prev < 10 ? y + 2 : 0) << c.text << " step " << i;
    }
    if (c.type == Prop_Invar && std::string(c.text) == "x != 7") {
      EXPECT_EQ(xs.back(), "7");
    }
  }
  // Stale bound reports (the driver repeats each bound minus one) are not
  // printed: the printed bounds never go down (a bound 0 may repeat, as a
  // stored 0 counts as no report).
  r = run("x != 7", Prop_Invar, nullptr);
  {
    std::istringstream lines(r.out);
    std::string line;
    int last = -1;
    const std::string head = "-- engine ic3 reached bound ";
    while (std::getline(lines, line)) {
      if (line.rfind(head, 0) != 0) continue;
      const int b = std::stoi(line.substr(head.size()));
      EXPECT_GE(b, last) << r.out;
      last = b;
    }
    EXPECT_GE(last, 1) << r.out;
  }

  // The protocol cases.
  r = run("x != 7", Prop_Invar, "exit1");
  EXPECT_EQ(r.result, 0) << r.err;
  EXPECT_EQ(r.status, Prop_Unchecked);
  // Text after the last newline is no line: the error stream has ended.
  r = run("x != 7", Prop_Invar, "tail");
  EXPECT_EQ(r.result, 0) << r.err;
  EXPECT_EQ(r.status, Prop_Unchecked);
  EXPECT_EQ(r.out.find("reached bound"), std::string::npos) << r.out;
  r = run("x != 7", Prop_Invar, "crash");
  EXPECT_NE(r.err.find("error 3 while executing trux_ic3"), std::string::npos) << r.err;
  for (const char* sc : {"error", "junk", "badterm", "cut"}) {
    r = run("x != 7", Prop_Invar, sc);
    EXPECT_NE(r.err.find("error -1 while executing trux_ic3"), std::string::npos) << sc << r.err;
    EXPECT_EQ(r.trace, nullptr) << sc;
  }
  r = run("x != 7", Prop_Invar, "error");
  EXPECT_NE(r.out.find("-- engine ic3 internal error: out of memory\n"), std::string::npos) << r.out;
  r = run("x != 7", Prop_Invar, "nocex");
  EXPECT_EQ(r.status, Prop_False);
  EXPECT_EQ(r.trace, nullptr);
  // The winner's name is printed whole and kept to 80 characters.
  r = run("x != 7", Prop_Invar, "longname");
  EXPECT_NE(r.out.find("-- solution found by engine " + std::string(100, 'w') + "\n"), std::string::npos) << r.out;
  ASSERT_NE(r.trace, nullptr);
  EXPECT_EQ(std::string(Trace_get_desc(r.trace)), std::string(80, 'W') + " counterexample");
  r = run("x != 7", Prop_Invar, "cexfail");
  EXPECT_NE(r.out.find("-- engine ic3 could not compute a counterexample trace\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, Prop_False);
  EXPECT_NE(r.trace, nullptr);
}

}  // namespace

namespace {

// A witness step that speaks of a function application: the application's
// value, solved from the step's literals, is a rigid-function value of the
// trace (without it the trace does not replay: x = 5 follows x = 0 only
// through f(0) = 5).
TEST(Ic3Smt, WitnessFunctionApplicationsBecomeRigidValues)
{
  Model m("MODULE main\nFUN f : integer -> integer;\nVAR x : integer;\nASSIGN init(x) := 0; next(x) := f(x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  TruxEnc_ptr enc = Ic3_smt_create_mencoder_extended(m.env, nullptr);
  auto term = [&](const char* text) {
    node_ptr e = Compile_FlattenSexp(st, Compile_compile_nextwff_from_string(m.env, st, text), nullptr);
    return TruxEnc_expr_to_term(enc, ExprMgr_attime(exprs, e, 0, nullptr));
  };
  trux_term end{};
  std::vector<trux_term> witness = {term("x = 0"), term("f(x) = 5"), end, term("x = 5"), end, end};
  Trace_ptr t = ic3_smt_create_trace(witness.data(), enc, -1, exprs);
  EXPECT_EQ(column(m, t, "x"), (std::vector<std::string>{"0", "5"}));
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(t);
  ASSERT_NE(rigid, nullptr);
  EXPECT_EQ(NodeList_get_length(rigid), 1);
  if (NodeList_get_length(rigid) == 1) {
    auto eq = (node_ptr)NodeList_get_elem_at(rigid, NodeList_get_first_iter(rigid));
    EXPECT_EQ(printed(m.env, eq), "f(0) = 5");
  }
  NodeList_destroy(rigid);  // the list is the caller's
  Trace_destroy(t);
  TruxEnc_destroy(enc);
}

}  // namespace

namespace {

// With the SMT model built the portfolio's model still carries the monitor
// variables of a next() invariant: they are committed to the encoder that
// writes the model (over the environment's encoder alone the model missed
// them and the run ended in an internal error).
TEST(Ic3Smt, PortfolioRewritesOverItsOwnEncoder)
{
  Model m(kCounter);
  ASSERT_TRUE(m.ok);
  Parvend_compile_encode_variables(m.env);
  OptsHandler_ptr handler = OptsHandler_of(m.env);
  if (!OptsHandler_is_option_registered(handler, "ic3.portfolio_exe")) {
    OptsHandler_register_generic_option(handler, "ic3.portfolio_exe", "", true);
  }
  OptsHandler_set_option_value(handler, "ic3.portfolio_exe", TRUX_IC3_PORTFOLIO_EXE);
  const int layers = NodeList_get_length(SymbTable_get_layers(m.st()));
  for (const auto& [text, status] : {std::pair{"next(x) <= x + 3", Prop_True}, std::pair{"next(x) <= x + 2", Prop_False}}) {
    Prop_ptr p = Prop_create_from_string(m.env, text, Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    Ic3TruxOpts o;
    Ic3_truxic3_opts_init_invar(&o, m.env);
    o.portfolio = true;
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Ic3_smt_check_property_portfolio(m.env, p, &o); })) << text;
    EXPECT_EQ(Prop_get_status(p), status) << text << m.take_err();
    EXPECT_EQ(Prop_get_trace(p) > 0, status == Prop_False) << text;
    EXPECT_EQ(NodeList_get_length(SymbTable_get_layers(m.st())), layers) << text;  // the monitor layer went
    Prop_destroy(p);
  }
  m.take_out();
  Trux_quit_encodings(m.env);
}

}  // namespace
