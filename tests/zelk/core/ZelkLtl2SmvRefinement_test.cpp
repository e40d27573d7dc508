// Subcontract guarantees filed as tableau behaviours of subcomponent
// instances: what each preparation files under which instance, that tableau
// symbols are declared once, that nothing stays in the component's symbol
// table, and what the reset clears.
#include "zelk/core/ZelkLtl2SmvRefinement.h"

#include <set>
#include <string>

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "zelk/core/RefinementChecker.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/zelk_fixture.h"

namespace {

// `one` has a single subcontract, `two` two subcontracts of instance a,
// `three` a subcontract whose guarantee is TRUE.
const char* const kSpec = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT req : boolean;
  OUTPUT PORT ack : boolean;
  CONTRACT one assume : TRUE; guarantee : always (req -> in the future ack);
  CONTRACT two assume : TRUE; guarantee : always (req -> in the future ack);
  CONTRACT three assume : TRUE; guarantee : always (req -> in the future ack);
 REFINEMENT
  SUB a : Stage;
  SUB b : Stage;
  CONNECTION a.i := req;
  CONNECTION b.i := a.o;
  CONNECTION ack := b.o;
  CONTRACT one REFINEDBY a.pass;
  CONTRACT two REFINEDBY a.pass, a.fast;
  CONTRACT three REFINEDBY a.free, b.pass;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT pass assume : TRUE; guarantee : always (i -> in the future o);
  CONTRACT fast assume : TRUE; guarantee : always (i -> next(o));
  CONTRACT free assume : TRUE; guarantee : TRUE;
)";

// Counts from the given position to the end, so an iterator fresh from a list gives its full size
// and an empty list gives 0.
int count(Oiter it)
{
  int n = 0;
  for (; !Oiter_is_end(it); it = Oiter_next(it)) ++n;
  return n;
}

// Compiles the spec, creates a checker and switches it to the tableau hooks. Tests then fetch the
// subcontracts of one contract, call a preparation hook and look at what was filed under instance
// a or b. Both are instances of Stage, so results have to be kept apart by instance and not by
// component.
struct Ltl2SmvRefinementTest : ::testing::Test {
  Ltl2SmvRefinementTest()
  {
    OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true);
    OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_USE_CONTRACT2SMV, true);
    int read = 1;
    EXPECT_FALSE(t.fails([&] { read = ZelkParser_ReadJOVFromString(t.env, kSpec, false); }));
    EXPECT_EQ(read, 0);
    spec = ZelkCompile_compile_with_assignments(ZelkSpec_create(t.env), zelk_parsed, nullptr);
    sys = ZelkSpec_get_system_component(spec);
    checker = RefinementChecker_create(spec);
    ZelkLtl2SmvRefinement_enable_checker(checker);
    hooks = RefinementChecker_get_hooks(checker);
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(sys)); !Oiter_is_end(it); it = Oiter_next(it)) {
      // An element of the sub list is a pair with the instance name on the left. Anything not
      // called a is taken as b, which holds because the system declares exactly these two; another
      // SUB in the spec would need its own case.
      node_ptr inst = car((node_ptr)Oiter_element(it));
      (t.text(inst) == "a" ? a : b) = inst;
    }
    // Taken before any preparation runs, as the baseline that expect_table_clean() compares with.
    layers = NodeList_get_length(SymbTable_get_layers(ZelkComponent_get_symb_table(sys)));
  }
  ~Ltl2SmvRefinementTest() override
  {
    // Stays null in a test that asks for no subcontracts. The list and the checker were made from
    // the spec, so the spec is destroyed last.
    if (subs != nullptr) ZelkRefinement_destroy_subcontracts(subs);
    RefinementChecker_destroy(checker);
    ZelkSpec_destroy(spec);
  }
  Olist_ptr subcontracts_of(const char* contract)
  {
    // The list is kept in the fixture, which frees it at the end. The field holds one list, so
    // call this once per test.
    subs = ZelkRefinement_get_subcontracts_contextualized(spec, sys, ZelkComponent_get_contract(sys, t.atom(contract)));
    return subs;
  }
  // Null means that nothing is filed for the instance, which is how the tests recognize both an
  // untouched instance and a reset one.
  HrcNode_ptr behaviours(node_ptr inst) { return ZelkComponent_get_ltl2smv_ref_behaviors(sys, inst); }
  // The component's symbol table holds no tableau layer.
  void expect_table_clean()
  {
    SymbTable_ptr st = ZelkComponent_get_symb_table(sys);
    // Looking up the name catches a tableau layer left behind; comparing the count also catches a
    // leftover under any other name.
    EXPECT_EQ(SymbTable_get_layer(st, ZELK_LTL2SMV_REFINEMENT_LAYER), nullptr);
    EXPECT_EQ(NodeList_get_length(SymbTable_get_layers(st)), layers);
  }

  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
  ZelkComponent_ptr sys = nullptr;
  RefinementChecker_ptr checker = nullptr;
  const RefinementCheckerHooks* hooks = nullptr;
  Olist_ptr subs = nullptr;
  node_ptr a = nullptr, b = nullptr;
  int layers = 0;
};

TEST_F(Ltl2SmvRefinementTest, ImplementationFilesEverySubcontractUnderItsInstanceAndDeclaresSymbolsOnce)
{
  Olist_ptr l = subcontracts_of("two");
  ASSERT_EQ(Olist_get_size(l), 2);
  ASSERT_FALSE(t.fails([&] { hooks->prep_impl(checker, sys, l); })) << t.take_err();
  HrcNode_ptr m = behaviours(a);
  ASSERT_NE(m, nullptr);
  // Contract two is refined by a.pass and a.fast only, so b must get nothing although it has the
  // same component type as a.
  EXPECT_EQ(behaviours(b), nullptr);
  // Both tableaux constrain the transitions of a's behaviour.
  EXPECT_EQ(count(HrcNode_get_trans_exprs_iter(m)), 2);
  // The set drops duplicates while declared counts each entry, over variables and defines
  // together. Three entries with one name repeated would give 2 against 3.
  std::set<std::string> names;
  int declared = 0;
  for (Oiter it = HrcNode_get_state_variables_iter(m); !Oiter_is_end(it); it = Oiter_next(it), ++declared) {
    names.insert(t.text(car((node_ptr)Oiter_element(it))));
  }
  for (Oiter it = HrcNode_get_defines_iter(m); !Oiter_is_end(it); it = Oiter_next(it), ++declared) {
    names.insert(t.text(car((node_ptr)Oiter_element(it))));
  }
  // Without this check, an empty behaviour would pass the next comparison as 0 equal to 0.
  EXPECT_GT(declared, 0);
  EXPECT_EQ((int)names.size(), declared);  // no symbol twice
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  for (const std::string& n : names) EXPECT_EQ(n.rfind("__", 0), 0u) << n;  // tableau and monitor names
  expect_table_clean();

  // The obligation keeps only the refined contract's part.
  node_ptr po = hooks->build_impl(spec, sys, ZelkComponent_get_contract(sys, t.atom("two")), nullptr, l);
  // The port a.o occurs in the guarantees of pass and fast but not in that of contract two, which
  // speaks of req and ack. Finding it would mean that a subcontract guarantee is in the formula as
  // well as in the tableaux.
  EXPECT_EQ(t.text(po).find("a.o"), std::string::npos) << t.text(po);

  hooks->reset_impl(checker, sys);
  EXPECT_EQ(behaviours(a), nullptr);
}

TEST_F(Ltl2SmvRefinementTest, EnvironmentOfASingleSubcontractTranslatesNothing)
{
  Olist_ptr l = subcontracts_of("one");
  ASSERT_EQ(Olist_get_size(l), 1);
  // The third argument is the subcontract whose environment is checked, and it is left out of the
  // translation. Here it is the only one in the list, so no tableau remains to be filed.
  ASSERT_FALSE(t.fails([&] { hooks->prep_env(checker, sys, (ZelkContract_ptr)Oiter_element(Olist_first(l)), l); }))
      << t.take_err();
  EXPECT_EQ(behaviours(a), nullptr);
  expect_table_clean();
}

TEST_F(Ltl2SmvRefinementTest, EnvironmentFilesTheOtherSubcontractsOnly)
{
  Olist_ptr l = subcontracts_of("two");
  auto pass = (ZelkContract_ptr)Oiter_element(Olist_first(l));
  ASSERT_FALSE(t.fails([&] { hooks->prep_env(checker, sys, pass, l); })) << t.take_err();
  ASSERT_NE(behaviours(a), nullptr);
  // Of the two subcontracts of a, the one being checked is skipped: one transition constraint is
  // left, against two after prep_impl on the same list.
  EXPECT_EQ(count(HrcNode_get_trans_exprs_iter(behaviours(a))), 1);
  expect_table_clean();
  hooks->reset_env(checker, sys);
  EXPECT_EQ(behaviours(a), nullptr);
}

TEST_F(Ltl2SmvRefinementTest, TrueGuaranteeGivesNoTableau)
{
  Olist_ptr l = subcontracts_of("three");
  ASSERT_FALSE(t.fails([&] { hooks->prep_impl(checker, sys, l); })) << t.take_err();
  // The only subcontract of a here is free, whose guarantee is TRUE and constrains nothing, so no
  // behaviour is created for a. The pass contract of b is still translated in the same call.
  EXPECT_EQ(behaviours(a), nullptr);
  EXPECT_NE(behaviours(b), nullptr);
  expect_table_clean();
  hooks->reset_impl(checker, sys);
}

TEST(Ltl2SmvRefinementOff, CheckerKeepsTheFormulaBuilders)
{
  ZelkEnv t;
  // No spec is needed, as only the hooks are read. ZelkLtl2SmvRefinement_enable_checker is not
  // called here, so these are the builders a new checker starts with.
  RefinementChecker_ptr checker = RefinementChecker_create(nullptr);
  EXPECT_EQ(RefinementChecker_get_hooks(checker)->build_impl, &ZelkRefinement_build_PO_implementation);
  EXPECT_EQ(RefinementChecker_get_hooks(checker)->build_env, &ZelkRefinement_build_PO_environment);
  RefinementChecker_destroy(checker);
}

}  // namespace
