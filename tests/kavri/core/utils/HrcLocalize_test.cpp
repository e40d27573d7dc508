// Localisation of a module hierarchy: which declarations and formulas a
// localised hierarchy keeps for a set of variables, with and without the
// transitive closure, and the test driver over every subset of a model's
// variables.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kavri/core/utils/HrcLocalize.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"
#include "tests/tarvo/core/mc/model_env.h"

namespace {

const char* kModel =
    "MODULE counter(en)\n"
    "VAR c : 0..3;\n"
    "ASSIGN init(c) := 0; next(c) := en ? (c + 1) mod 4 : c;\n"
    "DEFINE top := c = 3;\n"
    "MODULE main\n"
    "VAR a : boolean; b : boolean; d : boolean; m1 : counter(a);\n"
    "ASSIGN init(a) := FALSE; next(a) := !a | b; next(b) := d;\n"
    "DEFINE both := a & b;\n"
    "INVAR d -> !b\n"
    "INVARSPEC m1.c < 4\n";

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

node_ptr name(TarvoEnv_ptr env, const std::string& text)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr ctx = nullptr;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    node_ptr a = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, text.substr(start, dot - start).c_str()),
                                   nullptr);
    ctx = NodeMgr_find_node(nodes, DOT, ctx, a);
    if (dot == std::string::npos) return ctx;
    start = dot + 1;
  }
}

// What a localised hierarchy declares and assigns, once flattened.
struct Flat {
  std::set<std::string> vars, defines, nexts, invars;
  int invarspecs = 0;
};

Flat localise(ModelEnv& m, const std::set<std::string>& names, bool transitive)
{
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(m.env, ENV_HRC_HIERARCHY);
  Set_t set = Set_MakeEmpty();
  for (const std::string& n : names) set = Set_AddMember(set, (Set_Element_t)name(m.env, n));
  HrcNode_ptr loc = hrc_localize_localize_hierarchy(hrc, set, transitive);
  Set_ReleaseSet(set);
  Flat out;
  SymbTable_ptr st = SymbTable_create(m.env);
  FlatHierarchy_ptr fh = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] { fh = HrcToFlatHierarchy(m.env, st, loc, nullptr); });
  EXPECT_TRUE(ok) << m.take_err();
  if (ok) {
    SymbTableIter it;
    SYMB_TABLE_FOREACH(st, it, STT_VAR) { out.vars.insert(printed(m.env, SymbTable_iter_get_symbol(st, &it))); }
    SYMB_TABLE_FOREACH(st, it, STT_DEFINE) { out.defines.insert(printed(m.env, SymbTable_iter_get_symbol(st, &it))); }
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    for (const std::string& v : out.vars) {
      if (FlatHierarchy_lookup_assign(fh, NodeMgr_find_node(nodes, NEXT, name(m.env, v), nullptr)) != nullptr) {
        out.nexts.insert(v);
      }
    }
    node_ptr inv = FlatHierarchy_get_invar(fh);
    if (inv != nullptr && printed(m.env, inv) != "TRUE") out.invars.insert(printed(m.env, inv));
  }
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  SymbTable_destroy(st);
  for (Oiter p = HrcNode_get_invar_properties_iter(loc); !Oiter_is_end(p); p = Oiter_next(p)) ++out.invarspecs;
  HrcNode_destroy_recur(loc);
  return out;
}

using Names = std::set<std::string>;

TEST(HrcLocalize, KeepsWhatTheVariablesNeed)
{
  ModelEnv m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  // Nothing asked: nothing declared.
  Flat none = localise(m, {}, false);
  EXPECT_EQ(none.vars, Names{});
  // One variable without the closure: the variables its formulas read are
  // declared, their own formulas are not copied.
  Flat c = localise(m, {"m1.c"}, false);
  EXPECT_EQ(c.vars, (Names{"m1.c", "a"}));
  EXPECT_EQ(c.nexts, Names{"m1.c"});
  EXPECT_EQ(c.invars, Names{});
  // The property main states about the instance's variable comes along.
  EXPECT_EQ(c.invarspecs, 1);
  EXPECT_EQ(localise(m, {"a"}, false).invarspecs, 0);
  // With the closure every variable reached gets its formulas in turn.
  Flat ct = localise(m, {"m1.c"}, true);
  EXPECT_EQ(ct.vars, (Names{"m1.c", "a", "b", "d"}));
  EXPECT_EQ(ct.nexts, (Names{"m1.c", "a", "b"}));
  EXPECT_EQ(ct.invars, Names{"(d -> !b)"});
  // A constraint comes with a variable it mentions.
  Flat d = localise(m, {"d"}, false);
  EXPECT_EQ(d.vars, (Names{"d", "b"}));
  EXPECT_EQ(d.invars, Names{"(d -> !b)"});
  EXPECT_EQ(d.nexts, Names{});
  // An instance name stands for everything it declares.
  Flat inst = localise(m, {"m1"}, false);
  EXPECT_EQ(inst.vars, (Names{"m1.c", "a"}));
  EXPECT_TRUE(inst.defines.count("m1.top")) << *inst.defines.begin();
  // A define brings what its body reads.
  Flat both = localise(m, {"both"}, false);
  EXPECT_TRUE(both.defines.count("both"));
  EXPECT_EQ(both.vars, (Names{"a", "b"}));
}

// A variable passed as an actual parameter brings the formulas of the
// instance that mention the formal parameter it feeds, with the formal and
// what those formulas declare; a define named through an instance prefix
// is declared where the table resolves it.
TEST(HrcLocalize, ActualParametersBringTheFormulasOfTheirFormals)
{
  ModelEnv m("MODULE sub(p)\nVAR y : boolean;\nASSIGN next(y) := y;\nINVAR p -> !y\n"
             "MODULE main\nVAR x : boolean; z : boolean; s : sub(x);\nASSIGN next(x) := !x; next(z) := z;\n"
             "DEFINE s.extra := z;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  Flat x = localise(m, {"x"}, false);
  EXPECT_EQ(x.vars, (Names{"x", "s.y"}));
  EXPECT_EQ(x.invars, Names{"((x -> !s.y) & TRUE)"});
  EXPECT_EQ(x.nexts, Names{"x"});
  // Not the instance's other formulas.
  Flat y = localise(m, {"s.y"}, false);
  EXPECT_EQ(y.nexts, Names{"s.y"});
  EXPECT_EQ(y.vars, (Names{"x", "s.y"}));
  Flat e = localise(m, {"s.extra"}, false);
  EXPECT_EQ(e.defines, Names{"s.extra"});
  EXPECT_EQ(e.vars, Names{"z"});
}

// A define named through a formal parameter is known by the name the
// table resolves it to: asking for that name declares it, with the formal
// parameter and the actual it goes through.
TEST(HrcLocalize, DefineNamedThroughAFormalParameter)
{
  ModelEnv m("MODULE sub\nVAR y : boolean;\nMODULE w(q)\nVAR v : boolean;\nDEFINE q.zz := v;\n"
             "MODULE main\nVAR s : sub; t : w(s);\nINVAR s.zz\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  Flat zz = localise(m, {"s.zz"}, false);
  EXPECT_EQ(zz.defines, Names{"s.zz"});
  EXPECT_EQ(zz.vars, Names{"t.v"});
  EXPECT_EQ(zz.invars, Names{"s.zz"});
}

// An array element stands for its whole array.
TEST(HrcLocalize, ArrayElementKeepsTheArray)
{
  ModelEnv m("MODULE main\nVAR arr : array 0..2 of boolean; z : boolean; y : boolean;\n"
             "ASSIGN next(arr[1]) := z; next(y) := !y;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(m.env, ENV_HRC_HIERARCHY);
  Set_t set = Set_MakeEmpty();
  set = Set_AddMember(set, (Set_Element_t)NodeMgr_find_node(nodes, ARRAY, name(m.env, "arr"), ExprMgr_number(exprs, 1)));
  HrcNode_ptr loc = hrc_localize_localize_hierarchy(hrc, set, false);
  Set_ReleaseSet(set);
  SymbTable_ptr st = SymbTable_create(m.env);
  FlatHierarchy_ptr fh = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { fh = HrcToFlatHierarchy(m.env, st, loc, nullptr); })) << m.take_err();
  std::set<std::string> vars;
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_VAR) { vars.insert(printed(m.env, SymbTable_iter_get_symbol(st, &it))); }
  EXPECT_EQ(vars, (std::set<std::string>{"arr[0]", "arr[1]", "arr[2]", "z"}));
  FlatHierarchy_destroy(fh);
  SymbTable_destroy(st);
  HrcNode_destroy_recur(loc);
}

// A formula that applies an uninterpreted function cannot be localised: the
// localised model has no declaration for it.
TEST(HrcLocalize, FunctionInAFormulaStopsTheLocalisation)
{
  // The model is read and flattened; its BDD machine cannot be built (an
  // integer variable), which the localisation does not need.
  ModelEnv m("MODULE main\nVAR x : integer;\nFUN f : integer -> boolean;\nINVAR f(x)\n");
  m.take_err();
  ASSERT_TRUE(TarvoEnv_has_value(m.env, ENV_HRC_HIERARCHY));
  auto hrc = (HrcNode_ptr)TarvoEnv_get_value(m.env, ENV_HRC_HIERARCHY);
  Set_t set = Set_AddMember(Set_MakeEmpty(), (Set_Element_t)name(m.env, "x"));
  HrcNode_ptr loc = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] { loc = hrc_localize_localize_hierarchy(hrc, set, false); });
  Set_ReleaseSet(set);
  EXPECT_FALSE(ok);
  EXPECT_NE(m.take_err().find("HrcLocalization: Undefined symbol \"f\"\n"), std::string::npos);
  if (loc != nullptr) HrcNode_destroy_recur(loc);

  // In an actual parameter the function stops nothing while no copied
  // formula reads the formal it feeds.
  ModelEnv a("MODULE sub(q)\nVAR y : boolean;\nASSIGN next(y) := !y;\n"
             "MODULE main\nVAR x : integer; s : sub(f(x));\nFUN f : integer -> boolean;\nASSIGN next(x) := x;\n");
  a.take_err();
  ASSERT_TRUE(TarvoEnv_has_value(a.env, ENV_HRC_HIERARCHY));
  hrc = (HrcNode_ptr)TarvoEnv_get_value(a.env, ENV_HRC_HIERARCHY);
  set = Set_AddMember(Set_MakeEmpty(), (Set_Element_t)name(a.env, "s.y"));
  loc = nullptr;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(a.env), [&] { loc = hrc_localize_localize_hierarchy(hrc, set, false); }))
      << a.take_err();
  Set_ReleaseSet(set);
  if (loc != nullptr) HrcNode_destroy_recur(loc);
}

TEST(HrcLocalize, TestDriverOnEverySubset)
{
  ModelEnv m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  EXPECT_EQ(Hrc_Localize_test_hrc_localization(m.env, 0, nullptr), 0);
  std::string err = m.take_err();
  for (const char* step : {"Step 1 (FH creation): OK\n", "Step 2 (SEXPFSM creation): OK\n",
                           "Step 3 (ST population): OK\n", "Step 4 (FH dumping): "}) {
    EXPECT_NE(err.find(step), std::string::npos) << step << err;
  }
  EXPECT_NE(err.find("m1.c"), std::string::npos) << err;
  EXPECT_EQ(Hrc_Localize_test_hrc_localization(m.env, 1, nullptr), 0);
  err = m.take_err();
  // Four variables: fifteen subsets, each once.
  size_t count = 0;
  std::set<std::string> subsets;
  for (size_t p = err.find("Testing localizer on subset "); p != std::string::npos;
       p = err.find("Testing localizer on subset ", p + 1)) {
    ++count;
    subsets.insert(err.substr(p, err.find(':', p) - p));
  }
  EXPECT_EQ(count, 15u) << err;
  EXPECT_EQ(subsets.size(), 15u);
  EXPECT_EQ(err.substr(err.size() - 3), "OK\n");
  EXPECT_EQ(err.rfind("Localization on powerset:\n", 0), 0u);
}

}  // namespace
