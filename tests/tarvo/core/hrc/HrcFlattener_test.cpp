// Flattening a module-instance hierarchy: the hierarchy recorded while a
// model is flattened, flattened again by the hierarchy flattener into a
// fresh table, gives the same variables, assignments and properties.
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/flatten_fixture.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/symbols.h"

namespace {

struct HrcFlattenerTest : FlattenFixture {
  HrcNode_ptr root = nullptr;
  SymbTable_ptr other = nullptr;
  void SetUp() override
  {
    root = HrcNode_create(t.env);
    TarvoEnv_set_value(t.env, ENV_HRC_HIERARCHY, root);
    ASSERT_EQ(load(R"(
MODULE cell(en)
VAR v : boolean;
DEFINE out := v & en;
ASSIGN init(v) := FALSE; next(v) := en ? !v : v;
LTLSPEC NAME live := G F v
MODULE main
VAR go : boolean; a : cell(go); b : cell(a.out);
INIT !go
TRANS next(go) = !go
)"), 0) << errors;
    other = SymbTable_create(t.env);
  }
  void TearDown() override
  {
    SymbTable_destroy(other);
    if (TarvoEnv_has_value(t.env, ENV_HRC_HIERARCHY)) {
      HrcNode_destroy_recur((HrcNode_ptr)TarvoEnv_remove_value(t.env, ENV_HRC_HIERARCHY));
    }
  }
};

TEST_F(HrcFlattenerTest, SameFlatModelAsTheParseTreeFlattener)
{
  ASSERT_TRUE(TarvoEnv_has_value(t.env, ENV_HRC_HIERARCHY));
  FlatHierarchy_ptr flat = nullptr;
  ASSERT_FALSE(t.fails([&] { flat = HrcToFlatHierarchy(t.env, other, root, nullptr); })) << t.take_err();
  EXPECT_EQ(names(FlatHierarchy_get_vars(flat)), names(FlatHierarchy_get_vars(fh())));
  for (const char* v : {"a.v", "b.v"}) {
    for (int kind : {SMALLINIT, NEXT}) {
      node_ptr key = t.find(kind, var(v));
      EXPECT_EQ(text(FlatHierarchy_lookup_assign(flat, key)), text(FlatHierarchy_lookup_assign(fh(), key))) << v;
    }
  }
  EXPECT_EQ(text(Compile_FlattenSexpExpandDefine(other, var("b.out"), nullptr)), "(b.v & (a.v & go))");
  // b was added last: its property comes first.
  node_ptr ltl = FlatHierarchy_get_ltlspec(flat);
  ASSERT_NE(ltl, nullptr);
  EXPECT_EQ(text(cdr(car(ltl))), "b.live");
  EXPECT_EQ(text(cdr(car(cdr(ltl)))), "a.live");
  FlatHierarchy_destroy(flat);
}

TEST_F(HrcFlattenerTest, MachineOfTheHierarchy)
{
  SexpFsm_ptr fsm = nullptr;
  ASSERT_FALSE(t.fails([&] { fsm = HrcToSexpFsm(t.env, other, root, nullptr); })) << t.take_err();
  EXPECT_EQ(names(SexpFsm_get_vars(fsm)), "{a.v, b.v, go}");
  // The instances' assignments become the variables' own parts, flattened
  // in the context of their instance; the main module's INIT is go's.
  EXPECT_EQ(text(SexpFsm_get_var_init(fsm, var("b.v"))), "init(b.v) := FALSE");
  EXPECT_EQ(text(SexpFsm_get_var_trans(fsm, var("b.v"))), "next(b.v) := (a.out ? !b.v : b.v)");
  EXPECT_EQ(text(SexpFsm_get_var_init(fsm, var("go"))), "!go");
  SexpFsm_destroy(fsm);
}

// Hybrid networks name the processes of nested components by paths (d.m)
// declared in main itself: the actuals of such an instance are main's.
TEST_F(HrcFlattenerTest, ActualsOfAnInstanceNamedByAPathAreReadInItsParent)
{
  Slist_ptr children = HrcNode_get_child_hrc_nodes(root);
  HrcNode_ptr b = nullptr;
  for (Siter s = Slist_first(children); !Siter_is_end(s); s = Siter_next(s)) {
    auto child = (HrcNode_ptr)Siter_element(s);
    if (text(HrcNode_get_instance_name(child)) == "b") b = child;
  }
  ASSERT_NE(b, nullptr);
  HrcNode_set_instance_name(b, var("x.b"));
  FlatHierarchy_ptr flat = nullptr;
  ASSERT_FALSE(t.fails([&] { flat = HrcToFlatHierarchy(t.env, other, root, nullptr); })) << t.take_err();
  EXPECT_EQ(text(Compile_FlattenSexpExpandDefine(other, var("x.b.out"), nullptr)), "(x.b.v & (a.v & go))");
  FlatHierarchy_destroy(flat);
}

TEST_F(HrcFlattenerTest, SecondDeclarationNeedsUpdatesAllowed)
{
  HrcFlattener_ptr f = HrcFlattener_create(t.env, other, root, nullptr);
  HrcFlattener_populate_symbol_table(f);
  EXPECT_TRUE(t.fails([&] { HrcFlattener_flatten_hierarchy(f); }));
  EXPECT_NE(t.take_err().find("multiple declaration of identifier"), std::string::npos);
  if (HrcFlattener_get_flat_hierarchy(f) != nullptr) FlatHierarchy_destroy(HrcFlattener_get_flat_hierarchy(f));
  HrcFlattener_destroy(f);

  SymbTable_ptr third = SymbTable_create(t.env);
  f = HrcFlattener_create(t.env, third, root, nullptr);
  HrcFlattener_populate_symbol_table(f);
  HrcFlattener_allow_symb_table_update(f);
  EXPECT_FALSE(t.fails([&] { HrcFlattener_flatten_hierarchy(f); })) << t.take_err();
  EXPECT_EQ(names(FlatHierarchy_get_vars(HrcFlattener_get_flat_hierarchy(f))), "{a.v, b.v, go}");
  FlatHierarchy_destroy(HrcFlattener_get_flat_hierarchy(f));
  HrcFlattener_destroy(f);
  SymbTable_destroy(third);
}

// One node's symbols declared on their own, in the context of the node: the
// parameter of an instance stands for the actual read in main, and a second
// declaration is an error unless lenient.
TEST_F(HrcFlattenerTest, OneNodeDeclaredInItsContext)
{
  HrcNode_ptr b = nullptr;
  Slist_ptr children = HrcNode_get_child_hrc_nodes(root);
  for (Siter s = Slist_first(children); !Siter_is_end(s); s = Siter_next(s)) {
    auto child = (HrcNode_ptr)Siter_element(s);
    if (text(HrcNode_get_instance_name(child)) == "b") b = child;
  }
  ASSERT_NE(b, nullptr);
  SymbLayer_ptr layer = SymbTable_create_layer(other, "model", SYMB_LAYER_POS_DEFAULT);
  SymbTable_layer_add_to_class(other, "model", "Model Class");
  SymbTable_set_default_layers_class_name(other, "Model Class");
  node_ptr ctx = HrcNode_get_flattened_instance_name(b);
  ASSERT_FALSE(t.fails([&] { hrc_symb_table_utils_populate_symb_table(other, layer, b, ctx, false); }))
      << t.take_err();
  EXPECT_TRUE(SymbTable_is_symbol_var(other, var("b.v")));
  EXPECT_TRUE(SymbTable_is_symbol_define(other, var("b.out")));
  EXPECT_TRUE(SymbTable_is_symbol_parameter(other, var("b.en")));
  EXPECT_EQ(text(SymbTable_get_actual_parameter(other, var("b.en"))), "a.out");
  EXPECT_EQ(SymbTable_get_actual_parameter_context(other, var("b.en")), nullptr);  // main
  EXPECT_FALSE(SymbTable_is_symbol_var(other, var("a.v")));  // only the node itself

  EXPECT_FALSE(t.fails([&] { hrc_symb_table_utils_populate_symb_table(other, layer, b, ctx, true); }))
      << t.take_err();
  EXPECT_TRUE(t.fails([&] { hrc_symb_table_utils_populate_symb_table(other, layer, b, ctx, false); }));
  EXPECT_NE(t.take_err().find("multiple declaration of identifier"), std::string::npos);
}

// A root built by hand: no declarations still gives one AND node with an
// empty left side in INIT, INVAR and TRANS; an array define of two rows of
// two elements declares the name and both rows as array defines and the four
// elements as defines; a process variable stops the flattening.
TEST_F(HrcFlattenerTest, HandBuiltRoots)
{
  NodeMgr_ptr m = t.nodes();
  auto num = [&](int i) { return t.find(NUMBER, NODE_FROM_INT(i)); };
  auto row = [&](int a, int b) {
    return NodeMgr_new_node(m, ARRAY_DEF, NodeMgr_cons(m, num(a), NodeMgr_cons(m, num(b), nullptr)), nullptr);
  };
  HrcNode_ptr bare = HrcNode_create(t.env);
  HrcNode_add_array_define(
      bare, NodeMgr_cons(m, t.atom("d"),
                         NodeMgr_new_node(m, ARRAY_DEF, NodeMgr_cons(m, row(1, 2), NodeMgr_cons(m, row(3, 4), nullptr)),
                                          nullptr)));
  FlatHierarchy_ptr flat = nullptr;
  ASSERT_FALSE(t.fails([&] { flat = HrcToFlatHierarchy(t.env, other, bare, nullptr); })) << t.take_err();
  EXPECT_EQ(names(FlatHierarchy_get_vars(flat)), "{}");
  EXPECT_EQ(FlatHierarchy_get_ltlspec(flat), nullptr);
  for (node_ptr part : {FlatHierarchy_get_init(flat), FlatHierarchy_get_invar(flat), FlatHierarchy_get_trans(flat)}) {
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(node_get_type(part), AND);
    EXPECT_EQ(car(part), nullptr);
  }
  node_ptr d = var("d");
  EXPECT_TRUE(SymbTable_is_symbol_array_define(other, d));
  for (int i = 0; i < 2; ++i) {
    node_ptr r = t.find(ARRAY, d, num(i));
    EXPECT_TRUE(SymbTable_is_symbol_array_define(other, r)) << i;
    for (int j = 0; j < 2; ++j) EXPECT_TRUE(SymbTable_is_symbol_define(other, t.find(ARRAY, r, num(j)))) << i << j;
  }
  FlatHierarchy_destroy(flat);
  HrcNode_destroy(bare);

  HrcNode_ptr with_process = HrcNode_create(t.env);
  HrcNode_add_state_variable(
      with_process,
      NodeMgr_cons(m, t.atom("p"), NodeMgr_new_node(m, PROCESS, NodeMgr_new_node(m, MODTYPE, t.atom("cell"), nullptr),
                                                    nullptr)));
  SymbTable_ptr third = SymbTable_create(t.env);
  t.take_err();
  EXPECT_TRUE(t.fails([&] { flat = HrcToFlatHierarchy(t.env, third, with_process, nullptr); }));
  EXPECT_NE(t.take_err().find("Processes are not yet supported by the HRC hierarchy\n"), std::string::npos);
  SymbTable_destroy(third);
  HrcNode_destroy(with_process);
}

}  // namespace
