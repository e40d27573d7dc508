// Translation framework: porting expressions and symbol tables into a
// secondary environment, plain maps, composite maps and steps, and the
// destination properties a step disposes of.
#include <string>

#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/DravinTranslateBase_private.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "dravin/core/translate/dravinTranslateUtils.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Sets a second environment beside the fixture's own, so that expressions, symbol tables and
// synchronisation vectors can be carried from t.env to dst. Nodes of the two environments are
// different pointers even when they look alike; tests therefore compare printed text across
// environments, or look up the expected node in dst itself.
class TranslateBase : public LumoTest {
 protected:
  TranslateBase() { dst = dravin_env_utils_create(t.env, &dst_cmps); }
  // The environment and the compile structure created with it are handed back together.
  ~TranslateBase() override { dravin_env_utils_destroy(dst, dst_cmps); }

  // The environment passed must be the one the node lives in, as its printer does the work.
  static std::string text(TarvoEnv_ptr env, node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    // Copied before the release, because the printed string is heap memory owned by the caller.
    std::string r = s;
    free(s);
    return r;
  }
  node_ptr dst_atom(const char* name)
  {
    // An atom holds a pointer to an interned string, so the name must come from the string manager
    // of dst; the one of t.env would give another pointer and hence another node.
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(dst, ENV_STRING_MGR);
    return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(dst, ENV_NODE_MGR), ATOM,
                             NODE_PTR(UStringMgr_find_string(strings, name)), nullptr);
  }

  TarvoEnv_ptr dst = nullptr;
  cmp_struct_ptr dst_cmps = nullptr;
};

// Recomputing the per-variable constraints of a hierarchy keeps the
// assignments of its assignment section: machines built from it read them
// there.
TEST_F(TranslateBase, RecomputedVariableConstraintsKeepTheAssignments)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);
  node_ptr x = t.find(DOT, nullptr, t.atom("x"));
  node_ptr nx = t.find(NEXT, x, nullptr), ix = t.find(SMALLINIT, x, nullptr);
  // Stands for init(x) := 0 and next(x) := 1.
  node_ptr body = t.find(AND, t.find(EQDEF, ix, t.num(0)), t.find(EQDEF, nx, t.num(1)));
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  FlatHierarchy_set_assign(fh, NodeMgr_cons(nodes, NodeMgr_cons(nodes, nullptr, body), nullptr));
  // Only the init assignment is entered by hand. The lookup of next(x) further down can succeed
  // only if the recomputation reads the assignment section.
  FlatHierarchy_insert_assign(fh, ix, t.num(0));
  dravin_translate_utils_calc_var_cons(fh);
  EXPECT_EQ(FlatHierarchy_lookup_assign(fh, ix), t.num(0));
  EXPECT_EQ(FlatHierarchy_lookup_assign(fh, nx), t.num(1));
  FlatHierarchy_destroy(fh);
}

TEST_F(TranslateBase, PortedExpressionsAreSharedNodesOfTheDestination)
{
  // p.x + 3 < 1/2 & w = 0ud4_5 & !FALSE, with an array element and a bit.
  node_ptr px = t.find(DOT, t.atom("p"), t.atom("x"));
  // A fraction node carries its literal as an interned string, so porting has to move the string
  // as well as the node.
  node_ptr frac = t.find(NUMBER_FRAC, NODE_PTR(UStringMgr_find_string(
                                          (UStringMgr_ptr)TarvoEnv_get_value(t.env, ENV_STRING_MGR), "f'1/2")));
  node_ptr e = t.find(AND, t.find(LT, t.find(PLUS, px, t.num(3)), frac),
                      t.find(AND, t.find(EQUAL, t.atom("w"), t.uw(5, 4)),
                             t.find(NOT, t.find(ARRAY, t.atom("a"), t.num(1)))));
  node_ptr ported = E2E_port_node(t.env, dst, e);
  // Text is compared because the two trees share no nodes.
  EXPECT_EQ(text(dst, ported), text(t.env, e));
  // A second port finds the existing nodes, so the same pointer comes back.
  EXPECT_EQ(E2E_port_node(t.env, dst, e), ported);
  // The path goes from AND to LT to PLUS and ends at p.x, which must be the very node dst finds
  // for that name.
  EXPECT_EQ(car(car(car(ported))), NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(dst, ENV_NODE_MGR), DOT,
                                                          dst_atom("p"), dst_atom("x")));
  EXPECT_EQ(E2E_port_node(t.env, dst, nullptr), nullptr);
  // A private source node comes back shared.
  node_ptr priv = NodeMgr_new_node(t.nodes(), DOT, t.atom("p"), t.atom("x"));
  // new_node bypasses sharing in the source, yet the port ends at the p.x node already in dst.
  EXPECT_EQ(E2E_port_node(t.env, dst, priv), car(car(car(ported))));
}

TEST_F(TranslateBase, SymbolTableCopyKeepsKindsTypesAndLayers)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "L1", SYMB_LAYER_POS_BOTTOM);
  SymbTable_layer_add_to_class(st, "L1", "Model Class");
  node_ptr values = t.find(CONS, t.atom("on"), t.find(CONS, t.atom("off"), nullptr));
  // The enum values are declared as constants in their own right, which the check on "on" relies
  // on after the copy.
  SymbLayer_declare_constant(layer, t.atom("on"));
  SymbLayer_declare_constant(layer, t.atom("off"));
  SymbLayer_declare_state_var(layer, t.atom("m"), SymbType_create(t.env, SYMB_TYPE_ENUM, values));
  SymbLayer_declare_input_var(layer, t.atom("i"), SymbType_create(t.env, SYMB_TYPE_INTEGER, nullptr));
  SymbLayer_declare_frozen_var(layer, t.atom("k"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbLayer_declare_define(layer, t.atom("d"), nullptr, t.find(EQUAL, t.atom("m"), t.atom("on")));
  SymbLayer_declare_state_var(layer, t.atom("skipped"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));

  auto dst_st = (SymbTable_ptr)TarvoEnv_get_value(dst, ENV_SYMB_TABLE);
  // Symbols in this set are left out of the copy; the set stays the test's to release.
  Set_t skip = Set_MakeSingleton((Set_Element_t)t.atom("skipped"));
  E2E_copy_table(st, dst_st, nullptr, skip);
  Set_ReleaseSet(skip);
  ASSERT_NE(SymbTable_get_layer(dst_st, "L1"), nullptr);
  EXPECT_TRUE(SymbTable_is_layer_in_class(dst_st, "L1", "Model Class"));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(dst_st, dst_atom("m")));
  EXPECT_TRUE(SymbTable_is_symbol_input_var(dst_st, dst_atom("i")));
  EXPECT_TRUE(SymbTable_is_symbol_frozen_var(dst_st, dst_atom("k")));
  EXPECT_TRUE(SymbTable_is_symbol_constant(dst_st, dst_atom("on")));
  EXPECT_TRUE(SymbTable_is_symbol_define(dst_st, dst_atom("d")));
  EXPECT_FALSE(SymbTable_is_symbol_declared(dst_st, dst_atom("skipped")));
  SymbType_ptr type = SymbTable_get_var_type(dst_st, dst_atom("m"));
  ASSERT_TRUE(SymbType_is_enum(type));
  // The value list was rebuilt from nodes of dst, so it is compared as text.
  EXPECT_EQ(text(dst, SymbType_get_enum_type_values(type)), text(t.env, values));
  EXPECT_TRUE(SymbType_is_integer(SymbTable_get_var_type(dst_st, dst_atom("i"))));
  // Copying again changes nothing and does not fail on declared symbols.
  E2E_copy_table(st, dst_st, nullptr, nullptr);
  // The second call had no skip set: symbols already present were passed over and the one held
  // back before is now declared.
  EXPECT_TRUE(SymbTable_is_symbol_state_var(dst_st, dst_atom("skipped")));
}

TEST_F(TranslateBase, PlainMapPairsAndReplacement)
{
  // A map keeps a forward table from source to destination and a backward one, and the steps below
  // show that they can differ.
  DravinTranslateMap_ptr m = DravinTranslateMap_create();
  Vector_ptr empty = DravinTranslateMap_get_obj_vec(m, DRAVIN_MAP_SYMBOLS, false);
  EXPECT_EQ(empty->size, 0u);
  // The vector is handed to the caller, even when empty.
  Vector_destroy(empty);
  node_ptr a = t.atom("a");
  DravinTranslateMap_add_symb_bijection(m, a, t.atom("a1"));
  // Overwrites the forward entry of a and adds a backward entry for a2, so a1 and a2 now both lead
  // back to a.
  DravinTranslateMap_add_symb_bijection(m, a, t.atom("a2"));
  EXPECT_EQ(DravinTranslateMap_get_dst_symbol(m, a), t.atom("a2"));
  // The old destination stays in the backward table until removed.
  EXPECT_EQ(DravinTranslateMap_get_src_symbol(m, t.atom("a1")), a);
  // Drops the forward entry of a and the backward entry of a1, each by its own key. The forward
  // entry held a2 by then, so a has no destination left while a2 still leads back to a.
  DravinTranslateMap_remove_symb_bijection(m, a, t.atom("a1"));
  EXPECT_EQ(DravinTranslateMap_get_src_symbol(m, t.atom("a1")), nullptr);
  EXPECT_EQ(DravinTranslateMap_get_dst_symbol(m, a), nullptr);
  EXPECT_EQ(DravinTranslateMap_get_src_symbol(m, t.atom("a2")), a);

  // Mapped symbols are replaced (also a whole DOT name), others stay.
  DravinTranslateMap_add_symb_bijection(m, t.find(DOT, t.atom("p"), t.atom("x")), t.atom("px"));
  // Gives a a forward entry again, which the replacement below needs.
  DravinTranslateMap_add_symb_bijection(m, a, t.atom("b"));
  node_ptr e = t.find(AND, t.find(DOT, t.atom("p"), t.atom("x")), t.find(OR, a, t.atom("c")));
  // p.x is matched as a whole before its parts, a becomes b, and c has no entry and is kept; the
  // result is built in dst.
  EXPECT_EQ(text(dst, DravinTranslateMap_trans_expr(m, t.env, dst, e)), "(px & (b | c))");

  DravinTranslateMap_ptr flat = DravinTranslateMap_copy_assoc(m);
  // The copy is a map of its own and is destroyed apart from m.
  EXPECT_EQ(DravinTranslateMap_get_dst_symbol(flat, a), t.atom("b"));
  DravinTranslateMap_destroy(flat);
  DravinTranslateMap_ptr none = DravinTranslateMap_create();
  DravinTranslateMap_ptr flat_none = DravinTranslateMap_copy_assoc(none);
  Vector_ptr keys = DravinTranslateMap_get_obj_vec(flat_none, DRAVIN_MAP_PROPS, false);
  EXPECT_EQ(keys->size, 0u);
  Vector_destroy(keys);
  DravinTranslateMap_destroy(flat_none);
  DravinTranslateMap_destroy(none);
  DravinTranslateMap_destroy(m);
}

// A step that renames x to x' and copies properties into its destination.
struct RenameStep : DravinTranslateBase_TAG {
  // Returned by the step's is_dst_abstract hook, so a test can switch the answer at any time.
  bool abstract = false;
};

Prop_ptr rename_trans_prop(DravinTranslateBase_ptr self, Prop_ptr prop)
{
  // The map doubles as a memory: a property seen before gets its earlier copy, so repeated
  // requests create no second one.
  Prop_ptr known = DravinTranslateMap_get_dst_prop(self->map, prop);
  if (known != nullptr) return known;
  Prop_ptr copy = dravin_env_utils_copy_prop(self->src_env, self->dst_env, prop);
  DravinTranslateMap_add_prop_bijection(self->map, prop, copy);
  return copy;
}
// The cast holds because rename_step installs this hook on RenameStep objects alone.
bool rename_abstract(DravinTranslateBase_ptr self) { return ((RenameStep*)self)->abstract; }
void rename_finalize(Object_ptr o, void*)
{
  // The base contents are released while the object still exists; the delete then uses the real
  // type, matching the new in rename_step.
  dravin_translate_base_deinit(DRAVIN_TRANSLATE_BASE(o));
  delete (RenameStep*)o;
}

RenameStep* rename_step(TarvoEnv_ptr src)
{
  auto s = new RenameStep();
  dravin_translate_base_init(s, src, nullptr, nullptr, true);
  // The hooks are set after the base init so that the init cannot overwrite them.
  s->trans_prop = rename_trans_prop;
  s->is_dst_abstract = rename_abstract;
  s->finalize = rename_finalize;
  return s;
}

TEST_F(TranslateBase, CompositeChainsMapsAndProperties)
{
  RenameStep* s1 = rename_step(t.env);
  // The second step starts in the environment where the first one ends, which is what makes them a
  // chain.
  RenameStep* s2 = rename_step(DravinTranslateBase_get_dst_env(s1));
  // An untranslated step with a destination environment has no model yet.
  EXPECT_EQ(DravinTranslateBase_get_dst_model(s1), nullptr);
  node_ptr x = t.atom("x");
  node_ptr y = t.atom("y");
  // All names are atoms of t.env, so x1 as a destination in the first map and x1 as a key in the
  // second are the same pointer.
  DravinTranslateMap_add_symb_bijection(s1->map, x, t.atom("x1"));
  DravinTranslateMap_add_symb_bijection(s1->map, y, t.atom("y1"));
  DravinTranslateMap_add_symb_bijection(s2->map, t.atom("x1"), t.atom("x2"));
  // y is dropped by the second step.
  Olist_ptr steps = Olist_create();
  // List order is the order of application.
  Olist_append(steps, s1);
  Olist_append(steps, s2);
  DravinTranslateComp_ptr c = DravinTranslateComp_create(steps);
  // The composite goes on working without the list it was created from.
  Olist_destroy(steps);
  auto cb = DRAVIN_TRANSLATE_BASE(c);
  DravinTranslateMap_ptr cm = DravinTranslateBase_get_map(cb);
  // Goes x to x1 to x2; the next check walks the same way back.
  EXPECT_EQ(DravinTranslateMap_get_dst_symbol(cm, x), t.atom("x2"));
  EXPECT_EQ(DravinTranslateMap_get_src_symbol(cm, t.atom("x2")), x);
  EXPECT_EQ(DravinTranslateMap_get_dst_symbol(cm, y), nullptr);
  // Looks into the forward table directly: the failed lookup of y has left no entry behind.
  EXPECT_EQ(find_assoc(cm->s2d[DRAVIN_MAP_SYMBOLS], y), nullptr);
  // Flattening yields one pair per key of the first map: y's chain ends.
  DravinTranslateMap_ptr flat = DravinTranslateMap_copy_assoc(cm);
  EXPECT_EQ(DravinTranslateMap_get_dst_symbol(flat, x), t.atom("x2"));
  EXPECT_EQ(DravinTranslateMap_get_dst_symbol(flat, y), nullptr);
  DravinTranslateMap_destroy(flat);
  EXPECT_EQ(DravinTranslateBase_get_src_env(cb), t.env);
  // The source comes from the first step and the destination from the last.
  EXPECT_EQ(DravinTranslateBase_get_dst_env(cb), DravinTranslateBase_get_dst_env(s2));
  EXPECT_FALSE(DravinTranslateBase_is_dst_abstract(cb));
  s2->abstract = true;
  // One abstract step is enough, and the composite asks its steps at the time of the call, since
  // the flag changed after it was created.
  EXPECT_TRUE(DravinTranslateBase_is_dst_abstract(cb));

  // A property goes through both steps; asking again gives the same one.
  Prop_ptr p = Prop_create_partial(t.env, t.find(NOT, x), Prop_Ltl);
  Prop_set_name(p, t.atom("spec1"));
  Prop_ptr d = DravinTranslateBase_trans_prop(cb, p);
  EXPECT_EQ(Prop_get_env(d), DravinTranslateBase_get_dst_env(s2));
  EXPECT_EQ(text(Prop_get_env(d), Prop_get_name(d)), "spec1");
  // Asking twice must not copy twice.
  EXPECT_EQ(DravinTranslateBase_trans_prop(cb, p), d);
  // Going back crosses both steps too, from the copy in the last environment to the original.
  EXPECT_EQ(DravinTranslateMap_get_src_prop(cm, d), p);
  // Leaves the steps alive; they are destroyed separately below.
  DravinTranslateComp_destroy(c);
  // Each step destroys the destination properties it made.
  DravinTranslateBase_destroy(s2);
  DravinTranslateBase_destroy(s1);
  // The source property was made by the test, and no step releases it.
  Prop_destroy(p);
}

// Empty tables give empty vectors, and flattening an empty map gives an
// empty map, for every kind.
TEST_F(TranslateBase, EmptyMapsGiveEmptyVectors)
{
  DravinTranslateMap_ptr none = DravinTranslateMap_create();
  DravinTranslateMap_ptr flat = DravinTranslateMap_copy_assoc(none);
  for (int kind : {DRAVIN_MAP_SYMBOLS, DRAVIN_MAP_PROPS, DRAVIN_MAP_TRACES}) {
    for (DravinTranslateMap_ptr m : {none, flat}) {
      // False asks for the keys, true for the values; with three kinds and two maps that makes
      // twelve vectors.
      for (bool values : {false, true}) {
        Vector_ptr v = DravinTranslateMap_get_obj_vec(m, kind, values);
        EXPECT_EQ(v->size, 0u) << kind;
        Vector_destroy(v);
      }
    }
  }
  DravinTranslateMap_destroy(flat);
  DravinTranslateMap_destroy(none);
}

// A destination property registered in the destination's database belongs
// to the database: the step leaves it to it (destroying it as well would
// free it twice when the database goes with the destination environment).
TEST_F(TranslateBase, RegisteredDestinationPropertiesBelongToTheDatabase)
{
  RenameStep* s = rename_step(t.env);
  TarvoEnv_ptr d_env = DravinTranslateBase_get_dst_env(s);
  ASSERT_TRUE(TarvoEnv_has_value(d_env, ENV_PROP_DB));
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(d_env, ENV_PROP_DB);
  Prop_ptr p = Prop_create_partial(t.env, t.find(NOT, t.atom("x")), Prop_Ltl);
  // The copy of q stays unregistered, so the step meets both cases on destruction: one copy left
  // to the database and one it must release itself.
  Prop_ptr q = Prop_create_partial(t.env, t.atom("x"), Prop_Invar);
  Prop_ptr dp = DravinTranslateBase_trans_prop(s, p);
  DravinTranslateBase_trans_prop(s, q);
  ASSERT_GE(PropDbAccessor_add(db, dp), 0);
  EXPECT_TRUE(PropDbAccessor_is_prop_registered(db, dp));
  // The check lies in this call, as a property freed twice would show here.
  DravinTranslateBase_destroy(s);
  Prop_destroy(p);
  Prop_destroy(q);
}

TEST_F(TranslateBase, SyncVectorsMoveBetweenEnvironments)
{
  // Two alternatives are built: one with the pair of p and e = a, and an empty one that must
  // survive the move.
  Olist_ptr vec = Olist_create();
  Olist_ptr alt = Olist_create();
  Olist_append(alt, Pair_create(t.atom("p"), t.find(EQUAL, t.atom("e"), t.atom("a"))));
  Olist_append(vec, alt);
  Olist_append(vec, Olist_create());
  Olist_ptr moved = dravin_env_utils_sync_vec_change_env(t.env, dst, vec);
  ASSERT_EQ(Olist_get_size(moved), 2);
  auto moved_alt = (Olist_ptr)Oiter_element(Olist_first(moved));
  auto pair = (Pair_ptr)Oiter_element(Olist_first(moved_alt));
  // The first half of a pair is ported like the second, so it is the shared atom of dst.
  EXPECT_EQ(Pair_get_first(pair), dst_atom("p"));
  EXPECT_EQ(text(dst, (node_ptr)Pair_get_second(pair)), "e = a");
  // Both vectors are released down to their pairs, which works because the move made new pairs and
  // lists instead of reusing those of vec.
  for (Olist_ptr v : {vec, moved}) {
    for (Oiter it = Olist_first(v); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto a = (Olist_ptr)Oiter_element(it);
      for (Oiter p = Olist_first(a); !Oiter_is_end(p); p = Oiter_next(p)) Pair_destroy((Pair_ptr)Oiter_element(p));
      Olist_destroy(a);
    }
    Olist_destroy(v);
  }
  Olist_ptr empty = Olist_create();
  Olist_ptr moved_empty = dravin_env_utils_sync_vec_change_env(t.env, dst, empty);
  EXPECT_EQ(Olist_get_size(moved_empty), 0);
  Olist_destroy(empty);
  Olist_destroy(moved_empty);
}

}  // namespace

namespace {

TEST_F(TranslateBase, SecondaryEnvironmentIsReplacedByAFreshOne)
{
  // The global compile structure must be the same after the resets, although each reset sets up
  // another one for the secondary environment.
  cmp_struct_ptr before = cmps;
  dravin_env_utils_reset(t.env, "test_env", "test_cmps");
  auto first = (TarvoEnv_ptr)TarvoEnv_get_value(t.env, "test_env");
  ASSERT_NE(first, nullptr);
  // The second reset meets an existing environment under the same keys. The old and new addresses
  // are not compared, since an allocator may hand out the same address again.
  dravin_env_utils_reset(t.env, "test_env", "test_cmps");
  auto second = (TarvoEnv_ptr)TarvoEnv_get_value(t.env, "test_env");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(cmps, before);
  // Both values are taken out of t.env as they are destroyed, so no key is left pointing to
  // released memory.
  dravin_env_utils_destroy((TarvoEnv_ptr)TarvoEnv_remove_value(t.env, "test_env"),
                           (cmp_struct_ptr)TarvoEnv_remove_value(t.env, "test_cmps"));
}

}  // namespace

namespace {

// The bare base stops at its pure operations; a map kind out of range is
// an impossible case.
TEST_F(TranslateBase, PureOperationsAndBadKindsStop)
{
  DravinTranslateBase_ptr bare = DravinTranslateBase_create(t.env, nullptr, nullptr);
  // The base has a destination environment even here, but no model, because nothing has been
  // translated.
  EXPECT_NE(DravinTranslateBase_get_dst_env(bare), nullptr);
  EXPECT_EQ(DravinTranslateBase_get_dst_model(bare), nullptr);
  // (the internal error goes to the fixture's error stream)
  EXPECT_EXIT(DravinTranslateBase_translate(bare), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(DravinTranslateBase_is_dst_abstract(bare), ::testing::ExitedWithCode(1), "");
  // The exit code tells the cases apart: 1 for an operation the base does not implement, 4 for a
  // place that must not be reached.
  EXPECT_EXIT(DravinTranslateMap_get_dst(DravinTranslateBase_get_map(bare), t.atom("x"), 3),
              ::testing::ExitedWithCode(4), "reached invalid code");
  // Bare options have no copy of their own: only a subclass knows its fields.
  DravinTranslateOpt_ptr opt = DravinTranslateOpt_create();
  EXPECT_EXIT(Object_copy(OBJECT(opt)), ::testing::ExitedWithCode(4), "reached invalid code");
  DravinTranslateOpt_destroy(opt);
  DravinTranslateBase_destroy(bare);
}

}  // namespace
