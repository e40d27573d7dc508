// The weakening of a formula around its goal, with which a satisfiability
// check answers "no model" early: on random formulas over a few free
// variables, the formula always implies its weakening (checked as an LTL
// property of the free model by the BDD engine), and on the shape of the
// refinement obligations of a chain, the conjuncts about other ports go.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/reqan/ZelkSat.h"

namespace {

struct Weakening {
  Weakening() : m("MODULE main\nVAR a : boolean; b : boolean; c : boolean; d : boolean; e : boolean;\n") {}
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE); }
  node_ptr ltl(const std::string& text)
  {
    node_ptr parsed = nullptr;
    const char* argv[2] = {"", text.c_str()};
    EXPECT_EQ(Parser_ReadCmdFromString(m.env, 2, argv, "LTLWFF ", ";\n", &parsed), 0) << text;
    return Compile_FlattenSexp(st(), car(parsed), nullptr);
  }
  std::string text(node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }
  // Whether the LTL property holds on the free model.
  bool valid(node_ptr f)
  {
    Prop_ptr p = Prop_create_partial(m.env, f, Prop_Ltl);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Prop_verify(p); });
    const bool holds = ok && Prop_get_status(p) == Prop_True;
    Prop_destroy(p);
    return holds;
  }
  ModelEnv m;
};

std::string random_formula(std::mt19937& rng, int depth)
{
  const char* vars[] = {"a", "b", "c", "d", "e"};
  if (depth == 0 || rng() % 4 == 0) return vars[rng() % 5];
  const std::string x = random_formula(rng, depth - 1);
  switch (rng() % 9) {
    case 0: return "!(" + x + ")";
    case 1: return "G (" + x + ")";
    case 2: return "F (" + x + ")";
    case 3: return "X (" + x + ")";
    case 4: return "(" + x + " U " + random_formula(rng, depth - 1) + ")";
    case 5: return "(" + x + " & " + random_formula(rng, depth - 1) + ")";
    case 6: return "(" + x + " | " + random_formula(rng, depth - 1) + ")";
    case 7: return "(" + x + " -> " + random_formula(rng, depth - 1) + ")";
    default: return "(" + x + " <-> " + random_formula(rng, depth - 1) + ")";
  }
}

TEST(ZelkSatWeakening, FormulasImplyTheirWeakenings)
{
  Weakening w;
  ASSERT_TRUE(w.m.ok);
  std::mt19937 rng(20261217);
  int weakened = 0;
  for (int round = 0; round < 150; ++round) {
    std::string text;
    const int parts = 2 + (int)(rng() % 4);
    for (int k = 0; k < parts; ++k) text += (k > 0 ? " & " : "") + ("(" + random_formula(rng, 3) + ")");
    node_ptr f = w.ltl(text);
    node_ptr weak = ZelkSat_weaken_around_goal(w.m.env, w.st(), f);
    if (weak == nullptr) continue;
    ++weakened;
    ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(w.m.env, ENV_EXPR_MANAGER);
    EXPECT_TRUE(w.valid(ExprMgr_implies(exprs, f, weak))) << text << "\nweakened to " << w.text(weak);
  }
  EXPECT_GT(weakened, 20);
}

TEST(ZelkSatWeakening, ObligationsOfAChainKeepTheChainOfTheGoal)
{
  Weakening w;
  ASSERT_TRUE(w.m.ok);
  // The environment obligation of a third stage: stages guarantee "G w"
  // (here a, b) under their assumption and F-responses (c, d); the goal is
  // the negated assumption of the third stage.
  node_ptr f = w.ltl(
      "(!(G e) | (G (c -> F d) & G a)) & (!(G a) | (G (d -> F c) & G b)) & (!(G b) | (G (c -> F d) & G e)) & G e "
      "& !(G b)");
  node_ptr weak = ZelkSat_weaken_around_goal(w.m.env, w.st(), f);
  ASSERT_NE(weak, nullptr);
  const std::string t = w.text(weak);
  EXPECT_EQ(t.find("c"), std::string::npos) << t;
  EXPECT_EQ(t.find("d"), std::string::npos) << t;
  // Still enough to have no model.
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(w.m.env, ENV_EXPR_MANAGER);
  EXPECT_TRUE(w.valid(ExprMgr_not(exprs, weak))) << t;
  // A formula whose goal shares everything is not weakened.
  EXPECT_EQ(ZelkSat_weaken_around_goal(w.m.env, w.st(), w.ltl("G (a -> b) & F a & !(F b)")), nullptr);
}

}  // namespace
