// Classification of flows into dynamics kinds and their cut into modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "dravin/core/flow/DravinDynHandler.h"
#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/utils/dravinEncUtils.h"
#include "dravin/core/utils/dravinWalkers.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "flow_env.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/node/Set.h"

namespace {

// The hybrid front end's flattener reads the handler's sections (der is
// a node of the hybrid range).
struct HybridFlowEnv : FlowEnv {
  HybridFlowEnv() { DravinCompile_register_walkers(env); }
  ~HybridFlowEnv() { DravinCompile_unregister_walkers(env); }
};

const char* kDecls = "x : continuous; y : continuous; p : real; m : integer; delta : real;";

struct Handler {
  FlowEnv& e;
  TruxEnc_ptr enc;
  DravinDynHandler_ptr h;
  Handler(FlowEnv& env, const std::string& flow, const std::string& expl)
      : Handler(env, env.hformula(kDecls, flow), env.hformula(kDecls, expl))
  {
  }
  Handler(FlowEnv& env, node_ptr f, node_ptr x) : e(env)
  {
    enc = dravin_utils_create_all_enc(e.st(), false, false, false, nullptr);
    Set_t vars = Set_MakeSingleton((Set_Element_t)e.var("x"));
    vars = Set_AddMember(vars, (Set_Element_t)e.var("y"));
    h = DravinDynHandler_create(e.env, enc, f, x, e.find(TRUEEXP), vars, e.var("delta"));
    Set_ReleaseSet(vars);
  }
  ~Handler()
  {
    DravinDynHandler_destroy(h);
    dravin_utils_destroy_all_enc(enc);
  }
  std::string kinds()
  {
    std::string s;
    Set_t k = DravinDynHandler_get_dynamics(h);
    std::vector<int> codes;
    SET_FOREACH(k, it) codes.push_back((int)(intptr_t)Set_GetMember(k, it));
    std::sort(codes.begin(), codes.end());
    for (int c : codes) s += std::to_string(c);
    return s;
  }
};

TEST(DravinDynHandler, Kinds)
{
  HybridFlowEnv e;
  struct Case {
    const char* flow;
    const char* expl;
    const char* kinds;
    bool lha;
    bool accurate;
  } cases[] = {
      {"TRUE", "TRUE", "1", true, true},
      {"der(x) = 2 & der(y) <= 3", "TRUE", "1", true, true},
      {"der(x) = -x", "TRUE", "13", false, false},
      {"der(x) = p", "TRUE", "14", false, true},
      {"der(x) = x * x", "TRUE", "19", false, true},
      {"der(x) <= y", "TRUE", "19", false, true},
      {"TRUE", "next(x) = x + 2 * delta", "12", true, true},
      {"TRUE", "next(x) = x * delta", "17", false, true},
      // A mode of boolean combinations of next-state relations: no explicit
      // solution, counted as non-linear.
      {"TRUE", "m = 1 -> (next(x) = x + 1 & (next(y) = y <-> next(x) = 1))", "129", false, true},
      {"TRUE", "m = 1 -> !(next(x) = x)", "19", false, true},
  };
  for (const Case& c : cases) {
    Handler h(e, c.flow, c.expl);
    EXPECT_EQ(h.kinds(), c.kinds) << c.flow << " / " << c.expl;
    EXPECT_EQ(DravinDynHandler_is_dynamic_lha(h.h), c.lha) << c.flow;
    EXPECT_EQ(DravinDynHandler_is_dynamic_accurate(h.h), c.accurate) << c.flow;
  }
  // The body of a guarded flow is classified predicate by predicate, so a
  // disjunction there is an unexpected node.
  {
    Handler h(e, "m = 1 -> (der(x) = 1 | der(x) = 2)", "TRUE");
    EXPECT_TRUE(e.dies([&] { DravinDynHandler_get_dynamics(h.h); }, "Unexpected node type found"));
  }
  // An explicit solution that is no relation (here a constant) is a
  // non-linear dynamic like the boolean combinations below, which the
  // translation refuses in its own words.
  {
    Handler h(e, "TRUE", "FALSE");
    EXPECT_FALSE(e.dies([&] { DravinDynHandler_get_dynamics(h.h); }, "Unexpected node type found"));
    EXPECT_FALSE(DravinDynHandler_is_dynamic_lha(h.h));
  }
  {
    // The same mode with xor: m = 1 -> (next(x) = x + 1 & (next(y) = y xor
    // next(x) = 1)).
    node_ptr step = e.hformula(kDecls, "next(x) = x + 1");
    node_ptr same = e.hformula(kDecls, "next(y) = y");
    node_ptr one = e.hformula(kDecls, "next(x) = 1");
    node_ptr mode = e.find(IMPLIES, e.hformula(kDecls, "m = 1"), e.find(AND, step, e.find(XOR, same, one)));
    Handler h(e, e.find(TRUEEXP), mode);
    EXPECT_EQ(h.kinds(), "129");
    EXPECT_FALSE(DravinDynHandler_is_dynamic_lha(h.h));
  }
  // Sections naming defines are read with the defines expanded: a define
  // standing for a whole flow predicate, one standing for an explicit
  // solution, and one for a rate inside a predicate.
  {
    node_ptr decay = e.hformula(kDecls, "der(x) = -x");
    node_ptr step = e.hformula(kDecls, "next(y) = y + 2 * delta");
    node_ptr rate = e.hformula(kDecls, "x * x");
    SymbLayer_ptr layer = SymbTable_create_layer(e.st(), "handler_defines", SYMB_LAYER_POS_DEFAULT);
    SymbLayer_declare_define(layer, e.var("decay"), nullptr, decay);
    SymbLayer_declare_define(layer, e.var("step"), nullptr, step);
    SymbLayer_declare_define(layer, e.var("rate"), nullptr, rate);
    Handler h(e, e.var("decay"), e.var("step"));
    EXPECT_EQ(h.kinds(), "23");
    EXPECT_FALSE(DravinDynHandler_is_dynamic_accurate(h.h));
    Handler g(e, e.find(EQUAL, e.find(8008, e.var("y")), e.var("rate")), e.find(TRUEEXP));
    EXPECT_EQ(g.kinds(), "19");
  }
}

TEST(DravinDynHandler, Modes)
{
  HybridFlowEnv e;
  {
    Handler h(e, "der(x) = 2 & der(y) <= 3", "TRUE");
    DravinDynHandler_build_flow_expr(h.h);
    ASSERT_EQ(DravinDynHandler_get_mode_count(h.h), 2);
    EXPECT_EQ(node_get_type(DravinDynHandler_get_disc_expr(h.h, 0)), TRUEEXP);
    EXPECT_EQ(DravinDynSys_get_ode_count(DravinDynHandler_get_dyn_sys(h.h, 0)), 1);
    EXPECT_EQ(DravinDynSys_get_rel_count(DravinDynHandler_get_dyn_sys(h.h, 1)), 1);
    // The iterators walk the same modes, equations and relations.
    int modes = 0, odes = 0, rels = 0;
    for (DravinDynHandlerIter m = DravinDynHandlerIter_get_first(h.h); !DravinDynHandlerIter_is_end(m);
         m = DravinDynHandlerIter_get_next(m), ++modes) {
      EXPECT_EQ(DravinDynHandlerIter_get_dyn_sys(m), DravinDynHandler_get_dyn_sys(h.h, modes));
      EXPECT_EQ(DravinDynHandlerIter_get_disc_expr(m), DravinDynHandler_get_disc_expr(h.h, modes));
      DravinDynSys_ptr sys = DravinDynHandlerIter_get_dyn_sys(m);
      for (DravinDynSysODEIter o = DravinDynSysODEIter_get_first(sys); !DravinDynSysODEIter_is_end(o);
           o = DravinDynSysODEIter_get_next(o), ++odes) {
        EXPECT_EQ(DravinDynSysODEIter_get_var(o), e.var("x"));
        EXPECT_EQ(DravinDynSysODEIter_get_ode(o), DravinDynSys_get_ode(sys, odes));
      }
      for (DravinDynSysRelIter r = DravinDynSysRelIter_get_first(sys); !DravinDynSysRelIter_is_end(r);
           r = DravinDynSysRelIter_get_next(r), ++rels)
        EXPECT_NE(DravinDynSysRelIter_get_rel(r), nullptr);
      DravinDynSysSolIter sol = DravinDynSysSolIter_get_first(sys);
      EXPECT_TRUE(DravinDynSysSolIter_is_end(sol));
      DravinDynSysSolIter_clear(&sol);
    }
    EXPECT_EQ(modes, 2);
    EXPECT_EQ(odes, 1);
    EXPECT_EQ(rels, 1);
  }
  {
    // Guarded rates of one variable: each guard combination the solver
    // finds satisfiable is a mode (m = 1 and m = 2 together cannot hold).
    Handler h(e, "(m = 1 -> der(x) = x) & (m = 2 -> der(x) = -x) & der(y) = 1", "TRUE");
    DravinDynHandler_build_flow_expr(h.h);
    ASSERT_EQ(DravinDynHandler_get_mode_count(h.h), 3);
    int with_x = 0;
    for (int i = 0; i < 3; ++i) {
      DravinDynSys_ptr s = DravinDynHandler_get_dyn_sys(h.h, i);
      EXPECT_GE(DravinDynSys_get_ode_count(s), 1);  // der(y) = 1 everywhere
      with_x += DravinDynSys_get_ode_count(s) == 2 ? 1 : 0;
    }
    EXPECT_EQ(with_x, 2);
  }
  {
    // Modes by conjunct: a guarded body with two rates for x is refused by
    // the mode's system, not kept as a relation.
    Handler h(e, "m = 1 -> (der(x) = 1 & der(x) = 2)", "TRUE");
    ASSERT_TRUE(DravinDynHandler_is_dynamic_lha(h.h));
    EXPECT_TRUE(e.dies([&] { DravinDynHandler_build_flow_expr(h.h); }, "Duplicate assignment to derivative"));
  }
}

// The enumeration keeps exactly the guard combinations that can hold: the
// conditions of its modes are satisfiable and cover every state, a guard
// true in a mode brings its flows, and the flags it names the guards with
// are gone from the table afterwards.
TEST(DravinDynHandler, EnumeratedModesAreTheSatisfiableGuardCombinations)
{
  HybridFlowEnv e;
  struct Case {
    const char* flow;
    int modes;
    int odes;  // equations over all the modes
  } cases[] = {
      // Both guards true is absent; both false gives an empty system.
      {"(m = 1 -> der(x) = 1) & (m = 2 -> der(x) = -1)", 3, 2},
      // Guards that no constant pair tells apart: m > 2 and m < 1.
      {"(m > 2 -> der(x) = 1) & (m < 1 -> der(x) = -1)", 3, 2},
      // Guards over a continuous variable that split the line.
      {"(x >= 5 -> der(x) = 1) & (x < 5 -> der(x) = 2)", 2, 2},
      // One guard twice: its flows are joined under one flag.
      {"(m = 1 -> der(x) = 1) & (m = 1 -> der(y) = 2)", 2, 2},
      {"der(x) = 1", 1, 1},
      // No flow at all: one mode that always holds, with an empty system.
      {"TRUE", 1, 0},
  };
  for (const Case& c : cases) {
    Handler h(e, c.flow, "TRUE");
    DravinDynHandler_enumerate_modes(h.h);
    ASSERT_EQ(DravinDynHandler_get_mode_count(h.h), c.modes) << c.flow;
    int odes = 0;
    for (int i = 0; i < c.modes; ++i) odes += DravinDynSys_get_ode_count(DravinDynHandler_get_dyn_sys(h.h, i));
    EXPECT_EQ(odes, c.odes) << c.flow;
    for (int m = 0; m <= 3; ++m) {
      for (int x : {0, 7}) {
        int holding = 0;
        for (int i = 0; i < c.modes; ++i) {
          bool known = true;
          holding += e.holds(DravinDynHandler_get_disc_expr(h.h, i), {{e.var("m"), m}, {e.var("x"), x}}, &known) ? 1 : 0;
          EXPECT_TRUE(known) << c.flow;
        }
        EXPECT_EQ(holding, 1) << c.flow << " at m = " << m << ", x = " << x;
      }
    }
    EXPECT_FALSE(SymbTable_is_symbol_declared(e.st(), e.var("FLAG"))) << c.flow;
  }
  // Guards that can hold together (at m = 1) with two equations for x: the
  // mode's system refuses the second one.
  Handler h(e, "(m >= 1 -> der(x) = 1) & (m <= 1 -> der(x) = 2)", "TRUE");
  EXPECT_TRUE(e.dies([&] { DravinDynHandler_enumerate_modes(h.h); }, "Duplicate assignment to derivative"));
}

}  // namespace
