// Minimal cut sets of HRELTL problems by the hybrid engine, checked against
// an explicit search: every fault assignment is fixed in turn and the
// satisfiability check of the problem says whether the event can happen;
// the minimal cut sets are the minimal satisfiable assignments.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/hreltl/hreltl_env.h"
#include "rilm/core/sa/saFaultsDeps.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/parser/symbols.h"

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
    hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, nullptr, true);
    Hreltl_destroy(p);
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
  };
  for (const HybridCase& c : cases) {
    const CutSets search = by_search(e, c.text, c.faults);
    EXPECT_EQ(search, c.expected) << c.text;
    EXPECT_EQ(by_engine(e, c.text), search) << c.text;
    e.take_err();
  }
}

}  // namespace
