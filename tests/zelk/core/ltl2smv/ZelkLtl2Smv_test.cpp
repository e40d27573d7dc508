// Tableaux of contract formulas: declared in the named layer, constraints
// in the returned flat hierarchy, fresh names per call.
#include "zelk/core/ltl2smv/ZelkLtl2Smv.h"

#include <string>
#include <vector>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/zelk_fixture.h"

namespace {

struct Ltl2SmvTest : ::testing::Test {
  Ltl2SmvTest()
  {
    c = ZelkComponent_create(t.env);
    t.add_port(c, ZELK_INPUT, "i", t.boolean_type());
    t.add_port(c, ZELK_OUTPUT, "o", t.boolean_type());
    st = ZelkComponent_get_symb_table(c);
  }
  ~Ltl2SmvTest() override { ZelkComponent_destroy(c); }
  node_ptr r(const char* name) { return ZelkComponent_resolve(c, t.atom(name)); }
  std::vector<std::string> layer_symbols(const char* name)
  {
    std::vector<std::string> out;
    SymbLayer_ptr layer = SymbTable_get_layer(st, name);
    if (layer == nullptr) return out;
    SymbLayerIter it;
    for (SymbLayer_gen_iter(layer, &it, STT_ALL); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it))
      out.push_back(t.text(SymbLayer_iter_get_symbol(layer, &it)));
    return out;
  }
  ZelkEnv t;
  ZelkComponent_ptr c;
  SymbTable_ptr st;
};

TEST_F(Ltl2SmvTest, TableauSymbolsGoToTheLayerAndConstraintsToTheHierarchy)
{
  node_ptr f = t.find(OP_GLOBAL, t.find(IMPLIES, r("i"), t.find(OP_FUTURE, r("o"))));
  FlatHierarchy_ptr fh = ZelkLtl2Smv_ltl2smv(t.env, st, "tab", f, nullptr);
  std::vector<std::string> syms = layer_symbols("tab");
  ASSERT_FALSE(syms.empty());
  for (const std::string& s : syms) EXPECT_EQ(s.rfind("__ZELK_", 0), 0u) << s;
  EXPECT_NE(FlatHierarchy_get_init(fh), nullptr);
  EXPECT_NE(FlatHierarchy_get_trans(fh), nullptr);
  EXPECT_NE(FlatHierarchy_get_justice(fh), nullptr);  // the eventuality needs fairness
  array_t* names = SymbTable_get_class_layer_names(st, ZELK_ARTIFACTS_CLASS);
  ASSERT_NE(names, nullptr);
  FlatHierarchy_destroy(fh);

  // A second formula in the same layer gets names of its own.
  const size_t before = syms.size();
  fh = ZelkLtl2Smv_ltl2smv(t.env, st, "tab", t.find(OP_FUTURE, r("i")), nullptr);
  EXPECT_GT(layer_symbols("tab").size(), before);
  FlatHierarchy_destroy(fh);
  SymbTable_remove_layer(st, SymbTable_get_layer(st, "tab"));
}

TEST_F(Ltl2SmvTest, TrueGivesNothing)
{
  FlatHierarchy_ptr fh = ZelkLtl2Smv_ltl2smv(t.env, st, "tab", ExprMgr_true(t.expr()), nullptr);
  EXPECT_TRUE(layer_symbols("tab").empty());
  EXPECT_EQ(FlatHierarchy_get_init(fh), nullptr);
  EXPECT_EQ(FlatHierarchy_get_trans(fh), nullptr);
  EXPECT_EQ(FlatHierarchy_get_justice(fh), nullptr);
  FlatHierarchy_destroy(fh);
}

// Tableau modules take the core's numbers, which skip the names of the
// modules the environment already knows: a model of the environment with a
// module named ltl_spec_0 does not make the first tableau a redefinition.
TEST_F(Ltl2SmvTest, TableauModulesSkipKnownModuleNames)
{
  node_ptr saved = parsed_tree;
  node_ptr user = t.find(MODULE, t.find(MODTYPE, t.atom("ltl_spec_0"), nullptr), nullptr);
  parsed_tree = NodeMgr_cons(t.nodes(), user, nullptr);
  FlatHierarchy_ptr fh = nullptr;
  const bool failed = t.fails([&] { fh = ZelkLtl2Smv_ltl2smv(t.env, st, "tab", t.find(OP_FUTURE, r("i")), nullptr); });
  parsed_tree = saved;
  EXPECT_FALSE(failed) << t.take_err();
  ASSERT_NE(fh, nullptr);
  EXPECT_NE(FlatHierarchy_get_justice(fh), nullptr);
  FlatHierarchy_destroy(fh);
  SymbTable_remove_layer(st, SymbTable_get_layer(st, "tab"));
}

// The tableau is the core's general one: an until under a negation keeps
// its fairness constraint too.
TEST_F(Ltl2SmvTest, NegatedUntilKeepsItsFairness)
{
  node_ptr f = t.find(NOT, t.find(UNTIL, r("i"), r("o")));
  FlatHierarchy_ptr fh = ZelkLtl2Smv_ltl2smv(t.env, st, "tab", f, nullptr);
  EXPECT_NE(FlatHierarchy_get_justice(fh), nullptr);
  FlatHierarchy_destroy(fh);
  SymbTable_remove_layer(st, SymbTable_get_layer(st, "tab"));
}

}  // namespace
