// SMT encoding and SMT BMC: the encoder's timed constants; SMT BMC against
// SAT BMC on generated boolean models (verdicts and counterexample lengths,
// SMT traces replayed by the SAT executor); SMT BMC against an explicit
// bounded search on small infinite-state models (traces replayed by the
// search's own step function).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../../tarvo/core/bmc/bmc_env.h"
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/operators.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/ustring.h"

#include "../../../campaign.h"
#include "trux_model.h"

namespace {

// A model with infinite domains: flattened and encoded, with its scalar
// machine only (there are no decision diagrams for integers and reals).
struct InfModel : trux_test::Model {
  using trux_test::Model::Model;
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

/* ------------------------------------------------------------- encoder */

TEST(TruxEnc, TimedConstantsAndRegistry)
{
  InfModel m(
      "MODULE main\nVAR x : integer; r : real; b : boolean; s : {idle, busy, done};\n"
      "FROZENVAR f : integer;\nIVAR i : 0..3;\n");
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr fresh = TruxEnc_create(m.bdd(), true);
  EXPECT_EQ(TruxEnc_get_max_time(fresh), -1);
  EXPECT_EQ(TruxEnc_terms_from_untimed_var(fresh, atom(m.env, "x")), nullptr);
  TruxEnc_destroy(fresh);

  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  EXPECT_EQ(TruxEnc_get_max_time(enc), 1);
  node_ptr x = atom(m.env, "x");
  char* name = TruxEnc_constant_name(enc, x, 12);
  EXPECT_STREQ(name, "x__AT12");
  free(name);
  EXPECT_FALSE(TRUX_ERROR_TERM(TruxEnc_term_from_timed_var(enc, x, 1)));
  EXPECT_TRUE(TRUX_ERROR_TERM(TruxEnc_term_from_timed_var(enc, x, 2)));
  TruxEnc_allocates_vars_upto_time(enc, 5);
  EXPECT_EQ(TruxEnc_get_max_time(enc), 5);
  TruxEnc_allocates_vars_upto_time(enc, 3);
  EXPECT_EQ(TruxEnc_get_max_time(enc), 5);
  node_ptr v;
  int t;
  TruxEnc_timed_var_from_term(enc, TruxEnc_term_from_timed_var(enc, x, 4), &v, &t);
  EXPECT_EQ(v, x);
  EXPECT_EQ(t, 4);
  TruxEnc_timed_var_from_term(enc, trux_make_true(TruxEnc_get_environment(enc)), &v, &t);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(t, -1);
  // A frozen variable has one constant for all steps.
  node_ptr f = atom(m.env, "f");
  EXPECT_TRUE(trux_term_equals(TruxEnc_term_from_timed_var(enc, f, 7), TruxEnc_term_from_timed_var(enc, f, 0)));
  trux_term* all = TruxEnc_terms_from_untimed_var(enc, f);
  EXPECT_FALSE(TRUX_ERROR_TERM(all[0]));
  EXPECT_TRUE(TRUX_ERROR_TERM(all[3]));
  delete[] all;
  // The enumeration is encoded by its bits, not by a constant of its own.
  EXPECT_TRUE(TRUX_ERROR_TERM(TruxEnc_term_from_timed_var(enc, atom(m.env, "s"), 0)));
  TruxEnc_destroy(enc);
}

// Satisfiability of small timed formulas, with the model values read back.
TEST(TruxEnc, TranslationAndModelValues)
{
  InfModel m(
      "MODULE main\nVAR x : integer; r : real; b : boolean; s : {idle, busy, done}; w : unsigned word[4];\n"
      "IVAR i : 0..3;\n");
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  struct Case {
    const char* text;
    int sat;
  } cases[] = {
      {"x = 3 & next(x) = x + 2 & next(x) > 4", 1},
      {"x = 3 & next(x) = x + 2 & next(x) < 4", 0},
      {"r * 2 = 1 & r * 4 = 2", 1},
      {"r * 2 = 1 & r * 4 = 3", 0},
      {"r = 1 / 2 & r != 0", 0},         // integer division of the constants
      {"x / 2 = 1 & x = 3", 1},           // division truncated toward zero
      {"x / 2 = -1 & x = -3", 1},
      {"x / 2 = -2 & x = -3", 0},
      {"s = busy & next(s) != busy & !(next(s) = idle)", 1},
      {"s = busy & s = done", 0},
      {"w + 0ud4_15 = 0ud4_2 & w = 0ud4_3", 1},
      {"w < 0ud4_1 & w != 0ud4_0", 0},
      {"i + x = 7 & x = 5", 1},
      {"i + x = 7 & x = 3", 0},          // i ranges over 0..3
      {"(b ? x : x + 1) = 4 & x = 4 & !b", 0},
  };
  for (const Case& c : cases) {
    node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), c.text);
    ASSERT_NE(e, nullptr) << c.text;
    TruxEnc_push_backtrack_point(enc);
    EXPECT_EQ(TruxEnc_assert_expr(enc, e), 0) << c.text;
    EXPECT_EQ(TruxEnc_solve(enc), c.sat) << c.text;
    TruxEnc_pop_backtrack_point(enc);
  }
  EXPECT_EQ(TruxEnc_get_backtrack_count(enc), 0u);
  TruxEnc_destroy(enc);
}

// Integer division and remainder through the solver against the model
// language's evaluator (the one the BDD engine uses) on every pair of small
// operands (a model with the expected values must exist, and none with
// others), with the ANSI C operator (the default: the quotient rounds toward
// zero) and with the older one (a negative remainder moves up by the
// divisor), over unbounded integers and over integer ranges.
TEST(TruxEnc, IntegerDivisionAndRemainderAsTheEvaluator)
{
  InfModel m("MODULE main\nVAR x : integer; y : integer; a : -9..9; b : -4..4;\n");
  ASSERT_TRUE(m.ok);
  auto num = [&](int v) { return ExprMgr_number((ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER), v); };
  int checks = 0;
  TruxEnc_ptr enc = nullptr;
  for (bool ansi : {true, false}) {
    // An encoder takes the operator in force when it is made.
    OptsHandler_set_bool_option_value(OptsHandler_of(m.env), "use_ansi_c_div_op", ansi);
    if (enc != nullptr) TruxEnc_destroy(enc);
    enc = trux_bmc_new_encoder(m.bdd());
    for (int A = -7; A <= 7; ++A) {
      for (int B = -3; B <= 3; ++B) {
        if (B == 0) continue;
        const std::string q = printed(m.env, node_divide(num(A), num(B), m.env));
        const std::string r = printed(m.env, node_mod(num(A), num(B), m.env));
        for (const char* vars : {"xy", "ab"}) {
          const std::string X(1, vars[0]), Y(1, vars[1]);
          const std::string bind = X + " = " + std::to_string(A) + " & " + Y + " = " + std::to_string(B);
          const std::pair<std::string, int> cases[] = {
              {bind + " & " + X + " mod " + Y + " = " + r + " & " + X + " / " + Y + " = " + q, 1},
              {bind + " & " + X + " mod " + Y + " != " + r, 0},
              {bind + " & " + X + " / " + Y + " != " + q, 0},
              {bind + " & (" + X + " / " + Y + ") * " + Y + " + " + X + " mod " + Y + " != " + X, 0}};
          for (const auto& [text, sat] : cases) {
            node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), text.c_str());
            ASSERT_NE(e, nullptr) << text;
            TruxEnc_push_backtrack_point(enc);
            EXPECT_EQ(TruxEnc_assert_expr(enc, e), 0) << text;
            EXPECT_EQ(TruxEnc_solve(enc), sat) << text << (ansi ? " (ANSI)" : " (old operator)");
            TruxEnc_pop_backtrack_point(enc);
            ++checks;
          }
        }
      }
    }
  }
  OptsHandler_set_bool_option_value(OptsHandler_of(m.env), "use_ansi_c_div_op", true);
  TruxEnc_destroy(enc);
  enc = trux_bmc_new_encoder(m.bdd());
  // Symbolic operands: the remainder by a positive constant stays below it.
  for (const char* text : {"x mod 5 >= 5", "x mod 5 <= -5", "a mod 4 > 3", "x >= 0 & x mod 3 < 0"}) {
    node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), text);
    ASSERT_NE(e, nullptr) << text;
    TruxEnc_push_backtrack_point(enc);
    EXPECT_EQ(TruxEnc_assert_expr(enc, e), 0) << text;
    EXPECT_EQ(TruxEnc_solve(enc), 0) << text;
    TruxEnc_pop_backtrack_point(enc);
  }
  EXPECT_EQ(checks, 2 * 15 * 6 * 2 * 4);
  TruxEnc_destroy(enc);
}

/* --------------------------------------- SMT BMC against SAT BMC on booleans */

struct Verdict {
  PropStatus status;
  int length;  // trace length of a counterexample, -1 without one
};

Verdict verdict_of(TraceMgr_ptr traces, Prop_ptr p)
{
  Verdict v{Prop_get_status(p), -1};
  if (v.status == Prop_False && Prop_get_trace(p) > 0) {
    v.length = (int)Trace_get_length(TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1));
  }
  return v;
}

// Random boolean expressions over the given names.
struct Gen {
  std::mt19937 rng;
  explicit Gen(unsigned seed) : rng(seed) {}
  int pick(int n) { return (int)(rng() % (unsigned)n); }
  std::string expr(const std::vector<std::string>& names, int depth)
  {
    if (depth == 0 || pick(3) == 0) {
      std::string a = names[(size_t)pick((int)names.size())];
      return pick(3) == 0 ? "!" + a : a;
    }
    static const char* ops[] = {" & ", " | ", " xor ", " -> "};
    return "(" + expr(names, depth - 1) + ops[pick(4)] + expr(names, depth - 1) + ")";
  }
  std::string ltl(const std::vector<std::string>& names)
  {
    std::string a = expr(names, 1), b = expr(names, 1);
    switch (pick(8)) {
      case 0: return "G " + a;
      case 1: return "F " + a;
      case 2: return "G (" + a + " -> F " + b + ")";
      case 3: return "(" + a + " U " + b + ")";
      case 4: return "X X " + a;
      case 5: return "G F " + a;
      case 6: return "F G " + a;
      default: return "(" + a + " V " + b + ")";
    }
  }
};

TEST(TruxBmc, AgreesWithSatBmcOnGeneratedBooleanModels)
{
  int checks = 0, falsified = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Gen g(seed);
    const std::vector<std::string> state = {"a", "b", "c"};
    const std::vector<std::string> all = {"a", "b", "c", "i"};
    std::string model = "MODULE main\nVAR a : boolean; b : boolean; c : boolean;\nIVAR i : boolean;\nASSIGN\n";
    for (const std::string& v : state) {
      if (g.pick(3) != 0) model += "  init(" + v + ") := " + (g.pick(2) ? "TRUE" : "FALSE") + ";\n";
      model += "  next(" + v + ") := " + g.expr(all, 2) + ";\n";
    }
    const std::string ltl = g.ltl(state);
    const std::string invar = g.expr(state, 2);
    BmcModel sat(model.c_str());
    ASSERT_TRUE(sat.m.ok) << model;
    const int k = 6;
    // LTL with the optimised all-loopbacks tableau (kind 0) and without it
    // (kind 2), on both sides; invariants (kind 1).
    for (int kind = 0; kind < 3; ++kind) {
      const std::string& text = kind != 1 ? ltl : invar;
      const PropType type = kind != 1 ? Prop_Ltl : Prop_Invar;
      if (kind == 2) unset_bmc_optimized_tableau(OptsHandler_of(sat.m.env));
      Prop_ptr p1 = Prop_create_from_string(sat.m.env, text.c_str(), type);
      Prop_ptr p2 = Prop_create_from_string(sat.m.env, text.c_str(), type);
      ASSERT_NE(p1, nullptr) << text;
      Prop_set_status(p1, Prop_Unchecked);
      Prop_set_status(p2, Prop_Unchecked);
      if (kind != 1) Bmc_GenSolveLtl(sat.m.env, p1, k, Bmc_Utils_GetAllLoopbacks(), true, true, 0, nullptr);
      else Bmc_GenSolveInvarFalsification(sat.m.env, p1, k, 1);
      TruxEnc_ptr enc = trux_bmc_new_encoder(sat.m.enc());
      if (kind != 1) TruxBmc_GenSolveLtl(sat.m.env, enc, p2, k, Bmc_Utils_GetAllLoopbacks(), true, true);
      else TruxBmc_SolveInvar_falsification_incremental(sat.m.env, enc, p2, k, 1);
      TruxEnc_destroy(enc);
      const Verdict a = verdict_of(sat.traces(), p1), b = verdict_of(sat.traces(), p2);
      EXPECT_EQ(a.status, b.status) << model << text;
      EXPECT_EQ(a.length, b.length) << model << text;
      if (b.status == Prop_False) {
        ++falsified;
        ASSERT_GE(Prop_get_trace(p2), 1);
        Trace_ptr t = TraceMgr_get_trace_at_index(sat.traces(), Prop_get_trace(p2) - 1);
        sat.expect_replays(t);
      }
      ++checks;
      Prop_destroy(p1);
      Prop_destroy(p2);
      sat.m.take_out();
      sat.m.take_err();
    }
    set_bmc_optimized_tableau(OptsHandler_of(sat.m.env));
    // Zig-zag decides every invariant of these 8-state models within bound
    // 9 (simple paths are shorter): its verdict is the BDD engine's.
    Prop_ptr bdd = Prop_create_from_string(sat.m.env, invar.c_str(), Prop_Invar);
    Prop_ptr zz = Prop_create_from_string(sat.m.env, invar.c_str(), Prop_Invar);
    Prop_set_status(bdd, Prop_Unchecked);
    Prop_set_status(zz, Prop_Unchecked);
    Prop_verify(bdd);
    TruxEnc_ptr enc = trux_bmc_new_encoder(sat.m.enc());
    TruxBmc_SolveInvar_ZigZag(sat.m.env, zz, enc, 9);
    TruxEnc_destroy(enc);
    EXPECT_EQ(Prop_get_status(bdd), Prop_get_status(zz)) << model << invar;
    ++checks;
    Prop_destroy(bdd);
    Prop_destroy(zz);
    sat.m.take_out();
    sat.m.take_err();
  }
  EXPECT_EQ(checks, 160);
  EXPECT_GT(falsified, 10);  // the table exercises counterexamples too
}

// Choices over booleans in a model without enumerations or constants, where
// predicates are not booleanised: the equality of next(f) with a set is the
// membership of next(f) in it.
TEST(TruxBmc, BooleanChoicesWithoutEnumerations)
{
  InfModel m("MODULE main\nVAR f : boolean; g : boolean;\n"
             "ASSIGN init(f) := FALSE; next(f) := f ? TRUE : {TRUE, FALSE};\n"
             "  init(g) := FALSE; next(g) := case f : {FALSE, TRUE}; TRUE : g; esac;\n");
  ASSERT_TRUE(m.ok);
  const struct {
    const char* text;
    PropStatus status;
    int length;
  } cases[] = {{"!f", Prop_False, 1}, {"!g", Prop_False, 2}, {"g -> f", Prop_True, -1}};
  for (const auto& c : cases) {
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 4, 1, 5, true, false, false, 0, nullptr), 0) << c.text;
    const Verdict v = verdict_of(m.traces(), p);
    EXPECT_EQ(v.status, c.status) << c.text;
    EXPECT_EQ(v.length, c.length) << c.text;
    Prop_destroy(p);
  }
}

// The counter of the BMC tests: enumerations, ranges and loops.
TEST(TruxBmc, AgreesWithSatBmcOnTheCounterModel)
{
  const char* specs[] = {"G x < 3", "F y", "G (x = 2 -> F y)", "G !y", "X X X (x = 3)", "F G (x = 3)",
                         "G F (x = 1)", "(x < 2 U y)", "(y V x < 3)"};
  BmcModel sat(BMC_COUNTER_MODEL);
  ASSERT_TRUE(sat.m.ok);
  for (const char* text : specs) {
    Prop_ptr p1 = Prop_create_from_string(sat.m.env, text, Prop_Ltl);
    Prop_ptr p2 = Prop_create_from_string(sat.m.env, text, Prop_Ltl);
    Prop_set_status(p1, Prop_Unchecked);
    Prop_set_status(p2, Prop_Unchecked);
    Bmc_GenSolveLtl(sat.m.env, p1, 8, Bmc_Utils_GetAllLoopbacks(), true, true, 0, nullptr);
    TruxEnc_ptr enc = trux_bmc_new_encoder(sat.m.enc());
    TruxBmc_GenSolveLtl(sat.m.env, enc, p2, 8, Bmc_Utils_GetAllLoopbacks(), true, true);
    TruxEnc_destroy(enc);
    const Verdict a = verdict_of(sat.traces(), p1), b = verdict_of(sat.traces(), p2);
    EXPECT_EQ(a.status, b.status) << text;
    EXPECT_EQ(a.length, b.length) << text;
    if (b.status == Prop_False) sat.expect_replays(TraceMgr_get_trace_at_index(sat.traces(), Prop_get_trace(p2) - 1));
    Prop_destroy(p1);
    Prop_destroy(p2);
  }
}

// Incremental falsification one bound at a time on one encoder: the first
// bound with a trace is the violation's, the trace is the caller's, and
// nothing is reported.
TEST(TruxBmc, FalsificationStepsFindTheShortestCounterexample)
{
  BmcModel sat(BMC_COUNTER_MODEL);
  ASSERT_TRUE(sat.m.ok);
  Prop_ptr p = Prop_create_from_string(sat.m.env, "x < 3", Prop_Invar);
  Prop_set_status(p, Prop_Unchecked);
  TruxEnc_ptr enc = trux_bmc_new_encoder(sat.m.enc());
  int found = -1;
  for (int j = 0; j <= 5 && found < 0; ++j) {
    Trace_ptr t = TruxBmc_SolveInvar_falsification_incremental_step(sat.m.env, enc, p, j);
    if (t == nullptr) continue;
    found = j;
    EXPECT_EQ(sat.m.take_out(), "");
    EXPECT_EQ((int)Trace_get_length(t), j);
    sat.expect_replays(t);
    Trace_destroy(t);
  }
  EXPECT_EQ(found, 3);
  EXPECT_EQ(Prop_get_status(p), Prop_Unchecked);
  TruxEnc_destroy(enc);
  Prop_destroy(p);
}

/* ------------------------------ SMT BMC against an explicit bounded search */


// An infinite-state model given twice: as SMV text and as an explicit
// system over small input domains (states are vectors of rationals given as
// doubles with exact small values).
struct Explicit {
  const char* name;
  const char* smv;
  std::vector<const char*> vars;  // state variables, in trace order
  std::vector<std::vector<double>> init;
  std::vector<double> inputs;  // values of the single input i
  std::function<bool(const std::vector<double>&, double, std::vector<double>&)> step;  // false: no successor
  std::function<bool(const std::vector<double>&)> invar;                           // the property
};

// Length of the shortest path from an initial state to a state violating
// the property, within k transitions; -1 when none.
int shortest_violation(const Explicit& m, int k)
{
  std::vector<std::vector<double>> frontier = m.init;
  for (int d = 0; d <= k; ++d) {
    for (const auto& s : frontier) {
      if (!m.invar(s)) return d;
    }
    if (d == k) break;
    std::vector<std::vector<double>> next;
    for (const auto& s : frontier) {
      for (double i : m.inputs) {
        std::vector<double> n;
        if (m.step(s, i, n)) next.push_back(n);
      }
    }
    frontier.swap(next);
  }
  return -1;
}

double value_of(TarvoEnv_ptr env, node_ptr v)
{
  std::string text = printed(env, v);
  if (text.rfind("f'", 0) == 0) {
    double p, q;
    sscanf(text.c_str() + 2, "%lf/%lf", &p, &q);
    return p / q;
  }
  if (text.rfind("-f'", 0) == 0 || text.rfind("- f'", 0) == 0) {
    double p, q;
    sscanf(text.c_str() + text.find('\'') + 1, "%lf/%lf", &p, &q);
    return -p / q;
  }
  if (text.rfind("0ud", 0) == 0 || text.rfind("0sd", 0) == 0) return atof(text.c_str() + text.find('_') + 1);
  if (text == "TRUE") return 1;
  if (text == "FALSE") return 0;
  return atof(text.c_str()[0] == '-' && text[1] == ' ' ? ("-" + text.substr(2)).c_str() : text.c_str());
}

TEST(TruxBmc, AgreesWithExplicitSearchOnInfiniteStateModels)
{
  const std::vector<Explicit> models = {
      {"counter with reset",
       "MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0;\n"
       "next(x) := case x >= 5 : 0; TRUE : x + i; esac;\nINVARSPEC x < 6;\n",
       {"x"}, {{0}}, {0, 1, 2},
       [](const std::vector<double>& s, double i, std::vector<double>& n) {
         n = {s[0] >= 5 ? 0 : s[0] + i};
         return true;
       },
       [](const std::vector<double>& s) { return s[0] < 6; }},
      {"guarded accumulator",
       "MODULE main\nVAR x : integer; y : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0; init(y) := 10;\n"
       "next(x) := case x < y : x + i; TRUE : x; esac;\nnext(y) := case i = 0 : y - 1; TRUE : y; esac;\n"
       "INVARSPEC x <= y | x = 4;\n",
       {"x", "y"}, {{0, 10}}, {0, 1, 2},
       [](const std::vector<double>& s, double i, std::vector<double>& n) {
         n = {s[0] < s[1] ? s[0] + i : s[0], i == 0 ? s[1] - 1 : s[1]};
         return true;
       },
       [](const std::vector<double>& s) { return s[0] <= s[1] || s[0] == 4; }},
      {"real halving",
       "MODULE main\nVAR r : real;\nIVAR i : 0..2;\nASSIGN init(r) := 0;\nnext(r) := r / 2 + i;\n"
       "INVARSPEC r <= 3;\n",
       {"r"}, {{0}}, {0, 1, 2},
       [](const std::vector<double>& s, double i, std::vector<double>& n) {
         n = {s[0] / 2 + i};
         return true;
       },
       [](const std::vector<double>& s) { return s[0] <= 3; }},
      {"two counters and a constraint",
       "MODULE main\nVAR a : integer; b : integer;\nIVAR i : 0..1;\nASSIGN init(a) := 0; init(b) := 0;\n"
       "next(a) := a + i; next(b) := b + 1 - i;\nTRANS next(a) <= next(b) + 1;\nINVARSPEC a - b != 3;\n",
       {"a", "b"}, {{0, 0}}, {0, 1},
       [](const std::vector<double>& s, double i, std::vector<double>& n) {
         n = {s[0] + i, s[1] + 1 - i};
         return n[0] <= n[1] + 1;
       },
       [](const std::vector<double>& s) { return s[0] - s[1] != 3; }},
      {"word counter",
       "MODULE main\nVAR w : unsigned word[3]; x : integer;\nIVAR i : 0..1;\nASSIGN init(w) := 0ud3_6; init(x) := 0;\n"
       "next(w) := w + 0ud3_1; next(x) := x + i;\nINVARSPEC !(w = 0ud3_1 & x = 2);\n",
       {"w", "x"}, {{6, 0}}, {0, 1},
       [](const std::vector<double>& s, double i, std::vector<double>& n) {
         n = {(double)(((int)s[0] + 1) % 8), s[1] + i};
         return true;
       },
       [](const std::vector<double>& s) { return !(s[0] == 1 && s[1] == 2); }},
  };
  int checks = 0;
  for (const Explicit& em : models) {
    for (int k : {0, 1, 2, 3, 4, 6}) {
      InfModel m(em.smv);
      ASSERT_TRUE(m.ok) << em.name;
      std::string text = strchr(strstr(em.smv, "INVARSPEC"), ' ') + 1;
      text = text.substr(0, text.find(';'));
      Prop_ptr p = Prop_create_from_string(m.env, text.c_str(), Prop_Invar);
      ASSERT_NE(p, nullptr) << em.name;
      Prop_set_status(p, Prop_Unchecked);
      ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, k, 1, 3, true, false, false, 0, nullptr), 0) << em.name;
      const int expected = shortest_violation(em, k);
      ++checks;
      if (expected < 0) {
        EXPECT_EQ(Prop_get_status(p), Prop_Unchecked) << em.name << " k=" << k;
        Prop_destroy(p);
        continue;
      }
      ASSERT_EQ(Prop_get_status(p), Prop_False) << em.name << " k=" << k;
      ASSERT_GE(Prop_get_trace(p), 1);
      Trace_ptr t = TraceMgr_get_trace_at_index(m.traces(), Prop_get_trace(p) - 1);
      EXPECT_EQ((int)Trace_get_length(t), expected) << em.name << " k=" << k;
      // Replay: the first state is initial, every step a transition of the
      // explicit system under the input of the trace, the last violating.
      std::vector<std::vector<double>> states;
      std::vector<double> inputs;
      node_ptr iv = atom(m.env, "i");
      for (TraceIter it = Trace_first_iter(t); !TraceIter_is_end(it); it = TraceIter_get_next(it)) {
        std::vector<double> s;
        for (const char* v : em.vars) s.push_back(value_of(m.env, Trace_step_get_value(t, it, atom(m.env, v))));
        states.push_back(s);
        if (it != Trace_first_iter(t)) inputs.push_back(value_of(m.env, Trace_step_get_value(t, it, iv)));
      }
      bool initial = false;
      for (const auto& s : em.init) initial = initial || s == states[0];
      EXPECT_TRUE(initial) << em.name;
      for (size_t j = 0; j + 1 < states.size(); ++j) {
        std::vector<double> n;
        EXPECT_TRUE(em.step(states[j], inputs[j], n)) << em.name << " step " << j;
        EXPECT_EQ(n, states[j + 1]) << em.name << " step " << j;
      }
      EXPECT_FALSE(em.invar(states.back())) << em.name;
      // The SMT executor replays it on the model too.
      TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
      SMTCompleteTraceExecutor_ptr exec =
          SMTCompleteTraceExecutor_create((SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM), enc);
      int steps = -2;
      EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, &steps)) << em.name;
      EXPECT_EQ(steps, expected) << em.name;
      SMTCompleteTraceExecutor_destroy(exec);
      TruxEnc_destroy(enc);
      Prop_destroy(p);
    }
  }
  EXPECT_EQ(checks, 30);
}

// Zig-zag proves invariants by induction over simple paths and finds the
// shortest counterexamples otherwise.
TEST(TruxBmc, ZigZagProvesAndRefutes)
{
  InfModel m(
      "MODULE main\nVAR x : integer; y : integer;\nIVAR i : 0..1;\n"
      "ASSIGN init(x) := 0; init(y) := 0;\nnext(x) := x + 1; next(y) := y + i;\n");
  ASSERT_TRUE(m.ok);
  struct Case {
    unsigned algorithm;  // 1 classic, 2 Een-Sorensson, 3 falsification, 5 zig-zag
    const char* text;
    PropStatus status;
    int length;
  } cases[] = {
      {5, "y <= x", Prop_True, -1},  // inductive at once
      {5, "x >= 0", Prop_True, -1},
      {5, "x < 4", Prop_False, 4},
      {5, "y < 2 | x < 3", Prop_False, 3},
      {1, "y <= x", Prop_True, -1},
      {1, "x < 4", Prop_Unchecked, -1},  // the induction fails
      {1, "y <= x + 1 & y >= 0", Prop_True, -1},
      {2, "x < 4", Prop_False, 4},
      {2, "y <= x", Prop_True, -1},
      {3, "y <= x", Prop_Unchecked, -1},  // falsification never proves
      {3, "y < 2 | x < 3", Prop_False, 3},
  };
  for (const Case& c : cases) {
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 6, 1, c.algorithm, true, false, false, 0, nullptr), 0) << c.text;
    const Verdict v = verdict_of(m.traces(), p);
    EXPECT_EQ(v.status, c.status) << c.algorithm << " " << c.text;
    EXPECT_EQ(v.length, c.length) << c.algorithm << " " << c.text;
    Prop_destroy(p);
  }
  // Without justice constraints a fair path is any lasso: x only grows, so
  // no state repeats and there is none.
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  TruxBmc_GenSolveFP(m.env, enc, 3, true);
  TruxEnc_destroy(enc);
  const std::string out = [&] {
    fflush(m.out);
    rewind(m.out);
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, m.out) != nullptr) text += buf;
    return text;
  }();
  EXPECT_NE(out.find("Considering path of length = 3\n-- the model has no fair path"), std::string::npos) << out;
}

// Zig-zag on an encoder that served an earlier check: what that check
// asserted (its property before each examined bound) must not shape this
// one. Without the reset "x != 6" would be proved at bound 0 from x < 5.
TEST(TruxBmc, ZigZagOnAReusedEncoder)
{
  InfModel m("MODULE main\nVAR x : 0..10;\nASSIGN init(x) := 0; next(x) := x < 10 ? x + 1 : 10;\n");
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  Prop_ptr first = Prop_create_from_string(m.env, "x < 5", Prop_Invar);
  Prop_set_status(first, Prop_Unchecked);
  TruxBmc_SolveInvar_ZigZag(m.env, first, enc, 2);
  EXPECT_EQ(Prop_get_status(first), Prop_Unchecked);
  Prop_ptr second = Prop_create_from_string(m.env, "x != 6", Prop_Invar);
  Prop_set_status(second, Prop_Unchecked);
  TruxBmc_SolveInvar_ZigZag(m.env, second, enc, 10);
  const Verdict v = verdict_of(m.traces(), second);
  EXPECT_EQ(v.status, Prop_False);
  EXPECT_EQ(v.length, 6);
  TruxEnc_destroy(enc);
  Prop_destroy(first);
  Prop_destroy(second);
}

// A violation in a state without successors is a violation: every algorithm
// and every falsification window finds it at its own depth. A step of 0
// counts as 1 (a window of no bound would never move on).
TEST(TruxBmc, InvariantViolationsBeforeADeadlock)
{
  InfModel m(
      "MODULE main\nVAR x : integer;\nINIT x = 0\nTRANS x < 1 & next(x) = x + 1\n");
  ASSERT_TRUE(m.ok);
  for (unsigned algorithm : {2u, 3u, 4u, 5u}) {
    for (int step : {0, 1, 2, 3, 7}) {
      for (bool incremental : {true, false}) {
        if (algorithm != 3 && (step != 1 || !incremental)) continue;
        Prop_ptr p = Prop_create_from_string(m.env, "x < 1", Prop_Invar);
        Prop_set_status(p, Prop_Unchecked);
        ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 6, step, algorithm, incremental, false, false, 0, nullptr), 0);
        const Verdict v = verdict_of(m.traces(), p);
        EXPECT_EQ(v.status, Prop_False) << algorithm << " step " << step << " " << incremental;
        EXPECT_EQ(v.length, 1) << algorithm << " step " << step << " " << incremental;
        Prop_destroy(p);
      }
    }
  }
}

// The SMT executor refuses a trace whose first state is not initial and one
// with a step that is no transition.
TEST(TruxBmc, SmtExecutorRejectsWrongTraces)
{
  InfModel m("MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0; next(x) := x + i;\n");
  ASSERT_TRUE(m.ok);
  SymbTable_ptr st = m.st();
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(fsm, enc);
  auto number = [&](int v) {
    return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR), NUMBER, NODE_FROM_INT(v), nullptr);
  };
  struct Case {
    std::vector<int> xs, is;
    bool ok;
    int steps;
  } cases[] = {{{0, 2, 3}, {2, 1}, true, 2}, {{1, 2}, {1}, false, -1}, {{0, 2, 5}, {2, 2}, false, 1}};
  for (const Case& c : cases) {
    Trace_ptr t = Trace_create(st, "test", TRACE_TYPE_SIMULATION, SexpFsm_get_symbols_list(fsm), false);
    TraceIter it = Trace_first_iter(t);
    for (size_t j = 0; j < c.xs.size(); ++j) {
      if (j > 0) {
        it = Trace_append_step(t);
        Trace_step_put_value(t, it, atom(m.env, "i"), number(c.is[j - 1]));
      }
      Trace_step_put_value(t, it, atom(m.env, "x"), number(c.xs[j]));
    }
    int steps = -2;
    EXPECT_EQ(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, &steps), c.ok);
    EXPECT_EQ(steps, c.steps);
    Trace_destroy(t);
  }
  SMTCompleteTraceExecutor_destroy(exec);
  TruxEnc_destroy(enc);
}

/* -------------------- invariant algorithms on random infinite-state models */

// A random model over two integers (or one real and one integer) and an
// input i in 0..2: each variable's next value is one of two linear forms
// chosen by a linear guard; the property compares a linear form with a
// constant. The same model as SMV text and as an explicit system.
struct RandomModel {
  std::string smv, property;
  std::vector<std::string> vars;
  std::vector<double> init;
  // Linear form: coefficients of the variables and of i, and a constant.
  struct Lin {
    std::vector<double> c;
    double k;
  };
  struct Update {
    Lin guard_lhs;
    double guard_bound;
    bool guard_lt;
    Lin a, b;
  };
  std::vector<Update> next;
  Lin prop_lhs;
  double prop_bound;
  bool prop_le;

  static double eval(const Lin& l, const std::vector<double>& s, double i)
  {
    double v = l.k;
    for (size_t j = 0; j < s.size(); ++j) v += l.c[j] * s[j];
    return v + l.c[s.size()] * i;
  }
  bool step(const std::vector<double>& s, double i, std::vector<double>& n) const
  {
    n.clear();
    for (const Update& u : next) {
      const double g = eval(u.guard_lhs, s, i);
      n.push_back(eval((u.guard_lt ? g < u.guard_bound : g >= u.guard_bound) ? u.a : u.b, s, i));
    }
    return true;
  }
  bool invar(const std::vector<double>& s) const
  {
    const double v = eval(prop_lhs, s, 0);
    return prop_le ? v <= prop_bound : v != prop_bound;
  }
  std::string text(const Lin& l) const
  {
    std::string t;
    for (size_t j = 0; j <= vars.size(); ++j) {
      const double c = l.c[j];
      if (c == 0) continue;
      const std::string v = j < vars.size() ? vars[j] : "i";
      std::string term = c == 0.5 || c == -0.5 ? "(" + v + " / 2)" : std::to_string((int)std::fabs(c)) + " * " + v;
      t += (t.empty() ? (c < 0 ? "- " : "") : (c < 0 ? " - " : " + ")) + term;
    }
    const int k = (int)l.k;
    if (t.empty()) return std::to_string(k);
    if (k != 0) t += (k < 0 ? " - " : " + ") + std::to_string(std::abs(k));
    return t;
  }

  RandomModel(unsigned seed, bool real)
  {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    vars = {real ? "r" : "x", "y"};
    const size_t nv = vars.size();
    auto lin = [&](bool halves) {
      Lin l{std::vector<double>(nv + 1, 0), (double)(pick(5) - 2)};
      static const double ints[] = {-1, 0, 0, 1, 1, 2};
      static const double reals[] = {-1, -0.5, 0, 0.5, 1, 2};
      for (size_t j = 0; j <= nv; ++j) l.c[j] = halves && j == 0 ? reals[pick(6)] : ints[pick(6)];
      return l;
    };
    init = {(double)pick(3), (double)pick(3)};
    smv = std::string("MODULE main\nVAR ") + vars[0] + (real ? " : real; " : " : integer; ") + vars[1] +
          " : integer;\nIVAR i : 0..2;\nASSIGN\n";
    for (size_t j = 0; j < nv; ++j) {
      smv += "init(" + vars[j] + ") := " + std::to_string((int)init[j]) + ";\n";
      // Only the real variable's own update halves it (the integer stays
      // an integer).
      Update u{lin(false), (double)(pick(7) - 3), pick(2) == 0, lin(real && j == 0), lin(real && j == 0)};
      if (j != 0 && real) u.a.c[0] = u.b.c[0] = 0;
      if (real) u.guard_lhs.c[0] = (double)pick(2);
      next.push_back(u);
      smv += "next(" + vars[j] + ") := case " + text(u.guard_lhs) + (u.guard_lt ? " < " : " >= ") +
             std::to_string((int)u.guard_bound) + " : " + text(u.a) + "; TRUE : " + text(u.b) + "; esac;\n";
    }
    prop_lhs = lin(false);
    prop_lhs.c[nv] = 0;
    prop_lhs.k = 0;
    if (real) prop_lhs.c[0] = (double)pick(2);
    prop_bound = (double)(pick(9) - 2);
    prop_le = pick(2) == 0;
    property = text(prop_lhs) + (prop_le ? " <= " : " != ") + std::to_string((int)prop_bound);
  }

  int shortest_violation(int k) const
  {
    std::vector<std::vector<double>> frontier = {init};
    for (int d = 0; d <= k; ++d) {
      for (const auto& st : frontier) {
        if (!invar(st)) return d;
      }
      if (d == k) break;
      std::vector<std::vector<double>> n;
      for (const auto& st : frontier) {
        for (double i : {0.0, 1.0, 2.0}) {
          std::vector<double> t;
          step(st, i, t);
          n.push_back(t);
        }
      }
      std::sort(n.begin(), n.end());
      n.erase(std::unique(n.begin(), n.end()), n.end());
      frontier.swap(n);
    }
    return -1;
  }
};

// Dual, one-shot falsification (windows of 1 to 3 bounds), incremental
// falsification and zig-zag on random models: counterexamples exactly when
// the explicit search finds a violation within the bound, of its length,
// replayed by the explicit step function and by the SMT executor; dual and
// zig-zag prove the same properties, and a proof leaves no violation in a
// deeper explicit search.
TEST(TruxBmc, InvariantAlgorithmsAgreeOnRandomInfiniteStateModels)
{
  const int rounds = zelk_test::campaign_rounds(25, 200);
  const unsigned seed = zelk_test::campaign_seed(4242);
  struct Algo {
    unsigned code;
    int step;
    bool incremental;
  } algos[] = {{4, 1, false}, {5, 1, false}, {3, 1, true}, {3, 1, false}, {3, 2, false}, {3, 3, false}};
  const int k = 5;
  int violated = 0, proved = 0;
  for (int r = 0; r < rounds; ++r) {
    const RandomModel em(seed + (unsigned)r, r % 2 == 1);
    SCOPED_TRACE(em.smv + "INVARSPEC " + em.property);
    const int expected = em.shortest_violation(k);
    InfModel m(em.smv);
    ASSERT_TRUE(m.ok) << m.take_err();
    PropStatus dual = Prop_NoStatus;
    for (const Algo& a : algos) {
      SCOPED_TRACE("algorithm " + std::to_string(a.code) + " step " + std::to_string(a.step) +
                   (a.incremental ? " incremental" : ""));
      Prop_ptr p = Prop_create_from_string(m.env, em.property.c_str(), Prop_Invar);
      ASSERT_NE(p, nullptr);
      Prop_set_status(p, Prop_Unchecked);
      ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, k, a.step, a.code, a.incremental, false, false, 0, nullptr), 0)
          << m.take_err();
      const Verdict v = verdict_of(m.traces(), p);
      if (a.code == 4) dual = v.status;
      if (expected < 0) {
        EXPECT_NE(v.status, Prop_False);
        if (a.code == 3) {
          EXPECT_EQ(v.status, Prop_Unchecked);
        }
        if (a.code == 5) {
          EXPECT_EQ(v.status, dual);
        }
        if (v.status == Prop_True) {
          EXPECT_EQ(em.shortest_violation(k + 4), -1);
          proved += a.code == 4;
        }
        Prop_destroy(p);
        continue;
      }
      ASSERT_EQ(v.status, Prop_False);
      // A window of several bounds reports the path to its last bound when
      // one with a violation reaches it, else the violation's own bound.
      const int first = expected - expected % a.step;
      const int last = a.step > 1 ? std::min(k, first + a.step - 1) : expected;
      ASSERT_GE(v.length, expected);
      ASSERT_LE(v.length, last);
      violated += a.code == 4;
      Trace_ptr t = TraceMgr_get_trace_at_index(m.traces(), Prop_get_trace(p) - 1);
      std::vector<std::vector<double>> states;
      std::vector<double> inputs;
      for (TraceIter it = Trace_first_iter(t); !TraceIter_is_end(it); it = TraceIter_get_next(it)) {
        std::vector<double> st;
        for (const std::string& name : em.vars) st.push_back(value_of(m.env, Trace_step_get_value(t, it, atom(m.env, name.c_str()))));
        states.push_back(st);
        if (it != Trace_first_iter(t)) inputs.push_back(value_of(m.env, Trace_step_get_value(t, it, atom(m.env, "i"))));
      }
      EXPECT_EQ(states[0], em.init);
      for (size_t j = 0; j + 1 < states.size(); ++j) {
        std::vector<double> n;
        em.step(states[j], inputs[j], n);
        EXPECT_EQ(n, states[j + 1]) << "step " << j;
      }
      bool violation = false;
      for (int j = first; j < (int)states.size(); ++j) violation = violation || !em.invar(states[(size_t)j]);
      EXPECT_TRUE(violation);
      TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
      SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), enc);
      int steps = -2;
      EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, &steps));
      SMTCompleteTraceExecutor_destroy(exec);
      TruxEnc_destroy(enc);
      Prop_destroy(p);
    }
  }
  RecordProperty("violated", violated);
  RecordProperty("proved", proved);
}

std::string slurp(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The verdict lines of the dual algorithm; the problems of the one-shot
// algorithms written to files (one per window or bound, named by the
// template, nothing solved or printed without solving), the LTL problems
// named with their loopback; the list entries check every property.
TEST(TruxBmc, DualVerdictLinesDumpsAndListEntries)
{
  InfModel m("MODULE main\nVAR x : integer; y : integer;\nIVAR i : 0..1;\n"
             "ASSIGN init(x) := 0; init(y) := 0;\nnext(x) := x + 1; next(y) := y + i;\n");
  ASSERT_TRUE(m.ok);
  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      {"y <= x", "-- no proof or counter-example found with bound 0\n-- invariant y <= x is true\n"},
      {"x < 3", "-- no proof or counter-example found with bound 0\n-- no proof or counter-example found with bound 1\n"
                "-- no proof or counter-example found with bound 2\n-- invariant x < 3 is false, a counter-example of size 3 exists\n"},
  };
  for (const Case& c : cases) {
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    unset_counter_examples(OptsHandler_of(m.env));
    ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 6, 1, 4, false, false, false, 0, nullptr), 0);
    set_counter_examples(OptsHandler_of(m.env));
    EXPECT_EQ(m.take_out(), c.out);
    // Checked before: nothing happens.
    ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 6, 1, 4, false, false, false, 0, nullptr), 0);
    EXPECT_EQ(m.take_out(), "");
    Prop_destroy(p);
  }

  char dir[] = "/tmp/zelk_bmcdump_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string tmpl = std::string(dir) + "/d_k@k_n@n";
  Prop_ptr p = Prop_create_from_string(m.env, "x < 3", Prop_Invar);
  Prop_set_status(p, Prop_Unchecked);
  ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 5, 2, 3, false, true, false, TRUX_BMC_DUMP_SMTLIB2, tmpl.c_str()), 0);
  EXPECT_EQ(m.take_out(), "");
  EXPECT_EQ(Prop_get_status(p), Prop_Unchecked);
  for (int e : {0, 2, 4}) {
    const std::string f = slurp(std::string(dir) + "/d_k" + std::to_string(e) + "_nundef_bmc_falsification.smtlib2");
    EXPECT_NE(f.find("(assert"), std::string::npos) << e;
    // The dumped problem is the one solved: z3 finds the window with the
    // violation at 3 satisfiable, the others not.
    const std::string z3 = trux_test::z3_answer(f + "\n(check-sat)\n");
    if (z3 != "error") {
      EXPECT_EQ(z3, e == 2 ? "sat" : "unsat") << e;
    }
  }
  // (Later problems are named without the property index, which the
  // rewriting of the first check has given the property.)
  const std::string plain = std::string(dir) + "/e_k@k";
  ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 2, 1, 2, false, true, true, TRUX_BMC_DUMP_SMTLIB2, plain.c_str()), 0);
  for (int i = 0; i <= 2; ++i) {
    for (const char* suffix : {"_bmc_base_", "_bmc_step_", "_bmc_extra_step_"}) {
      EXPECT_NE(slurp(std::string(dir) + "/e_k" + std::to_string(i) + suffix + ".smtlib2").find("(assert"), std::string::npos)
          << i << suffix;
    }
  }
  ASSERT_EQ(Parvend_bmc_check_invar(m.env, p, 2, 1, 1, false, true, false, TRUX_BMC_DUMP_SMTLIB2, plain.c_str()), 0);
  EXPECT_NE(slurp(std::string(dir) + "/e_k1_bmc_classic.smtlib2").find("(assert"), std::string::npos);
  EXPECT_EQ(m.take_out(), "");
  // A template without a format: the dump refuses and ends the check.
  EXPECT_EQ(Parvend_bmc_check_invar(m.env, p, 2, 1, 1, false, true, false, TRUX_BMC_DUMP_NONE, plain.c_str()), 1);
  EXPECT_NE(m.take_err().find("No dump format specified"), std::string::npos);
  m.take_out();
  Prop_ptr l = Prop_create_from_string(m.env, "G x < 3", Prop_Ltl);
  Prop_set_status(l, Prop_Unchecked);
  ASSERT_EQ(Parvend_bmc_check_ltl(m.env, l, 1, Bmc_Utils_GetAllLoopbacks(), 0, true, TRUX_BMC_DUMP_SMTLIB2, plain.c_str()), 0);
  EXPECT_NE(slurp(std::string(dir) + "/e_k1*.smtlib2").find("(assert"), std::string::npos);
  EXPECT_EQ(Prop_get_status(l), Prop_Unchecked);
  EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);

  // Lists: every property, up to the first that fails.
  NodeList_ptr props = NodeList_create();
  for (const char* t : {"y <= x", "x < 2"}) {
    Prop_ptr q = Prop_create_from_string(m.env, t, Prop_Invar);
    Prop_set_status(q, Prop_Unchecked);
    NodeList_append(props, (node_ptr)q);
  }
  EXPECT_EQ(Parvend_bmc_check_invar_props(m.env, props, 4, 1, 4, false, false, false, 0, nullptr), 0);
  EXPECT_EQ(Prop_get_status((Prop_ptr)NodeList_get_elem_at(props, NodeList_get_first_iter(props))), Prop_True);
  EXPECT_EQ(Prop_get_status((Prop_ptr)NodeList_get_elem_at(props, ListIter_get_next(NodeList_get_first_iter(props)))),
            Prop_False);
  NodeList_ptr ltl = NodeList_create();
  for (const char* t : {"G y <= x", "F x = 7"}) {
    Prop_ptr q = Prop_create_from_string(m.env, t, Prop_Ltl);
    Prop_set_status(q, Prop_Unchecked);
    NodeList_append(ltl, (node_ptr)q);
  }
  EXPECT_EQ(Parvend_bmc_check_ltl_props(m.env, ltl, 3, Bmc_Utils_GetAllLoopbacks()), 0);
  EXPECT_EQ(Prop_get_status((Prop_ptr)NodeList_get_elem_at(ltl, NodeList_get_first_iter(ltl))), Prop_Unchecked);
  m.take_out();
  for (NodeList_ptr list : {props, ltl}) {
    NODE_LIST_FOREACH(list, it) Prop_destroy((Prop_ptr)NodeList_get_elem_at(list, it));
    NodeList_destroy(list);
  }
  Prop_destroy(p);
  Prop_destroy(l);
}

// Theory lemmas grouped by the steps they span; the verdict operation's
// lines; fair paths of one length.
TEST(TruxBmc, LemmaReportVerdictLinesAndOneFairPathLength)
{
  InfModel m("MODULE main\nVAR x : integer;\nASSIGN init(x) := 0; next(x) := x;\n");
  ASSERT_TRUE(m.ok);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr v = atom(m.env, "x");
  auto num = [&](int n) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(n), nullptr); };
  auto at = [&](node_ptr e, int t) { return ExprMgr_attime(x, e, t, nullptr); };
  // Spans 1, 0, 1, 0, 1 in list order.
  std::vector<node_ptr> lemmas = {
      NodeMgr_find_node(nodes, LT, at(v, 2), at(v, 3)), NodeMgr_find_node(nodes, LT, at(v, 4), num(1)),
      NodeMgr_find_node(nodes, LT, at(v, 0), at(v, 1)), NodeMgr_find_node(nodes, EQUAL, at(v, 0), num(2)),
      NodeMgr_find_node(nodes, LE, at(v, 0), at(v, 1))};
  node_ptr list = nullptr;
  for (auto it = lemmas.rbegin(); it != lemmas.rend(); ++it) list = NodeMgr_cons(nodes, *it, list);
  trux_bmc_print_theory_lemmas(m.st(), list, 0);
  EXPECT_EQ(m.take_out(), "-- dumping 2 lemmas with timespan = 0\n1: @0{x} = 2\n2: @4{x} < 1\n"
                          "-- skipping 3 lemmas with timespan = 1\n");
  trux_bmc_print_theory_lemmas(m.st(), list, 1);
  EXPECT_NE(m.take_out().find("-- dumping 3 lemmas with timespan = 1\n1: @0{x} < @1{x}\n2: @0{x} <= @1{x}\n3: @2{x} < @3{x}\n"),
            std::string::npos);
  trux_bmc_print_theory_lemmas(m.st(), nullptr, 3);
  EXPECT_EQ(m.take_out(), "(no theory lemma available)\n");

  Prop_ptr p = Prop_create_from_string(m.env, "x = 0", Prop_Invar);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  node_ptr bad = ExprMgr_not(x, at(Compile_FlattenSexp(m.st(), Prop_get_expr_core(p), nullptr), 0));
  node_ptr init = TruxBmc_Model_GetInit0(enc, m.fsm());
  TruxEnc_push_backtrack_point(enc);
  EXPECT_FALSE(trux_bmc_invoke_sat_solver_for_problem(enc, ExprMgr_and(x, init, bad), "-- ", p, " is false", nullptr,
                                                      nullptr, nullptr));
  TruxEnc_pop_backtrack_point(enc);
  EXPECT_EQ(m.take_out(), "");
  TruxEnc_push_backtrack_point(enc);
  EXPECT_FALSE(trux_bmc_invoke_sat_solver_for_problem(enc, ExprMgr_and(x, init, bad), "-- ", p, " is false", "-- ", p,
                                                      " is true\n"));
  TruxEnc_pop_backtrack_point(enc);
  EXPECT_EQ(m.take_out(), "-- invariant x = 0  is true\n\n");
  EXPECT_TRUE(trux_bmc_invoke_sat_solver_for_problem(enc, init, "-- cannot prove the ", p, " : failed", nullptr, nullptr,
                                                     nullptr));
  EXPECT_EQ(m.take_out(), "-- cannot prove the invariant x = 0  : failed\n");
  // A formula the solver refuses (an integer, not a condition): its solve
  // ends in the encoder's error, with no verdict line.
  TruxEnc_push_backtrack_point(enc);
  bool answered = false;
  const bool ran = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    answered = trux_bmc_invoke_sat_solver_for_problem(enc, at(atom(m.env, "x"), 0), "-- sat", nullptr, nullptr,
                                                      "-- unsat", nullptr, nullptr);
  });
  TruxEnc_pop_backtrack_point(enc);
  EXPECT_FALSE(ran) << answered;
  EXPECT_EQ(m.take_out(), "");
  const std::string err = m.take_err();
  EXPECT_NE(err.find("asserted term is not a formula"), std::string::npos) << err;

  // x never changes: no fair path of length 0, one of length 1.
  unset_counter_examples(OptsHandler_of(m.env));
  TruxBmc_GenSolveFPOnePb(m.env, enc, 0, true);
  EXPECT_EQ(m.take_out(), "Considering path of length = 0\n-- the model has no fair path\n\n");
  TruxBmc_GenSolveFPOnePb(m.env, enc, 1, true);
  EXPECT_EQ(m.take_out(), "Considering path of length = 1\n-- the model has a fair path\n\n");
  // The lemmas of each solve through the LTL entry.
  Prop_ptr l = Prop_create_from_string(m.env, "G x < 1", Prop_Ltl);
  Prop_set_status(l, Prop_Unchecked);
  ASSERT_EQ(Parvend_bmc_check_ltl(m.env, l, 1, Bmc_Utils_GetAllLoopbacks(), 5), 0);
  const std::string out = m.take_out();
  EXPECT_NE(out.find("-- no counterexample found with bound 1"), std::string::npos) << out;
  EXPECT_TRUE(out.find("lemmas with timespan") != std::string::npos || out.find("(no theory lemma available)") != std::string::npos)
      << out;
  TruxEnc_destroy(enc);
  Prop_destroy(p);
  Prop_destroy(l);
}

}  // namespace

namespace {

// Word operators, array reads and time annotations through the solver: each
// formula is satisfiable exactly as the model language reads it.
TEST(TruxEnc, WordsArraysAndTimesAsTheLanguageReadsThem)
{
  InfModel m(
      "MODULE main\nVAR s8 : signed word[8]; u8 : unsigned word[8]; u4 : unsigned word[4]; k : 0..3; y : integer;\n"
      "a : array word[2] of boolean; b : boolean; c : boolean; e : {p, q, r};\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  struct Case {
    const char* text;
    int sat;
  } cases[] = {
      // A signed word resized to fewer bits keeps its sign bit and the low bits.
      {"s8 = -0sd8_127 & resize(s8, 4) != -0sd4_7", 0},
      {"s8 = 0sd8_5 & resize(s8, 4) = 0sd4_5", 1},
      {"u8 = 0ud8_200 & resize(u8, 12) != 0ud12_200", 0},
      // Shifts by a word amount narrower than the word, and by an integer.
      {"u8 = 0ud8_1 & u4 = 0ud4_3 & (u8 << u4) != 0ud8_8", 0},
      {"u8 = 0ud8_1 & k = 2 & (u8 << k) = 0ud8_4", 1},
      {"u8 = 0ud8_1 & k = 2 & (u8 << k) != 0ud8_4", 0},
      {"s8 = -0sd8_8 & (s8 >> 1) != -0sd8_4", 0},
      // A boolean-element array read is a boolean.
      {"READ(a, 0ud2_1) & !READ(a, 0ud2_1)", 0},
      {"READ(a, 0ud2_1) & !READ(a, 0ud2_2)", 1},
      // Boolean equality and disequality.
      {"(b = c) & (b != c)", 0},
      {"(b != c) & b & !c", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    node_ptr e = nullptr;
    const bool parsed =
        ErrorMgr_protect(ErrorMgr_of(m.env), [&] { e = Compile_compile_nextwff_from_string(m.env, m.st(), c.text); });
    ASSERT_TRUE(parsed && e != nullptr) << m.take_err();
    TruxEnc_push_backtrack_point(enc);
    EXPECT_EQ(TruxEnc_assert_expr(enc, e), 0);
    EXPECT_EQ(TruxEnc_solve(enc), c.sat);
    TruxEnc_pop_backtrack_point(enc);
  }
  // A time inside a next is one step further: next(y = 5 at 2) is y = 5 at
  // step 3, and next(y) untimed is y at step 1.
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto parse = [&](const char* text) { return Compile_compile_nextwff_from_string(m.env, m.st(), text); };
  auto at = [&](node_ptr e, int t) { return TruxEnc_expr_to_timed_expr(enc, e, t); };
  node_ptr y5 = parse("y = 5");
  node_ptr ev = Compile_FlattenSexp(m.st(), parse("e"), nullptr);
  struct Timed {
    node_ptr e;
    int sat;
  } timed[] = {
      {ExprMgr_and(x, NodeMgr_find_node(nodes, NEXT, at(y5, 2), nullptr), ExprMgr_not(x, at(y5, 3))), 0},
      {ExprMgr_and(x, NodeMgr_find_node(nodes, NEXT, at(y5, 2), nullptr), ExprMgr_not(x, at(y5, 2))), 1},
      {ExprMgr_and(x, at(y5, 1), parse("next(y) != 5")), 0},
      // An enumeration compared with itself at two steps.
      {ExprMgr_and(x, ExprMgr_and(x, at(parse("e = p"), 0), at(parse("e = q"), 2)),
                   NodeMgr_find_node(nodes, EQUAL, at(ev, 0), at(ev, 2))), 0},
      {ExprMgr_and(x, ExprMgr_and(x, at(parse("e = r"), 0), at(parse("e = r"), 2)),
                   NodeMgr_find_node(nodes, NOTEQUAL, at(ev, 0), at(ev, 2))), 0},
      {ExprMgr_and(x, at(parse("e = r"), 0), NodeMgr_find_node(nodes, NOTEQUAL, at(ev, 0), at(ev, 2))), 1},
  };
  for (const Timed& c : timed) {
    SCOPED_TRACE(printed(m.env, c.e));
    TruxEnc_push_backtrack_point(enc);
    int sat = -1;
    const bool ran = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      EXPECT_EQ(TruxEnc_assert_expr(enc, c.e), 0);
      sat = TruxEnc_solve(enc);
    });
    EXPECT_TRUE(ran) << m.take_err();
    EXPECT_EQ(sat, c.sat);
    TruxEnc_pop_backtrack_point(enc);
  }
  EXPECT_GE(TruxEnc_get_max_time(enc), 3);
  TruxEnc_destroy(enc);
}

}  // namespace

namespace {

// The legal-value masks: only the enumerations encoded by bits constrain
// their patterns; the invariant masks leave the inputs out, the transition
// masks take a state variable at both ends and an input once.
TEST(TruxBmcGen, LegalValueMasks)
{
  InfModel m(
      "MODULE main\nVAR s : {a, b, c}; x : integer; w : unsigned word[3]; f : boolean;\nIVAR i : {p, q, r};\n"
      "ASSIGN init(s) := a; next(s) := s;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(m.bdd()));
  SymbTable_ptr st = SexpFsm_get_symb_table(m.fsm());
  node_ptr ms = BoolEnc_get_var_mask(benc, atom(m.env, "s"));
  node_ptr mi = BoolEnc_get_var_mask(benc, atom(m.env, "i"));
  EXPECT_FALSE(ExprMgr_is_true(x, ms));
  EXPECT_TRUE(ExprMgr_is_true(x, BoolEnc_get_var_mask(benc, atom(m.env, "w"))));
  EXPECT_EQ(trux_bmc_model_generate_bitmasks_invar(enc, m.fsm()), ms);
  EXPECT_EQ(trux_bmc_model_generate_bitmasks_trans(enc, m.fsm()),
            ExprMgr_and(x, ExprMgr_and(x, ms, ExprMgr_next(x, ms, st)), mi));
  EXPECT_EQ(TruxBmc_Model_GetInvarAtTime(enc, m.fsm(), 2),
            ExprMgr_attime(x, ExprMgr_and(x, ms, SexpFsm_get_invar(m.fsm())), 2, nullptr));
  TruxEnc_destroy(enc);
}

// The problem generators at their edges: bound 0, a machine without state
// variables, and distinctness over the machine's own state variables
// (NOTEQUAL for booleans and enumerations alike; XOR only for encoding
// bits).
TEST(TruxBmcGen, EdgesOfTheInvariantProblems)
{
  InfModel m("MODULE main\nVAR b : boolean; s : {idle, busy};\nASSIGN init(s) := idle; next(s) := busy;\n");
  ASSERT_TRUE(m.ok);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  node_ptr P = atom(m.env, "b");
  node_ptr i0 = TruxBmc_Model_GetInit0(enc, fsm);
  node_ptr bad0 = TruxBmc_untimed_expr_to_time(x, ExprMgr_not(x, P), 0);
  node_ptr base, step, extra;
  TruxBmc_Gen_InvarProblem_EenSorensson(fsm, enc, P, 0, &base, &step, &extra);
  EXPECT_EQ(base, ExprMgr_and(x, i0, bad0));
  EXPECT_EQ(step, bad0);
  EXPECT_EQ(extra, i0);
  EXPECT_EQ(Trux_Bmc_Gen_InvarProblem_Falsification(enc, fsm, P, 0, 0), ExprMgr_and(x, i0, bad0));
  EXPECT_TRUE(ExprMgr_is_true(x, Trux_Bmc_Gen_InvarProblem_Zigzag_uniqueness(enc, fsm, P, 0)));
  node_ptr fp = nullptr;
  TruxBmc_Gen_FP(fsm, enc, 0, &fp);
  EXPECT_TRUE(ExprMgr_is_false(x, fp));
  // State 1 differs from state 0 in b or in s, each compared as itself.
  node_ptr u = Trux_Bmc_Gen_InvarProblem_Zigzag_uniqueness(enc, fsm, P, 1);
  ASSERT_EQ(node_get_type(u), OR) << printed(m.env, u);
  for (node_ptr d : {car(u), cdr(u)}) EXPECT_EQ(node_get_type(d), NOTEQUAL) << printed(m.env, u);
  EXPECT_EQ(printed(m.env, u), "(@1{b} != @0{b} | @1{s} != @0{s})");
  TruxEnc_destroy(enc);

  InfModel none("MODULE main\nIVAR i : boolean;\n");
  ASSERT_TRUE(none.ok);
  auto fsm2 = (SexpFsm_ptr)TarvoEnv_get_value(none.env, ENV_SEXP_FSM);
  auto x2 = (ExprMgr_ptr)TarvoEnv_get_value(none.env, ENV_EXPR_MANAGER);
  TruxEnc_ptr enc2 = trux_bmc_new_encoder(none.bdd());
  node_ptr Q = atom(none.env, "i");
  TruxBmc_Gen_InvarProblem_EenSorensson(fsm2, enc2, Q, 2, &base, &step, &extra);
  EXPECT_TRUE(ExprMgr_is_false(x2, step));
  EXPECT_TRUE(ExprMgr_is_false(x2, extra));
  EXPECT_TRUE(ExprMgr_is_false(x2, Trux_Bmc_Gen_InvarProblem_Zigzag_uniqueness(enc2, fsm2, Q, 1)));
  NodeList_ptr vars = Trux_Bmc_Model_GetStateVars(enc2, fsm2);
  EXPECT_TRUE(ExprMgr_is_true(x2, TruxBmc_GetLoopCondition(none.st(), vars, 3, 1)));
  NodeList_destroy(vars);
  TruxEnc_destroy(enc2);
}

}  // namespace
