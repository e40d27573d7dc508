// The LTL check on a trace against an explicit evaluator written here: random
// lasso traces over a free model (state, frozen and input variables) and
// random formulas with future and past operators and next(); every answer of
// the SAT and SMT questions must be the evaluator's. Also the messages and
// the loopback argument.
#include <gtest/gtest.h>
#include "tarvo/core/utils/bmcUtils.h"

#include <random>
#include <string>
#include <vector>

#include "../../../tarvo/core/bmc/bmc_env.h"
#include "kavri/core/ltlmc/ltlmc.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/model/compileBuild.h"
#include "tests/kavri/core/parvend/trux_model.h"

namespace {

// Nothing constrains the variables, so any sequence of values that keeps f fixed is an execution
// of the model. That is what lets the tests draw lassos at random.
const char* kFree =
    "MODULE main\n"
    "VAR a : boolean; b : boolean; c : 0..2;\n"
    "FROZENVAR f : boolean;\n"
    "IVAR i : boolean;\n";

// One step of a lasso: state values, and the input of the transition into
// the step (none in the first step).
struct Step {
  bool a, b, i;
  int c;
};

// With k as the index of the last step, a loop needs loop < k and has period k - loop. For
// example, 4 steps with loop 1 visit 0, 1, 2, 1, 2 and so on. The frozen f has one value for the
// whole lasso.
struct Lasso {
  std::vector<Step> steps;  // the last one repeats steps[loop]
  int loop;
  bool f;
};

// Formulas as built here: an atom index or an operator over sub-formulas.
struct Formula {
  // The order counts: Gen::make draws an operator by number, 1 to 10 (Not to R) for future-only
  // formulas and 1 to 16 (Not to T) otherwise. A new operator in the wrong place would let past
  // operators into the future-only ones.
  enum Op { Atom, Not, And, Or, Implies, Iff, X, F, G, U, R, Y, Z, O, H, S, T } op;
  int atom = 0;
  // Indexes into Gen::nodes; r stays -1 for atoms and for operators with one operand, and later
  // code tests it to tell them apart.
  int l = -1, r = -1;
};

// Evaluator::atom switches on the position in this table, so both must change together, along with
// the count below.
const char* kAtoms[] = {"a", "b", "c = 1", "c < 2", "f", "i", "next(a)", "next(i)", "next(c) > c"};
constexpr int kAtomCount = 9;

struct Gen {
  std::mt19937 rng;
  std::vector<Formula> nodes;
  bool future_only = false;  // no Y, Z, O, H, S, T
  explicit Gen(unsigned seed, bool future = false) : rng(seed), future_only(future) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  // Builds a random formula of at most the given operator depth and returns its index. Operands
  // are stored before the operator that uses them, so the root is the last node. Above depth 0,
  // one draw in four stops early with an atom. The node is built in a local, since the recursive
  // calls may move the vector's storage.
  int make(int depth) {
    Formula f{Formula::Atom};
    if (depth == 0 || pick(4) == 0) {
      f.atom = pick(kAtomCount);
    } else {
      f.op = (Formula::Op)(1 + pick(future_only ? 10 : 16));
      f.l = make(depth - 1);
      if (f.op == Formula::And || f.op == Formula::Or || f.op == Formula::Implies || f.op == Formula::Iff ||
          f.op == Formula::U || f.op == Formula::R || f.op == Formula::S || f.op == Formula::T) {
        f.r = make(depth - 1);
      }
    }
    nodes.push_back(f);
    return (int)nodes.size() - 1;
  }
  // Each operator and atom gets its own parentheses, so the parser's precedence cannot produce a
  // tree other than the one evaluated here. R is written V, the input language's sign for it.
  std::string text(int n) const {
    const Formula& f = nodes[(size_t)n];
    auto un = [&](const char* o) { return std::string("(") + o + " " + text(f.l) + ")"; };
    auto bin = [&](const char* o) { return "(" + text(f.l) + " " + o + " " + text(f.r) + ")"; };
    switch (f.op) {
      case Formula::Atom: return std::string("(") + kAtoms[f.atom] + ")";
      case Formula::Not: return un("!");
      case Formula::And: return bin("&");
      case Formula::Or: return bin("|");
      case Formula::Implies: return bin("->");
      case Formula::Iff: return bin("<->");
      case Formula::X: return un("X");
      case Formula::F: return un("F");
      case Formula::G: return un("G");
      case Formula::U: return bin("U");
      case Formula::R: return bin("V");
      case Formula::Y: return un("Y");
      case Formula::Z: return un("Z");
      case Formula::O: return un("O");
      case Formula::H: return un("H");
      case Formula::S: return bin("S");
      case Formula::T: return bin("T");
    }
    return "";
  }
  // Counts the most past operators nested on one path; future and boolean operators add nothing.
  // For example, Y (a S (O b)) gives 3. The evaluator uses it to decide how often to unroll the
  // loop.
  int past_depth(int n) const {
    const Formula& f = nodes[(size_t)n];
    if (f.op == Formula::Atom) return 0;
    int d = past_depth(f.l);
    if (f.r >= 0) d = std::max(d, past_depth(f.r));
    const bool past = f.op == Formula::Y || f.op == Formula::Z || f.op == Formula::O || f.op == Formula::H ||
                      f.op == Formula::S || f.op == Formula::T;
    return d + (past ? 1 : 0);
  }
};

// Explicit evaluation on the lasso unrolled until the past has settled:
// with past depth d, the positions from l + d*p on repeat with period p.
struct Evaluator {
  // Both are references, so the generator and the lasso must outlive the evaluator.
  const Gen& g;
  const Lasso& w;
  int n = 0, p = 0;
  std::vector<int> src;  // position -> step index
  std::vector<int> succ;

  // Lays out the stem and depth + 1 copies of the loop, then sends the last position back by one
  // period. With 4 steps, loop 1 and depth 1: k = 3, p = 2, n = 5, src is 0 1 2 1 2 and succ is 1
  // 2 3 4 3. The loop must be smaller than k, or p would be 0 and the remainder undefined.
  Evaluator(const Gen& gen, const Lasso& lasso, int depth) : g(gen), w(lasso)
  {
    const int k = (int)w.steps.size() - 1;
    p = k - w.loop;
    n = w.loop + (depth + 1) * p;
    for (int j = 0; j < n; ++j) src.push_back(j < k ? j : w.loop + (j - w.loop) % p);
    for (int j = 0; j < n; ++j) succ.push_back(j + 1 < n ? j + 1 : n - p);
  }
  // Value of an atom at an unrolled position. The closing step k does not appear in src, so src +
  // 1 stays in range; for the last step of the loop it is the closing step, which brings its own
  // input.
  bool atom(int a, int j) const
  {
    const Step& s = w.steps[(size_t)src[(size_t)j]];
    const Step& in = w.steps[(size_t)src[(size_t)j] + 1];  // the input leaving position j
    const int nj = succ[(size_t)j];
    switch (a) {
      case 0: return s.a;
      case 1: return s.b;
      case 2: return s.c == 1;
      case 3: return s.c < 2;
      case 4: return w.f;
      case 5: return in.i;
      case 6: return w.steps[(size_t)src[(size_t)nj]].a;
      // next(i) is the input that leaves the successor, hence both the move through succ and the +
      // 1.
      case 7: return w.steps[(size_t)src[(size_t)nj] + 1].i;
      default: return w.steps[(size_t)src[(size_t)nj]].c > s.c;
    }
  }
  // Least solution of r = b or (a and next r), reached from all false. Starting from true would
  // accept a path where a holds forever and b never comes. One backward sweep settles a straight
  // path; a value that has to cross the jump from n - 1 to n - p needs another. Values only go
  // from false to true, so the loop ends.
  std::vector<bool> until(const std::vector<bool>& a, const std::vector<bool>& b) const
  {
    std::vector<bool> r(n, false);
    for (bool changed = true; changed;) {
      changed = false;
      for (int j = n - 1; j >= 0; --j) {
        const bool v = b[j] || (a[j] && r[succ[j]]);
        if (v != r[j]) {
          r[j] = v;
          changed = true;
        }
      }
    }
    return r;
  }
  static std::vector<bool> neg(std::vector<bool> v)
  {
    v.flip();
    return v;
  }
  // Computes the truth of a formula at each position from the vectors of its operands; the answer
  // for the lasso is the entry at 0.
  std::vector<bool> eval(int id) const
  {
    const Formula& f = g.nodes[(size_t)id];
    std::vector<bool> r(n);
    if (f.op == Formula::Atom) {
      for (int j = 0; j < n; ++j) r[j] = atom(f.atom, j);
      return r;
    }
    const std::vector<bool> a = eval(f.l);
    // Operators with one operand get an all-false vector of the same length here, which their
    // cases do not read.
    const std::vector<bool> b = f.r >= 0 ? eval(f.r) : std::vector<bool>(n);
    switch (f.op) {
      case Formula::Not: return neg(a);
      case Formula::And: for (int j = 0; j < n; ++j) r[j] = a[j] && b[j]; return r;
      case Formula::Or: for (int j = 0; j < n; ++j) r[j] = a[j] || b[j]; return r;
      case Formula::Implies: for (int j = 0; j < n; ++j) r[j] = !a[j] || b[j]; return r;
      case Formula::Iff: for (int j = 0; j < n; ++j) r[j] = a[j] == b[j]; return r;
      case Formula::X: for (int j = 0; j < n; ++j) r[j] = a[succ[j]]; return r;
      case Formula::F: return until(std::vector<bool>(n, true), a);
      // G a is the negation of true U !a; R below is reduced to until in the same way, with both
      // operands negated.
      case Formula::G: return neg(until(std::vector<bool>(n, true), neg(a)));
      case Formula::U: return until(a, b);
      case Formula::R: return neg(until(neg(a), neg(b)));
      // Y and Z differ only at position 0, where there is no previous step: Y is false there and Z
      // true.
      case Formula::Y: for (int j = 0; j < n; ++j) r[j] = j > 0 && a[j - 1]; return r;
      case Formula::Z: for (int j = 0; j < n; ++j) r[j] = j == 0 || a[j - 1]; return r;
      // The past operators need a single forward pass, because r[j - 1] is already final when
      // position j is computed. This is sound only because the constructor unrolled the loop far
      // enough for the past to settle.
      case Formula::O: for (int j = 0; j < n; ++j) r[j] = a[j] || (j > 0 && r[j - 1]); return r;
      case Formula::H: for (int j = 0; j < n; ++j) r[j] = a[j] && (j == 0 || r[j - 1]); return r;
      case Formula::S: for (int j = 0; j < n; ++j) r[j] = b[j] || (a[j] && j > 0 && r[j - 1]); return r;
      case Formula::T: for (int j = 0; j < n; ++j) r[j] = b[j] && (a[j] || j == 0 || r[j - 1]); return r;
      default: return r;
    }
  }
};

struct LtlmcEnv : BmcModel {
  LtlmcEnv() : BmcModel(kFree) {}
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE); }
  // Builds the name as a trace expects it for a variable of the main module: a DOT with an empty
  // left side over the ATOM.
  node_ptr var(const char* name) const
  {
    NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
    node_ptr atom = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
    return NodeMgr_find_node(nodes, DOT, nullptr, atom);
  }
  node_ptr boolean(bool v) const
  {
    ExprMgr_ptr e = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    return v ? ExprMgr_true(e) : ExprMgr_false(e);
  }
  node_ptr number(int v) const
  {
    ExprMgr_ptr e = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    return ExprMgr_number(e, v);
  }
  // A registered trace of the lasso.
  Trace_ptr trace(const Lasso& w)
  {
    auto sexp = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
    Trace_ptr t = Trace_create(st(), "lasso", TRACE_TYPE_CNTEXAMPLE, SexpFsm_get_symbols_list(sexp), false);
    TraceIter it = Trace_first_iter(t);
    Trace_step_put_value(t, it, var("f"), boolean(w.f));
    for (size_t s = 0; s < w.steps.size(); ++s) {
      if (s > 0) it = Trace_append_step(t);
      Trace_step_put_value(t, it, var("a"), boolean(w.steps[s].a));
      Trace_step_put_value(t, it, var("b"), boolean(w.steps[s].b));
      Trace_step_put_value(t, it, var("c"), number(w.steps[s].c));
      if (s > 0) Trace_step_put_value(t, it, var("i"), boolean(w.steps[s].i));
    }
    Trace_freeze(t);
    // Trace steps count from 1 and lasso steps from 0.
    Trace_step_force_loopback(t, Trace_ith_iter(t, (unsigned)w.loop + 1));
    TraceMgr_register_trace(traces(), t);
    return t;
  }
};

// Draws k from 1 to 6 and the loop below k, so there are 2 to 7 steps and the period is at least
// 1. The input drawn for step 0 is not used by the trace or by the evaluator.
Lasso random_lasso(std::mt19937& rng)
{
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  Lasso w;
  const int k = 1 + pick(6);
  w.loop = pick(k);
  w.f = pick(2) != 0;
  for (int s = 0; s < k; ++s) w.steps.push_back({pick(2) != 0, pick(2) != 0, pick(2) != 0, pick(3)});
  Step last = w.steps[(size_t)w.loop];
  // The closing step repeats the state of the loop step but may be entered with another input, so
  // its input is drawn anew. A plain copy would leave lassos untested whose closing transition
  // differs from the one that first entered the loop.
  last.i = pick(2) != 0;
  w.steps.push_back(last);
  return w;
}

TEST(Ltlmc, AgreesWithExplicitLassoEvaluation)
{
  LtlmcEnv e;
  ASSERT_TRUE(e.m.ok);
  std::mt19937 rng(20240611);
  int holds = 0, fails = 0;
  for (int round = 0; round < 600; ++round) {
    Gen g(rng());
    // The depth bound cycles through 1 to 4 with the rounds.
    const int root = g.make(1 + round % 4);
    const std::string text = g.text(root);
    Lasso w = random_lasso(rng);
    Trace_ptr t = e.trace(w);
    Prop_ptr p = Prop_create_from_string(e.m.env, text.c_str(), Prop_Ltl);
    ASSERT_NE(p, nullptr) << text;
    Evaluator ev(g, w, g.past_depth(root));
    // The check answers 0 when the property holds on the trace and 1 when it does not, so the
    // evaluator's truth value is turned around.
    const int expected = ev.eval(root)[0] ? 0 : 1;
    const int got = Ltlmc_check_ltlspec_on_trace(e.m.env, p, t, w.loop, false);
    ASSERT_EQ(got, expected) << text << " on a lasso of " << w.steps.size() << " steps, loop " << w.loop;
    (expected == 0 ? holds : fails)++;
    Prop_destroy(p);
  }
  // Without these bounds a generator that drifted to formulas of one verdict could pass while
  // testing only half of the answers.
  EXPECT_GT(holds, 100);
  EXPECT_GT(fails, 100);
}

// The SMT question on the same kind of lassos, against the evaluator and
// against the SAT question: future-time formulas (the future tableau) in
// odd rounds, formulas with past operators (the past-time tableau) in even
// ones.
TEST(Ltlmc, SmtAgreesWithExplicitLassoEvaluationAndSat)
{
  LtlmcEnv e;
  ASSERT_TRUE(e.m.ok);
  std::mt19937 rng(20261218);
  int holds = 0, fails = 0;
  for (int round = 0; round < 400; ++round) {
    Gen g(rng(), round % 2 == 1);
    const int root = g.make(1 + round % 4);
    const std::string text = g.text(root);
    Lasso w = random_lasso(rng);
    Trace_ptr t = e.trace(w);
    Prop_ptr p = Prop_create_from_string(e.m.env, text.c_str(), Prop_Ltl);
    ASSERT_NE(p, nullptr) << text;
    Evaluator ev(g, w, g.past_depth(root));
    const int expected = ev.eval(root)[0] ? 0 : 1;
    ASSERT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, p, t, w.loop, true), expected)
        << e.m.take_err() << text << " on a lasso of " << w.steps.size() << " steps, loop " << w.loop;
    ASSERT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, p, t, w.loop, false), expected) << text;
    (expected == 0 ? holds : fails)++;
    Prop_destroy(p);
  }
  EXPECT_GT(holds, 40);
  EXPECT_GT(fails, 40);
}

TEST(Ltlmc, MessagesAndRefusals)
{
  LtlmcEnv e;
  ASSERT_TRUE(e.m.ok);
  e.m.take_out();
  // The state alternates: a holds at steps 0 and 2, b at step 1. The last step repeats the state
  // of step 0, so G F a holds around the loop, while G a fails at step 1.
  Lasso w{{{true, false, false, 0}, {false, false, true, 1}, {true, false, true, 0}}, 0, false};
  Trace_ptr t = e.trace(w);
  const int id = Trace_get_id(t);
  Prop_ptr yes = Prop_create_from_string(e.m.env, "G F a", Prop_Ltl);
  Prop_ptr no = Prop_create_from_string(e.m.env, "G a", Prop_Ltl);
  EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, yes, t, 0, false), 0);
  EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, no, t, 0, false), 1);
  const std::string n = "\"" + std::to_string(id) + "\".\n";
  EXPECT_EQ(e.m.take_out(), "The property  G ( F a) is satisfied on trace " + n +
                                "The property  G a is not satisfied on trace " + n);
  // The SMT route gives the same verdicts and messages, past operators
  // included.
  EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, yes, t, 0, true), 0);
  EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, no, t, 0, true), 1);
  EXPECT_EQ(e.m.take_out(), "The property  G ( F a) is satisfied on trace " + n +
                                "The property  G a is not satisfied on trace " + n);
  // The first formula fails at step 0, where a holds and b has not occurred yet. The second holds:
  // at step 0 through H !b, and at each later step with a because a was false just before it.
  Prop_ptr past = Prop_create_from_string(e.m.env, "G (a -> O b)", Prop_Ltl);
  Prop_ptr past_yes = Prop_create_from_string(e.m.env, "G (a -> Y (!a) | H !b)", Prop_Ltl);
  EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, past, t, 0, true), 1);
  EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, past_yes, t, 0, true), 0);
  EXPECT_EQ(e.m.take_out(), "The property  G (a ->  O b) is not satisfied on trace " + n +
                                "The property  G (a -> ( Y !a |  H !b)) is satisfied on trace " + n);
  Prop_destroy(past);
  Prop_destroy(past_yes);
  // A step that is not a loopback of the trace.
  EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, yes, t, 1, false), -1);
  // The all-loops code of the tableau is taken as it is.
  for (bool smt : {false, true}) {
    // Step 0 is the only loopback of this trace, so asking for all loops must give the verdicts
    // that loop 0 gave.
    EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, yes, t, Bmc_Utils_GetAllLoopbacks(), smt), 0) << smt;
    EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, no, t, Bmc_Utils_GetAllLoopbacks(), smt), 1) << smt;
  }
  Prop_destroy(yes);
  Prop_destroy(no);
}

// A trace of one step (k = 0, no loop): only the first state's values
// constrain the question. A trace over another model's table does not
// declare the property's variables: the language message, then -1.
TEST(Ltlmc, OneStepTraceAndForeignLanguage)
{
  LtlmcEnv e;
  ASSERT_TRUE(e.m.ok);
  Lasso w{{{true, false, false, 2}}, 0, true};
  Trace_ptr t = e.trace(w);
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"a & !b & c = 2 & f", 0}, {"b", 1}, {"G a", 1}, {"F (c = 2)", 0}};
  // G a gets 1 although a holds in the only state: without a loop a finite path cannot show that
  // something holds forever. F (c = 2) gets 0, since the single state is already a witness.
  for (const Case& c : cases) {
    Prop_ptr p = Prop_create_from_string(e.m.env, c.text, Prop_Ltl);
    for (bool smt : {true, false}) {
      EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, p, t, -1, smt), c.expected) << c.text << e.m.take_err();
    }
    Prop_destroy(p);
  }

  // This model also declares a boolean a, so the refusal below shows that an equal name is not
  // enough; the trace is built over the other model's symbol table.
  trux_test::Model other("MODULE main\nVAR a : boolean;\n");
  ASSERT_TRUE(other.ok);
  auto ost = (SymbTable_ptr)TarvoEnv_get_value(other.env, ENV_SYMB_TABLE);
  auto osexp = (SexpFsm_ptr)TarvoEnv_get_value(other.env, ENV_SEXP_FSM);
  Trace_ptr foreign = Trace_create(ost, "other", TRACE_TYPE_CNTEXAMPLE, SexpFsm_get_symbols_list(osexp), false);
  Trace_freeze(foreign);
  Prop_ptr p = Prop_create_from_string(e.m.env, "a", Prop_Ltl);
  e.m.take_out();
  e.m.take_err();
  EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, p, foreign, -1, true), -1);
  EXPECT_EQ(e.m.take_err(),
            "ltlmc_create_filtered_trace: the language of the property is not a subset of the language of the trace\n");
  EXPECT_EQ(e.m.take_out(), "");
  Prop_destroy(p);
  // This trace was not registered with a trace manager, so the test has to destroy it.
  Trace_destroy(foreign);
}

// Without the model's encodings there is nothing to build the question
// on: the check refuses with its message and gives -1.
TEST(Ltlmc, RefusesWithoutEncodings)
{
  LtlmcEnv e;
  ASSERT_TRUE(e.m.ok);
  Lasso w{{{true, false, false, 0}}, 0, true};
  Trace_ptr t = e.trace(w);
  Prop_ptr p = Prop_create_from_string(e.m.env, "a", Prop_Ltl);
  // The pointer is kept, so that the encoder can go back into the environment after the refusals.
  void* bdd = TarvoEnv_remove_value(e.m.env, ENV_BDD_ENCODER);
  e.m.take_out();
  e.m.take_err();
  for (bool smt : {false, true}) EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, p, t, -1, smt), -1) << smt;
  const std::string err = e.m.take_err();
  const std::string text = "The encodings of the model are not built.\n";
  const size_t first = err.find(text);
  ASSERT_NE(first, std::string::npos) << err;
  // The message must come twice, once from each route; the second search starts just behind the
  // first hit.
  EXPECT_NE(err.find(text, first + 1), std::string::npos) << err;
  EXPECT_EQ(e.m.take_out(), "");
  TarvoEnv_set_value(e.m.env, ENV_BDD_ENCODER, bdd);
  // With the encoder back, the same property and trace give a verdict, so the -1 came from the
  // missing encoder and not from the input.
  EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(e.m.env, p, t, -1, false), 0);
  Prop_destroy(p);
}

// The values a trace gives to function applications bind the SMT question:
// with f(0) = 5 in the trace, f(0) = 7 does not hold on it, and a property
// that reads the function through a variable sees the same value.
TEST(Ltlmc, FunctionValuesOfTheTraceBindTheSmtQuestion)
{
  trux_test::Model m("MODULE main\nFUN f : integer -> integer;\nVAR x : integer;\nASSIGN init(x) := 0; next(x) := f(x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  auto sexp = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  ASSERT_NE(sexp, nullptr);
  // Parsing the equation yields both halves needed later: its left side is the application f(0)
  // and its right side the value 5.
  node_ptr eq = Compile_FlattenSexp(st, Compile_compile_nextwff_from_string(m.env, st, "f(0) = 5"), nullptr);
  Trace_ptr t = Trace_create(st, "with f", TRACE_TYPE_CNTEXAMPLE, SexpFsm_get_symbols_list(sexp), false);
  node_ptr x = car(Compile_FlattenSexp(st, Compile_compile_nextwff_from_string(m.env, st, "x = 0"), nullptr));
  Trace_step_put_value(t, Trace_first_iter(t), x, ExprMgr_number(exprs, 0));
  // The second step has x = 5, in line with next(x) := f(x) from x = 0 and f(0) = 5.
  Trace_step_put_value(t, Trace_append_step(t), x, ExprMgr_number(exprs, 5));
  Trace_rigidfunctions_put_value(t, car(eq), cdr(eq));
  Trace_freeze(t);
  struct Case {
    const char* formula;
    int expected;
  } cases[] = {{"f(0) = 5", 0}, {"f(0) = 7", 1}, {"X x = f(0)", 0}, {"X x = f(0) + 1", 1}};
  // X x = f(0) compares the 5 of the second step with f(0) = 5 and holds; with + 1 it compares 5
  // with 6 and fails.
  for (const Case& c : cases) {
    Prop_ptr p = Prop_create_from_string(m.env, c.formula, Prop_Ltl);
    EXPECT_EQ(Ltlmc_check_ltlspec_on_trace(m.env, p, t, -1, true), c.expected) << c.formula << m.take_err();
    Prop_destroy(p);
  }
  Trace_destroy(t);
}

}  // namespace
