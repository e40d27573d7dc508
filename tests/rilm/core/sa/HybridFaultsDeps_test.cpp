// Minimal cut sets of HRELTL problems by the hybrid engine, checked against
// an explicit search: every fault assignment is fixed in turn and the
// satisfiability check of the problem says whether the event can happen;
// the minimal cut sets are the minimal satisfiable assignments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/hreltl/hreltl_env.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "rilm/core/sa/saFaultsDeps.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"

namespace {

using CutSets = std::set<std::set<std::string>>;

bool is_fault(TarvoEnv_ptr, const char* name) { return name[0] == 'f'; }

// The fault sets of a DNF of cut sets (TRUE is the empty cut set).
void read_dnf(HreltlEnv& e, node_ptr n, CutSets& out)
{
  if (node_get_type(n) == OR) {
    read_dnf(e, car(n), out);
    read_dnf(e, cdr(n), out);
    return;
  }
  if (node_get_type(n) == FALSEEXP) return;
  std::set<std::string> cut;
  std::vector<node_ptr> todo{n};
  while (!todo.empty()) {
    node_ptr c = todo.back();
    todo.pop_back();
    if (node_get_type(c) == AND) {
      todo.push_back(car(c));
      todo.push_back(cdr(c));
    } else if (node_get_type(c) == EQUAL) {
      cut.insert(e.print(cdr(c)));
    } else {
      EXPECT_EQ(node_get_type(c), TRUEEXP) << e.print(n);
    }
  }
  out.insert(cut);
}

CutSets by_engine(HreltlEnv& e, const std::string& text)
{
  Hreltl_ptr p = e.read(text);
  node_ptr r = ComputeFaultsDeps_HBMC(e.env, p, is_fault);
  CutSets out;
  read_dnf(e, r, out);
  Hreltl_destroy(p);
  return out;
}

// The faults f1..fk are frozen variables of every problem below.
CutSets by_search(HreltlEnv& e, const std::string& text, int k)
{
  std::vector<std::set<std::string>> sat;
  for (int m = 0; m < (1 << k); ++m) {
    std::string fixed;
    std::set<std::string> s;
    for (int i = 0; i < k; ++i) {
      const std::string f = "f" + std::to_string(i + 1);
      fixed += std::string(" & ") + ((m >> i) & 1 ? "" : "!") + f;
      if ((m >> i) & 1) s.insert(f);
    }
    Hreltl_ptr p = e.read(text + fixed);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(e.env), [&] {
      hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, nullptr, true);
    });
    Hreltl_destroy(p);
    EXPECT_TRUE(ok) << text << fixed << "\n" << e.take_err();
    if (!ok) return {};
    if (Hreltl_get_status(e.env) == HRELTL_STATUS_SAT) sat.push_back(s);
  }
  CutSets out;
  for (const auto& s : sat) {
    bool minimal = true;
    for (const auto& t : sat) {
      if (t.size() < s.size() && std::includes(s.begin(), s.end(), t.begin(), t.end())) minimal = false;
    }
    if (minimal) out.insert(s);
  }
  return out;
}

struct HybridCase {
  const char* text;
  int faults;
  CutSets expected;
};

TEST(HybridFaultsDeps, MinimalCutSetsAgreeWithExplicitSearch)
{
  HreltlEnv e;
  e.set_bound(8);
  const std::vector<HybridCase> cases = {
      // No dynamics: the event is a condition on the faults.
      {"FROZENVAR f1 : boolean; f2 : boolean; f3 : boolean; CONSTRAINT F ((f1 & f2) | f3)", 3,
       {{"f1", "f2"}, {"f3"}}},
      {"FROZENVAR f1 : boolean; f2 : boolean; CONSTRAINT F (f1 & !f1)", 2, {}},
      {"FROZENVAR f1 : boolean; f2 : boolean; VAR a : boolean; CONSTRAINT F a", 2, {{}}},
      // Discrete modes that faults let advance.
      {"FROZENVAR f1 : boolean; f2 : boolean; f3 : boolean; VAR a : boolean; b : boolean; "
       "CONSTRAINT !a & !b & G (STEP -> ((next(a) <-> (a | f1)) & (next(b) <-> (b | (a & f2) | (f3 & f2))))) & F b",
       3, {{"f1", "f2"}, {"f2", "f3"}}},
      // A continuous variable whose rate a fault sets (reset at every
      // discrete step, so that witnesses are lassos); a second fault
      // cancels the first (the cut sets are not closed upwards).
      {"FROZENVAR f1 : boolean; f2 : boolean; f3 : boolean; VAR x : continuous; "
       "CONSTRAINT x = 0 & G ((f1 & !f2) -> der(x) = 1) & G (!(f1 & !f2) -> der(x) = 0) "
       "& G (STEP -> next(x) = 0) & F (x > 2 | (f2 & f3))",
       3, {{"f1"}, {"f2", "f3"}}},
      // Both rates are needed to pass 2 before a third fault's bound.
      {"FROZENVAR f1 : boolean; f2 : boolean; f3 : boolean; VAR x : continuous; y : continuous; "
       "CONSTRAINT x = 0 & y = 0 & G (f1 -> der(x) = 1) & G (!f1 -> der(x) = 0) & G (f2 -> der(y) = 1) "
       "& G (!f2 -> der(y) = -1) & G (STEP -> (next(x) = 0 & next(y) = 0)) & F (x > 2 & y >= 0) "
       "& G (f3 -> x < 1)",
       3, {{"f1", "f2"}}},
      // A rate given by a conditional on a fault.
      {"FROZENVAR f1 : boolean; f2 : boolean; VAR x : continuous; "
       "CONSTRAINT x = 0 & G (der(x) = (f1 ? 1 : 0)) & G (STEP -> next(x) = 0) & F x > 2",
       2, {{"f1"}}},
      {"FROZENVAR f1 : boolean; f2 : boolean; VAR x : continuous; "
       "CONSTRAINT x = 0 & G (der(x) = ((f1 & f2) ? 2 : (f1 ? -1 : 0))) & G (STEP -> next(x) = 0) "
       "& F x > 3",
       2, {{"f1", "f2"}}},
  };
  for (const HybridCase& c : cases) {
    const CutSets search = by_search(e, c.text, c.faults);
    EXPECT_EQ(search, c.expected) << c.text;
    EXPECT_EQ(by_engine(e, c.text), search) << c.text;
    e.take_err();
  }
}

// Discrete problems and the same question as a model: the hybrid engine
// agrees with the discrete one (time elapsing changes no discrete variable).
TEST(HybridFaultsDeps, DiscreteProblemsAgreeWithDiscreteEngine)
{
  struct Pair {
    const char* hybrid;
    const char* model;
  };
  const std::vector<Pair> pairs = {
      {"FROZENVAR f1 : boolean; f2 : boolean; f3 : boolean; CONSTRAINT F ((f1 & f2) | f3)",
       "MODULE main\nFROZENVAR f1 : boolean; f2 : boolean; f3 : boolean;\nDEFINE bad := (f1 & f2) | f3;\n"},
      {"FROZENVAR f1 : boolean; f2 : boolean; CONSTRAINT F (f1 & !f1)",
       "MODULE main\nFROZENVAR f1 : boolean; f2 : boolean;\nDEFINE bad := f1 & !f1;\n"},
      {"FROZENVAR f1 : boolean; f2 : boolean; f3 : boolean; VAR a : boolean; b : boolean; "
       "CONSTRAINT !a & !b & G (STEP -> ((next(a) <-> (a | f1)) & (next(b) <-> (b | (a & f2) | (f3 & f2))))) & F b",
       "MODULE main\nFROZENVAR f1 : boolean; f2 : boolean; f3 : boolean;\nVAR a : boolean; b : boolean;\n"
       "ASSIGN init(a) := FALSE; init(b) := FALSE; next(a) := a | f1; next(b) := b | (a & f2) | (f3 & f2);\n"
       "DEFINE bad := b;\n"},
  };
  for (const Pair& c : pairs) {
    CutSets hybrid;
    {
      // One environment at a time.
      HreltlEnv e;
      e.set_bound(8);
      hybrid = by_engine(e, c.hybrid);
    }
    ModelEnv m(c.model);
    ASSERT_TRUE(m.ok) << c.model;
    TarvoEnv_ptr env = m.env;
    SymbTable_ptr st = SymbTable_create(env);
    FlatHierarchy_ptr fh = HrcToFlatHierarchy(env, st, (HrcNode_ptr)TarvoEnv_get_value(env, ENV_HRC_HIERARCHY), nullptr);
    ReqanProxy_ptr proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
    Prop_ptr p = Prop_create_from_string(env, "F bad", Prop_Ltl);
    node_ptr event = Compile_FlattenSexp((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE),
                                         Prop_get_expr_core(p), nullptr);
    Prop_destroy(p);
    node_ptr deps = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      deps = ComputeFaultsDeps_DBMC_BDD(env, event, 20, st, is_fault, proxy);
    });
    // The proxy's layers leave the encodings before its table goes.
    ReqanProxy_reset(proxy);
    ReqanProxy_destroy(proxy);
    SymbTable_destroy(st);
    ASSERT_TRUE(ok) << m.take_err();
    CutSets discrete;
    std::function<void(node_ptr)> read = [&](node_ptr n) {
      if (node_get_type(n) == OR) {
        read(car(n));
        read(cdr(n));
        return;
      }
      if (node_get_type(n) == FALSEEXP) return;
      std::set<std::string> cut;
      std::function<void(node_ptr)> lits = [&](node_ptr l) {
        if (node_get_type(l) == AND) {
          lits(car(l));
          lits(cdr(l));
        } else if (node_get_type(l) != TRUEEXP) {
          char* name = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                                   node_get_type(l) == EQUAL ? cdr(l) : l);
          cut.insert(name);
          free(name);
        }
      };
      lits(n);
      discrete.insert(cut);
    };
    read(deps);
    EXPECT_EQ(hybrid, discrete) << c.model;
  }
}

}  // namespace
