// Flow discretisers against reachability computed by hand: for each start
// value and step length, exactly the end values the flow can reach satisfy
// the constraint of the step.
#include <gtest/gtest.h>

#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/flow/DravinTranslateFlow.h"
#include "flow_env.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/node/Set.h"

namespace {

const char* kDecls = "x : continuous; y : continuous; delta : real;";

struct Step {
  FlowEnv& e;
  node_ptr constraint;
  // Whether (x, y) -> (nx, ny) in time d satisfies the constraint.
  bool allows(mpq_class x, mpq_class nx, mpq_class d, mpq_class y = 0, mpq_class ny = 0)
  {
    std::map<node_ptr, mpq_class> at = {{e.var("x"), x}, {e.find(NEXT, e.var("x")), nx}, {e.var("delta"), d},
                                        {e.var("y"), y}, {e.find(NEXT, e.var("y")), ny}};
    return e.holds(constraint, at);
  }
};

node_ptr discretise(FlowEnv& e, const std::vector<std::string>& preds, const std::string& invariant, bool poly,
                    const std::string& cont = "x")
{
  std::vector<node_ptr> ps;
  for (const auto& p : preds) ps.push_back(e.hformula(kDecls, p));
  node_ptr inv = e.hformula(kDecls, invariant);
  Set_t vars = Set_MakeEmpty();
  for (char c : cont) vars = Set_AddMember(vars, (Set_Element_t)e.var(std::string(1, c).c_str()));
  DravinDynSys_ptr sys = DravinDynSys_create(e.env, e.enc(), inv, vars, e.var("delta"));
  Set_ReleaseSet(vars);
  for (node_ptr p : ps) DravinDynSys_add_dynamic(sys, p, false);
  DravinTranslateFlowBase_ptr d = poly ? DravinTranslatePolyFlow_create(e.env, e.env, e.st(), e.var("delta"), false)
                                       : DravinTranslateLHAFlow_create(e.env, e.env, e.st(), e.var("delta"));
  EXPECT_TRUE(poly ? DravinDynSys_is_polynomial(sys) : DravinDynSys_is_lha(sys));
  node_ptr r = DravinTranslateFlowBase_discretize_sys(d, sys);
  DravinTranslateFlowBase_destroy(d);
  DravinDynSys_destroy(sys);
  return r;
}

// Rates in [1, 2]: from x, time d reaches exactly [x + d, x + 2d].
TEST(DravinFlowDiscretise, RateBoundsReachAnInterval)
{
  FlowEnv e;
  Step s{e, discretise(e, {"der(x) >= 1", "der(x) <= 2"}, "TRUE", false)};
  int checks = 0;
  for (int x = -2; x <= 2; ++x) {
    for (mpq_class d : {mpq_class(0), mpq_class(1, 2), mpq_class(3)}) {
      for (int k = -8; k <= 16; ++k) {
        mpq_class nx = x + mpq_class(k, 4);
        const bool reachable = nx >= x + d && nx <= x + 2 * d;
        EXPECT_EQ(s.allows(x, nx, d), reachable) << x << " -> " << nx << " in " << d;
        ++checks;
      }
    }
  }
  EXPECT_EQ(checks, 375);
}

// A constant rate: one end value per step; zero time keeps the value.
TEST(DravinFlowDiscretise, ConstantRateIsExact)
{
  FlowEnv e;
  Step s{e, discretise(e, {"der(x) = -3"}, "TRUE", false)};
  EXPECT_TRUE(s.allows(1, mpq_class(-7, 2), mpq_class(3, 2)));
  EXPECT_FALSE(s.allows(1, -3, mpq_class(3, 2)));
  EXPECT_TRUE(s.allows(5, 5, 0));
  EXPECT_FALSE(s.allows(5, 6, 0));
}

// x' = y, y' = 1: x + y d + d^2 / 2 and y + d, exactly; the invariant
// x <= 10 must hold all along the step, x >= 0 too (the parabola may dip
// below zero between two ends that satisfy it). A step is taken only while
// x moves one way (x' keeps its sign); a run whose x turns is cut at the
// turning point into two steps, which are both allowed.
TEST(DravinFlowDiscretise, PolynomialSolutionsAndInvariantsAlongTheStep)
{
  FlowEnv e;
  Step s{e, discretise(e, {"der(x) = y", "der(y) = 1"}, "x <= 10", true, "xy")};
  int checks = 0;
  for (int y = -2; y <= 2; ++y) {
    for (mpq_class d : {mpq_class(0), mpq_class(1, 3), mpq_class(2), mpq_class(5)}) {
      mpq_class x = 1;
      mpq_class ex = x + y * d + d * d / 2, ey = y + d;
      // The maximum of x over [0, d] is at one end (x is convex in time).
      const bool inside = x <= 10 && ex <= 10;
      const bool monotone = (y >= 0 && ey >= 0) || (y <= 0 && ey <= 0);
      EXPECT_EQ(s.allows(x, ex, d, y, ey), inside && monotone) << y << " " << d;
      if (inside && !monotone) {
        mpq_class turn = -y, mx = x + y * turn + turn * turn / 2;
        EXPECT_TRUE(s.allows(x, mx, turn, y, 0));
        EXPECT_TRUE(s.allows(mx, ex, d - turn, 0, ey));
      }
      EXPECT_FALSE(s.allows(x, ex + mpq_class(1, 7), d, y, ey));
      EXPECT_FALSE(s.allows(x, ex, d, y, ey - 1));
      checks += 3;
    }
  }
  EXPECT_EQ(checks, 60);
  Step low{e, discretise(e, {"der(x) = y", "der(y) = 1"}, "x >= 0", true, "xy")};
  // From x = 0, y = -2: at d = 4 the end is x = 0 again, but x = -2 at d = 2.
  EXPECT_FALSE(low.allows(0, 0, 4, -2, 2));
  EXPECT_TRUE(low.allows(0, mpq_class(5, 2), 1, 2, 3));
}

// No equations, solutions or relations: the linear step is the zero flow
// alone, the polynomial step without an invariant is TRUE.
TEST(DravinFlowDiscretise, EmptySystemIsZeroFlowOrTrue)
{
  FlowEnv e;
  e.hformula(kDecls, "TRUE");
  Set_t vars = Set_MakeSingleton((Set_Element_t)e.var("x"));
  vars = Set_AddMember(vars, (Set_Element_t)e.var("y"));
  for (bool poly : {false, true}) {
    DravinDynSys_ptr sys = DravinDynSys_create(e.env, e.enc(), e.find(TRUEEXP), vars, e.var("delta"));
    DravinTranslateFlowBase_ptr d = poly ? DravinTranslatePolyFlow_create(e.env, e.env, e.st(), e.var("delta"), false)
                                         : DravinTranslateLHAFlow_create(e.env, e.env, e.st(), e.var("delta"));
    node_ptr r = DravinTranslateFlowBase_discretize_sys(d, sys);
    if (poly) {
      EXPECT_EQ(node_get_type(r), TRUEEXP) << e.print(r);
    } else {
      EXPECT_EQ(e.print(r), "(!(delta = 0) | (next(x) - x = 0 & next(y) - y = 0))");
    }
    DravinTranslateFlowBase_destroy(d);
    DravinDynSys_destroy(sys);
  }
  Set_ReleaseSet(vars);
}

}  // namespace
