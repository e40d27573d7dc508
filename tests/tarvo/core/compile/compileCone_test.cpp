// Dependencies and cones of small models: tables of formulas with the
// expected variable sets.
#include <string>

#include "flatten_fixture.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/dependency/DependencyBase.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/node/psl/psl_symbols.h"

namespace {

struct ConeTest : FlattenFixture {
  void SetUp() override
  {
    ASSERT_EQ(load(R"(
MODULE main
VAR x : 0..3; y : 0..3; z : boolean; lone : boolean; arr : array 0..3 of boolean; w : boolean;
IVAR i : boolean;
FROZENVAR f : boolean;
DEFINE d := x + y; dd := d; ready_now := z & i;
ASSIGN
  next(x) := y;
  next(y) := x;
  init(z) := f;
TRANS next(w) = arr[1] | !w
INVAR z -> f
)"), 0) << errors;
  }
  std::string deps(const char* text, int filter = VFT_CNIF, bool preserve = false)
  {
    Set_t s = Formula_GetDependenciesByType(st(), parse_expr(text), nullptr, filter, preserve);
    std::string r = names(s);
    Set_ReleaseSet(s);
    return r;
  }
  std::string cone(std::initializer_list<const char*> vars)
  {
    Set_t v = Set_MakeEmpty();
    for (const char* n : vars) v = Set_AddMember(v, var(n));
    Set_t c = ComputeCOI(st(), fh(), v);
    std::string r = names(c);
    Set_ReleaseSet(c);
    Set_ReleaseSet(v);
    return r;
  }
};

TEST_F(ConeTest, DependenciesByFilter)
{
  struct Case {
    const char* formula;
    int filter;
    bool preserve;
    const char* expected;
  } cases[] = {
      {"x = 1 & z", VFT_CNIF, false, "{x, z}"},
      {"next(x) = 1", VFT_CURRENT, false, "{}"},
      {"next(x) = 1", VFT_NEXT, false, "{x}"},
      {"next(x) = y", VFT_CURRENT | VFT_NEXT, true, "{next(x), y}"},
      {"next(i) & f", VFT_CNIF, true, "{f, i}"},
      {"d > 2", VFT_CNIF, false, "{x, y}"},
      {"dd > 2", VFT_CNIF | VFT_DEFINE, false, "{d, dd, x, y}"},
      {"ready_now", VFT_INPUT, false, "{i}"},
      {"arr[2] | arr[x]", VFT_CNIF, false, "{arr[0], arr[1], arr[2], arr[3], x}"},
      {"f & x = 1", VFT_FROZEN, false, "{f}"},
  };
  for (const Case& c : cases) EXPECT_EQ(deps(c.formula, c.filter, c.preserve), c.expected) << c.formula;
  // A second question is answered from the memo and gives the same set.
  EXPECT_EQ(deps("d > 2"), "{x, y}");

  // PSL operators by the operands their structures hold: within!({z}, i)
  // {w}, the next_e family with its range, if-then-else.
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  auto mk = [&](int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes, type, l, r); };
  auto sere = [&](const char* e) { return mk(PSL_SEREBRACKETS, parse_expr(e), nullptr); };
  struct PslCase {
    node_ptr formula;
    const char* expected;
  } psl[] = {
      {mk(PSL_WITHIN_STRONG, mk(COMMA, sere("z"), parse_expr("i")), sere("w")), "{i, w, z}"},
      {mk(PSL_NEXT_E, parse_expr("x = 1"), mk(COLON, mk(PSL_RANGE, parse_expr("1"), parse_expr("2")), nullptr)), "{x}"},
      {mk(PSL_ITE, mk(COLON, parse_expr("z"), parse_expr("w")), parse_expr("y = 2")), "{w, y, z}"},
      {mk(PSL_ALWAYS, mk(PSL_SUFFIX_OVERLAP, mk(COLON, sere("z"), parse_expr("f")), nullptr), nullptr), "{f, z}"},
  };
  for (const PslCase& c : psl) {
    Set_t d = Formula_GetDependencies(st(), c.formula, nullptr);
    EXPECT_EQ(names(d), c.expected) << node_get_type(c.formula);
    Set_ReleaseSet(d);
  }
}

// The environment's dependency master starts with the core walker; asking
// through the master or through the core walker answers as the public
// entry points, and a NULL formula has no dependencies.
TEST_F(ConeTest, DependencyMasterHoldsTheCoreWalker)
{
  DependencyPkg_init(t.env);
  node_ptr f = parse_expr("next(x) = y & d > 2");
  auto core = DEPENDENCY_BASE(walker_for(ENV_DEPENDENCY, "Dependency core", f));
  ASSERT_NE(core, nullptr);
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(t.env, ENV_DEPENDENCY);
  Set_t all = FormulaDependency_get_dependencies(master, st(), f, nullptr);
  EXPECT_EQ(names(all), "{x, y}");
  Set_ReleaseSet(all);
  Set_t timed = FormulaDependency_get_dependencies_by_type(master, st(), f, nullptr, VFT_NEXT, true);
  EXPECT_EQ(names(timed), "{next(x)}");
  Set_ReleaseSet(timed);
  Set_t by_walker = core->get_dependencies(core, st(), f, nullptr, VFT_CURRENT, false, -2, nullptr);
  EXPECT_EQ(names(by_walker), "{x, y}");
  Set_ReleaseSet(by_walker);
  Set_t none = FormulaDependency_get_dependencies(master, st(), nullptr, nullptr);
  EXPECT_TRUE(Set_IsEmpty(none));
  Set_ReleaseSet(none);
  // A master of one's own, the union over three formulas, the dispatch
  // and the dependencies of one resolved name (a define with its name).
  MasterNodeWalker_ptr own = FormulaDependency_create(t.env);
  Set_t three = FormulaDependency_formulae_get_dependencies(own, st(), parse_expr("z"), nullptr, parse_expr("f"));
  EXPECT_EQ(names(three), "{f, z}");
  Set_ReleaseSet(three);
  Set_t dispatched = formula_dependency_get_dependencies(own, st(), f, nullptr, VFT_CNIF, false, -2,
                                                         formula_dependency_get_hash(own, st()));
  EXPECT_EQ(names(dispatched), "{x, y}");
  Set_ReleaseSet(dispatched);
  Set_t of_define = formula_dependency_get_definition_dependencies(own, st(), var("dd"), VFT_CNIF | VFT_DEFINE, false,
                                                                   -2, nullptr);
  EXPECT_EQ(names(of_define), "{d, dd, x, y}");
  Set_ReleaseSet(of_define);
  FormulaDependency_destroy(own);
  // PSL nodes have a walker of their own after the core one: its answers
  // are those of the whole walk; the nodes that bind names or only shape a
  // repetition are refused.
  auto psl = DEPENDENCY_BASE(MasterNodeWalker_get_walker(master, "Dependency psl"));
  ASSERT_NE(psl, nullptr);
  node_ptr always = t.find(PSL_ALWAYS, t.find(AND, var("z"), t.find(PSL_SEREREPEATED, t.find(PSL_STAR, var("w")),
                                                                     t.num(2))),
                           nullptr);
  EXPECT_EQ(DEPENDENCY_BASE(master_node_walker_find_walker(master, always)), psl);
  Set_t via_psl = psl->get_dependencies(psl, st(), always, nullptr, VFT_CNIF, false, -2, nullptr);
  EXPECT_EQ(names(via_psl), "{w, z}");
  Set_ReleaseSet(via_psl);
  // A replicated property depends on its property only: the replicator
  // binds a name of its own.
  node_ptr replicated = t.find(PSL_REPLPROP, t.find(PSL_FORALL, t.atom("k"), t.find(SETIN, t.num(0), t.num(1))),
                               t.find(PSL_ALWAYS, var("z"), nullptr));
  Set_t of_property = Formula_GetDependencies(st(), replicated, nullptr);
  EXPECT_EQ(names(of_property), "{z}");
  Set_ReleaseSet(of_property);
  struct Refused {
    node_ptr formula;
    const char* text;
  } refused[] = {
      {t.find(PSL_FORALL, t.atom("k"), t.find(SETIN, t.num(0), t.num(1))),
       "\ndependency_psl_get_dependencies: Reached undefined connective (1009)\n"},
      {t.find(PSL_STAR, var("w"), nullptr), "\ndependency_psl_get_dependencies: Reached undefined connective (1053)\n"},
      {t.find(AND, var("z"), t.find(BOOLEAN, nullptr, nullptr)),
       "\ndependency_core_get_dependencies: Reached undefined connective (145)\n"},
  };
  for (const Refused& r : refused) {
    EXPECT_TRUE(t.fails([&] { Set_ReleaseSet(Formula_GetDependencies(st(), r.formula, nullptr)); })) << r.text;
    EXPECT_EQ(t.take_err(), r.text);
  }
  DependencyPkg_quit(t.env);
  EXPECT_FALSE(TarvoEnv_has_value(t.env, ENV_DEPENDENCY));
}

// The memo is the table's "fdh" hash, keyed by (formula, context, filter,
// time flag, time): a define's entry is keyed without context, a value is
// a frozen set or a marker, stored as it is; a walker looks the key up
// before computing, and a node out of its range goes to its master.
TEST_F(ConeTest, DependencyMemoIsKeyedByFiveParts)
{
  DependencyPkg_init(t.env);
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(t.env, ENV_DEPENDENCY);
  hash_ptr cache = formula_dependency_get_hash(master, st());
  EXPECT_EQ(deps("dd > 2", VFT_CNIF | VFT_DEFINE), "{d, dd, x, y}");
  Tuple5_TAG key;
  formula_dependency_mk_hash_key(var("dd"), nullptr, VFT_CNIF | VFT_DEFINE, false, -2, &key);
  EXPECT_TRUE(Tuple5_is_freezed(&key));
  auto dd = (Set_t)formula_dependency_lookup_hash(cache, &key);
  ASSERT_NE(dd, nullptr);
  EXPECT_TRUE(Set_IsFrozen(dd));
  EXPECT_EQ(names(dd), "{d, dd, x, y}");
  // Another filter, another time: other keys, not asked yet.
  formula_dependency_mk_hash_key(var("dd"), nullptr, VFT_CNIF, false, -2, &key);
  EXPECT_EQ(formula_dependency_lookup_hash(cache, &key), nullptr);
  formula_dependency_mk_hash_key(var("dd"), nullptr, VFT_CNIF | VFT_DEFINE, false, -1, &key);
  EXPECT_EQ(formula_dependency_lookup_hash(cache, &key), nullptr);
  // Of one name through the dispatch of a master of one's own: the define
  // keyed in the cache given.
  MasterNodeWalker_ptr own = FormulaDependency_create(t.env);
  Set_t of_d = formula_dependency_get_definition_dependencies(own, st(), var("d"), VFT_CNIF, true, -1, cache);
  EXPECT_EQ(names(of_d), "{next(x), next(y)}");
  Set_ReleaseSet(of_d);
  formula_dependency_mk_hash_key(var("d"), nullptr, VFT_CNIF, true, -1, &key);
  EXPECT_NE(formula_dependency_lookup_hash(cache, &key), nullptr);
  FormulaDependency_destroy(own);
  // Stored as given: a marker stays a marker, a set becomes a frozen copy,
  // and storing under a key already there changes only the value.
  node_ptr lone = var("lone");
  formula_dependency_mk_hash_key(lone, nullptr, VFT_CNIF, false, -2, &key);
  Set_t fake = Set_MakeSingleton(var("w"));
  formula_dependency_insert_hash(cache, &key, fake);
  auto stored = (Set_t)formula_dependency_lookup_hash(cache, &key);
  EXPECT_TRUE(Set_IsFrozen(stored) && !Set_IsFrozen(fake));
  const int entries = st_count(cache);
  formula_dependency_close_define_hash(cache, &key, DEPENDENCY_MEMO_EMPTY);
  EXPECT_EQ(st_count(cache), entries);
  EXPECT_EQ(formula_dependency_lookup_hash(cache, &key), (node_ptr)DEPENDENCY_MEMO_EMPTY);
  formula_dependency_close_define_hash(cache, &key, fake);
  Set_ReleaseSet(fake);
  // The walker answers from the memo before computing (here the stored
  // set, not the variable); the PSL walker hands a core node to the master.
  auto core = DEPENDENCY_BASE(MasterNodeWalker_get_walker(master, "Dependency core"));
  auto psl = DEPENDENCY_BASE(MasterNodeWalker_get_walker(master, "Dependency psl"));
  Set_t memo = dependency_base_throw_get_dependencies(core, st(), lone, nullptr, VFT_CNIF, false, -2, cache);
  EXPECT_EQ(names(memo), "{w}");
  Set_ReleaseSet(memo);
  Set_t handed = dependency_base_throw_get_dependencies(psl, st(), t.find(AND, var("x"), var("z")), nullptr,
                                                        VFT_CNIF, false, -2, cache);
  EXPECT_EQ(names(handed), "{x, z}");
  Set_ReleaseSet(handed);
  // Removing a symbol clears the memo.
  SymbLayer_ptr layer = SymbTable_create_layer(st(), "gone", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(layer, var("gone"), SymbTablePkg_boolean_type(t.env));
  SymbTable_remove_layer(st(), layer);
  EXPECT_EQ(st_count(cache), 0);
  EXPECT_EQ(deps("lone"), "{lone}");
  DependencyPkg_quit(t.env);
}

TEST_F(ConeTest, ConesFollowAssignmentsAndConstraints)
{
  struct Case {
    std::initializer_list<const char*> vars;
    const char* expected;
  } cases[] = {
      {{"lone"}, "{lone}"},
      {{"x"}, "{x, y}"},
      {{"y"}, "{x, y}"},
      {{"z"}, "{f, z}"},
      {{"w"}, "{arr[1], w}"},
      {{"lone", "x"}, "{lone, x, y}"},
  };
  for (const Case& c : cases) EXPECT_EQ(cone(c.vars), c.expected);
}

// A variable declared after the first cone question (a monitor of a
// rewritten property, say) still gets the cone of its assignments.
TEST_F(ConeTest, VariablesDeclaredLaterHaveTheirCones)
{
  EXPECT_EQ(cone({"x"}), "{x, y}");
  SymbLayer_ptr layer = SymbTable_create_layer(st(), "later", SYMB_LAYER_POS_BOTTOM);
  node_ptr m = var("m");
  SymbLayer_declare_state_var(layer, m, SymbTablePkg_boolean_type(t.env));
  FlatHierarchy_add_var(fh(), m);
  FlatHierarchy_insert_assign(fh(), t.find(NEXT, m, nullptr), parse_expr("x = 1"));
  EXPECT_EQ(cone({"m"}), "{m, x, y}");
  EXPECT_EQ(cone({"m", "lone"}), "{lone, m, x, y}");
}

TEST_F(ConeTest, BoundedCones)
{
  bool reached = true;
  Set_t s = ComputeCOIFixpoint(st(), fh(), parse_expr("w"), 0, &reached);
  EXPECT_EQ(names(s), "{w}");
  EXPECT_FALSE(reached);
  Set_ReleaseSet(s);
  s = ComputeCOIFixpoint(st(), fh(), parse_expr("w"), 5, &reached);
  EXPECT_EQ(names(s), "{arr[1], w}");
  EXPECT_TRUE(reached);
  Set_ReleaseSet(s);
  s = ComputeCOIFixpoint(st(), fh(), parse_expr("TRUE"), 0, &reached);
  EXPECT_TRUE(reached);
  Set_ReleaseSet(s);
  // The complete cone leaves the flag as it was.
  reached = false;
  s = ComputeCOIFixpoint(st(), fh(), parse_expr("w"), -1, &reached);
  EXPECT_EQ(names(s), "{arr[1], w}");
  EXPECT_FALSE(reached);
  Set_ReleaseSet(s);
}

TEST_F(ConeTest, ConstantsOfFormulas)
{
  TearDownModel();
  ASSERT_EQ(load("MODULE main\nVAR x : 0..5; s : {ready, busy};\nDEFINE k := 4;\n"), 0) << errors;
  node_ptr f = parse_expr("x = 3 & s = ready | x = k");
  Set_t c = Formula_GetConstants(st(), f, nullptr);
  EXPECT_EQ(names(c), "{3, 4, ready}");
  Set_ReleaseSet(c);
  // Every sub-formula with constants is memoised under CONTEXT(context, it);
  // a lone variable (no constants) is not stored, and a second call answers
  // from the memo.
  NodeMgr_ptr nm = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  hash_ptr memo = compile_cone_get_handled_hash(st(), "cccoh");
  EXPECT_NE(find_assoc(memo, NodeMgr_find_node(nm, CONTEXT, nullptr, f)), nullptr);
  EXPECT_NE(find_assoc(memo, NodeMgr_find_node(nm, CONTEXT, nullptr, car(car(f)))), nullptr);
  EXPECT_EQ(find_assoc(memo, NodeMgr_find_node(nm, CONTEXT, nullptr, car(car(car(f))))), nullptr);
  c = Formula_GetConstants(st(), f, nullptr);
  EXPECT_EQ(names(c), "{3, 4, ready}");
  Set_ReleaseSet(c);

  // A PSL property: always ({x = 3} |-> next_e[1..2](s = busy)), a range
  // bound contributing nothing.
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(t.env, ENV_NODE_MGR);
  auto mk = [&](int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes, type, l, r); };
  node_ptr range = mk(PSL_RANGE, parse_expr("1"), parse_expr("2"));
  node_ptr next = mk(PSL_NEXT_E, parse_expr("s = busy"), mk(COLON, range, nullptr));
  node_ptr sere = mk(PSL_SEREBRACKETS, parse_expr("x = 3"), nullptr);
  node_ptr prop = mk(PSL_ALWAYS, mk(PSL_SUFFIX_OVERLAP, mk(COLON, sere, next), nullptr), nullptr);
  c = Formula_GetConstants(st(), prop, nullptr);
  EXPECT_EQ(names(c), "{3, busy}");
  Set_ReleaseSet(c);
}

TEST_F(ConeTest, MemoHashesByKey)
{
  for (const char* key : {"cc0h", "ccch", "cccoh", "ccdh"}) {
    EXPECT_NE(compile_cone_get_handled_hash(st(), key), nullptr) << key;
    EXPECT_EQ(compile_cone_get_handled_hash(st(), key), compile_cone_get_handled_hash(st(), key)) << key;
  }
  EXPECT_EXIT(compile_cone_get_handled_hash(st(), "cone"), testing::ExitedWithCode(4), "reached invalid code");
}

}  // namespace
