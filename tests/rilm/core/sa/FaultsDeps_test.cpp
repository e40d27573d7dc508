// Minimal cut sets of random models with injected faults, checked against an
// explicit search over every fault combination; the exact probability of
// the fault tree built from them against a direct sum over the fault
// assignments.
#include <gmp.h>
#include <gtest/gtest.h>
#include "campaign.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dravin/core/reqan/ReqanProxy.h"
#include "rilm/core/rilm.h"
#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/ft/ftBuild.h"
#include "rilm/core/sa/saCutsets.h"
#include "rilm/core/sa/saFaultsDeps.h"
#include "rilm/core/sa/saFtParam.h"
#include "rilm/core/sa/saParam.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/sa/saProb.h"
#include "rilm/core/sa/saUtils.h"
#include "rilm/core/sa/veltrum/Veltrum.h"
#include "rilm/rilm_test_util.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/Olist.h"

namespace {

bool is_fault(TarvoEnv_ptr, const char* name) { return name[0] == 'f'; }

// A random expression over the nominal variables x0.. and the faults f1..,
// kept both as text and as an evaluator.
struct Expr {
  std::string text;
  std::function<bool(const std::vector<bool>&, const std::vector<bool>&)> eval;
};

struct RandomModel {
  int n = 3, k = 3;
  std::vector<bool> init;
  std::vector<Expr> next;
  Expr bad;

  Expr literal(std::mt19937& rng, bool allow_fault)
  {
    const bool fault = allow_fault && rng() % 3 == 0;
    const int i = fault ? (int)(rng() % k) : (int)(rng() % n);
    const bool neg = !fault && rng() % 2 == 0;
    std::string name = fault ? "f" + std::to_string(i + 1) : "x" + std::to_string(i);
    if (neg) name = "!" + name;
    return {name, [=](const std::vector<bool>& x, const std::vector<bool>& f) {
              const bool v = fault ? f[i] : x[i];
              return neg ? !v : v;
            }};
  }
  Expr binary(std::mt19937& rng, bool allow_fault)
  {
    Expr a = literal(rng, allow_fault), b = literal(rng, allow_fault);
    switch (rng() % 3) {
      case 0: return {"(" + a.text + " & " + b.text + ")", [=](auto& x, auto& f) { return a.eval(x, f) && b.eval(x, f); }};
      case 1: return {"(" + a.text + " | " + b.text + ")", [=](auto& x, auto& f) { return a.eval(x, f) || b.eval(x, f); }};
      default: return {"(" + a.text + " xor " + b.text + ")", [=](auto& x, auto& f) { return a.eval(x, f) != b.eval(x, f); }};
    }
  }
  explicit RandomModel(unsigned seed)
  {
    std::mt19937 rng(seed);
    for (int i = 0; i < n; ++i) init.push_back(rng() % 2 == 0);
    for (int i = 0; i < n; ++i) next.push_back(binary(rng, true));
    // The event mostly needs faults: (a & fi) | (c & fj & fl).
    Expr a = binary(rng, false), c = binary(rng, true);
    const int i = (int)(rng() % k), j = (int)(rng() % k), l = (int)(rng() % k);
    const std::string fi = "f" + std::to_string(i + 1), fj = "f" + std::to_string(j + 1),
                      fl = "f" + std::to_string(l + 1);
    bad = {"((" + a.text + " & " + fi + ") | (" + c.text + " & " + fj + " & " + fl + "))",
           [=](auto& x, auto& f) { return (a.eval(x, f) && f[i]) || (c.eval(x, f) && f[j] && f[l]); }};
  }
  // With `inputs`, a fault occurs when its input says so (a deterministic
  // model for the engines that booleanize without a determinization layer).
  std::string smv(bool inputs = false) const
  {
    std::string s = "MODULE main\nVAR\n";
    for (int i = 0; i < n; ++i) s += "  x" + std::to_string(i) + " : boolean;\n";
    for (int i = 1; i <= k; ++i) s += "  f" + std::to_string(i) + " : boolean;\n";
    if (inputs) {
      s += "IVAR\n";
      for (int i = 1; i <= k; ++i) s += "  u" + std::to_string(i) + " : boolean;\n";
    }
    s += "ASSIGN\n";
    for (int i = 0; i < n; ++i) {
      s += "  init(x" + std::to_string(i) + ") := " + (init[i] ? "TRUE" : "FALSE") + ";\n";
      s += "  next(x" + std::to_string(i) + ") := " + next[i].text + ";\n";
    }
    for (int i = 1; i <= k; ++i) {
      const std::string f = "f" + std::to_string(i);
      const std::string occur = inputs ? f + " | u" + std::to_string(i) : f + " ? TRUE : {TRUE, FALSE}";
      s += "  init(" + f + ") := FALSE;\n  next(" + f + ") := " + occur + ";\n";
    }
    s += "DEFINE bad := " + bad.text + ";\n";
    return s;
  }
  // Whether a bad state is reachable when only the faults of `allowed` may occur.
  bool reachable(unsigned allowed) const
  {
    const unsigned states = 1u << (n + k);
    std::vector<bool> seen(states, false);
    auto decode = [&](unsigned s, std::vector<bool>& x, std::vector<bool>& f) {
      x.assign(n, false);
      f.assign(k, false);
      for (int i = 0; i < n; ++i) x[i] = (s >> i) & 1;
      for (int i = 0; i < k; ++i) f[i] = (s >> (n + i)) & 1;
    };
    unsigned start = 0;
    for (int i = 0; i < n; ++i) start |= init[i] ? 1u << i : 0;
    std::vector<unsigned> todo{start};
    seen[start] = true;
    std::vector<bool> x, f;
    while (!todo.empty()) {
      const unsigned s = todo.back();
      todo.pop_back();
      decode(s, x, f);
      if (bad.eval(x, f)) return true;
      unsigned nx = 0;
      for (int i = 0; i < n; ++i) nx |= next[i].eval(x, f) ? 1u << i : 0;
      // Each allowed fault that has not occurred may occur now.
      for (unsigned occur = 0; occur < (1u << k); ++occur) {
        bool ok = true;
        unsigned nf = 0;
        for (int i = 0; i < k; ++i) {
          const bool v = f[i] || ((occur >> i) & 1);
          if (v && !((allowed >> i) & 1)) ok = false;
          nf |= v ? 1u << i : 0;
        }
        if (!ok) continue;
        const unsigned t = nx | (nf << n);
        if (!seen[t]) {
          seen[t] = true;
          todo.push_back(t);
        }
      }
    }
    return false;
  }
};

struct DepsTest : ::testing::Test {
  // The top-level event "F bad", flattened over the model's symbols.
  node_ptr event_of(TarvoEnv_ptr env)
  {
    Prop_ptr p = Prop_create_from_string(env, "F bad", Prop_Ltl);
    EXPECT_NE(nullptr, p);
    node_ptr f = Compile_FlattenSexp((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), Prop_get_expr_core(p),
                                     nullptr);
    Prop_destroy(p);
    return f;
  }
  // The event's state formula: the define "bad".
  node_ptr event_atom(TarvoEnv_ptr env)
  {
    node_ptr tree = nullptr;
    EXPECT_EQ(0, Parser_ReadSimpExprFromString(env, "bad", &tree));
    node_ptr e = car(tree);
    if (node_get_type(e) == CONTEXT) e = cdr(e);
    return Compile_FlattenSexp((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), e, nullptr);
  }
  std::string print(TarvoEnv_ptr env, node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }
  // The value of a DNF over fault names under a fault assignment.
  bool eval(TarvoEnv_ptr env, node_ptr e, unsigned faults)
  {
    switch (node_get_type(e)) {
      case TRUEEXP: return true;
      case FALSEEXP: return false;
      case AND: return eval(env, car(e), faults) && eval(env, cdr(e), faults);
      case OR: return eval(env, car(e), faults) || eval(env, cdr(e), faults);
      case NOT: return !eval(env, car(e), faults);
      case EQUAL: return eval(env, cdr(e), faults);
      default: {
        std::string name = print(env, e);
        EXPECT_EQ('f', name[0]) << name;
        return (faults >> (std::stoi(name.substr(1)) - 1)) & 1;
      }
    }
  }
  // Disjuncts as sets of fault numbers.
  void cut_sets(TarvoEnv_ptr env, node_ptr e, std::vector<std::vector<node_ptr>>& out)
  {
    if (node_get_type(e) == OR) {
      cut_sets(env, car(e), out);
      cut_sets(env, cdr(e), out);
      return;
    }
    std::vector<node_ptr> lits;
    std::function<void(node_ptr)> walk = [&](node_ptr n) {
      if (node_get_type(n) == AND) {
        walk(car(n));
        walk(cdr(n));
      } else if (node_get_type(n) != TRUEEXP) {
        lits.push_back(n);
      }
    };
    walk(e);
    out.push_back(lits);
  }
  unsigned mask_of(TarvoEnv_ptr env, const std::vector<node_ptr>& lits)
  {
    unsigned m = 0;
    for (node_ptr l : lits) m |= 1u << (std::stoi(print(env, l).substr(1)) - 1);
    return m;
  }
};

// Each engine's cut sets of the random models against the explicit search:
// the result as a function of the faults, and its disjuncts as the minimal
// cut sets. The bounded engines get a bound past every shortest lasso
// (at most 8 nominal states per fault set, 4 fault sets along a path).
struct CutSetEngine {
  const char* name;
  unsigned first_seed, last_seed;
  std::function<node_ptr(ModelEnv&, const RandomModel&, node_ptr)> run;
  bool inputs = false;  // the model with fault inputs
};

constexpr int kBound = 40;

// The parameter-region route through a requirements proxy over a flat copy
// of the model in a table of its own, as the contract layer calls it.
// The event names the faults itself (they are collected from the formula,
// not from the defines it uses).
node_ptr deps_by_proxy(ModelEnv& m, const RandomModel& model, int algorithm)
{
  TarvoEnv_ptr env = m.env;
  SymbTable_ptr st = SymbTable_create(env);
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(env, ENV_HRC_HIERARCHY);
  FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
  ReqanProxy_ptr proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  Prop_ptr p = Prop_create_from_string(env, ("F " + model.bad.text).c_str(), Prop_Ltl);
  node_ptr event = Compile_FlattenSexp(st, Prop_get_expr_core(p), nullptr);
  Prop_destroy(p);
  node_ptr deps = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    deps = ComputeFaultsDeps_DPARAM(env, event, kBound, is_fault, proxy, algorithm);
  });
  ReqanProxy_destroy(proxy);
  SymbTable_destroy(st);
  if (!ok) ADD_FAILURE() << m.take_err();
  return ok ? deps : nullptr;
}

const CutSetEngine kEngines[] = {
    {"bdd", 1, 100, [](ModelEnv& m, const RandomModel&, node_ptr e) { return ComputeFaultsDeps_DBDD(m.env, e, nullptr, is_fault, false); }},
    {"sat bmc", 1, 100,
     [](ModelEnv& m, const RandomModel&, node_ptr e) {
       if (Compile_create_boolean_model(m.env) != 0 || Bmc_Pkg_bmc_setup(m.env, false) != 0) return (node_ptr) nullptr;
       return ComputeFaultsDeps_DSBMC(m.env, e, kBound, is_fault);
     }},
    {"smt bmc", 1, 30, [](ModelEnv& m, const RandomModel&, node_ptr e) { return ComputeFaultsDeps_DBMC(m.env, e, kBound, is_fault, false); }},
    // The past-time tableau forced: the checks go to the simple-path engine.
    {"smt bmc, past-time tableau", 1, 8,
     [](ModelEnv& m, const RandomModel&, node_ptr e) {
       set_bmc_force_pltl_tableau(OptsHandler_of(m.env));
       return ComputeFaultsDeps_DBMC(m.env, e, kBound, is_fault, false);
     }},
    {"parameters, bounded", 1, 30, [](ModelEnv& m, const RandomModel& r, node_ptr) { return deps_by_proxy(m, r, REQAN_PROXY_ALG_SAT_BMC); }, true},
    {"parameters, k-liveness", 1, 30,
     [](ModelEnv& m, const RandomModel& r, node_ptr) { return deps_by_proxy(m, r, REQAN_PROXY_ALG_SAT_KLIVE); }, true},
};

TEST_F(DepsTest, MinimalCutSetsAgreeWithExplicitSearch)
{
  for (const CutSetEngine& engine : kEngines) {
    SCOPED_TRACE(engine.name);
    int nontrivial = 0, models = 0;
    // SA_CUTSET_SEEDS=N runs seeds 1..N instead (a longer campaign).
    const char* campaign = getenv("SA_CUTSET_SEEDS");
    const unsigned first = campaign != nullptr ? 1 : engine.first_seed;
    const unsigned last = campaign != nullptr ? (unsigned)atoi(campaign)
                                              : first - 1 + zelk_test::campaign_rounds(std::max(1u, (engine.last_seed - first + 1) / 4), engine.last_seed - first + 1);
    for (unsigned seed = first; seed <= last; ++seed) {
      RandomModel model(seed);
      ModelEnv m(model.smv(engine.inputs));
      ASSERT_TRUE(m.ok) << model.smv(engine.inputs);
      ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
      node_ptr flat = event_of(m.env);
      node_ptr deps = nullptr;
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { deps = engine.run(m, model, flat); })) << m.take_err();
      ASSERT_NE(nullptr, deps);
      ++models;
      const std::string text = print(m.env, deps);
      // The result as a function of the faults is the explicit answer.
      for (unsigned s = 0; s < (1u << model.k); ++s) {
        ASSERT_EQ(model.reachable(s), eval(m.env, deps, s)) << "seed " << seed << " faults " << s << "\n"
                                                              << model.smv() << "result " << text;
      }
      // Each disjunct is a minimal cut set and each minimal cut set appears.
      std::vector<std::vector<node_ptr>> sets;
      if (!ExprMgr_is_false(exprs, deps)) cut_sets(m.env, deps, sets);
      std::set<unsigned> got;
      for (auto& c : sets) got.insert(mask_of(m.env, c));
      EXPECT_EQ(got.size(), sets.size()) << text;
      std::set<unsigned> expected;
      for (unsigned s = 0; s < (1u << model.k); ++s) {
        if (!model.reachable(s)) continue;
        bool minimal = true;
        for (unsigned t = 0; t < (1u << model.k); ++t) {
          if (t != s && (t & s) == t && model.reachable(t)) minimal = false;
        }
        if (minimal) expected.insert(s);
      }
      if (ExprMgr_is_true(exprs, deps)) {
        EXPECT_EQ(std::set<unsigned>{0}, expected);
      } else {
        EXPECT_EQ(expected, got) << "seed " << seed << " result " << text;
      }
      if (!ExprMgr_is_true(exprs, deps) && !ExprMgr_is_false(exprs, deps)) ++nontrivial;
    }
    EXPECT_EQ((int)(last - first + 1), models);
    EXPECT_GT(2 * nontrivial, models);  // most models need faults to reach the event
  }
}

// The FMEA route on the same random models: history monitors for the
// faults named by a task, the reachable failure states of the event
// projected on the history variables and reduced to their minimal
// elements: exactly the minimal cut sets of the explicit search.
// The parameter route takes the faults of an event from the defines it
// reads too: an event "F bad" with bad := f1 & f2 needs both faults (with
// no parameter for them the event would seem to happen with every fault
// disabled).
TEST_F(DepsTest, ParameterRouteReadsTheFaultsOfTheEventsDefines)
{
  ModelEnv m("MODULE main\nVAR f1 : boolean; f2 : boolean; x : boolean;\nDEFINE bad := f1 & f2 & x;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  TarvoEnv_ptr env = m.env;
  SymbTable_ptr st = SymbTable_create(env);
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(env, ENV_HRC_HIERARCHY);
  FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
  ReqanProxy_ptr proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
  Prop_ptr p = Prop_create_from_string(env, "F bad", Prop_Ltl);
  node_ptr event = Compile_FlattenSexp(st, Prop_get_expr_core(p), nullptr);
  Prop_destroy(p);
  node_ptr deps = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    deps = ComputeFaultsDeps_DPARAM(env, event, kBound, is_fault, proxy, REQAN_PROXY_ALG_SAT_BMC);
  });
  ReqanProxy_destroy(proxy);
  SymbTable_destroy(st);
  ASSERT_TRUE(ok) << m.take_err();
  ASSERT_NE(deps, nullptr);
  std::vector<std::vector<node_ptr>> sets;
  cut_sets(env, deps, sets);
  ASSERT_EQ(sets.size(), 1u) << print(env, deps);
  EXPECT_EQ(sets[0].size(), 2u) << print(env, deps);
}

// The SMT bounded engine: one "+" per cut set between the brackets, the
// fault variables preferred false at every step, one invariant "not C" per
// cut set found; {f1, f2} found first and {f1} later leaves f1 alone.
TEST_F(DepsTest, SmtBoundedEngineProgressAndMinimisation)
{
  ModelEnv m("MODULE main\nVAR f1 : boolean; f2 : boolean; x : 0..3;\n"
             "ASSIGN init(f1) := FALSE; init(f2) := FALSE; init(x) := 0;\n"
             "  next(f1) := case f1 : TRUE; TRUE : {TRUE, FALSE}; esac;\n"
             "  next(f2) := case f2 : TRUE; TRUE : {TRUE, FALSE}; esac;\n"
             "  next(x) := x < 3 ? x + 1 : 3;\n"
             "DEFINE bad := x = 3 & f1;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  node_ptr deps = nullptr;
  m.take_out();
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    deps = ComputeFaultsDeps_DBMC(m.env, event_of(m.env), 6, is_fault, false);
  })) << m.take_err();
  const std::string out = m.take_out();
  ASSERT_NE(deps, nullptr);
  EXPECT_EQ(print(m.env, deps), "f1") << out;
  EXPECT_EQ(out.find('['), 0u) << out;
  EXPECT_NE(out.find("]\n"), std::string::npos) << out;
  for (char c : out.substr(1, out.find(']') - 1)) EXPECT_EQ(c, '+') << out;
  // The preferred variables are the faults the event names.
  Prop_ptr named = Prop_create_from_string(m.env, "F (x = 3 & f1)", Prop_Ltl);
  ASSERT_NE(named, nullptr);
  node_ptr event = Compile_FlattenSexp((SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE),
                                       Prop_get_expr_core(named), nullptr);
  Prop_destroy(named);
  set_verbose_level(OptsHandler_of(m.env), 1);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    deps = ComputeFaultsDeps_DBMC(m.env, event, 6, is_fault, false);
  })) << m.take_err();
  EXPECT_EQ(print(m.env, deps), "f1");
  const std::string verbose = m.take_out();
  EXPECT_NE(verbose.find("Adding preferred variable f1 at k=0"), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("Cut Set: "), std::string::npos) << verbose;
  EXPECT_NE(verbose.find("-- no counterexample found with bound 0"), std::string::npos) << verbose;
}

// The BDD loop: an event that cannot happen gives FALSE, one that happens
// with no fault TRUE, even after cut sets were found; the progress line at
// verbose level 0 is "[", one "+" per cut set, "]".
TEST_F(DepsTest, BddLoopResultsAndProgress)
{
  const std::string model =
      "MODULE main\nVAR f1 : boolean; f2 : boolean; x : 0..3;\n"
      "ASSIGN init(f1) := FALSE; init(f2) := FALSE; init(x) := 0;\n"
      "  next(f1) := case f1 : TRUE; TRUE : {TRUE, FALSE}; esac;\n"
      "  next(f2) := case f2 : TRUE; TRUE : {TRUE, FALSE}; esac;\n"
      "  next(x) := x < 3 ? x + 1 : 3;\n";
  struct Case {
    const char* bad;
    const char* result;
    const char* progress;
  };
  const Case cases[] = {
      {"x = 3 & f1 & !f1", "FALSE", "[]\n"},
      {"x = 2", "TRUE", "[+]\n"},
      {"x = 3 & f1 & f2", "(f1 & f2)", "[+]\n"},
      {"x = 3 & (f1 | f2)", nullptr, "[++]\n"},
  };
  for (const Case& c : cases) {
    ModelEnv m(model + "DEFINE bad := " + c.bad + ";\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    m.take_out();
    node_ptr deps = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      deps = ComputeFaultsDeps_DBDD(m.env, event_of(m.env), nullptr, is_fault, false);
    })) << m.take_err();
    EXPECT_EQ(m.take_out(), c.progress) << c.bad;
    const std::string text = print(m.env, deps);
    if (c.result != nullptr) {
      EXPECT_EQ(text, c.result) << c.bad;
    } else {
      EXPECT_TRUE(text == "(f1 | f2)" || text == "(f2 | f1)") << text;
    }
  }
  // Known cut sets that do not cover the event: a path with no fault still
  // gives TRUE.
  ModelEnv m(model + "DEFINE bad := x = 2;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  node_ptr f1 = nullptr;
  ASSERT_EQ(0, Parser_ReadSimpExprFromString(m.env, "TRUE = f1", &f1));
  f1 = Compile_FlattenSexp((SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE), cdr(car(f1)), nullptr);
  node_ptr deps = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    deps = compute_faults_deps_DBDD_int(m.env, event_of(m.env), nullptr, convert_cutsets(m.env, f1, false), is_fault,
                                        false);
  })) << m.take_err();
  EXPECT_TRUE(ExprMgr_is_true(exprs, deps)) << print(m.env, deps);
  // Without counterexamples no path can be read: an error, not a loop.
  unset_counter_examples(OptsHandler_of(m.env));
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    ComputeFaultsDeps_DBDD(m.env, event_of(m.env), nullptr, is_fault, false);
  }));
  EXPECT_NE(m.take_err().find("counterexamples are needed to compute cut sets"), std::string::npos);
}

// Without counterexamples the newest trace of the manager belongs to an
// earlier computation: read as the witness it would block the same cut set
// again and again. Each engine refuses instead of looping; an error of the
// checker itself reaches the caller's recovery point and the environment
// stays usable.
TEST_F(DepsTest, StaleTracesAndCheckerErrors)
{
  ModelEnv m("MODULE main\nVAR f1 : boolean; f2 : boolean; x : 0..3;\n"
             "ASSIGN init(f1) := FALSE; init(f2) := FALSE; init(x) := 0;\n"
             "  next(f1) := case f1 : TRUE; TRUE : {TRUE, FALSE}; esac;\n"
             "  next(f2) := case f2 : TRUE; TRUE : {TRUE, FALSE}; esac;\n"
             "  next(x) := x < 3 ? x + 1 : 3;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto event = [&](const char* text) {
    Prop_ptr p = Prop_create_from_string(m.env, text, Prop_Ltl);
    EXPECT_NE(p, nullptr) << text;
    node_ptr e = Compile_FlattenSexp((SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE),
                                     Prop_get_expr_core(p), nullptr);
    Prop_destroy(p);
    return e;
  };
  node_ptr with_f1 = event("F (x = 3 & f1)"), with_f2 = event("F (x = 3 & f2)");
  using Engine = std::function<node_ptr(node_ptr)>;
  const std::pair<const char*, Engine> engines[] = {
      {"bdd", [&](node_ptr e) { return ComputeFaultsDeps_DBDD(m.env, e, nullptr, is_fault, false); }},
      {"smt bmc", [&](node_ptr e) { return ComputeFaultsDeps_DBMC(m.env, e, 6, is_fault, false); }},
  };
  for (const auto& engine : engines) {
    SCOPED_TRACE(engine.first);
    const Engine& run = engine.second;
    set_counter_examples(OptsHandler_of(m.env));
    node_ptr deps = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { deps = run(with_f1); })) << m.take_err();
    EXPECT_EQ(print(m.env, deps), "f1");
    unset_counter_examples(OptsHandler_of(m.env));
    EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { run(with_f2); }));
    EXPECT_NE(m.take_err().find("counterexamples are needed to compute cut sets"), std::string::npos);
  }
  set_counter_examples(OptsHandler_of(m.env));
  // An event over a symbol the model does not declare: the checker's error.
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr undeclared = NodeMgr_find_node(nodes, ATOM,
                                          (node_ptr)UStringMgr_find_string(
                                              (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR), "undeclared"),
                                          nullptr);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    ComputeFaultsDeps_DBDD(m.env, Wff_make_eventually(nodes, undeclared), nullptr, is_fault, false);
  }));
  m.take_err();
  node_ptr deps = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    deps = ComputeFaultsDeps_DBDD(m.env, with_f2, nullptr, is_fault, false);
  })) << m.take_err();
  EXPECT_EQ(print(m.env, deps), "f2");
}

// The SMT loop's bound lines with a single loopback: every bound is
// announced in the log, and the ones the loopback does not fit are refused
// on the error stream (loopback 2: bounds 0 to 2; relative -1 at bound 0
// loops to no state of the path and is built as given); the closing bracket
// is printed at every verbose level.
TEST_F(DepsTest, SmtBoundedEngineLoopbackLines)
{
  ModelEnv m("MODULE main\nVAR f1 : boolean; x : 0..3;\n"
             "ASSIGN init(f1) := FALSE; init(x) := 0;\n"
             "  next(f1) := case f1 : TRUE; TRUE : {TRUE, FALSE}; esac;\n"
             "  next(x) := x < 3 ? x + 1 : 3;\n"
             "DEFINE bad := x = 3 & f1;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  struct Case {
    const char* loop;
    const char* deps;
    int refused;  // bounds 0 .. refused - 1 are skipped, once per pass
    int passes;
  };
  for (const Case& c : {Case{"2", "FALSE", 3, 1}, Case{"-1", "f1", 0, 2}}) {
    ASSERT_TRUE(set_bmc_pb_loop(OptsHandler_of(m.env), c.loop));
    m.take_out();
    m.take_err();
    node_ptr deps = nullptr;
    const std::string log = logged_during(m.env, 1, [&] {
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
        deps = ComputeFaultsDeps_DBMC(m.env, event_of(m.env), 5, is_fault, false);
      })) << m.take_err();
    });
    const std::string out = m.take_out(), err = m.take_err();
    for (int i = 0; i <= 5; ++i) {
      const std::string line = "\nGenerating problem with bound " + std::to_string(i) + ", loopback " + c.loop + "...\n";
      EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    std::string refused;
    for (int i = 0; i < c.refused; ++i) {
      refused += "\nWarning: problem with bound " + std::to_string(i) + " and loopback " + c.loop +
                 " is not allowed: skipped\n";
    }
    std::string expected_err;
    for (int p = 0; p < c.passes; ++p) expected_err += refused;
    EXPECT_EQ(err, expected_err);
    EXPECT_NE(out.find(std::string("-- no counterexample found with bound 3 and loop at ") + c.loop + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(log.find(" for "), std::string::npos) << log;
    EXPECT_EQ(print(m.env, deps), c.deps);
    if (c.passes > 1) {
      EXPECT_NE(out.find("Cut Set: TRUE = f1\n"), std::string::npos) << out;
    }
    EXPECT_EQ(out.substr(out.size() - 2), "]\n") << out;
    EXPECT_EQ(out.find('['), std::string::npos) << out;
  }
}

TEST_F(DepsTest, FmeaFailureStatesAgreeWithExplicitSearch)
{
  TempDir tmp;
  const std::string task = tmp.write("task.xml",
                                     "<veltrum><fmlist><fm name=\"f1\" nominal_value=\"FALSE\" probability=\"0.1\"/>"
                                     "<fm name=\"f2\" nominal_value=\"FALSE\" probability=\"0.2\"/>"
                                     "<fm name=\"f3\" nominal_value=\"FALSE\" probability=\"0.3\"/></fmlist></veltrum>");
  int checked = 0;
  for (unsigned seed = 200; seed < 260; ++seed) {
    RandomModel model(seed);
    ModelEnv m(model.smv());
    ASSERT_TRUE(m.ok);
    Sa_Init(m.env);
    set_sa_veltrum_task_file(OptsHandler_of(m.env), task.c_str());
    cmp_struct_set_build_flat_model(cmps);
    ASSERT_EQ(CheckModelBuilt(m.env, 0, false, true, false, false), 0) << m.take_err();
    auto enc = (BddEnc_ptr)TarvoEnv_get_value(m.env, ENV_BDD_ENCODER);
    DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
    bdd_handle states = nullptr, cube = nullptr, rest = nullptr, minimal = nullptr;
    node_ptr vars = nullptr;
    EvaluateSpecFsm((BddFsm_ptr)TarvoEnv_get_value(m.env, ENV_BDD_FSM), event_atom(m.env), &states);
    ComputeVariableListBdd(enc, is_failure_var, &vars, &cube, &rest, true);
    bdd_handle projected = bdd_forsome(dd, states, rest);
    ComputeMinimalCutSets(enc, projected, vars, cube, &minimal);
    // History variable i follows fault i (task order).
    std::vector<node_ptr> hist;
    for (VeltrumFmStruct* fm : Veltrum_task_info->fm_list) {
      hist.push_back(string2node(enc, UStringMgr_get_string_text(fm->history.front()->history)));
    }
    ASSERT_EQ(3u, hist.size());
    ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    for (unsigned s = 0; s < 8; ++s) {
      bool minimal_set = model.reachable(s);
      for (unsigned t = 0; t < 8 && minimal_set; ++t) {
        if (t != s && (t & s) == t && model.reachable(t)) minimal_set = false;
      }
      node_ptr point = ExprMgr_true(exprs);
      for (int i = 0; i < 3; ++i) {
        point = ExprMgr_and(exprs, point, ((s >> i) & 1) ? hist[(size_t)i] : ExprMgr_not(exprs, hist[(size_t)i]));
      }
      bdd_handle p = BddEnc_expr_to_bdd(enc, point, nullptr);
      bdd_handle in = bdd_and(dd, p, minimal);
      EXPECT_EQ(minimal_set, !bdd_is_false(dd, in)) << "seed " << seed << " faults " << s << "\n" << model.smv();
      bdd_free(dd, in);
      bdd_free(dd, p);
    }
    for (bdd_handle b : {states, cube, rest, projected, minimal}) bdd_free(dd, b);
    Sa_End(m.env);
    ++checked;
  }
  EXPECT_EQ(60, checked);
}

// The parameter route on the same random models (faults are sticky, so the
// invariant "bad never holds" with the disabled faults constrained in the
// last state has the same bad configurations): the region, translated back
// to faults, is the explicit answer; the cut sets the engine reports one by
// one are the minimal ones, the same as the BDD route's; the lower bound of
// the top event's probability once the enumeration ends is the exact sum
// over the fault assignments covered by a cut set.
TEST_F(DepsTest, ParameterRegionCutSetsAgreeWithExplicitSearchAndBdd)
{
  const double probs[] = {0.125, 0.25, 0.5};
  for (const bool smt : {false, true}) {
    SCOPED_TRACE(smt ? "smt" : "sat");
    int nontrivial = 0;
    const unsigned last = smt ? 25 : 40;
    for (unsigned seed = 1; seed <= last; ++seed) {
      RandomModel model(seed);
      ModelEnv m(model.smv());
      ASSERT_TRUE(m.ok) << model.smv();
      TarvoEnv_ptr env = m.env;
      Sa_init_opt(env);
      // The SAT route of an invariant is IC3 on AIGs, made from the boolean
      // machine.
      if (!smt) {
        ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { Compile_create_boolean_model(env); }));
      }
      ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
      auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
      Prop_ptr prop = Prop_create_partial(env, event_atom(env), Prop_Invar);
      node_ptr faults = ComputeVariableListEnv(env, is_fault, nullptr);
      // Expected: the minimal reachable fault sets.
      std::set<unsigned> expected;
      for (unsigned s = 0; s < (1u << model.k); ++s) {
        bool minimal = model.reachable(s);
        for (unsigned t = 0; t < (1u << model.k) && minimal; ++t) {
          if (t != s && (t & s) == t && model.reachable(t)) minimal = false;
        }
        if (minimal) expected.insert(s);
      }
      // The plain region.
      node_ptr region = nullptr;
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
        region = compute_param_region(env, prop, faults, false, -1, smt, false, false, nullptr);
      })) << m.take_err();
      ASSERT_NE(nullptr, region) << "seed " << seed << "\n" << model.smv();
      EXPECT_EQ(nullptr, SymbTable_get_layer(st, "_sa_param_layer_"));
      for (unsigned s = 0; s < (1u << model.k); ++s) {
        ASSERT_EQ(model.reachable(s), eval(env, region, s))
            << "seed " << seed << " faults " << s << "\n" << model.smv() << "region " << print(env, region);
      }
      // The layered enumeration, with the bounds of the probability.
      std::vector<std::vector<node_ptr>> found;
      std::vector<unsigned> counts;
      SaOrderStats stats = {};
      SaParamCallbackData data{};
      data.env = env;
      data.faults = faults;
      data.prop = prop;
      data.spec = Prop_get_expr_core(prop);
      data.prefix = "";
      data.stream = StreamMgr_get_output_ostream(StreamMgr_of(env));
      data.stats = stats;
      data.cut_sets = &found;
      data.per_cardinality = &counts;
      data.depth = -1;
      std::vector<node_ptr> vars;
      for (node_ptr l = faults; l != nullptr; l = cdr(l)) vars.push_back(car(l));
      std::vector<double> basic;
      for (node_ptr v : vars) basic.push_back(probs[std::stoi(print(env, v).substr(1)) - 1]);
      data.bounds = prob_mgr_create(env, vars, basic);
      node_ptr layered = nullptr;
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
        layered = compute_param_region(env, prop, faults, false, -1, smt, false, false, &data);
      })) << m.take_err();
      ASSERT_NE(nullptr, layered);
      if (ExprMgr_is_true(exprs, layered) && found.empty()) param_region_callback({}, &data);
      std::set<unsigned> got;
      for (auto& c : found) got.insert(mask_of(env, c));
      EXPECT_EQ(got.size(), found.size()) << "a cut set reported twice, seed " << seed;
      EXPECT_EQ(expected, got) << "seed " << seed << "\n" << model.smv();
      // Smaller cut sets first.
      for (size_t i = 1; i < found.size(); ++i) EXPECT_LE(found[i - 1].size(), found[i].size()) << "seed " << seed;
      // The BDD route gives the same cut sets.
      node_ptr deps = ComputeFaultsDeps_DBDD(env, event_of(env), nullptr, is_fault, false);
      std::vector<std::vector<node_ptr>> sets;
      if (!ExprMgr_is_false(exprs, deps)) cut_sets(env, deps, sets);
      std::set<unsigned> bdd;
      for (auto& c : sets) bdd.insert(mask_of(env, c));
      EXPECT_EQ(bdd, got) << "seed " << seed;
      // Exact probability of "some cut set is contained in the faults".
      mpq_t total, term;
      mpq_inits(total, term, nullptr);
      for (unsigned a = 0; a < (1u << model.k); ++a) {
        bool covered = false;
        for (unsigned c : got) covered = covered || (c & a) == c;
        if (!covered) continue;
        mpq_set_ui(term, 1, 1);
        for (int i = 0; i < model.k; ++i) {
          mpq_t p;
          mpq_init(p);
          mpq_set_d(p, probs[i]);
          if (!((a >> i) & 1)) {
            mpq_t one;
            mpq_init(one);
            mpq_set_ui(one, 1, 1);
            mpq_sub(p, one, p);
            mpq_clear(one);
          }
          mpq_mul(term, term, p);
          mpq_clear(p);
        }
        mpq_add(total, total, term);
      }
      prob_mgr_update_lower_bound(data.bounds);
      EXPECT_EQ(mpq_get_d(total), sa_param_prob_mgr_lower_bound(data.bounds)) << "seed " << seed;
      EXPECT_LE(sa_param_prob_mgr_lower_bound(data.bounds), sa_param_prob_mgr_upper_bound(data.bounds));
      mpq_clears(total, term, nullptr);
      prob_mgr_destroy(data.bounds);
      EXPECT_EQ(nullptr, SymbTable_get_layer(st, "_sa_param_layer_"));
      Prop_destroy(prop);
      if (expected.size() > 0 && expected != std::set<unsigned>{0}) ++nontrivial;
    }
    EXPECT_GT(2 * nontrivial, (int)last);
  }
}

// Exact probabilities of small trees: constants, a repeated event, AND and
// OR of two events, an event met once plain and once latent (one event
// number, two variables), and the top-only flag.
// The guarded event property: one block per fault, under G unless the
// property is an invariant, the two-parameter blocks followed by their
// unwrapped links; constant regions give the opposite constant; two faults
// that each cause the event give the region f1 | f2.
TEST_F(DepsTest, ParameterRegionPropertyAndConstants)
{
  ModelEnv m("MODULE main\nFROZENVAR f1 : boolean; f2 : boolean;\nDEFINE bad := f1 | f2;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  TarvoEnv_ptr env = m.env;
  Sa_init_opt(env);
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  node_ptr faults = ComputeVariableListEnv(env, is_fault, nullptr);
  struct Case {
    PropType type;
    bool two;
    bool global;  // the blocks under G
  };
  const Case cases[] = {{Prop_Invar, false, false}, {Prop_Ltl, false, true}, {Prop_Ltl, true, true}};
  for (const Case& c : cases) {
    Prop_ptr prop = Prop_create_partial(env, event_atom(env), c.type);
    Olist_ptr params = nullptr;
    hash_ptr map = nullptr;
    SymbLayer_ptr layer = create_param_list(env, faults, c.two, &params, &map);
    EXPECT_EQ(Olist_get_size(params), c.two ? 4 : 2);
    Prop_ptr tle = create_tle_property(env, prop, true, c.two, faults, params);
    const std::string text = print(env, Prop_get_expr_core(tle));
    EXPECT_EQ(text.find(" G ") != std::string::npos, c.global) << text;
    EXPECT_EQ(text.find("xor") != std::string::npos, c.two) << text;
    // The links of the two-parameter mode stay outside G.
    if (c.two) {
      EXPECT_EQ(text.find(" G (!sa_param_fault_happened"), std::string::npos) << text;
    }
    EXPECT_EQ(text.substr(text.size() - 6), " !bad)") << text;
    EXPECT_TRUE(ExprMgr_is_false(exprs, param_region_to_hvar(env, ExprMgr_true(exprs), map)));
    EXPECT_TRUE(ExprMgr_is_true(exprs, param_region_to_hvar(env, ExprMgr_false(exprs), map)));
    EXPECT_EQ(param_region_to_hvar(env, nullptr, map), nullptr);
    Prop_destroy(tle);
    Olist_destroy(params);
    free_assoc(map);
    SymbTable_remove_layer(st, layer);
    Prop_destroy(prop);
  }
  Prop_ptr prop = Prop_create_partial(env, event_atom(env), Prop_Invar);
  node_ptr region = nullptr;
  set_verbose_level(OptsHandler_of(env), 2);
  m.take_out();
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
    region = ComputeFaultTreeAsRegion(env, prop, faults, false, false, -1);
  })) << m.take_err();
  set_verbose_level(OptsHandler_of(env), 0);
  const std::string said = m.take_out();
  EXPECT_EQ(said.rfind("Computing parameter region...DONE (total: ", 0), 0u) << said;
  EXPECT_NE(said.find(", param: "), std::string::npos) << said;
  EXPECT_NE(said.find(", bdd: "), std::string::npos) << said;
  ASSERT_NE(region, nullptr);
  for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(eval(env, region, s), s != 0) << print(env, region);
  EXPECT_EQ(SymbTable_get_layer(st, "_sa_param_layer_"), nullptr);
  Prop_destroy(prop);
}

// Two-level trees from cut sets: the top gate for no cut set, for an empty
// one and for faults; gate and event names; exact gate probabilities from
// the bound manager; common-cause gates; the canonical order of cut sets.
TEST_F(DepsTest, FaultTreeFromCutSets)
{
  ModelEnv m("MODULE main\nVAR f1 : boolean; f2 : boolean; f3 : boolean;\n");
  ASSERT_TRUE(m.ok);
  TarvoEnv_ptr env = m.env;
  Sa_init_opt(env);
  TempDir tmp;
  VeltrumTaskInfo* task = Veltrum_task_create(env);
  ASSERT_EQ(0, Veltrum_task_load(task, tmp.write("task.xml", "<veltrum><fmlist>"
                                                             "<fm name=\"f1\" nominal_value=\"FALSE\" probability=\"0.1\"/>"
                                                             "<fm name=\"f2\" nominal_value=\"FALSE\" probability=\"0.2\"/>"
                                                             "<fm name=\"f3\" nominal_value=\"FALSE\" probability=\"0.3\"/>"
                                                             "</fmlist><cclist>"
                                                             "<cc name=\"power\" fm=\"f2\"><cc_mode name=\"f2\" low=\"0\" high=\"0\"/>"
                                                             "<cc_mode name=\"f3\" low=\"0\" high=\"0\"/></cc>"
                                                             "<cc name=\"power\" fm=\"f3\"><cc_mode name=\"f2\" low=\"0\" high=\"0\"/>"
                                                             "<cc_mode name=\"f3\" low=\"0\" high=\"0\"/></cc>"
                                                             "</cclist></veltrum>")
                                           .c_str()))
      << m.take_err();
  for (VeltrumFmStruct* fm : task->fm_list) {
    fm->history.push_back(new VeltrumHistoryEntry{strdup("TRUE"), fm->name});
    task->fm_by_history[fm->name] = fm->name;
  }
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto var = [&](const char* name) {
    node_ptr tree = nullptr;
    EXPECT_EQ(0, Parser_ReadSimpExprFromString(env, name, &tree));
    return Compile_FlattenSexp(st, cdr(car(tree)), nullptr);
  };
  node_ptr f1 = var("f1"), f2 = var("f2"), f3 = var("f3");
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto number = [&](node_ptr f) { return Veltrum_get_number_from_history(task, Veltrum_intern(task, print(env, f).c_str())); };
  auto child = [](FaultTree_ptr t, int i) { return ft_list_get(ft_get_children(t), i); };
  // No cut set; an empty cut set, and one of TRUE only.
  FaultTree_ptr t = cutsets_to_fault_tree(env, task, {}, f1, nullptr);
  EXPECT_EQ(ft_get_type(t), (unsigned)FT_TYPE_NULL);
  EXPECT_STREQ(ft_get_name(t), "Top_Level_Event");
  ASSERT_EQ(ft_list_get_size(ft_get_children(t)), 1);
  EXPECT_TRUE(ft_is_false_leaf(child(t, 0)));
  ft_free(&t);
  for (const SaCutSet& empty : {SaCutSet{}, SaCutSet{ExprMgr_true(exprs)}}) {
    t = cutsets_to_fault_tree(env, task, {empty}, f1, nullptr);
    EXPECT_EQ(ft_get_type(t), (unsigned)FT_TYPE_NULL);
    ASSERT_EQ(ft_list_get_size(ft_get_children(t)), 1);
    EXPECT_TRUE(ft_is_true_leaf(child(t, 0)));
    ft_free(&t);
  }
  // One fault: a NULL gate over its event; two: an AND gate whose
  // probability is the product of the basic ones.
  SaParamProbMgr_ptr bounds = prob_mgr_create(env, {f1, f2, f3}, {0.1, 0.2, 0.3});
  t = cutsets_to_fault_tree(env, task, {{f1}, {f1, f2}}, f1, bounds);
  EXPECT_EQ(ft_get_type(t), (unsigned)FT_TYPE_OR);
  FaultTree_ptr g1 = child(t, 0), g2 = child(t, 1);
  EXPECT_STREQ(ft_get_name(g1), "fault_cfg_1");
  EXPECT_EQ(ft_get_type(g1), (unsigned)FT_TYPE_NULL);
  EXPECT_STREQ(ft_get_name(child(g1, 0)), ("E" + std::to_string(number(f1))).c_str());
  EXPECT_STREQ(ft_get_desc(child(g1, 0)), "f1");
  EXPECT_STREQ(ft_get_name(g2), "fault_cfg_2");
  EXPECT_EQ(ft_get_type(g2), (unsigned)FT_TYPE_AND);
  EXPECT_DOUBLE_EQ(ft_get_prob(g2), 0.02);
  // f2 and f3 belong to one common cause: one NULL gate each, numbered on.
  FaultTree_ptr cc = child(g2, 1);
  EXPECT_EQ(ft_get_type(cc), (unsigned)FT_TYPE_NULL);
  EXPECT_STREQ(ft_get_desc(cc), "Fail due to CC: power");
  EXPECT_STREQ(ft_get_desc(child(cc, 0)), "f2, f3");
  ft_free(&t);
  prob_mgr_destroy(bounds);
  t = cutsets_to_fault_tree(env, task, {{f2, f3}}, f1, nullptr);
  FaultTree_ptr a = child(child(t, 0), 0), b = child(child(t, 0), 1);
  const std::string an = ft_get_name(a), bn = ft_get_name(b);
  const int c = std::stoi(an.substr(an.find('_') + 1));
  EXPECT_EQ(an, "E" + std::to_string(number(f2)) + "_" + std::to_string(c));
  EXPECT_EQ(bn, "E" + std::to_string(number(f3)) + "_" + std::to_string(c + 1));
  ft_free(&t);
  // Canonical order: smaller cut sets first, then by history numbers.
  SaCutSetList list{{f3, f1}, {f3}, {f2}};
  SaCutCmpData user{env, task};
  sa_sort_cutsets(list, &user);
  EXPECT_EQ(list, (SaCutSetList{{f2}, {f3}, {f1, f3}}));
  // The whole step says what it does from verbose level 2 on: the log
  // names the ordering and the latent split, the output closes each.
  for (int level : {1, 2}) {
    set_verbose_level(OptsHandler_of(env), level);
    m.take_out();
    m.take_err();
    t = nullptr;
    ::testing::internal::CaptureStderr();
    generate_fault_tree(env, OptsHandler_of(env), task, {{f1}}, f1, false, nullptr, true, StreamMgr_of(env), &t);
    const std::string log = ::testing::internal::GetCapturedStderr() + m.take_err();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ft_get_type(t), (unsigned)FT_TYPE_OR);
    ft_free(&t);
    const std::string out = m.take_out();
    EXPECT_EQ(out, level > 1 ? "done!\ndone!\n" : "") << level;
    EXPECT_EQ(log, level > 1 ? "\nOrdering fault tree ...\nSplitting cases for latent failures ..." : "") << level;
  }
  set_verbose_level(OptsHandler_of(env), 0);
  Veltrum_task_free(task);
  delete task;
}

// The members of a common cause: each name goes through a buffer of its
// own (one too long ends the program with status 5), and their joined list,
// longer than a node's text, is cut like any other text.
TEST_F(DepsTest, CommonCauseMembersInTheirBuffers)
{
  ModelEnv m("MODULE main\nVAR f1 : boolean;\n");
  ASSERT_TRUE(m.ok);
  TarvoEnv_ptr env = m.env;
  Sa_init_opt(env);
  TempDir tmp;
  auto task_with = [&](const std::vector<std::string>& members) {
    std::string cc = "<cc name=\"power\" fm=\"f1\">";
    for (const std::string& name : members) cc += "<cc_mode name=\"" + name + "\" low=\"0\" high=\"0\"/>";
    cc += "</cc>";
    VeltrumTaskInfo* task = Veltrum_task_create(env);
    EXPECT_EQ(0, Veltrum_task_load(task, tmp.write("task.xml", "<veltrum><fmlist>"
                                                               "<fm name=\"f1\" nominal_value=\"FALSE\" probability=\"0.1\"/>"
                                                               "</fmlist><cclist>" +
                                                                   cc + "</cclist></veltrum>")
                                                 .c_str()))
        << m.take_err();
    for (VeltrumFmStruct* fm : task->fm_list) {
      fm->history.push_back(new VeltrumHistoryEntry{strdup("TRUE"), fm->name});
      task->fm_by_history[fm->name] = fm->name;
    }
    return task;
  };
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  node_ptr tree = nullptr;
  ASSERT_EQ(0, Parser_ReadSimpExprFromString(env, "f1", &tree));
  node_ptr f1 = Compile_FlattenSexp(st, cdr(car(tree)), nullptr);
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back("a_rather_long_mode_name_" + std::to_string(100 + i));
  VeltrumTaskInfo* task = task_with(many);
  FaultTree_ptr t = cutsets_to_fault_tree(env, task, {{f1}}, f1, nullptr);
  FaultTree_ptr leaf = ft_list_get(ft_get_children(ft_list_get(ft_get_children(ft_list_get(ft_get_children(t), 0)), 0)), 0);
  const std::string desc = ft_get_desc(leaf);
  EXPECT_EQ(desc.size(), 1023u);
  EXPECT_EQ(desc.rfind("a_rather_long_mode_name_100, a_rather_long_mode_name_101, ", 0), 0u) << desc;
  ft_free(&t);
  Veltrum_task_free(task);
  delete task;
  task = task_with({std::string(1100, 'm')});
  EXPECT_EXIT(cutsets_to_fault_tree(env, task, {{f1}}, f1, nullptr), ::testing::ExitedWithCode(5),
              "String buffer overflow");
  Veltrum_task_free(task);
  delete task;
}

TEST_F(DepsTest, TreeProbabilitySmallCases)
{
  ModelEnv m("MODULE main\nVAR f1 : boolean; f2 : boolean; f3 : boolean;\n");
  ASSERT_TRUE(m.ok);
  Sa_init_opt(m.env);
  TempDir tmp;
  VeltrumTaskInfo* task = Veltrum_task_create(m.env);
  ASSERT_EQ(0, Veltrum_task_load(task, tmp.write("task.xml", "<veltrum><fmlist>"
                                                             "<fm name=\"f1\" nominal_value=\"FALSE\" probability=\"0.5\"/>"
                                                             "<fm name=\"f2\" nominal_value=\"FALSE\" probability=\"0.5\"/>"
                                                             "<fm name=\"f3\" nominal_value=\"FALSE\" probability=\"0.25\">"
                                                             "<latent probability=\"0.5\"/></fm>"
                                                             "</fmlist></veltrum>")
                                           .c_str()));
  for (VeltrumFmStruct* fm : task->fm_list) {
    fm->history.push_back(new VeltrumHistoryEntry{strdup("TRUE"), fm->name});
    task->fm_by_history[fm->name] = fm->name;
  }
  TarvoEnv_ptr env = m.env;
  auto leaf = [&](const char* f, bool latent = false) {
    FaultTree_ptr l = ft_make_leaf(env, "E", "", f, "TRUE");
    if (latent) ft_set_latent_prob(l, 0.5);
    return l;
  };
  auto gate = [&](bool is_or, std::vector<FaultTree_ptr> children) {
    FaultTreeList_ptr list = ft_list_init();
    for (FaultTree_ptr c : children) ft_list_cons(c, list);
    return is_or ? ft_make_or(env, "G", "", list) : ft_make_and(env, "G", "", list);
  };
  struct Case {
    const char* name;
    std::function<FaultTree_ptr()> make;
    double top;
    const char* printed;
  };
  const Case cases[] = {
      {"true leaf", [&] { return ft_make_true_leaf(env); }, 1.0, "1.00e+00"},
      {"false leaf", [&] { return ft_make_false_leaf(env); }, 0.0, "0.00e+00"},
      {"repeated event", [&] { return gate(true, {leaf("f1"), leaf("f1")}); }, 0.5, "5.00e-01"},
      {"and", [&] { return gate(false, {leaf("f1"), leaf("f2")}); }, 0.25, "2.50e-01"},
      {"or", [&] { return gate(true, {leaf("f1"), leaf("f2")}); }, 0.75, "7.50e-01"},
      // 1 - (1 - 0.25) * (1 - 0.5)
      {"plain and latent", [&] { return gate(true, {leaf("f3"), leaf("f3", true)}); }, 0.625, "6.25e-01"},
  };
  for (const Case& c : cases) {
    for (const bool top_only : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (top_only ? ", top only" : ""));
      FaultTree_ptr tree = c.make();
      m.take_out();
      EXPECT_EQ(0, Sa_print_ft(env, task, tree, nullptr, tmp.path("t_").c_str(), true, top_only, false, nullptr));
      EXPECT_EQ(ft_get_prob(tree), c.top);
      EXPECT_EQ(m.take_out(), std::string("\nComputing probability ... done!\n\nProbability = ") + c.printed + "\n");
      if (!ft_is_leaf(tree)) {
        FaultTree_ptr first = ft_list_get(ft_get_children(tree), 0);
        // The children: their own probability, or none with the top only.
        EXPECT_EQ(ft_get_prob(first) < 0, top_only) << ft_get_prob(first);
      }
      ft_free(&tree);
    }
  }
  // A tree that cannot be written is a failure, with the writer's message.
  FaultTree_ptr tree = ft_make_true_leaf(env);
  EXPECT_NE(0, Sa_print_ft(env, task, tree, nullptr, "/nonexistent_dir/t_", false, false, false, nullptr));
  EXPECT_NE(m.take_err(), "");
  ft_free(&tree);
  Veltrum_task_free(task);
  delete task;
}

TEST_F(DepsTest, TreeProbabilityAgreesWithDirectSum)
{
  const char* probs[] = {"0.125", "0.25", "0.5", "0.0625"};
  TempDir tmp;
  int checked = 0;
  std::vector<std::pair<std::string, double>> symbolic;  // Python file, exact probability
  for (unsigned seed = 100; seed < 130; ++seed) {
    RandomModel model(seed);
    ModelEnv m(model.smv());
    ASSERT_TRUE(m.ok);
    Sa_init_opt(m.env);
    node_ptr flat = event_of(m.env);
    node_ptr deps = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { deps = ComputeFaultsDeps_DBDD(m.env, flat, nullptr, is_fault, false); }));
    // A task naming the faults, with their probabilities.
    std::string task_xml = "<veltrum><fmlist>";
    for (int i = 1; i <= model.k; ++i) {
      task_xml += "<fm name=\"f" + std::to_string(i) + "\" nominal_value=\"FALSE\" probability=\"" + probs[i - 1] + "\"/>";
    }
    task_xml += "</fmlist></veltrum>";
    VeltrumTaskInfo* task = Veltrum_task_create(m.env);
    ASSERT_EQ(0, Veltrum_task_load(task, tmp.write("task.xml", task_xml).c_str()));
    for (VeltrumFmStruct* fm : task->fm_list) {
      auto h = new VeltrumHistoryEntry{strdup("TRUE"), fm->name};
      fm->history.push_back(h);
      task->fm_by_history[fm->name] = fm->name;
    }
    std::vector<std::vector<node_ptr>> sets;
    ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    if (!ExprMgr_is_false(exprs, deps)) cut_sets(m.env, deps, sets);
    FaultTree_ptr tree = cutsets_to_fault_tree(m.env, task, sets, flat, nullptr);
    const std::string prefix = tmp.path("p" + std::to_string(seed) + "_");
    Sa_print_ft(m.env, task, tree, nullptr, prefix.c_str(), true, false, true, nullptr);
    // Direct: the probability that the fault assignment contains a cut set.
    mpq_t total, term, p;
    mpq_inits(total, term, p, nullptr);
    for (unsigned a = 0; a < (1u << model.k); ++a) {
      bool covered = false;
      for (auto& c : sets) covered = covered || (mask_of(m.env, c) & a) == mask_of(m.env, c);
      if (ExprMgr_is_true(exprs, deps)) covered = true;
      if (!covered) continue;
      mpq_set_ui(term, 1, 1);
      for (int i = 0; i < model.k; ++i) {
        mpq_set_d(p, atof(probs[i]));
        if (!((a >> i) & 1)) {
          mpq_t one;
          mpq_init(one);
          mpq_set_ui(one, 1, 1);
          mpq_sub(p, one, p);
          mpq_clear(one);
        }
        mpq_mul(term, term, p);
      }
      mpq_add(total, total, term);
    }
    EXPECT_EQ(mpq_get_d(total), ft_get_prob(tree)) << "seed " << seed << " " << print(m.env, deps);
    // Every gate carries the probability of its own cut set.
    for (int i = 0; !sets.empty() && i < ft_list_get_size(ft_get_children(tree)); ++i) {
      FaultTree_ptr g = ft_list_get(ft_get_children(tree), i);
      double expect = 1.0;
      for (node_ptr l : sets[(size_t)i]) expect *= atof(probs[std::stoi(print(m.env, l).substr(1)) - 1]);
      EXPECT_EQ(expect, ft_get_prob(g));
    }
    EXPECT_NE(std::string::npos, m.take_out().find("\nProbability = "));
    // The symbolic probability, as a Python function of the event
    // probabilities with their defaults, evaluates to the same number.
    const std::string py = prefix + "fault_probability.py";
    ASSERT_TRUE(file_exists(py)) << py;
    EXPECT_NE(std::string::npos, read_file(prefix + "fault_probability.m").find("function prob = fault_probability("));
    symbolic.emplace_back(py, mpq_get_d(total));
    EXPECT_EQ("", xsd_errors(prefix + "ft.xml", source_path("rilm/share/fault_tree.xsd")));
    mpq_clears(total, term, p, nullptr);
    ft_free(&tree);
    Veltrum_task_free(task);
    delete task;
    ++checked;
  }
  EXPECT_EQ(30, checked);
  // One interpreter evaluates every Python function, one line each.
  std::string script = "import importlib.util as u\n";
  for (auto& [py, expected] : symbolic) {
    script += "s = u.spec_from_file_location('fp', '" + py +
              "'); m = u.module_from_spec(s); s.loader.exec_module(m); print(repr(m.fault_probability()))\n";
  }
  const std::string run = tmp.write("eval.py", script);
  FILE* pipe = popen(("python3 " + run).c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  char line[128];
  size_t i = 0;
  for (; i < symbolic.size() && fgets(line, sizeof line, pipe) != nullptr; ++i) {
    EXPECT_NEAR(symbolic[i].second, atof(line), 1e-12) << read_file(symbolic[i].first);
  }
  pclose(pipe);
  EXPECT_EQ(symbolic.size(), i);
}

}  // namespace

// The task file reader: refused elements and attributes with their
// messages, an unknown tag that only warns, a file whose length is a whole
// number of read chunks, and a second read of the same file.
TEST(VeltrumTask, FilesWithTheirMessages)
{
  ModelEnv m("MODULE main\nVAR f1 : boolean;\n");
  ASSERT_TRUE(m.ok);
  TarvoEnv_ptr env = m.env;
  Sa_init_opt(env);
  TempDir tmp;
  struct File {
    std::string text;
    int result;
    std::vector<const char*> messages;
  };
  const std::string fm = "<fm name=\"f1\" nominal_value=\"FALSE\" probability=\"0.1\"/>";
  std::string exact = "<veltrum><fmlist>" + fm + "</fmlist><!--";
  const std::string tail = "--></veltrum>";
  exact += std::string(1024 - exact.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), 1024u);
  const File files[] = {
      {"<veltrum><fmlist>" + fm + "</fmlist></veltrum>", 0, {}},
      {exact, 0, {}},
      {"<veltrum><fm name=\"f1\"/></veltrum>", 1, {"Missing attribute: nominal_value\n"}},
      {"<veltrum><fm nominal_value=\"FALSE\"/></veltrum>", 1, {"Missing attribute: name\n"}},
      {"<veltrum><fm name=\"f1\" nominal_value=\"FALSE\" history=\"\"/></veltrum>", 1, {"Invalid attribute: history\n"}},
      {"<veltrum><fm name=\"f1\" nominal_value=\"FALSE\"><latent p=\"1\"/></fm></veltrum>", 1,
       {"Invalid attribute: p\n"}},
      {"<veltrum><obslist><obs/></obslist></veltrum>", 1, {"Missing attribute: name\n"}},
      {"<veltrum><cclist><cc name=\"c\"/></cclist></veltrum>", 1, {"Missing attribute: fm\n"}},
      {"<veltrum><cclist><cc name=\"c\" fm=\"f1\"><cc_mode name=\"f1\" low=\"one\" high=\"2\"/></cc></cclist></veltrum>",
       1,
       {"Number was expected for 'low', got 'one' instead\n", "Invalid attribute: low\n"}},
      {"<veltrum><cclist><cc name=\"c\" fm=\"f1\"><cc_mode name=\"f1\" low=\"3\" high=\"2\"/></cc></cclist></veltrum>", 1,
       {"Attribute 'low' (3) must be lesseror equal to <= 'high' (2)\n"}},
      {"<veltrum><cclist><cc name=\"c\" fm=\"f1\"><cc_mode name=\"f1\" high=\"2\"/></cc></cclist></veltrum>", 1,
       {"Missing attribute: low\n"}},
      {"<veltrum><foo/></veltrum>", 0,
       {"Warning: The tag foo is not valid and will be ignored.\nWarning: The tag foo is not valid and will be ignored.\n"}},
      {"<veltrum><fmlist>", 1, {"Error: "}},
  };
  int n = 0;
  for (const File& f : files) {
    VeltrumTaskInfo* task = Veltrum_task_create(env);
    const std::string path = tmp.write("t" + std::to_string(n++) + ".xml", f.text);
    EXPECT_EQ(Veltrum_task_load(task, path.c_str()), f.result) << f.text;
    const std::string err = m.take_err();
    for (const char* text : f.messages) EXPECT_NE(err.find(text), std::string::npos) << f.text << "\n" << err;
    if (f.result == 0 && f.messages.empty()) {
      EXPECT_EQ(task->fm_list.size(), 1u) << f.text;
      EXPECT_EQ(err, "");
    }
    Veltrum_task_free(task);
    delete task;
  }
  VeltrumTaskInfo* none = Veltrum_task_create(env);
  EXPECT_EQ(Veltrum_task_load(none, tmp.path("none.xml").c_str()), 1);
  EXPECT_NE(m.take_err().find("Error: XML File \"" + tmp.path("none.xml") + "\" does not exist"), std::string::npos);
  delete none;

  // A second read of the file in use keeps the loaded task.
  EXPECT_EQ(Veltrum_read_task_file(env), 1);
  EXPECT_NE(m.take_err().find("Warning: Veltrum task file not set"), std::string::npos);
  const std::string path = tmp.write("task.xml", "<veltrum><fmlist>" + fm + "</fmlist></veltrum>");
  ASSERT_TRUE(set_sa_veltrum_task_file(OptsHandler_of(env), path.c_str()));
  ASSERT_EQ(Veltrum_read_task_file(env), 0);
  VeltrumTaskInfo_ptr first = Veltrum_task_info;
  ASSERT_EQ(Veltrum_read_task_file(env), 0);
  EXPECT_EQ(Veltrum_task_info, first);
  EXPECT_EQ(Veltrum_reset_task_file(), 0);
}
// The combined engine seeds its BDD loop with the bounded parameter search
// only for an event that reads faults: "F x" reads none (x is raised by the
// fault f1 in the transitions), and a search with no fault parameter would
// claim the event without any fault (TRUE). Both events need f1.
TEST_F(DepsTest, CombinedEngineSeedsOnlyFromEventsThatReadFaults)
{
  ModelEnv m("MODULE main\nVAR f1 : boolean; x : boolean;\n"
             "ASSIGN init(f1) := FALSE; next(f1) := f1 ? TRUE : {TRUE, FALSE};\n"
             "  init(x) := FALSE; next(x) := x | f1;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  TarvoEnv_ptr env = m.env;
  for (const char* text : {"F x", "F (x & f1)"}) {
    SCOPED_TRACE(text);
    SymbTable_ptr st = SymbTable_create(env);
    auto hrc = (HrcNode_ptr)TarvoEnv_get_value(env, ENV_HRC_HIERARCHY);
    FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ReqanProxy_ptr proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
    Prop_ptr p = Prop_create_from_string(env, text, Prop_Ltl);
    node_ptr event = Compile_FlattenSexp(st, Prop_get_expr_core(p), nullptr);
    Prop_destroy(p);
    node_ptr deps = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      deps = ComputeFaultsDeps_DBMC_BDD(env, event, kBound, st, is_fault, proxy);
    });
    ReqanProxy_reset(proxy);
    ReqanProxy_destroy(proxy);
    SymbTable_destroy(st);
    ASSERT_TRUE(ok) << m.take_err();
    EXPECT_EQ(print(env, deps), "f1");
  }
}

// Frozen faults have no next-state copies to compare cut sets with: the
// found cut sets are minimised by inclusion ({f1, f2} is covered by {f1}).
TEST_F(DepsTest, FrozenFaultsAreMinimised)
{
  ModelEnv m("MODULE main\nFROZENVAR f1 : boolean; f2 : boolean;\nVAR x : 0..3;\n"
             "ASSIGN init(x) := 0; next(x) := x < 3 ? x + 1 : 3;\nDEFINE bad := x = 3 & (f1 | f2);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  node_ptr deps = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    deps = ComputeFaultsDeps_DBDD(m.env, event_of(m.env), nullptr, is_fault, false);
  })) << m.take_err();
  const std::string text = print(m.env, deps);
  EXPECT_TRUE(text == "(f1 | f2)" || text == "(f2 | f1)") << text;
}
