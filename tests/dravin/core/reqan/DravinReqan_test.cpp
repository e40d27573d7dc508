// Hybrid requirements analysis over problems with continuous variables:
// the questions go through the hybrid network of the problem and the
// translation chain; the discretisation of the question as one HRELTL
// formula (the satisfiability check's route) is the second opinion. Known
// answers, witnesses read back over the problem's names, and random
// requirement sets on which both routes must agree.
#include <gmpxx.h>
#include <gtest/gtest.h>
#include "campaign.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../hreltl/hreltl_env.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/reqan/DravinReqan.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"

namespace {

constexpr int KZENO = DRAVIN_REQAN_KZENO, BMC = DRAVIN_REQAN_SMT_BMC, SBMC = DRAVIN_REQAN_SMT_SBMC;

struct ReqEnv : HreltlEnv {
  ReqEnv() { set_counter_examples(OptsHandler_of(env)); }
  ~ReqEnv() {
    for (Hreltl_ptr p : problems) Hreltl_destroy(p);
    Hreltl_Sat_release_tables(env);
  }
  // A problem of declarations only: its requirements are the questions.
  HrcNode_ptr problem(const std::string& decls) {
    problems.push_back(read("VAR " + decls + " CONSTRAINT TRUE"));
    return (HrcNode_ptr)problems.back();
  }
  node_ptr formula(const std::string& decls, const std::string& text) {
    Hreltl_ptr p = read("VAR " + decls + " CONSTRAINT " + text);
    node_ptr f = car((node_ptr)Oiter_element(Olist_first(Hreltl_get_hreltl_properties(p))));
    Hreltl_destroy(p);
    return f;
  }
  // The consistency verdict of one requirement, by the chain or directly;
  // the witness's trace number in `trace`.
  PropStatus consistency(DravinReqan_ptr a, node_ptr f, int code, bool direct, int* trace = nullptr) {
    return consistency_by(a, f, code, direct ? DRAVIN_REQAN_ROUTE_DIRECT : DRAVIN_REQAN_ROUTE_CHAIN, trace);
  }
  PropStatus consistency_by(DravinReqan_ptr a, node_ptr f, int code, int route, int* trace = nullptr) {
    return consistency_of_set(a, {f}, code, route, trace);
  }
  // An analysis over a model, recorded so that each check can run on an
  // analysis of its own over it (an analysis keeps the translation of its
  // first check for the later ones, whatever their code).
  DravinReqan_ptr analysis(HrcNode_ptr model, int fragment) {
    DravinReqan_ptr a = DravinReqan_create(env, model, fragment);
    models[a] = model;
    return a;
  }
  DravinReqan_ptr fresh(DravinReqan_ptr a, int route = DRAVIN_REQAN_ROUTE_DEFAULT) {
    DravinReqan_ptr f = DravinReqan_create(env, models[a], REQAN_LANGUAGE_HRELTL);
    DravinReqan_set_route(f, route);
    return f;
  }
  std::map<DravinReqan_ptr, HrcNode_ptr> models;
  PropStatus consistency_of_set(DravinReqan_ptr given, const std::vector<node_ptr>& fs, int code, int route,
                                int* trace = nullptr) {
    DravinReqan_ptr a = fresh(given, route);
    std::vector<Prop_ptr> props;
    Set_t reqs = Set_MakeEmpty();
    for (node_ptr f : fs) {
      props.push_back(Prop_create_partial(env, f, Prop_Ltl));
      reqs = Set_AddMember(reqs, props.back());
    }
    Prop_ptr r = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { r = DravinReqan_check_consistency(a, reqs, code); });
    EXPECT_TRUE(ok) << take_err();
    PropStatus s = r != nullptr ? Prop_get_status(r) : Prop_Unchecked;
    if (trace != nullptr) *trace = r != nullptr ? Prop_get_trace(r) : 0;
    if (r != nullptr) Prop_destroy(r);
    for (Prop_ptr q : props) Prop_destroy(q);
    Set_ReleaseSet(reqs);
    DravinReqan_destroy(a);
    take_out();
    return s;
  }
  // The states of a trace: each symbol's value as printed.
  std::vector<std::map<std::string, std::string>> states(int trace) {
    Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(env), trace - 1);
    std::vector<std::map<std::string, std::string>> out;
    if (t == nullptr) return out;
    TraceIter step;
    TRACE_FOREACH(t, step)
    {
      std::map<std::string, std::string> st;
      TraceSymbolsIter si;
      node_ptr sym;
      TRACE_SYMBOLS_FOREACH(t, TRACE_ITER_ALL, si, sym)
      {
        node_ptr v = Trace_step_get_value(t, step, sym);
        if (v != nullptr) st[print(sym)] = print(v);
      }
      out.push_back(st);
    }
    return out;
  }
  std::vector<Hreltl_ptr> problems;
};

// The consistency of F by k-zeno, through the chain and directly, is
// KZENO; bounded model checking (both routes) finds its witnesses and
// proves nothing. With CHAIN_MAY_STOP the chain's k-zeno search may end at
// the bound without a verdict (then the direct route is asked first).
void expect_verdicts(ReqEnv& e, DravinReqan_ptr a, node_ptr f, PropStatus kzeno, bool chain_may_stop) {
  if (chain_may_stop) {
    EXPECT_EQ(e.consistency(a, f, KZENO, true), kzeno);
    const PropStatus chain = e.consistency(a, f, KZENO, false);
    if (chain != Prop_Unchecked) { EXPECT_EQ(chain, kzeno); }
  } else {
    EXPECT_EQ(e.consistency(a, f, KZENO, false), kzeno);
    EXPECT_EQ(e.consistency(a, f, KZENO, true), kzeno);
  }
  const PropStatus bounded = kzeno == Prop_False ? Prop_False : Prop_Unchecked;
  EXPECT_EQ(e.consistency(a, f, BMC, false), bounded);
  EXPECT_EQ(e.consistency(a, f, BMC, true), bounded);
}

double number(const std::string& text) {
  if (text.rfind("f'", 0) == 0) {
    const size_t slash = text.find('/');
    return std::stod(text.substr(2, slash - 2)) / std::stod(text.substr(slash + 1));
  }
  return std::stod(text);
}

struct Case {
  const char* decls;
  const char* formula;
  PropStatus kzeno;  // True: inconsistent, False: consistent
  bool long_witness = false;  // longer than the bound: undecided allowed
  bool chain_undecided = false;  // the chain reads a flow through its abstraction: no verdict there
};
// The formula names the test case (instead of its bytes).
void PrintTo(const Case& c, std::ostream* os) { *os << c.formula; }

// Known answers of the satisfiability check, asked as consistency: the
// k-zeno route proves inconsistency, bounded model checking finds the
// same witnesses and proves nothing.
const Case kCases[] = {
    {"x : continuous;", "x = 0 & G (der(x) = 1) & F x >= 5", Prop_False},
    {"x : continuous;", "x = 0 & G (der(x) = 1) & G (STEP -> next(x) = x) & F x < 0", Prop_True},
    {"x : continuous;", "x = 0 & G (der(x) = -1) & F x < 0", Prop_False},
    {"x : continuous;", "x = 0 & G (der(x) = 1) & F x < 0", Prop_False},
    {"x : continuous;", "x = 0 & G (der(x) = 0) & G (STEP -> next(x) = x) & F x > 1", Prop_True},
    {"x : continuous;", "x = 0 & G (STEP -> next(x) = x) & F x > 2 & G x != 1", Prop_True},
    {"x : continuous;", "x = 0 & G (STEP -> next(x) = x) & F x > 2 & G x != 3", Prop_False},
    {"x : continuous; up : boolean;",
     "x = 0 & up & G (up -> der(x) = 1) & G (!up -> der(x) = -1) & G (STEP -> next(x) = x) & F (x > 1 & F x < 0)",
     Prop_False, true},
    {"x : continuous; up : boolean;",
     "x = 0 & up & G (up -> der(x) = 1) & G (!up -> der(x) = 1) & G (STEP -> next(x) = x) & F (x > 1 & F x < 0)",
     Prop_True},
    {"x : continuous; on : boolean;", "G (on -> der(x) = 1) & F (on & !(der(x) > 0))", Prop_True},
    {"x : continuous; on : boolean;", "G (on -> der(x) = 1) & G (!on -> der(x) = -1) & F on & F !on & G (on -> der(x) > 0)",
     Prop_False},
    {"x : continuous;", "F (der(x) > 0 & der(x) < 0)", Prop_True},
    {"x : continuous;", "G der(x) = 1 & F der(x) != 1", Prop_True},
    {"x : continuous;", "F der(x) > 0 & F der(x) < 0", Prop_False},
    {"x : continuous;", "G (!STEP -> der(x) = 1) & F der(x) < 0", Prop_False},
    {"x : continuous; y : continuous;", "G der(x) = 1 & F (der(y) = 2 & der(x) + der(y) != 3)", Prop_True},
    {"x : continuous;", "G der(x) = -x & F (x = 1 & der(x) = 1)", Prop_True},
    // A run of the relational abstraction of der(x) = -x need not be a
    // run of the flow: the chain's witnesses give no verdict; the direct
    // route replays them (x = 1 with der(x) = -1 before a discrete step;
    // the formula does not read der(x) = -1 on the timed steps, where the
    // module's run may hold it and the flow does not).
    {"x : continuous;", "G der(x) = -x & F (x = 1 & der(x) = -1)", Prop_False, false, true},
    {"x : continuous;", "TRUE", Prop_False},
};

// One test per case: each asks seven engine and route combinations.
class KnownAnswers : public testing::TestWithParam<Case> {};

TEST_P(KnownAnswers, ByTheChainAgreeWithTheDirectRoute) {
  ReqEnv e;
  e.set_bound(12);
  const Case& c = GetParam();
  {
    SCOPED_TRACE(std::string(c.decls) + " " + c.formula);
    HrcNode_ptr model = e.problem(c.decls);
    node_ptr f = e.formula(c.decls, c.formula);
    DravinReqan_ptr a = e.analysis(model, REQAN_LANGUAGE_HRELTL);
    auto expect = [&](PropStatus got, PropStatus expected, const char* what) {
      if (c.long_witness && got == Prop_Unchecked) return;
      if (c.chain_undecided && strstr(what, "chain") != nullptr) {
        EXPECT_EQ(got, Prop_Unchecked) << what;
        return;
      }
      EXPECT_EQ(got, expected) << what;
    };
    expect(e.consistency(a, f, KZENO, false), c.kzeno, "k-zeno, chain");
    expect(e.consistency(a, f, KZENO, true), c.kzeno, "k-zeno, direct");
    // The default engine is k-zeno, on the same chain (with the time
    // variable, which the k-zeno check needs), asking the direct route
    // again when the chain's search ends undecided.
    EXPECT_EQ(e.consistency_by(a, f, DRAVIN_REQAN_DEFAULT, DRAVIN_REQAN_ROUTE_DEFAULT), c.kzeno) << "default";
    // Bounded search: the witnesses, and no proof.
    const PropStatus bounded = c.kzeno == Prop_False ? Prop_False : Prop_Unchecked;
    expect(e.consistency(a, f, BMC, false), bounded, "BMC, chain");
    expect(e.consistency(a, f, BMC, true), bounded, "BMC, direct");
    expect(e.consistency(a, f, SBMC, false), bounded, "SBMC, chain");
    expect(e.consistency(a, f, SBMC, true), bounded, "SBMC, direct");
    DravinReqan_destroy(a);
  }
}

INSTANTIATE_TEST_SUITE_P(DravinReqan, KnownAnswers, testing::ValuesIn(kCases));

// Witnesses found on the relational abstraction of der(x) = -x stand only
// once replayed on the exact solution x = x0 e^-s. With a clock k reset
// with x, x is e^-1 = 0.36787944117... when k reaches 1: below 0.36787945 (a
// genuine witness), never below 0.36787944 (whatever run the abstraction
// offers, no witness). The chain, which reads the abstraction as such,
// gives no verdict for witnesses; the direct route confirms them.
TEST(DravinReqan, WitnessesOfExponentialFlowsAreReplayedOnTheExactSolution) {
  ReqEnv e;
  e.set_bound(12);
  const char* decls = "x : continuous; k : continuous;";
  const char* cycle =
      "x = 1 & k = 0 & G der(x) = -x & G der(k) = 1 & G k <= 1 & "
      "G (STEP -> ((k = 1 & next(x) = 1 & next(k) = 0) | (next(x) = x & next(k) = k)))";
  enum Expect { kNone, kFound, kGenuine };
  struct Q {
    const char* formula;
    Expect witness;
  } qs[] = {
      // genuine, but only within 3e-8 time units before k reaches 1: the
      // abstraction does not tie x to the time, its runs miss that slice
      {"F x < 0.36787945", kGenuine},
      {"F x < 0.36787944", kNone},
      {"F (k = 1 & x > 0.36787945)", kNone},
      {"F (k = 1 & x > 0.36787944)", kFound},
      // over the open interval before k reaches 1: x passes 0.36787945
      // inside it (the abstraction's runs need not), never 0.36787944
      {"G (k < 1 -> x > 0.36787945)", kNone},
      {"G (k < 1 -> x > 0.36787944)", kFound},
      // x + k / 2 is least (1/2 + ln 2 / 2 = 0.8466) inside the interval,
      // above 0.85 at both of its ends
      {"G (x + k / 2 > 0.85)", kNone},
      {"F (k > 0 & x = 1)", kNone},
      {"F (k = 0 & x = 1)", kFound},
  };
  HrcNode_ptr model = e.problem(decls);
  DravinReqan_ptr a = e.analysis(model, REQAN_LANGUAGE_HRELTL);
  for (const Q& q : qs) {
    SCOPED_TRACE(q.formula);
    node_ptr f = e.formula(decls, (std::string(cycle) + " & " + q.formula).c_str());
    for (int direct : {0, 1}) {
      const PropStatus got = e.consistency(a, f, KZENO, direct != 0);
      // Never a witness where none exists.
      if (q.witness == kNone || !direct) {
        EXPECT_NE(got, Prop_False) << direct;
      }
      if (q.witness == kFound && direct) {
        EXPECT_EQ(got, Prop_False);
      }
    }
  }
  DravinReqan_destroy(a);
  // n / 2 is an integer quotient (0 for n = 1): x would have to stay at or
  // above 0.8, which the decay to e^-1 does not; read as 1/2 the predicate
  // would be x >= 0.3 and the abstraction's runs would pass the replay.
  const char* with_n = "x : continuous; k : continuous; n : 0..3;";
  HrcNode_ptr model_n = e.problem(with_n);
  DravinReqan_ptr b = e.analysis(model_n, REQAN_LANGUAGE_HRELTL);
  node_ptr f = e.formula(with_n, (std::string(cycle) + " & n = 1 & G (STEP -> next(n) = n) & G (x + n / 2 >= 0.8)").c_str());
  EXPECT_NE(e.consistency(b, f, KZENO, true), Prop_False);
  DravinReqan_destroy(b);
}

constexpr const char* kFlowDecls = "x : continuous; k : continuous;";
constexpr const char* kDecay = "x = 1 & G der(x) = -x & G (STEP -> next(x) = x)";
constexpr const char* kGrowth = "x = 1 & G der(x) = x & G (STEP -> next(x) = x)";
// (with a clock, a level's irrational time shows in the clock's value,
// which the replay does not represent: no witness is found then)
constexpr const char* kClocked = "x = 1 & k = 0 & G der(x) = -x & G der(k) = 1 & G (STEP -> next(x) = x & next(k) = k)";
constexpr const char* kClockedGrowth = "x = 1 & k = 0 & G der(x) = x & G der(k) = 1 & G (STEP -> next(x) = x & next(k) = k)";
enum FlowExpect { kNone, kExists, kFound };
struct FlowQuery {
  const char* flow;
  const char* formula;
  FlowExpect witness;  // none exists; one exists (it may not be found); one is found
  bool bounded = false;  // also found by bounded search (a run standing at x = 1 over a loop does not replay)
};
void PrintTo(const FlowQuery& q, std::ostream* os) { *os << q.formula; }
const FlowQuery kFlowQueries[] = {
    {kDecay, "F x < 0.5", kFound, true},
    // x = 1 only at the start: the initial constraint is read there only,
    // the run may stand at 1 and move on in its loop
    {kDecay, "G x > -1", kFound},
    {kDecay, "G x <= 1", kFound},
    // a run standing at 1 over its loop: x >= 1 differs there from the
    // flow, where F no longer reads it
    {kDecay, "F x >= 1", kFound},
    {kDecay, "F x = 0.5", kFound},
    {kDecay, "G x > 0", kFound},
    {kDecay, "F x <= 0", kNone},
    {kDecay, "F (x < 0.5 & F x > 0.6)", kNone},
    // a loop standing at x = 0.2 moves on below 0.1 in its repetitions
    {kDecay, "G F x > 0.1", kNone},
    {kDecay, "F G x >= 0.1", kNone},
    // x reaches 1/2 at k = ln 2 = 0.6931...
    {kClocked, "F (x = 0.5 & k < 0.69)", kNone},
    {kClocked, "F (x <= 0.5 & k < 0.69)", kNone},
    {kGrowth, "F x > 2", kFound, true},
    {kGrowth, "G F x < 3", kNone},
    {kClockedGrowth, "F (x >= 2 & k < 0.69)", kNone},
};

// Flows never reset have no run that comes back: a witness repeats its loop
// with the flow moving on (every predicate keeping its truth over every
// repetition), and a level is reached at an irrational time (x = e^-s is
// 1/2 at s = ln 2), which the witness reaches by the step lengths at which
// the flow takes its traced values. Never a witness where none exists.
class FlowsThatNeverComeBack : public testing::TestWithParam<FlowQuery> {};

TEST_P(FlowsThatNeverComeBack, Witnesses) {
  ReqEnv e;
  e.set_bound(12);
  HrcNode_ptr model = e.problem(kFlowDecls);
  DravinReqan_ptr a = e.analysis(model, REQAN_LANGUAGE_HRELTL);
  const FlowQuery& q = GetParam();
  {
    SCOPED_TRACE(std::string(q.flow) + " & " + q.formula);
    node_ptr f = e.formula(kFlowDecls, (std::string(q.flow) + " & " + q.formula).c_str());
    const PropStatus direct = e.consistency(a, f, KZENO, true);
    const PropStatus by_default = e.consistency_by(a, f, DRAVIN_REQAN_DEFAULT, DRAVIN_REQAN_ROUTE_DEFAULT);
    // Bounded search on the default route runs on the chain alone, whose
    // runs through the abstraction of a flow give no witness; on the
    // direct route they are replayed.
    const PropStatus bounded = e.consistency_by(a, f, BMC, DRAVIN_REQAN_ROUTE_DEFAULT);
    EXPECT_NE(bounded, Prop_True);
    const PropStatus bounded_direct = e.consistency_by(a, f, BMC, DRAVIN_REQAN_ROUTE_DIRECT);
    EXPECT_NE(bounded_direct, Prop_True);
    if (q.witness == kFound) {
      EXPECT_EQ(direct, Prop_False);
      EXPECT_EQ(by_default, Prop_False);
      if (q.bounded) {
        EXPECT_EQ(bounded_direct, Prop_False);
      }
    } else if (q.witness == kExists) {
      EXPECT_NE(direct, Prop_True);
      EXPECT_NE(by_default, Prop_True);
    } else {
      EXPECT_NE(direct, Prop_False);
      EXPECT_NE(by_default, Prop_False);
      EXPECT_NE(bounded, Prop_False);
      EXPECT_NE(bounded_direct, Prop_False);
    }
  }
  DravinReqan_destroy(a);
}

INSTANTIATE_TEST_SUITE_P(DravinReqan, FlowsThatNeverComeBack, testing::ValuesIn(kFlowQueries));

// The problem's own constraints are those of its process: the invariant
// holds while time passes too (x never gets below 0), the transition
// relation binds the discrete steps only (above 5 a discrete step takes x
// to 0, a timed step lets it flow on). The chain's process and the direct
// route read them alike.
TEST(DravinReqan, ProblemConstraintsAreTheProcessConstraints) {
  ReqEnv e;
  e.set_bound(8);
  const char* decls = "x : continuous; b : boolean;";
  HrcNode_ptr model = e.problem(decls);
  HrcNode_add_init_expr(model, e.formula(decls, "x = 2 & !b"));
  HrcNode_add_invar_expr(model, e.formula(decls, "x >= 0"));
  HrcNode_add_trans_expr(model, e.formula(decls, "x > 5 -> next(x) = 0"));
  struct Q {
    const char* formula;
    PropStatus kzeno;
  } qs[] = {
      {"F x < 0", Prop_True},
      {"F (x > 5 & STEP & next(x) > 1)", Prop_True},
      {"G der(x) = 1 & F x > 7", Prop_False},  // a timed step is not bound by TRANS
      {"F b & F !b", Prop_False},
  };
  DravinReqan_ptr a = e.analysis(model, REQAN_LANGUAGE_HRELTL);
  for (const Q& q : qs) {
    SCOPED_TRACE(q.formula);
    expect_verdicts(e, a, e.formula(decls, q.formula), q.kzeno, false);
  }
  DravinReqan_destroy(a);
  // Without jumps x still flows: the transition relation does not bind the
  // timed steps.
  HrcNode_ptr still = e.problem(decls);
  HrcNode_add_trans_expr(still, e.formula(decls, "next(x) = x"));
  DravinReqan_ptr b = e.analysis(still, REQAN_LANGUAGE_HRELTL);
  expect_verdicts(e, b, e.formula(decls, "x = 0 & F x > 1"), Prop_False, false);
  DravinReqan_destroy(b);
}

// Constraints the hybrid compiler and the discretisation do not take stop
// the check through the chain: an invariant that is not convex, a
// compassion pair. Without continuous variables a compassion pair is a
// constraint of the discrete check.
TEST(DravinReqan, ProblemConstraintsTheChainRefuses) {
  ReqEnv e;
  e.set_bound(8);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(e.env, ENV_NODE_MGR);
  const char* hybrid = "x : continuous; p : boolean; q : boolean;";
  HrcNode_ptr gap = e.problem(hybrid);
  HrcNode_add_invar_expr(gap, e.formula(hybrid, "x < 0 | x > 1"));
  HrcNode_ptr fair = e.problem(hybrid);
  HrcNode_add_compassion_expr(fair, NodeMgr_cons(nodes, e.formula(hybrid, "p"), e.formula(hybrid, "q")));
  struct Case {
    HrcNode_ptr model;
    const char* message;
  } cases[] = {
      {gap, "The invariant condition is not a convex formula."},
      {fair, "Compassion constraints are not handled in the discretization!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DravinReqan_ptr a = e.analysis(c.model, REQAN_LANGUAGE_HRELTL);
    DravinReqan_set_route(a, DRAVIN_REQAN_ROUTE_DEFAULT);
    Prop_ptr f = Prop_create_partial(e.env, e.formula(hybrid, "G der(x) = 1"), Prop_Ltl);
    Set_t reqs = Set_AddMember(Set_MakeEmpty(), f);
    Prop_ptr r = nullptr;
    // The chain reports in an environment of its own.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(e.env), [&] { r = DravinReqan_check_consistency(a, reqs, KZENO); }));
    const std::string err = testing::internal::GetCapturedStderr() + e.take_err();
    EXPECT_EQ(r, nullptr);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    e.take_out();
    Prop_destroy(f);
    Set_ReleaseSet(reqs);
    DravinReqan_destroy(a);
  }
  const char* discrete = "p : boolean; q : boolean;";
  HrcNode_ptr plain = e.problem(discrete);
  HrcNode_add_compassion_expr(plain, NodeMgr_cons(nodes, e.formula(discrete, "p"), e.formula(discrete, "q")));
  DravinReqan_ptr b = e.analysis(plain, REQAN_LANGUAGE_LTL);
  EXPECT_EQ(e.consistency_by(b, e.formula(discrete, "G F p & G !q"), DRAVIN_REQAN_BDD, DRAVIN_REQAN_ROUTE_DEFAULT),
            Prop_True);
  EXPECT_EQ(e.consistency_by(b, e.formula(discrete, "G F p & G F q"), DRAVIN_REQAN_BDD, DRAVIN_REQAN_ROUTE_DEFAULT),
            Prop_False);
  DravinReqan_destroy(b);
}

// Event clocks go through the chain too, with the verdicts of the direct
// route.
TEST(DravinReqan, EventClocksAgreeWithTheDirectRoute) {
  ReqEnv e;
  e.set_bound(8);
  const char* decls = "a : boolean; x : continuous;";
  HrcNode_ptr model = e.problem(decls);
  struct Q {
    const char* formula;
    PropStatus kzeno;
  } qs[] = {
      {"time_until(a) < 3", Prop_False},
      {"time_until(a) < 3 & G !a", Prop_True},
      {"G (time_since(a) <= 1) & F G !a", Prop_True},
      {"G (time_since(a) <= 1) & F !a & F der(x) > 0", Prop_True},
  };
  DravinReqan_ptr a = e.analysis(model, REQAN_LANGUAGE_HRELTL);
  for (const Q& q : qs) {
    SCOPED_TRACE(q.formula);
    expect_verdicts(e, a, e.formula(decls, q.formula), q.kzeno, true);
  }
  DravinReqan_destroy(a);
}

// A witness comes back over the problem's names, with the step lengths and,
// by k-zeno, the time: x grows at rate 1 from 0, may jump at discrete steps
// (nothing keeps it), and reaches 5.
TEST(DravinReqan, WitnessesReadOverTheProblemsNames) {
  ReqEnv e;
  e.set_bound(8);
  const char* decls = "x : continuous;";
  HrcNode_ptr model = e.problem(decls);
  node_ptr f = e.formula(decls, "x = 0 & G (der(x) = 1) & F x >= 5");
  DravinReqan_ptr a = e.analysis(model, REQAN_LANGUAGE_HRELTL);
  for (int code : {KZENO, BMC}) {
    SCOPED_TRACE(code);
    int trace = 0;
    ASSERT_EQ(e.consistency(a, f, code, false, &trace), Prop_False);
    auto run = e.states(trace);
    ASSERT_FALSE(run.empty());
    double x = number(run[0].at("x")), elapsed = 0;
    EXPECT_EQ(x, 0);
    bool reached = false;
    for (size_t i = 1; i < run.size(); ++i) {
      ASSERT_TRUE(run[i].count("delta_time")) << i;
      const double d = number(run[i].at("delta_time"));
      EXPECT_GE(d, 0);
      const double before = x;
      if (run[i].count("x")) x = number(run[i].at("x"));
      // Timed steps follow the rate.
      if (d > 0) { EXPECT_DOUBLE_EQ(x - before, d) << i; }
      elapsed += d;
      if (code == KZENO && run[i].count("hreltl_time")) { EXPECT_DOUBLE_EQ(number(run[i].at("hreltl_time")), elapsed) << i; }
      reached = reached || x >= 5;
      for (const auto& [name, value] : run[i]) {
        EXPECT_TRUE(name == "x" || name == "delta_time" || name == "hreltl_time") << name;
      }
    }
    EXPECT_TRUE(reached);
  }
  DravinReqan_destroy(a);
}

// Possibility and assertion through the chain, by k-zeno and by bounded
// model checking on one analysis (one chain per kind of engine, reused):
// the caller's formula set is left as it was, and an assertion under no
// requirement is the assertion itself.
TEST(DravinReqan, PossibilityAndAssertionThroughTheChain) {
  ReqEnv e;
  e.set_bound(8);
  const char* decls = "x : continuous; on : boolean;";
  HrcNode_ptr model = e.problem(decls);
  DravinReqan_ptr a = e.analysis(model, REQAN_LANGUAGE_HRELTL);
  Prop_ptr rate = Prop_create_partial(e.env, e.formula(decls, "G (on -> der(x) = 1) & G (!on -> der(x) = -1)"), Prop_Ltl);
  struct Q {
    bool assertion;
    bool with_rate;
    const char* other;
    PropStatus kzeno;
  } qs[] = {
      {false, true, "F (on & der(x) < 0)", Prop_True},
      {false, true, "F (!on & der(x) < 0)", Prop_False},
      {true, true, "G (!on -> der(x) < 0)", Prop_True},
      {true, true, "G (on -> der(x) >= 2)", Prop_False},
      {true, false, "G der(x) = 1", Prop_False},
      {true, false, "G (der(x) = 1 -> der(x) > 0)", Prop_True},
  };
  for (const Q& q : qs) {
    SCOPED_TRACE(q.other);
    Set_t reqs = q.with_rate ? Set_MakeSingleton(rate) : Set_MakeEmpty();
    Prop_ptr other = Prop_create_partial(e.env, e.formula(decls, q.other), Prop_Ltl);
    for (int code : {KZENO, BMC}) {
      Prop_ptr r = nullptr;
      DravinReqan_ptr one = e.fresh(a);
      EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(e.env), [&] {
        r = q.assertion ? DravinReqan_check_assertion(one, reqs, other, code)
                        : DravinReqan_check_possibility(one, reqs, other, code);
      })) << e.take_err();
      DravinReqan_destroy(one);
      ASSERT_NE(r, nullptr);
      const PropStatus expected = code == KZENO || q.kzeno == Prop_False ? q.kzeno : Prop_Unchecked;
      EXPECT_EQ(Prop_get_status(r), expected) << code;
      if (Prop_get_status(r) == Prop_False) { EXPECT_GE(Prop_get_trace(r), 1); }
      Prop_destroy(r);
    }
    EXPECT_EQ(Set_GiveCardinality(reqs), q.with_rate ? 1 : 0);
    Prop_destroy(other);
    Set_ReleaseSet(reqs);
  }
  e.take_out();
  Prop_destroy(rate);
  DravinReqan_destroy(a);
}

// Random requirements over a continuous and a boolean variable: the chain
// and the direct route never give opposite verdicts (k-zeno), and bounded
// model checking never contradicts them.
std::string random_formula(std::mt19937& rng, int depth) {
  static const char* atoms[] = {"x > 0", "x < 1", "x = 0", "b", "!b", "der(x) = 1", "der(x) > 0", "der(x) = 0",
                                "STEP -> next(x) = x", "STEP -> next(b) = b"};
  std::uniform_int_distribution<int> pick(0, depth <= 0 ? 0 : 6);
  switch (pick(rng)) {
    case 0: return atoms[std::uniform_int_distribution<int>(0, 9)(rng)];
    case 1: return "G (" + random_formula(rng, depth - 1) + ")";
    case 2: return "F (" + random_formula(rng, depth - 1) + ")";
    case 3: return "!(" + random_formula(rng, depth - 1) + ")";
    case 4: return "(" + random_formula(rng, depth - 1) + ") U (" + random_formula(rng, depth - 1) + ")";
    case 5: return "(" + random_formula(rng, depth - 1) + ") | (" + random_formula(rng, depth - 1) + ")";
    default: return "(" + random_formula(rng, depth - 1) + ") & (" + random_formula(rng, depth - 1) + ")";
  }
}

// SAMPLE rounds in the default tier, FULL in the campaign tier (the
// campaign's sizes and seeds, tests/campaign.h).
int rounds(int sample, int full) { return zelk_test::campaign_rounds(sample, full); }
unsigned seed(unsigned usual) { return zelk_test::campaign_seed(usual); }

// The verdict of a random requirement by the default engine and route
// against the truth of its exact run: a witness only where the formula
// holds, a proof only where it does not; the tally in WITNESSES, PROOFS,
// UNDECIDED.
struct Tally {
  int witnesses = 0, proofs = 0, undecided = 0;
  void add(PropStatus got, bool truth)
  {
    if (got == Prop_False) {
      EXPECT_TRUE(truth);
    }
    if (got == Prop_True) {
      EXPECT_FALSE(truth);
    }
    witnesses += got == Prop_False;
    proofs += got == Prop_True;
    undecided += got == Prop_Unchecked;
  }
  // Printed in the full campaign.
  void print() const
  {
    if (zelk_test::campaign_full()) printf("witnesses %d, proofs %d, undecided %d\n", witnesses, proofs, undecided);
  }
};

TEST(DravinReqan, ChainAndDirectRouteAgreeOnRandomRequirements) {
  ReqEnv e;
  e.set_bound(6);
  const char* decls = "x : continuous; b : boolean;";
  HrcNode_ptr model = e.problem(decls);
  DravinReqan_ptr a = e.analysis(model, REQAN_LANGUAGE_HRELTL);
  std::mt19937 rng(seed(20261219));
  int verdicts[4] = {0, 0, 0, 0};
  int undecided = 0;
  const int n = rounds(3, 40);
  for (int i = 0; i < n; ++i) {
    // A set of two or three requirements, one of them on the derivative so
    // that the set stays hybrid.
    std::vector<std::string> texts = {random_formula(rng, 2), random_formula(rng, 2)};
    if (rng() % 2 == 0) texts.push_back(random_formula(rng, 2));
    texts.push_back("F der(x) >= 0");
    std::string all;
    for (const std::string& t : texts) all += " ; " + t;
    SCOPED_TRACE(all);
    std::vector<node_ptr> f;
    for (const std::string& t : texts) f.push_back(e.formula(decls, t));
    const PropStatus chain = e.consistency_of_set(a, f, KZENO, DRAVIN_REQAN_ROUTE_CHAIN);
    const PropStatus direct = e.consistency_of_set(a, f, KZENO, DRAVIN_REQAN_ROUTE_DIRECT);
    // The default route asks the direct one again when the chain's search
    // ends undecided: it loses no verdict of either.
    if (chain == Prop_Unchecked) { EXPECT_EQ(e.consistency_of_set(a, f, KZENO, DRAVIN_REQAN_ROUTE_DEFAULT), direct); }
    // Never opposite verdicts; undecided where a proof or a witness needs
    // more than the bound.
    if (chain != Prop_Unchecked && direct != Prop_Unchecked) { EXPECT_EQ(chain, direct); }
    const PropStatus known = chain != Prop_Unchecked ? chain : direct;
    ++verdicts[known & 3];
    undecided += chain == Prop_Unchecked;
    const PropStatus bounded = e.consistency_of_set(a, f, BMC, DRAVIN_REQAN_ROUTE_CHAIN);
    if (known != Prop_Unchecked && bounded != Prop_Unchecked) { EXPECT_EQ(bounded, known); }
    if (known == Prop_True) { EXPECT_EQ(bounded, Prop_Unchecked); }
  }
  EXPECT_GT(verdicts[Prop_True], 0);
  EXPECT_GT(verdicts[Prop_False], 0);
  EXPECT_LT(undecided * 8, n);
  if (zelk_test::campaign_full())
    printf("consistent %d, inconsistent %d, undecided by both %d, by the chain %d\n", verdicts[Prop_False],
           verdicts[Prop_True], verdicts[Prop_Unchecked], undecided);
  DravinReqan_destroy(a);
}

// Random linear flows der(x) = a x + b from x0, never reset, against one
// level: the run's values go monotonically from x0 towards the fixed point
// c = -b/a (a < 0, never reaching it) or away from it for ever (a > 0), so
// whether F, G, G F or F G of x op level holds follows from the values at
// x0, near the level and at the far end. A witness (consistent) must be a
// run that exists, a proof (inconsistent) must leave none.
struct FlowDraw {
  mpq_class a, b, x0, level;
  int op;    // 0 <, 1 <=, 2 =, 3 >=, 4 >
  int kind;  // 0 F, 1 G, 2 G F, 3 F G
};

bool flow_level_holds(int op, const mpq_class& x, const mpq_class& level) {
  switch (op) {
    case 0: return x < level;
    case 1: return x <= level;
    case 2: return x == level;
    case 3: return x >= level;
    default: return x > level;
  }
}

bool flow_formula_holds(const FlowDraw& d) {
  const mpq_class c = -d.b / d.a;
  auto p = [&](const mpq_class& x) { return flow_level_holds(d.op, x, d.level); };
  if (d.x0 == c) return p(d.x0);
  const int dir = sgn(d.a) < 0 ? sgn(c - d.x0) : sgn(d.x0 - c);
  const mpq_class eps(1, 1000000);
  // the values come close to the far end: just before c, or far away
  const mpq_class far = sgn(d.a) < 0 ? mpq_class(c - dir * eps) : mpq_class(d.x0 + dir * 1000000);
  auto reached = [&](const mpq_class& x) {
    if (dir > 0) return x >= d.x0 && (sgn(d.a) > 0 || x < c);
    return x <= d.x0 && (sgn(d.a) > 0 || x > c);
  };
  switch (d.kind) {
    case 0: {
      for (const mpq_class& x : {d.x0, far, d.level, mpq_class(d.level - eps), mpq_class(d.level + eps)}) {
        if (reached(x) && p(x)) return true;
      }
      return false;
    }
    case 1: return d.op != 2 && p(d.x0) && p(far);
    default: return d.op != 2 && p(far);
  }
}

std::string decimal(const mpq_class& q) {
  char buf[64];
  snprintf(buf, sizeof buf, "%g", q.get_d());
  return buf;
}

TEST(DravinReqan, RandomLinearFlowsAgainstTheirExactRuns) {
  ReqEnv e;
  e.set_bound(10);
  const char* decls = "x : continuous;";
  HrcNode_ptr model = e.problem(decls);
  DravinReqan_ptr an = e.analysis(model, REQAN_LANGUAGE_HRELTL);
  std::mt19937 rng(seed(20261220));
  const mpq_class as[] = {-2, -1, mpq_class(-1, 2), mpq_class(1, 2), 1};
  const mpq_class bs[] = {-1, 0, 1};
  const mpq_class x0s[] = {-1, 0, mpq_class(1, 2), 1, 2};
  const mpq_class levels[] = {-1, 0, mpq_class(1, 4), mpq_class(1, 2), 1, mpq_class(3, 2), 2, 3};
  const char* ops[] = {"<", "<=", "=", ">=", ">"};
  const char* kinds[] = {"F", "G", "G F", "F G"};
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  Tally tally;
  const int n = rounds(2, 30);
  for (int i = 0; i < n; ++i) {
    FlowDraw d{as[pick(5)], bs[pick(3)], x0s[pick(5)], levels[pick(8)], pick(5), pick(4)};
    const std::string text = "x = " + decimal(d.x0) + " & G der(x) = " + decimal(d.a) + " * x + " + decimal(d.b) +
                             " & G (STEP -> next(x) = x) & " + kinds[d.kind] + " (x " + ops[d.op] + " " +
                             decimal(d.level) + ")";
    SCOPED_TRACE(text);
    const bool truth = flow_formula_holds(d);
    const PropStatus got = e.consistency_by(an, e.formula(decls, text), DRAVIN_REQAN_DEFAULT, DRAVIN_REQAN_ROUTE_DEFAULT);
    tally.add(got, truth);
  }
  EXPECT_GT(tally.witnesses, 0);
  tally.print();
  DravinReqan_destroy(an);
}

// The problem, a plain module without processes, reaches the hybrid
// compiler as the one process of a hierarchy made for it: a growing flow
// that must stay below its start is checked through the chain (no run
// is a witness), with no error on the way.
TEST(DravinReqan, ChainCompilesTheProblemAsOneProcess) {
  ReqEnv e;
  e.set_bound(6);
  const char* decls = "x : continuous;";
  HrcNode_ptr model = e.problem(decls);
  DravinReqan_ptr an = e.analysis(model, REQAN_LANGUAGE_HRELTL);
  const PropStatus got = e.consistency_by(
      an, e.formula(decls, "x = 1 & G der(x) = 1 * x + 0 & G (STEP -> next(x) = x) & G (x <= 1)"),
      DRAVIN_REQAN_DEFAULT, DRAVIN_REQAN_ROUTE_CHAIN);
  EXPECT_NE(got, Prop_False);
  EXPECT_EQ(e.take_err().find("could not be translated"), std::string::npos);
  DravinReqan_destroy(an);
}

// The same flows with a clock k (der(k) = 1 from 0): a level compared
// with the time, F (x op level & k op2 T) and G (k op2 T -> x op level).
// Whether x op level holds changes at most at t* = ln((level - c) / (x0 -
// c)) / a; sampling both sides of t*, of T, 0 and far away decides the
// formula (draws with t* within 1e-4 of T are skipped).
TEST(DravinReqan, RandomLinearFlowsWithAClockAgainstTheirExactRuns) {
  ReqEnv e;
  e.set_bound(10);
  const char* decls = "x : continuous; k : continuous;";
  HrcNode_ptr model = e.problem(decls);
  DravinReqan_ptr an = e.analysis(model, REQAN_LANGUAGE_HRELTL);
  std::mt19937 rng(seed(20261221));
  const double as[] = {-2, -1, -0.5, 0.5, 1};
  const double bs[] = {-1, 0, 1};
  const double x0s[] = {-1, 0, 0.5, 1, 2};
  const double levels[] = {-1, 0, 0.25, 0.5, 1, 1.5, 2, 3};
  const double times[] = {0, 0.5, 1, 2};
  const char* ops[] = {"<", "<=", "=", ">=", ">"};
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto rel = [](int op, double l, double r) {
    switch (op) {
      case 0: return l < r;
      case 1: return l <= r;
      case 2: return l == r;
      case 3: return l >= r;
      default: return l > r;
    }
  };
  Tally tally;
  const int n = rounds(1, 20);
  for (int i = 0; i < n; ++i) {
    const double a = as[pick(5)], b = bs[pick(3)], x0 = x0s[pick(5)], level = levels[pick(8)], t_cmp = times[pick(4)];
    const int op = pick(5), op2 = pick(5), kind = pick(2);
    const double c = -b / a;
    // x op level over time, exactly where it can be: at t* the value is the
    // level itself
    double t_star = -1;
    if (x0 != c && (level - c) / (x0 - c) > 0) t_star = std::log((level - c) / (x0 - c)) / a;
    if (t_star > 0 && std::fabs(t_star - t_cmp) < 1e-4) continue;
    auto p_at = [&](double t) {
      if (x0 == c || t == 0) return rel(op, x0, level);
      if (t_star > 0 && t == t_star) return rel(op, level, level);
      // off t* a moving value is not the level; the sign of x - level
      // (that of x0 - c when c is the level)
      if (op == 2) return false;
      const double diff = c == level ? x0 - c : (c - level) + (x0 - c) * std::exp(a * std::min(t, 50.0));
      return rel(op, diff, 0);
    };
    std::vector<double> samples = {0, t_cmp, t_cmp + 1e-6, 1e6};
    if (t_cmp > 1e-6) samples.push_back(t_cmp - 1e-6);
    if (t_star > 0) {
      samples.push_back(t_star);
      samples.push_back(t_star + 1e-6);
      if (t_star > 1e-6) samples.push_back(t_star - 1e-6);
    }
    bool truth = kind == 1;
    for (double t : samples) {
      const bool in_k = rel(op2, t, t_cmp);
      if (kind == 0 && in_k && p_at(t)) truth = true;
      if (kind == 1 && in_k && !p_at(t)) truth = false;
    }
    char text[512];
    snprintf(text, sizeof text,
             "x = %g & k = 0 & G der(x) = %g * x + %g & G der(k) = 1 & G (STEP -> next(x) = x & next(k) = k) & %s",
             x0, a, b,
             (kind == 0 ? "F (x " + std::string(ops[op]) + " " + std::to_string(level) + " & k " + ops[op2] + " " +
                              std::to_string(t_cmp) + ")"
                        : "G (k " + std::string(ops[op2]) + " " + std::to_string(t_cmp) + " -> x " + ops[op] + " " +
                              std::to_string(level) + ")")
                 .c_str());
    SCOPED_TRACE(text);
    const PropStatus got = e.consistency_by(an, e.formula(decls, text), DRAVIN_REQAN_DEFAULT, DRAVIN_REQAN_ROUTE_DEFAULT);
    tally.add(got, truth);
  }
  tally.print();
  DravinReqan_destroy(an);
}

// Requirements without continuous variables nor next-time operators, taken
// through the chain all the same (read in hybrid time): their verdicts are
// those of the discrete BDD check of the same question (or undecided
// within the bound).
std::string random_discrete(std::mt19937& rng, int depth) {
  static const char* atoms[] = {"a", "!a", "n = 0", "n = 1", "n < 2", "n = 3"};
  std::uniform_int_distribution<int> pick(0, depth <= 0 ? 0 : 6);
  switch (pick(rng)) {
    case 0: return atoms[std::uniform_int_distribution<int>(0, 5)(rng)];
    case 1: return "G (" + random_discrete(rng, depth - 1) + ")";
    case 2: return "F (" + random_discrete(rng, depth - 1) + ")";
    case 3: return "!(" + random_discrete(rng, depth - 1) + ")";
    case 4: return "(" + random_discrete(rng, depth - 1) + ") U (" + random_discrete(rng, depth - 1) + ")";
    case 5: return "(" + random_discrete(rng, depth - 1) + ") | (" + random_discrete(rng, depth - 1) + ")";
    default: return "(" + random_discrete(rng, depth - 1) + ") & (" + random_discrete(rng, depth - 1) + ")";
  }
}

TEST(DravinReqan, ChainAgreesWithDiscreteBddWithoutContinuousVariables) {
  ReqEnv e;
  e.set_bound(6);
  const char* decls = "a : boolean; n : 0..3;";
  HrcNode_ptr model = e.problem(decls);
  DravinReqan_ptr a = e.analysis(model, REQAN_LANGUAGE_LTL);
  std::mt19937 rng(seed(19122026));
  int verdicts[4] = {0, 0, 0, 0};
  int undecided = 0;
  const int n = rounds(12, 40);
  for (int i = 0; i < n; ++i) {
    // The constraints of a small problem, as requirements.
    const std::string text = "!a & G (n = 3 -> a) & G F n = 0 & (" + random_discrete(rng, 3) + ")";
    SCOPED_TRACE(text);
    node_ptr f = e.formula(decls, text);
    SymbTable_ptr st = SymbTable_create(e.env);
    FlatHierarchy_ptr fh = HrcToFlatHierarchy(e.env, st, model, nullptr);
    Prop_ptr flat = Prop_create_partial(e.env, Compile_FlattenSexp(st, f, nullptr), Prop_Ltl);
    Set_t reqs = Set_MakeSingleton(flat);
    ReqanProxy_ptr discrete = ReqanProxy_create(e.env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
    ReqanProxy_set_up(discrete, REQAN_PROXY_LAYER_BDD);
    Prop_ptr d = ReqanProxy_check_consistency(discrete, reqs, REQAN_PROXY_ALG_BDD, nullptr);
    const PropStatus expected = Prop_get_status(d);
    Prop_destroy(d);
    ReqanProxy_reset(discrete);
    ReqanProxy_destroy(discrete);
    Set_ReleaseSet(reqs);
    Prop_destroy(flat);
    ++verdicts[expected & 3];
    // Undecided only when a witness is longer than the bound.
    const PropStatus kzeno = e.consistency_by(a, f, KZENO, DRAVIN_REQAN_ROUTE_CHAIN);
    if (kzeno != Prop_Unchecked) { EXPECT_EQ(kzeno, expected); }
    undecided += kzeno == Prop_Unchecked;
    const PropStatus bounded = e.consistency_by(a, f, BMC, DRAVIN_REQAN_ROUTE_CHAIN);
    if (bounded != Prop_Unchecked) { EXPECT_EQ(bounded, Prop_False); }
    if (bounded == Prop_False) { EXPECT_EQ(expected, Prop_False); }
    SymbTable_destroy(st);
  }
  EXPECT_GT(verdicts[Prop_True], 0);
  EXPECT_GT(verdicts[Prop_False], 0);
  EXPECT_LT(undecided * 8, n);
  if (zelk_test::campaign_full()) printf("consistent %d, inconsistent %d, undecided %d\n", verdicts[Prop_False], verdicts[Prop_True], undecided);
  DravinReqan_destroy(a);
}

}  // namespace

namespace {

// The verdict lines of the three checks, per status; a witness or
// counterexample is named by its trace number only with counter-examples
// on, and the error status goes to the error stream with result 1.
TEST(DravinReqan, ShowTheVerdictOfEachCheck) {
  ReqEnv e;
  DravinReqan_ptr a = e.analysis(nullptr, REQAN_LANGUAGE_HRELTL);
  using Show = int (*)(DravinReqan_ptr, Prop_ptr);
  struct Case {
    Show show;
    int status;
    bool cex;
    const char* out;
  } cases[] = {
      {DravinReqan_show_consistency_result, 1, true, "Dravin ReqAn: could not find if requisites are consistent or not\n"},
      {DravinReqan_show_consistency_result, 2, true, "Dravin ReqAn: given requisites are NOT consistent\n"},
      {DravinReqan_show_consistency_result, 3, true, "Dravin ReqAn: given requisites are consistent\n"},
      {DravinReqan_show_consistency_result, 3, false, "Dravin ReqAn: given requisites are consistent\n"},
      {DravinReqan_show_possibility_result, 1, true, "Dravin ReqAn: cannot say if possibility exists\n"},
      {DravinReqan_show_possibility_result, 2, true, "Dravin ReqAn: possibility does not exist\n"},
      {DravinReqan_show_possibility_result, 3, true, "Dravin ReqAn: possibility exists and trace 7 is a witness\n"},
      {DravinReqan_show_possibility_result, 3, false, "Dravin ReqAn: possibility exists.\n"},
      {DravinReqan_show_assertion_result, 1, true, "Dravin ReqAn: cannot say if assertion holds\n"},
      {DravinReqan_show_assertion_result, 2, true, "Dravin ReqAn: assertion holds\n"},
      {DravinReqan_show_assertion_result, 3, true, "Dravin ReqAn: assertion does not hold and trace 7 is a ctx\n"},
      {DravinReqan_show_assertion_result, 3, false, "Dravin ReqAn: assertion does not hold.\n"},
  };
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(e.env, ENV_EXPR_MANAGER);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    Prop_ptr p = Prop_create_partial(e.env, ExprMgr_true(x), Prop_Ltl);
    Prop_set_status(p, (PropStatus)c.status);
    Prop_set_trace(p, 7);
    if (c.cex) set_counter_examples(OptsHandler_of(e.env)); else unset_counter_examples(OptsHandler_of(e.env));
    EXPECT_EQ(c.show(a, p), 0);
    EXPECT_EQ(e.take_out(), c.out);
    EXPECT_EQ(e.take_err(), "");
    Prop_destroy(p);
  }
  for (Show show : {DravinReqan_show_consistency_result, DravinReqan_show_possibility_result,
                    DravinReqan_show_assertion_result}) {
    Prop_ptr p = Prop_create_partial(e.env, ExprMgr_true(x), Prop_Ltl);
    Prop_set_status(p, (PropStatus)5);
    EXPECT_EQ(show(a, p), 1);
    EXPECT_EQ(e.take_out(), "");
    EXPECT_EQ(e.take_err(), "Dravin ReqAn: an error occurred\n");
    Prop_destroy(p);
  }
  DravinReqan_destroy(a);
}

}  // namespace

namespace {

// The default code runs the k-zeno check, which needs the time variable on
// the chain: both codes decide, with the time in the witness (over a chain
// without the time variable the wrapper refused every check of the
// default code).
TEST(DravinReqan, DefaultCodeDecidesOverTheChainWithTheTimeVariable) {
  ReqEnv e;
  e.set_bound(8);
  const char* decls = "x : continuous;";
  HrcNode_ptr model = e.problem(decls);
  node_ptr f = e.formula(decls, "x = 0 & G (der(x) = 1) & F x >= 5");
  for (int code : {(int)DRAVIN_REQAN_DEFAULT, KZENO}) {
    SCOPED_TRACE(code);
    DravinReqan_ptr a = e.analysis(model, REQAN_LANGUAGE_HRELTL);
    int trace = 0;
    ASSERT_EQ(e.consistency(a, f, code, false, &trace), Prop_False);
    bool timed = false;
    for (const auto& state : e.states(trace)) timed = timed || state.count("hreltl_time") > 0;
    EXPECT_TRUE(timed);
    DravinReqan_destroy(a);
  }
}

}  // namespace
