// Linear ODEs in HRELTL requirements: der(x) = a x + b with a != 0 is
// discretised by the relational abstraction of its exact solution
// x(t) = (x0 + b/a) e^(a t) - b/a, so what the solution cannot reach stays
// unreachable, and what it reaches stays reachable. Discrete steps keep x.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../hreltl/hreltl_env.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"

namespace {

int check(HreltlEnv& e, const std::string& text, int algorithm)
{
  Hreltl_ptr p = e.read(text);
  hreltl_test_satisfiability(e.env, p, algorithm);
  Hreltl_destroy(p);
  return Hreltl_get_status(e.env);
}

TEST(DravinHreltlFlow, ExponentialDecayAndGrowth)
{
  HreltlEnv e;
  e.set_bound(8);
  struct Goal {
    const char* model;
    const char* goal;
    int bmc;    // status by SMT BMC
    int kzeno;  // status by the k-zeno check
  } goals[] = {
      // x' = -x from 1: x(t) = e^-t, in (0, 1], never 0. (An Euler step in
      // place of the abstraction of the exact solution, as without an eigen
      // system of (-1), reaches 0 in one step of length 1: satisfiable.)
      {"G (der(x) = -x)", "F (x <= 0)", HRELTL_STATUS_BOUND, HRELTL_STATUS_UNSAT},
      {"G (der(x) = -x)", "F (x > 1)", HRELTL_STATUS_BOUND, HRELTL_STATUS_UNSAT},
      // Reached (x = 1/2 at t = ln 2), and x falls for ever after: the runs
      // found loop with x moving on, their steps re-timed to reach 1/2 at
      // ln 2 (where a run stands at 1/2 over an interval, the formula does
      // not read it there).
      {"G (der(x) = -x)", "F (x = 0.5)", HRELTL_STATUS_SAT, HRELTL_STATUS_SAT},
      // x' = 2 - x from 1: rises towards 2, never reaches it.
      {"G (der(x) = 2 - x)", "F (x >= 2)", HRELTL_STATUS_BOUND, HRELTL_STATUS_UNSAT},
      // (x = 2 - e^-t passes 1.9 at t = ln 10)
      {"G (der(x) = 2 - x)", "F (x > 1.9)", HRELTL_STATUS_SAT, HRELTL_STATUS_SAT},
      // x' = x from 1: grows without bound, never falls.
      {"G (der(x) = x)", "F (x < 1)", HRELTL_STATUS_BOUND, HRELTL_STATUS_UNSAT},
      // (x = e^t passes 100 at t = ln 100)
      {"G (der(x) = x)", "F (x > 100)", HRELTL_STATUS_SAT, HRELTL_STATUS_SAT},
  };
  for (const Goal& g : goals) {
    const std::string text =
        std::string("VAR x : continuous;\nCONSTRAINT x = 1\nCONSTRAINT G (STEP -> next(x) = x)\nCONSTRAINT ") +
        g.model + "\nCONSTRAINT " + g.goal;
    EXPECT_EQ(check(e, text, HRELTL_SAT_BMC), g.bmc) << g.model << " " << g.goal;
    EXPECT_EQ(check(e, text, HRELTL_SAT_KZENO), g.kzeno) << "k-zeno: " << g.model << " " << g.goal;
  }
}

}  // namespace
