// Iteration bounds, the shapes of parametric nodes, parametric connections
// and contracts, and the parameter utilities of parametric architectures.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/IterationBound.h"
#include "zelk/core/parser/ParamNodes.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/zelk_fixture.h"

namespace {

struct ParamTest : ::testing::Test {
  ZelkEnv t;
  ~ParamTest() override
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
  }

  // cons(R1(lo, i), R2(i, hi)).
  node_ptr bound(int r1, node_ptr lo, const char* i, int r2, node_ptr hi)
  {
    return t.find(CONS, t.find(r1, lo, t.atom(i)), t.find(r2, t.atom(i), hi));
  }
  std::string printed(const std::function<void(FILE*)>& print)
  {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    print(f);
    fclose(f);
    std::string s = buffer != nullptr ? buffer : "";
    free(buffer);
    return s;
  }
  std::vector<std::string> texts(node_ptr list)
  {
    std::vector<std::string> out;
    for (node_ptr l = list; l != nullptr; l = cdr(l)) out.push_back(t.text(car(l)));
    return out;
  }
  // The partially compiled specification (parametric items kept).
  ZelkComponent_ptr partial(const char* text, const char* component)
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
    spec = nullptr;
    if (ZelkParser_ReadJOVFromString(t.env, text, false) != 0) return nullptr;
    spec = ZelkCompile_compile_partial(ZelkSpec_create(t.env), zelk_parsed);
    return spec != nullptr ? ZelkSpec_get_component(spec, t.atom(component)) : nullptr;
  }

  ZelkSpec_ptr spec = nullptr;
};

const char* const kArray = R"(
COMPONENT System system
 INTERFACE
  PARAMETER n : integer;
  INPUT PORT req : boolean;
  INPUT PORT x : array(n) of boolean;
  INPUT PORT r : 0..n;
  CONTRACT c[i] (for all i, 0 <= i < n) if n > 1 assume : x[i]; guarantee : req;
 REFINEMENT
  SUB s : array(n) of Stage;
  CONNECTION s[i].i := x[i] for 0 <= i < n;
  CONNECTION s[i].j := req if n > 2 for 0 <= i < n;
  CONTRACT c REFINEDBY s[j].pass for 0 <= j < n;
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  INPUT PORT j : boolean;
  CONTRACT pass assume : TRUE; guarantee : i;
)";

ParamZelkConnection_ptr connection_at(ZelkComponent_ptr c, int index)
{
  Oiter it = Olist_first(ZelkComponent_get_param_connections(c));
  for (int k = 0; k < index; ++k) it = Oiter_next(it);
  return (ParamZelkConnection_ptr)Oiter_element(it);
}

void each_conn(ZelkComponent_ptr c, std::vector<ParamZelkConnection_ptr>& out)
{
  for (Oiter it = Olist_first(ZelkComponent_get_param_connections(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
    out.push_back((ParamZelkConnection_ptr)Oiter_element(it));
  }
}

TEST_F(ParamTest, BoundLimitsInstantiationAndExpansion)
{
  IterationBound_ptr b = IterationBound_create(t.env, bound(LT, t.num(0), "i", LE, t.num(3)));
  EXPECT_EQ(IterationBound_get_lower_bound(b), -1);
  EXPECT_FALSE(IterationBound_is_instantiated(b));  // limits not evaluated yet
  IterationBound_set_lower_bound(b, 1);
  IterationBound_set_upper_bound(b, 4);
  EXPECT_TRUE(IterationBound_is_instantiated(b));
  node_ptr p = t.find(ARRAY, t.atom("p"), t.atom("i"));
  // A single formula: its instances, last index first.
  node_ptr list = IterationBound_expand_formula(b, p);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"p[3]", "p[2]", "p[1]"}));
  free_list(t.nodes(), list);
  // A list: block by block, the last element's first, each block in
  // increasing index order; an element without the index stands for itself.
  node_ptr r = t.find(ARRAY, t.atom("r"), t.atom("i"));
  node_ptr three = NodeMgr_cons(t.nodes(), p, NodeMgr_cons(t.nodes(), t.atom("q"), NodeMgr_cons(t.nodes(), r, nullptr)));
  list = IterationBound_expand_formula(b, three);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"r[1]", "r[2]", "r[3]", "q", "p[1]", "p[2]", "p[3]"}));
  free_list(t.nodes(), list);
  free_list(t.nodes(), three);
  // No index: kept once, inside a list of its own, so that free_list on the
  // result releases a list cell and not the shared atom q.
  list = IterationBound_expand_formula(b, t.atom("q"));
  ASSERT_EQ(node_get_type(list), CONS);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"q"}));
  free_list(t.nodes(), list);
  IterationBound_ptr copy = IterationBound_copy(b);
  EXPECT_TRUE(IterationBound_is_instantiated(copy));
  IterationBound_set_index_var(copy, t.atom("k"));
  EXPECT_EQ(IterationBound_get_index_var(copy), t.atom("k"));
  EXPECT_EQ(IterationBound_get_index_var(b), t.atom("i"));
  EXPECT_EQ(printed([&](FILE* f) { IterationBound_print(copy, f); }), "0 < k <= 3");
  IterationBound_destroy(copy);
  IterationBound_destroy(b);

  // An upper bound still a parameter name is never instantiated.
  b = IterationBound_create(t.env, bound(LE, t.num(0), "i", LT, t.atom("n")));
  IterationBound_set_lower_bound(b, 0);
  IterationBound_set_upper_bound(b, 0);
  EXPECT_FALSE(IterationBound_is_instantiated(b));
  IterationBound_destroy(b);
  IterationBound_destroy(nullptr);
}

TEST_F(ParamTest, EmptyAndInvertedRangesAreReported)
{
  IterationBound_ptr b = IterationBound_create(t.env, bound(LE, t.num(2), "i", LT, t.num(2)));
  IterationBound_set_lower_bound(b, 2);
  IterationBound_set_upper_bound(b, 2);
  EXPECT_FALSE(t.fails([&] { IterationBound_check_instantiation(b); }));
  EXPECT_NE(t.take_err().find("iterator 'i' has lower bound equal 2, which is equal to the upper bound."),
            std::string::npos);
  IterationBound_set_lower_bound(b, 3);
  IterationBound_set_upper_bound(b, 1);
  EXPECT_TRUE(t.fails([&] { IterationBound_check_instantiation(b); }));
  EXPECT_NE(t.take_err().find("iterator 'i' has lower bound equal 3, which is greater than upper bound that is "
                              "equal to 1."),
            std::string::npos);
  IterationBound_destroy(b);
}

TEST_F(ParamTest, ParametricNodeShapes)
{
  node_ptr b = bound(LE, t.num(0), "i", LT, t.atom("n"));
  ParamNodes_check_cons_iteration_bound_instance(b);
  ParamNodes_check_iterative_node_instance(t.find(ZELK_BIG_OR, t.atom("p"), b));
  ParamNodes_check_param_refinedby_body_instance(ParamNodes_create_refinedby_body(t.nodes(), t.atom("s"), b,
                                                                                 t.atom("g")));
  ParamNodes_check_param_contract_header_instance(
      t.find(CONS, t.atom("c"), t.find(CONS, t.find(CONS, t.atom("i"), nullptr), b)));
  node_ptr port = ParamNodes_create_param_port(t.nodes(), t.port(ZELK_INPUT, "x", t.boolean_type()), nullptr);
  EXPECT_EQ(node_get_type(port), ZELK_PARAM_PORT);
  ParamNodes_check_param_port_instance(port);
  // A contract header with an index but no bound is not a header.
  EXPECT_DEATH(ParamNodes_check_param_contract_header_instance(
                   t.find(CONS, t.atom("c"), t.find(CONS, t.find(CONS, t.atom("i"), nullptr), nullptr))),
               "reached invalid code");
  EXPECT_DEATH(ParamNodes_check_cons_iteration_bound_instance(t.find(CONS, t.atom("i"), t.atom("n"))),
               "reached invalid code");
}

TEST_F(ParamTest, ConnectionQueriesAndPrinting)
{
  ZelkComponent_ptr sys = partial(kArray, "System");
  ASSERT_NE(sys, nullptr) << t.take_err();
  ParamZelkConnection_ptr k = connection_at(sys, 0);
  EXPECT_TRUE(ParamZelkConnection_has_iterators(k));
  EXPECT_TRUE(ParamZelkConnection_has_index_var(k, t.atom("i")));
  EXPECT_FALSE(ParamZelkConnection_has_index_var(k, t.atom("j")));
  EXPECT_TRUE(ParamZelkConnection_is_guard_true(k));
  EXPECT_FALSE(ParamZelkConnection_is_guard_false(k));
  IterationBound_ptr left = ParamZelkConnection_get_it_bound_from_left_side(k);  // s[i].i
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(IterationBound_get_index_var(left), t.atom("i"));
  EXPECT_EQ(ParamZelkConnection_get_it_bound_from_right_side(k), left);  // x[i]
  Olist_ptr l = ParamZelkConnection_get_non_instantiable_iter_bounds(k);
  EXPECT_EQ(Olist_get_size(l), 1);
  Olist_destroy(l);
  l = ParamZelkConnection_get_instantiable_iter_bounds(k);
  EXPECT_TRUE(Olist_is_empty(l));
  Olist_destroy(l);
  EXPECT_EQ(printed([&](FILE* f) { ParamZelkConnection_print(k, f); }), "CONNECTION s[i].i := x[i]  for 0 <= i < n;\n");
  EXPECT_EQ(printed([&](FILE* f) { ParamZelkConnection_print(connection_at(sys, 1), f); }),
            "CONNECTION s[i].j := req if (n > 2) for 0 <= i < n;\n");

  ParamZelkConnection_ptr c = ParamZelkConnection_copy(k);
  ParamZelkConnection_rename_index_var(c, t.atom("i"), t.atom("m"));
  EXPECT_EQ(printed([&](FILE* f) { ParamZelkConnection_print(c, f); }), "CONNECTION s[m].i := x[m]  for 0 <= m < n;\n");
  hash_ptr values = new_assoc();
  insert_assoc(values, t.atom("n"), t.num(2));
  ParamZelkConnection_assign_parameters(c, values);
  free_assoc(values);
  EXPECT_EQ(printed([&](FILE* f) { ParamZelkConnection_print(c, f); }), "CONNECTION s[m].i := x[m]  for 0 <= m < 2;\n");
  // The bound taken out stays whole for the one who holds it.
  IterationBound_ptr taken = ParamZelkConnection_get_it_bound_from_left_side(c);
  ASSERT_NE(taken, nullptr);
  ParamZelkConnection_remove_iteration_bound(c, t.atom("m"));
  EXPECT_FALSE(ParamZelkConnection_has_iterators(c));
  EXPECT_EQ(printed([&](FILE* f) { ParamZelkConnection_print(c, f); }), "CONNECTION s[m].i := x[m]  ;\n");
  EXPECT_EQ(printed([&](FILE* f) { IterationBound_print(taken, f); }), "0 <= m < 2");
  IterationBound_destroy(taken);
  ParamZelkConnection_destroy(c);

  // Normalizing writes the left side's line onto all three, constants too.
  ParamZelkConnection_ptr g = ParamZelkConnection_create(t.env, t.find(DOT, t.atom("s"), t.atom("j")), t.find(TRUEEXP),
                                                         t.find(FALSEEXP), nullptr);
  ParamZelkConnection_get_left_side(g)->lineno = 7;
  ParamZelkConnection_normalize(g);
  EXPECT_EQ(node_get_lineno(ParamZelkConnection_get_left_side(g)), 7);
  EXPECT_EQ(node_get_lineno(ParamZelkConnection_get_right_side(g)), 7);
  EXPECT_EQ(node_get_lineno(ParamZelkConnection_get_guard(g)), 7);
  ParamZelkConnection_destroy(g);
}

TEST_F(ParamTest, ForOverAnArrayBecomesGuardedConnections)
{
  ZelkComponent_ptr sys = partial(kArray, "System");
  ASSERT_NE(sys, nullptr) << t.take_err();
  // 0 <= i < n with n without value, over an array of 3: one connection per
  // element, guarded by what is left of the bound.
  Olist_ptr out = ParamZelkConnection_expand_for_to_if(connection_at(sys, 0), 3);
  std::vector<std::string> got;
  for (Oiter it = Olist_first(out); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ParamZelkConnection_ptr)Oiter_element(it);
    EXPECT_FALSE(ParamZelkConnection_has_iterators(k));
    got.push_back(t.text(ParamZelkConnection_get_left_side(k)) + " if " + t.text(ParamZelkConnection_get_guard(k)));
    ParamZelkConnection_destroy(k);
  }
  Olist_destroy(out);
  EXPECT_EQ(got, (std::vector<std::string>{"s[0].i if 0 < n", "s[1].i if 1 < n", "s[2].i if 2 < n"}));
  out = ParamZelkConnection_expand_for_to_if(connection_at(sys, 0), 0);
  EXPECT_TRUE(Olist_is_empty(out));
  Olist_destroy(out);

  // Elements whose condition is FALSE are left out, TRUE adds no guard; a
  // lower limit that is not yet a number counts from 0 (and the upper one,
  // not a number either, leaves the size).
  struct Case {
    const char* connection;
    int size;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"CONNECTION s[i].i := req for 1 <= i < 3;", 3, {"s[1].i if TRUE", "s[2].i if TRUE"}},
      {"CONNECTION s[i].i := req if req for 0 <= i < 2;", 3, {"s[0].i if req", "s[1].i if req"}},
      {"CONNECTION s[i].i := req for n <= i < 2;", 2, {"s[0].i if n <= 0", "s[1].i if n <= 1"}},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("COMPONENT System system\n INTERFACE\n  PARAMETER n : integer;\n") +
                             "  INPUT PORT req : boolean;\n REFINEMENT\n  SUB s : array(3) of Stage;\n  " +
                             c.connection + "\nCOMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n";
    ZelkComponent_ptr one = partial(text.c_str(), "System");
    ASSERT_NE(one, nullptr) << t.take_err() << text;
    out = ParamZelkConnection_expand_for_to_if(connection_at(one, 0), c.size);
    got.clear();
    for (Oiter it = Olist_first(out); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (ParamZelkConnection_ptr)Oiter_element(it);
      node_ptr guard = ParamZelkConnection_get_guard(k);
      got.push_back(t.text(ParamZelkConnection_get_left_side(k)) + " if " + (guard != nullptr ? t.text(guard) : "TRUE"));
      ParamZelkConnection_destroy(k);
    }
    Olist_destroy(out);
    EXPECT_EQ(got, c.expected) << c.connection;
  }
}

TEST_F(ParamTest, ContractFamilies)
{
  ZelkComponent_ptr sys = partial(kArray, "System");
  ASSERT_NE(sys, nullptr) << t.take_err();
  auto k = (ParamZelkContract_ptr)Oiter_element(Olist_first(ZelkComponent_get_param_contracts(sys)));
  EXPECT_FALSE(ParamZelkContract_is_guard_true(k));
  EXPECT_EQ(t.text(ParamZelkContract_get_guarded_norm_guarantee(k)), "(!(n > 1) | (!x[i] | req))");
  MasterPrinter_ptr p = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
  node_ptr header = ParamZelkContract_get_header_node(k);
  EXPECT_EQ(printed([&](FILE* f) { ParamNodes_print_param_contract_head(t.env, header, p, f); }),
            "CONTRACT c [i] (forall i, 0 <= i < n) if (n > 1)");

  ParamZelkContract_ptr c = ParamZelkContract_copy(k);
  EXPECT_NE(ParamZelkContract_get_iteration_bound(c), ParamZelkContract_get_iteration_bound(k));
  ZelkContract_set_guarantee(c, t.find(ARRAY, t.atom("x"), t.atom("i")));
  ParamZelkContract_set_guarantee_as_assertion(c);
  ParamZelkContract_rename_index_var(c, t.atom("m"));
  EXPECT_EQ(ParamZelkContract_get_index_var(c), t.atom("m"));
  EXPECT_EQ(t.text(ParamZelkContract_get_assumption(c)), "x[m]");
  EXPECT_EQ(t.text(ParamZelkContract_get_guarantee(c)), "x[i]");  // an assertion keeps its index
  EXPECT_EQ(IterationBound_get_index_var(ParamZelkContract_get_iteration_bound(c)), t.atom("m"));
  ParamZelkContract_unset_guarantee_as_assertion(c);
  EXPECT_FALSE(ParamZelkContract_is_guarantee_assertion(c));
  ParamZelkContract_set_guard(c, nullptr);
  EXPECT_TRUE(ParamZelkContract_is_guard_true(c));
  EXPECT_EQ(ParamZelkContract_get_guarded_norm_guarantee(c), ZelkContract_get_norm_guarantee(c));
  ParamZelkContract_destroy(c);

  // No index and the guard TRUE: only the name.
  ParamZelkContract_ptr plain = ParamZelkContract_create(t.env, t.atom("d"), nullptr, t.atom("a"), t.atom("g"),
                                                         t.find(TRUEEXP), nullptr);
  EXPECT_EQ(printed([&](FILE* f) {
              ParamNodes_print_param_contract_head(t.env, ParamZelkContract_get_header_node(plain), p, f);
            }),
            "CONTRACT d");
  ParamZelkContract_destroy(plain);
}

// A parametric specification printed reads back as the same one.
TEST_F(ParamTest, ParametricItemsPrintAsTheyAreRead)
{
  ASSERT_NE(partial(kArray, "System"), nullptr) << t.take_err();
  const std::string once = printed([&](FILE* f) { ZelkSpec_print(spec, f); });
  EXPECT_NE(once.find("CONTRACT c [i] (forall i, 0 <= i < n) if (n > 1)"), std::string::npos) << once;
  ASSERT_NE(partial(once.c_str(), "System"), nullptr) << t.take_err() << once;
  EXPECT_EQ(printed([&](FILE* f) { ZelkSpec_print(spec, f); }), once);
}

TEST_F(ParamTest, PortTypesAndSizes)
{
  ZelkComponent_ptr sys = partial(kArray, "System");
  ASSERT_NE(sys, nullptr) << t.take_err();
  node_ptr ranged = t.port(ZELK_INPUT, "r", t.find(TWODOTS, t.num(0), t.atom("n")));
  node_ptr n_range = t.find(TWODOTS, t.num(0), t.atom("n"));
  node_ptr sized = t.port(ZELK_INPUT, "x", t.find(ARRAY_TYPE, n_range, t.boolean_type()));
  EXPECT_TRUE(ZelkParamUtil_is_port_type_parametric(sys, cdr(ranged)));
  EXPECT_FALSE(ZelkParamUtil_is_port_type_parametric(sys, cdr(sized)));  // only its size reads n

  auto with_size = [&](int n) {
    node_ptr decl = t.port(ZELK_INPUT, "x", t.array_type(0, n, t.boolean_type()));
    return ZelkParamUtil_parse_param_port(sys, t.find(ZELK_PARAM_PORT, decl, nullptr));
  };
  EXPECT_EQ(with_size(0), nullptr);  // the port disappears
  node_ptr three = with_size(3);
  ASSERT_NE(three, nullptr);
  node_ptr type = cdr(cdr(three));
  ASSERT_EQ(node_get_type(type), ARRAY_TYPE);
  EXPECT_EQ(t.text(car(type)), "0 .. 2");
  EXPECT_TRUE(t.fails([&] { with_size(-1); }));
  EXPECT_NE(t.take_err().find("cannot instantiate port array 'x' with size = -1"), std::string::npos);
}

TEST_F(ParamTest, IndexVariablesOfAComponent)
{
  ZelkComponent_ptr sys = partial(kArray, "System");
  ASSERT_NE(sys, nullptr) << t.take_err();
  Set_t all = ZelkParamUtil_get_all_indexes_from_component(sys);
  std::vector<std::string> names;
  for (Set_Iterator_t it = Set_GetFirstIter(all); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    names.push_back(t.text((node_ptr)Set_GetMember(all, it)));
  }
  Set_ReleaseSet(all);
  EXPECT_EQ(names, (std::vector<std::string>{"i", "j"}));
  SymbTable_ptr st = ZelkComponent_get_symb_table(sys);
  node_ptr j = ZelkComponent_resolve(sys, t.atom("j"));
  ZelkParamUtil_add_all_indexes_to_component_symbtable(sys);
  // An index stands for a define of body 1 while the expressions are checked.
  ASSERT_TRUE(SymbTable_is_symbol_define(st, j));
  EXPECT_EQ(t.text(SymbTable_get_define_body(st, j)), "1");
  ZelkParamUtil_remove_all_indexes_to_component_symbtable(sys);
  EXPECT_FALSE(SymbTable_is_symbol_declared(st, j));
  // A connection's indexes: those of its bounds.
  ZelkParamUtil_add_param_connection_indexes_to_symbtable(st, ZELK_INTERNAL_LAYER, connection_at(sys, 0));
  EXPECT_TRUE(SymbTable_is_symbol_declared(st, ZelkComponent_resolve(sys, t.atom("i"))));
  ZelkParamUtil_remove_param_connection_indexes_from_symbtable(st, ZELK_INTERNAL_LAYER, connection_at(sys, 0));
  EXPECT_FALSE(SymbTable_is_symbol_declared(st, ZelkComponent_resolve(sys, t.atom("i"))));
  // A parameter is never removed as an index.
  ZelkParamUtil_remove_index_var_from_symbtable(st, ZELK_INTERNAL_LAYER, t.atom("n"));
  EXPECT_TRUE(ZelkComponent_is_symbol_declared(sys, t.atom("n")));
  // An index named like a declared symbol is a declaration error, and the
  // symbol stays what it was.
  t.take_err();
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.env),
                                [&] { ZelkParamUtil_add_index_var_to_symbtable(st, ZELK_INTERNAL_LAYER, t.atom("n")); }));
  EXPECT_NE(t.take_err().find("Cannot declare DEFINE"), std::string::npos);
  EXPECT_FALSE(SymbTable_is_symbol_define(st, ZelkComponent_resolve(sys, t.atom("n"))));
}

TEST_F(ParamTest, SubComponentsAndTheirParameters)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  PARAMETER m : integer;
 REFINEMENT
  SUB s : Leaf;
  SUB a : array(m) of Leaf;
  CONNECTION s.k := m;
COMPONENT Leaf
 INTERFACE
  PARAMETER k : integer;
  INPUT PORT x : boolean;
)";
  ZelkComponent_ptr sys = partial(text, "System");
  ASSERT_NE(sys, nullptr) << t.take_err();
  ZelkComponent_ptr leaf = ZelkSpec_get_component(spec, t.atom("Leaf"));
  EXPECT_EQ(ZelkParamUtil_get_param_subcomp(spec, sys, t.atom("s")), leaf);
  EXPECT_EQ(ZelkParamUtil_get_param_subcomp(spec, sys, t.elem(t.atom("a"), 1)), leaf);
  EXPECT_EQ(ZelkParamUtil_get_param_subcomp(spec, sys, t.atom("z")), nullptr);
  EXPECT_TRUE(ZelkParamUtil_is_subcomp_parameter(spec, sys, t.dot("s", "k")));
  EXPECT_FALSE(ZelkParamUtil_is_subcomp_parameter(spec, sys, t.dot("s", "x")));
  EXPECT_FALSE(ZelkParamUtil_is_subcomp_parameter(spec, sys, t.atom("m")));

  // The assignments of a component's architecture parameters, bare names.
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(spec), nullptr);
  ZelkInstantiator_preprocess_arch_parameters(inst);
  ZelkInstantiator_instantiate(inst);
  ZelkComponent_ptr isys = ZelkSpec_get_system(ZelkInstantiator_get_zelk_spec(inst));
  node_ptr given = t.list({t.find(EQDEF, t.top("m"), t.num(2)), t.find(EQDEF, t.atom("q"), t.num(5))});
  EXPECT_EQ(texts(ZelkParamUtil_get_unique_assignment(inst, isys, given)), (std::vector<std::string>{"m := 2"}));
  EXPECT_EQ(ZelkParamUtil_get_unique_assignment(inst, isys, nullptr), nullptr);
  ZelkInstantiator_destroy(inst);
}

// The parameters that shape the architecture are also those of the guard
// and the bound of a parametric REFINEDBY header, and those of the bounds
// of iterative formulas in assertions; a parameter read only in a body is
// none.
TEST_F(ParamTest, ArchitectureParametersOfHeadersAndAssertions)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  PARAMETER g : integer;
  PARAMETER b : integer;
  PARAMETER k : integer;
  PARAMETER w : integer;
  INPUT PORT x : array(4) of boolean;
  CONTRACT c assume : TRUE; guarantee : TRUE;
  CONTRACT d[i] (forall i, 0 <= i < b) assume : TRUE; guarantee : TRUE;
  ASSERTION NAME a := big_or(for 0 <= i < k, x[i] & w > 0);
 REFINEMENT
  SUB s : Leaf;
  CONTRACT c if g > 0 REFINEDBY s.pass;
  CONTRACT d [i] (forall i, 0 <= i < b) REFINEDBY s.pass;
COMPONENT Leaf
 INTERFACE
  CONTRACT pass assume : TRUE; guarantee : TRUE;
)";
  ASSERT_NE(partial(text, "System"), nullptr) << t.take_err();
  Set_t found = ArchParameterCollector_collect(spec);
  std::vector<std::string> names;
  for (Set_Iterator_t it = Set_GetFirstIter(found); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    names.push_back(t.text((node_ptr)Set_GetMember(found, it)));
  }
  Set_ReleaseSet(found);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"System.b", "System.g", "System.k"}));
}

// The parameters of a parent that set a child's architecture parameter
// through a connection climb to the parent (from a child that sizes its
// port through a DEFINE too); a parameter that reaches the connection only
// through a DEFINE of the parent does not climb, and a bound of an
// iterative formula in a connection is no architecture item; a
// type no connection reaches keeps what the collector found in it; a type
// that no parametric item mentions has no set, and every instance of a
// type answers with the type's set.
TEST_F(ParamTest, ArchitectureParametersClimbThroughConnections)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  PARAMETER m : 1..2;
  PARAMETER p : 1..2;
  PARAMETER q : 1..2;
  PARAMETER r : 1..2;
  INPUT PORT x : boolean;
  OUTPUT PORT z : boolean;
  OUTPUT PORT y : boolean;
 REFINEMENT
  DEFINE e := p + 1;
  SUB s : Leaf;
  SUB t : Leaf;
  SUB u : Plain;
  CONNECTION s.k := m;
  CONNECTION t.k := p;
  CONNECTION s.i := x;
  CONNECTION t.i := x;
  CONNECTION u.i := x;
  CONNECTION z := big_or(for 0 <= j < q, s.w[j]);
  CONNECTION y := r > 1;
COMPONENT Leaf
 INTERFACE
  PARAMETER k : 1..3;
  INPUT PORT i : boolean;
  OUTPUT PORT w : array(d) of boolean;
 REFINEMENT
  DEFINE d := k;
COMPONENT Plain
 INTERFACE
  INPUT PORT i : boolean;
COMPONENT Apart
 INTERFACE
  PARAMETER a : 1..2;
  OUTPUT PORT o : array(a) of boolean;
)";
  ASSERT_NE(partial(text, "System"), nullptr) << t.take_err();
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(spec), nullptr);
  ZelkInstantiator_preprocess_arch_parameters(inst);
  ZelkSpec_ptr s = ZelkInstantiator_get_zelk_spec(inst);
  auto names = [&](const char* type) {
    std::vector<std::string> out;
    Set_t set = ZelkArchParamHandler_get_component_arch_parameters(inst, ZelkSpec_get_component(s, t.atom(type)));
    for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      out.push_back(t.text((node_ptr)Set_GetMember(set, it)));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names("System"), (std::vector<std::string>{"m", "p"}));
  EXPECT_EQ(names("Leaf"), (std::vector<std::string>{"k"}));
  EXPECT_EQ(names("Apart"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(ZelkArchParamHandler_get_component_arch_parameters(inst, ZelkSpec_get_component(s, t.atom("Plain"))),
            nullptr);
  EXPECT_FALSE(ZelkArchParamHandler_is_component_parametric(inst, ZelkSpec_get_component(s, t.atom("Plain"))));
  EXPECT_TRUE(ZelkArchParamHandler_is_an_arch_parameter(inst, ZelkSpec_get_component(s, t.atom("System")), t.atom("m")));
  EXPECT_FALSE(ZelkArchParamHandler_is_an_arch_parameter(inst, ZelkSpec_get_component(s, t.atom("System")), t.atom("r")));
  // Without values, every architecture parameter is still to be given.
  Set_t missing = ZelkArchParamHandler_get_non_instantiated_parameters(inst);
  EXPECT_EQ(Set_GiveCardinality(missing), 4);
  Set_ReleaseSet(missing);
  ZelkInstantiator_destroy(inst);

  // Instances of Leaf made under two values of k share the type's set.
  inst = ZelkInstantiator_create(ZelkSpec_copy(spec),
                                 ZelkParamFileHandler_create_from_cons(
                                     t.env, t.list({t.find(EQDEF, t.atom("m"), t.num(1)), t.find(EQDEF, t.atom("p"), t.num(2)),
                                                    t.find(EQDEF, t.atom("q"), t.num(1))})));
  ZelkInstantiator_preprocess_arch_parameters(inst);
  EXPECT_FALSE(t.fails([&] { ZelkInstantiator_instantiate(inst); })) << t.take_err();
  ZelkSpec_ptr done = ZelkInstantiator_get_zelk_spec(inst);
  ZelkComponent_ptr isys = ZelkSpec_get_system(done);
  ZelkComponent_ptr ls = ZelkSpec_get_component(done, ZelkComponent_get_sub_type_name(isys, t.atom("s")));
  ZelkComponent_ptr lt = ZelkSpec_get_component(done, ZelkComponent_get_sub_type_name(isys, t.atom("t")));
  ASSERT_NE(ls, nullptr) << t.take_err();
  ASSERT_NE(lt, nullptr);
  EXPECT_NE(ls, lt);
  EXPECT_EQ(ZelkArchParamHandler_get_component_arch_parameters(inst, ls),
            ZelkArchParamHandler_get_component_arch_parameters(inst, lt));
  EXPECT_NE(ZelkArchParamHandler_get_component_arch_parameters(inst, ls), nullptr);
  ZelkInstantiator_destroy(inst);
}

// Only the parameters a connection's right side names itself climb to the
// parent: one behind a DEFINE of the parent does not, and neither does the
// bound of an iterative formula of a connection.
TEST_F(ParamTest, ConnectionsPassOnlyTheParametersTheyName)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  PARAMETER p : 1..2;
  PARAMETER q : 1..2;
  OUTPUT PORT z : boolean;
 REFINEMENT
  DEFINE e := p + 1;
  SUB t : Leaf;
  CONNECTION t.k := e;
  CONNECTION z := big_or(for 0 <= j < q, t.w[j]);
COMPONENT Leaf
 INTERFACE
  PARAMETER k : 1..3;
  OUTPUT PORT w : array(k) of boolean;
)";
  ASSERT_NE(partial(text, "System"), nullptr) << t.take_err();
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(spec), nullptr);
  ZelkInstantiator_preprocess_arch_parameters(inst);
  ZelkSpec_ptr s = ZelkInstantiator_get_zelk_spec(inst);
  EXPECT_EQ(ZelkArchParamHandler_get_component_arch_parameters(inst, ZelkSpec_get_component(s, t.atom("System"))),
            nullptr);
  EXPECT_TRUE(ZelkArchParamHandler_is_an_arch_parameter(inst, ZelkSpec_get_component(s, t.atom("Leaf")), t.atom("k")));
  ZelkInstantiator_destroy(inst);
}

// The value a connection gives to an architecture parameter of a
// sub-instance is a parameter expression of the parent: a port is refused.
TEST_F(ParamTest, AConnectionGivesASubInstanceParameterAParameterExpression)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT x : 1..2;
  OUTPUT PORT z : boolean;
 REFINEMENT
  SUB s : Leaf;
  CONNECTION s.k := x;
  CONNECTION z := s.w[0];
COMPONENT Leaf
 INTERFACE
  PARAMETER k : 1..3;
  OUTPUT PORT w : array(k) of boolean;
)";
  ASSERT_NE(partial(text, "System"), nullptr) << t.take_err();
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(spec), nullptr);
  ZelkInstantiator_preprocess_arch_parameters(inst);
  EXPECT_TRUE(t.fails([&] { ZelkInstantiator_instantiate(inst); }));
  const std::string err = t.take_err();
  EXPECT_NE(err.find("Error: line 8, 'x' is not an arch parameter."), std::string::npos) << err;
  ZelkInstantiator_destroy(inst);
}

// A connection that sets a sub-instance's parameter gets its right side
// evaluated when that parameter is an architecture parameter of the
// sub-instance's type (k sizes a port), else only the known values put in
// (q sizes nothing); both arrive at the definition under the parent's
// values.
TEST_F(ParamTest, ConnectionsToSubInstanceParametersAreEvaluated)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  PARAMETER m : 1..2;
 REFINEMENT
  SUB s : Leaf;
  CONNECTION s.k := m + 1;
  CONNECTION s.q := m + 2;
COMPONENT Leaf
 INTERFACE
  PARAMETER k : 1..3;
  PARAMETER q : 1..5;
  OUTPUT PORT w : array(k) of boolean;
)";
  ASSERT_NE(partial(text, "System"), nullptr) << t.take_err();
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(spec), nullptr);
  ZelkInstantiator_preprocess_arch_parameters(inst);
  ZelkComponent_ptr sys = ZelkSpec_get_component(ZelkInstantiator_get_zelk_spec(inst), t.atom("System"));
  ASSERT_NE(sys, nullptr);
  ZelkComponent_ptr d = nullptr;
  ASSERT_FALSE(t.fails([&] {
    d = ZelkParamCompDefiner_define_component(inst, sys, t.find(CONS, t.find(EQDEF, t.atom("m"), t.num(1)), nullptr));
  })) << t.take_err();
  std::string conns;
  for (Oiter it = Olist_first(ZelkComponent_get_connection_list(d)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (node_ptr)Oiter_element(it);
    conns += t.text(car(k)) + " := " + t.text(cdr(k)) + ";";
  }
  EXPECT_EQ(conns, "s.k := 2;s.q := 1 + 2;");
  ZelkInstantiator_destroy(inst);
}

// A constant given to an architecture parameter of a sub-instance lives in
// the instantiated type: the connection goes from every component, also
// from one the system does not reach.
TEST_F(ParamTest, ConstantParameterConnectionsLeaveEveryComponent)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  INPUT PORT a : boolean;
 REFINEMENT
  SUB s : Leaf;
  CONNECTION s.k := 2;
  CONNECTION s.i := a;
COMPONENT Spare
 INTERFACE
  INPUT PORT a : boolean;
 REFINEMENT
  SUB u : Leaf;
  CONNECTION u.k := 3;
  CONNECTION u.i := a;
COMPONENT Leaf
 INTERFACE
  PARAMETER k : 1..3;
  INPUT PORT i : boolean;
  OUTPUT PORT w : array(k) of boolean;
)";
  ASSERT_NE(partial(text, "System"), nullptr) << t.take_err();
  ZelkInstantiator_ptr inst = nullptr;
  ASSERT_FALSE(t.fails([&] { inst = Zelk_Instantiate(ZelkSpec_copy(spec), nullptr); })) << t.take_err();
  auto conns = [&](const char* name) {
    std::string out;
    ZelkComponent_ptr c = ZelkSpec_get_component(ZelkInstantiator_get_zelk_spec(inst), t.atom(name));
    if (c == nullptr) return std::string("none");
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (node_ptr)Oiter_element(it);
      out += t.text(car(k)) + " := " + t.text(cdr(k)) + ";";
    }
    return out;
  };
  EXPECT_EQ(conns("System"), "s.i := a;");
  EXPECT_EQ(conns("Spare"), "u.i := a;");
  ZelkInstantiator_destroy(inst);
}

// A type is defined once per canonical assignment (parameters that are not
// its architecture parameters do not count), into a copy: the type itself
// keeps its parametric port.
TEST_F(ParamTest, ATypeIsDefinedOncePerAssignment)
{
  const char* text = R"(
COMPONENT System system
 INTERFACE
  PARAMETER m : 1..2;
 REFINEMENT
  SUB s : Leaf;
  CONNECTION s.k := m;
COMPONENT Leaf
 INTERFACE
  PARAMETER k : 1..3;
  OUTPUT PORT w : array(k) of boolean;
)";
  ASSERT_NE(partial(text, "System"), nullptr) << t.take_err();
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(spec), nullptr);
  ZelkInstantiator_preprocess_arch_parameters(inst);
  ZelkComponent_ptr leaf = ZelkSpec_get_component(ZelkInstantiator_get_zelk_spec(inst), t.atom("Leaf"));
  ASSERT_NE(leaf, nullptr);
  auto define = [&](std::vector<std::pair<node_ptr, int>> values) {
    node_ptr a = nullptr;
    for (auto& [name, v] : values) a = t.find(CONS, t.find(EQDEF, name, t.num(v)), a);
    return ZelkParamCompDefiner_define_component(inst, leaf, a);
  };
  node_ptr k = t.atom("k");
  ZelkComponent_ptr two = define({{k, 2}});
  ASSERT_NE(two, nullptr) << t.take_err();
  EXPECT_NE(two, leaf);
  EXPECT_EQ(define({{k, 2}}), two);
  // A name with an empty context is the bare name; another type's
  // parameter is not part of the assignment (and gets no value).
  EXPECT_EQ(define({{t.find(DOT, nullptr, k), 2}}), two);
  EXPECT_EQ(define({{k, 2}, {t.atom("q"), 5}}), two);
  EXPECT_EQ(ZelkComponent_get_arch_parameter_value(two, t.atom("q")), nullptr);
  EXPECT_NE(define({{k, 3}}), two);
  auto port = (node_ptr)Oiter_element(Olist_first(ZelkComponent_get_param_ports(leaf)));
  EXPECT_TRUE(ZelkComponent_is_param_port_instantiated(two, port));
  EXPECT_FALSE(ZelkComponent_is_param_port_instantiated(leaf, port));
  // The defined copy holds the port resolved under k = 2, in its list and
  // in its map, recorded as instantiated too.
  auto resolved = (node_ptr)Oiter_element(Olist_first(ZelkComponent_get_param_ports(two)));
  EXPECT_NE(resolved, port);
  EXPECT_EQ(ZelkComponent_get_param_port(two, t.atom("w")), resolved);
  EXPECT_TRUE(ZelkComponent_is_param_port_instantiated(two, resolved));
  ZelkInstantiator_destroy(inst);
}

// A parameter assumption that the values make FALSE stops the definition;
// a search over candidates turns the check off. The assumptions are kept as
// far as the values decide them.
TEST_F(ParamTest, AssumptionsAreCheckedWhenATypeIsDefined)
{
  const char* text = R"(
COMPONENT Leaf system
 INTERFACE
  PARAMETER k : 1..3;
  PARAMETER b : boolean;
  PARAMETER ASSUMPTIONS k > 1;
  PARAMETER ASSUMPTIONS k = 3 | b;
)";
  ASSERT_NE(partial(text, "Leaf"), nullptr) << t.take_err();
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(spec), nullptr);
  ZelkInstantiator_preprocess_arch_parameters(inst);
  ZelkComponent_ptr leaf = ZelkSpec_get_component(ZelkInstantiator_get_zelk_spec(inst), t.atom("Leaf"));
  ASSERT_NE(leaf, nullptr);
  auto define = [&](int k) {
    node_ptr a = t.find(CONS, t.find(EQDEF, t.atom("k"), t.num(k)), nullptr);
    ZelkComponent_ptr d = nullptr;
    const bool failed = t.fails([&] { d = ZelkParamCompDefiner_define_component(inst, leaf, a); });
    return failed ? nullptr : d;
  };
  EXPECT_EQ(define(1), nullptr);
  EXPECT_NE(t.take_err().find("Error: component instantiation does not respect parameter assumption 'k > 1' at line 6\n"),
            std::string::npos);
  ZelkComponent_ptr two = define(2);
  ASSERT_NE(two, nullptr) << t.take_err();
  std::vector<std::string> kept;
  for (Oiter it = Olist_first(ZelkComponent_get_parameter_assumptions(two)); !Oiter_is_end(it); it = Oiter_next(it)) {
    kept.push_back(t.text((node_ptr)Oiter_element(it)));
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"TRUE", "b"}));
  ZelkInstantiator_set_check_assumptions(inst, false);
  EXPECT_NE(define(0), nullptr) << t.take_err();
  ZelkInstantiator_destroy(inst);
}

// Items whose guards or bounds still read a parameter without a value stay
// parametric in a partial definition; the known values decide the others.
TEST_F(ParamTest, UndecidedItemsStayParametric)
{
  const char* text = R"(
COMPONENT Bank system
 INTERFACE
  PARAMETER n : 1..3;
  PARAMETER spare : boolean;
  PARAMETER m : 0..3;
  INPUT PORT inp : array(3) of boolean;
  OUTPUT PORT out : array(3) of boolean;
  OUTPUT PORT extra : boolean if spare;
  CONTRACT cell[k] (for all k, 0 <= k < n)
   assume : TRUE;
   guarantee : always out[k];
  CONTRACT one assume : TRUE; guarantee : TRUE;
 REFINEMENT
  SUB c : array(n) of Cell;
  SUB s : Cell if spare;
  CONNECTION c[i].i := inp[i] if spare for 0 <= i < 2;
  CONNECTION out[i] := c[i].o for 0 <= i < n;
  CONNECTION extra := s.o if spare;
  CONNECTION c[i].i := inp[i] for 0 <= i < m;
  CONTRACT cell[k] (for all k, 0 <= k < n) REFINEDBY c[k].copy;
  CONTRACT one REFINEDBY s.copy if spare;
COMPONENT Cell
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT copy assume : TRUE; guarantee : always (next(o) = i);
)";
  ASSERT_NE(partial(text, "Bank"), nullptr) << t.take_err();
  // The items refining `one`, printed.
  auto refining = [&](ZelkComponent_ptr d) {
    std::vector<std::string> out;
    auto set = (Set_t)find_assoc(ZelkComponent_get_refine_assoc(d), t.atom("one"));
    for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto item = (node_ptr)Set_GetMember(set, it);
      out.push_back(node_get_type(item) == ZELK_REFINEDBY_BODY ? t.text(car(car(item))) + " if " + t.text(cdr(car(item)))
                                                               : t.text(item));
    }
    return out;
  };
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(ZelkSpec_copy(spec), nullptr);
  ZelkInstantiator_preprocess_arch_parameters(inst);
  ZelkComponent_ptr bank = ZelkSpec_get_component(ZelkInstantiator_get_zelk_spec(inst), t.atom("Bank"));
  ASSERT_NE(bank, nullptr);
  std::vector<ParamZelkConnection_ptr> written;
  each_conn(bank, written);
  ASSERT_EQ(written.size(), 4u);
  auto define = [&](std::vector<std::pair<const char*, node_ptr>> values) {
    node_ptr a = nullptr;
    for (auto& [name, v] : values) a = t.find(CONS, t.find(EQDEF, t.atom(name), v), a);
    return ZelkParamCompDefiner_define_component(inst, bank, a);
  };
  auto subs = [&](Olist_ptr list) {
    std::vector<std::string> out;
    for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
      out.push_back(t.text(car((node_ptr)Oiter_element(it))));
    }
    return out;
  };
  auto port = (node_ptr)Oiter_element(Olist_first(ZelkComponent_get_param_ports(bank)));
  node_ptr true_ = t.find(TRUEEXP, nullptr, nullptr);

  // n known, spare open.
  ZelkComponent_ptr d = define({{"n", t.num(2)}});
  ASSERT_NE(d, nullptr) << t.take_err();
  EXPECT_FALSE(ZelkComponent_is_param_port_instantiated(d, port));
  EXPECT_FALSE(ZelkComponent_is_symbol_declared(d, t.atom("extra")));
  EXPECT_EQ(subs(ZelkComponent_get_sub_list(d)), (std::vector<std::string>{"c[0]", "c[1]"}));
  // Both SUBs stay in the parametric list, resolved: c decided, s open.
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_param_sub_list(d)), 2);
  EXPECT_TRUE(ZelkComponent_is_param_subcomp_instantiated(d, t.atom("c")));
  EXPECT_FALSE(ZelkComponent_is_param_subcomp_instantiated(d, t.atom("s")));
  // Defined once more (an instantiated specification instantiated again),
  // the decided SUBs are not declared a second time.
  {
    ZelkComponent_ptr defined = ZelkComponent_copy(d);
    ZelkComponent_ptr again = ZelkParamCompDefiner_define_component(
        inst, defined, t.list({t.find(EQDEF, t.atom("n"), t.num(2)), t.find(EQDEF, t.atom("m"), t.num(1))}));
    ASSERT_NE(again, nullptr) << t.take_err();
    EXPECT_EQ(subs(ZelkComponent_get_sub_list(again)), (std::vector<std::string>{"c[0]", "c[1]"}));
    ZelkComponent_destroy(defined);
  }
  std::vector<ParamZelkConnection_ptr> now;
  each_conn(d, now);
  // The guarded connection over a known bound became one parametric
  // connection per element, still guarded; the unbounded one stays; the
  // one over the array c of known size but an unknown bound became one
  // connection per element of c, guarded by the bound.
  ASSERT_EQ(now.size(), 8u);
  EXPECT_TRUE(ZelkComponent_is_param_connection_instantiated(d, now[0]));
  EXPECT_TRUE(ZelkComponent_is_param_connection_instantiated(d, now[1]));
  EXPECT_FALSE(ZelkComponent_is_param_connection_instantiated(d, now[2]));
  EXPECT_TRUE(ZelkComponent_is_param_connection_instantiated(d, now[3]));
  for (int e = 0; e < 2; ++e) {
    EXPECT_EQ(t.text(ParamZelkConnection_get_left_side(now[4 + e])), "c[" + std::to_string(e) + "].i");
    EXPECT_EQ(t.text(ParamZelkConnection_get_guard(now[4 + e])), "spare");
    EXPECT_FALSE(ZelkComponent_is_param_connection_instantiated(d, now[4 + e]));
    EXPECT_EQ(t.text(ParamZelkConnection_get_left_side(now[6 + e])), "c[" + std::to_string(e) + "].i");
    EXPECT_NE(t.text(ParamZelkConnection_get_guard(now[6 + e])).find("m"), std::string::npos);
    EXPECT_TRUE(ParamZelkConnection_get_iteration_bounds(now[6 + e]) == nullptr ||
                Olist_get_size(ParamZelkConnection_get_iteration_bounds(now[6 + e])) == 0);
  }
  EXPECT_NE(ZelkComponent_get_contract(d, t.find(ARRAY, t.atom("cell"), t.num(1))), nullptr);
  EXPECT_EQ(refining(d), (std::vector<std::string>{"s.copy if spare"}));

  // spare known, n open: the family and its refinement wait for n.
  d = define({{"spare", true_}});
  ASSERT_NE(d, nullptr) << t.take_err();
  EXPECT_TRUE(ZelkComponent_is_symbol_declared(d, t.atom("extra")));
  EXPECT_EQ(subs(ZelkComponent_get_sub_list(d)), (std::vector<std::string>{"s"}));
  EXPECT_FALSE(ZelkComponent_is_param_contract_instantiated(d, t.atom("cell")));
  EXPECT_EQ(ZelkComponent_get_contract(d, t.find(ARRAY, t.atom("cell"), t.num(0))), nullptr);
  EXPECT_EQ(zelk_int::entries(ZelkComponent_get_param_refine_assoc(d)).size(), 1u);
  EXPECT_EQ(refining(d), (std::vector<std::string>{"s.copy"}));
  now.clear();
  each_conn(d, now);
  ASSERT_EQ(now.size(), 4u);
  EXPECT_FALSE(ZelkComponent_is_param_connection_instantiated(d, now[1]));  // over 0 <= i < n
  EXPECT_TRUE(ZelkComponent_is_param_connection_instantiated(d, now[2]));
  EXPECT_FALSE(ZelkComponent_is_param_connection_instantiated(d, now[3]));  // c has no size yet

  // Both known, spare FALSE: the guarded items are decided and dropped.
  d = define({{"n", t.num(1)}, {"spare", t.find(FALSEEXP, nullptr, nullptr)}});
  ASSERT_NE(d, nullptr) << t.take_err();
  EXPECT_TRUE(ZelkComponent_is_param_port_instantiated(d, port));
  EXPECT_FALSE(ZelkComponent_is_symbol_declared(d, t.atom("extra")));
  EXPECT_EQ(subs(ZelkComponent_get_sub_list(d)), (std::vector<std::string>{"c[0]"}));
  EXPECT_EQ(refining(d), std::vector<std::string>{});
  now.clear();
  each_conn(d, now);
  ASSERT_EQ(now.size(), 5u);
  for (int e = 0; e < 4; ++e) EXPECT_TRUE(ZelkComponent_is_param_connection_instantiated(d, now[e]));
  ZelkInstantiator_destroy(inst);
}

// A guarded formula restricted to the kept guard parameters: positive,
// negative and pair guards; a conjunct whose guard is dropped disappears,
// an until with a lost side is lost, a count and a unary temporal operator
// keep their shape.
TEST_F(ParamTest, GuardParametersAreRemoved)
{
  node_ptr p = t.atom("__param_0"), q = t.atom("__param_1"), a = t.atom("a"), b = t.atom("b");
  Olist_ptr all = Olist_create();
  Olist_append(all, p);
  Olist_append(all, q);
  // Only p and q are declared: r, a parameter the table does not know as a
  // variable, is no positive guard.
  SymbTable_ptr st = ZelkParamUtil_params_table(t.env, all);
  node_ptr r = t.atom("__param_9");
  Olist_append(all, r);
  auto imp = [&](node_ptr l, node_ptr r) { return t.find(IMPLIES, l, r); };
  node_ptr conj = t.find(AND, imp(p, a), imp(q, b));
  node_ptr counted = t.find(COUNT, t.find(CONS, imp(p, a), t.find(CONS, b, nullptr)), nullptr);
  node_ptr z = t.find(OP_NOTPRECNOT, imp(p, a), nullptr);
  struct Case {
    node_ptr f;
    std::vector<node_ptr> kept;
    node_ptr expected;
  } cases[] = {
      {conj, {p}, a},
      {conj, {p, q}, t.find(AND, a, b)},
      {conj, {}, nullptr},
      {imp(t.find(NOT, p), a), {p}, nullptr},
      {imp(t.find(NOT, p), a), {}, a},
      {imp(t.find(AND, p, q), a), {p}, nullptr},
      {imp(t.find(AND, p, q), a), {q, p}, a},
      {t.find(UNTIL, imp(p, a), b), {}, nullptr},
      {t.find(UNTIL, imp(p, a), b), {p}, t.find(UNTIL, a, b)},
      {imp(a, imp(p, b)), {p}, imp(a, b)},
      {counted, {}, counted},
      {z, {p}, t.find(OP_NOTPRECNOT, a, nullptr)},
      {imp(r, a), {r}, imp(r, a)},
  };
  for (const Case& k : cases) {
    Olist_ptr kept = Olist_create();
    for (node_ptr n : k.kept) Olist_append(kept, n);
    EXPECT_EQ(ZelkParamUtil_remove_parameters(t.env, k.f, kept, all, st), k.expected) << t.text(k.f);
    Olist_destroy(kept);
  }
  SymbTable_destroy(st);
  Olist_destroy(all);
}

// The parameters become frozen booleans of their own layer, and each map
// gives every variable a fresh copy of the same kind and type, in a layer of
// the model class; a fresh name that is taken is the symbol table's
// declaration error.
TEST_F(ParamTest, ParametersAndFreshCopiesOfTheVariablesAreDeclared)
{
  SymbTable_ptr st = ZelkSymbTable_create(t.env);
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  node_ptr x = t.find(DOT, nullptr, t.atom("x")), y = t.find(DOT, nullptr, t.atom("y"));
  SymbLayer_declare_state_var(model, x, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbLayer_declare_input_var(model, y, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  Olist_ptr params = Olist_create();
  node_ptr p = t.find(DOT, nullptr, t.atom("__param_0"));
  Olist_append(params, p);
  hash_ptr map = new_assoc();
  node_ptr x1 = t.find(DOT, nullptr, t.atom("x_1")), y1 = t.find(DOT, nullptr, t.atom("y_1"));
  // Keyed by the names without their empty context.
  insert_assoc(map, t.atom("x"), x1);
  insert_assoc(map, t.atom("y"), y1);
  std::vector<void*> maps{nullptr, map};
  SymbTable_ptr copy = ZelkParamUtil_declare_params_and_fresh_vars(t.env, st, params, &maps);
  EXPECT_TRUE(SymbTable_is_symbol_frozen_var(copy, p));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(copy, x1));
  EXPECT_TRUE(SymbTable_is_symbol_input_var(copy, y1));
  EXPECT_FALSE(SymbTable_is_symbol_declared(st, x1));
  // Both layers are model layers, also in a table that has no default class.
  EXPECT_TRUE(SymbTable_is_layer_in_class(copy, "_tighten_param_layer_", "Model Class"));
  EXPECT_TRUE(SymbTable_is_layer_in_class(copy, "_fresh_vars_layer_", "Model Class"));
  SymbTable_destroy(copy);
  // Both variables copied to one name: the second declaration is refused.
  insert_assoc(map, t.atom("y"), x1);
  EXPECT_TRUE(t.fails([&] { copy = ZelkParamUtil_declare_params_and_fresh_vars(t.env, st, params, &maps); }));
  EXPECT_NE(t.take_err().find("Cannot declare input variable"), std::string::npos);
  free_assoc(map);
  Olist_destroy(params);
  ZelkSymbTable_destroy(st);
}

// Guards, sizes and limits decide the shape of the architecture: they may
// read the architecture parameters and the index variables of their item,
// nothing that has no value when the architecture is instantiated.
TEST_F(ParamTest, ShapeExpressionsReadOnlyParameters)
{
  struct Case {
    const char* item;
    const char* error;  // none: accepted
  } cases[] = {
      {"CONNECTION s[i].i := x if (i < 1) for 0 <= i < 2;", nullptr},
      {"CONNECTION s[i].i := x if (x) for 0 <= i < 2;", "Error: line 9, 'x' is not an arch parameter.\n"},
      {"SUB t : Stage if (x);", "Error: line 9, 'x' is not an arch parameter.\n"},
      {"SUB t : Stage if (2 > 1);", nullptr},
  };
  for (const Case& k : cases) {
    const std::string text = std::string(R"(
COMPONENT System system
 INTERFACE
  PARAMETER n : integer;
  INPUT PORT x : boolean;
 REFINEMENT
  SUB s : array(2) of Stage;
  CONNECTION s[1].i := x;
  )") + k.item + R"(
COMPONENT Stage
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
)";
    ZelkSpec_ptr compiled = nullptr;
    const bool failed = t.fails([&] {
      if (ZelkParser_ReadJOVFromString(t.env, text.c_str(), false) == 0) {
        compiled = ZelkCompile_compile(ZelkSpec_create(t.env), zelk_parsed);
      }
    });
    const std::string err = t.take_err();
    const bool refused = failed || compiled == nullptr;
    if (compiled != nullptr) ZelkSpec_destroy(compiled);
    if (k.error == nullptr) {
      EXPECT_FALSE(refused) << k.item << "\n" << err;
    } else {
      EXPECT_TRUE(refused) << k.item << "\n" << err;
      EXPECT_NE(err.find(k.error), std::string::npos) << k.item << "\n" << err;
    }
  }
}

TEST_F(ParamTest, UnifyingAssignmentSets)
{
  auto one = [&](const char* name, int v) { return t.list({t.find(EQDEF, t.atom(name), t.num(v))}); };
  Set_t a = Set_AddMember(Set_AddMember(Set_MakeEmpty(), one("x", 0)), one("x", 1));
  Set_t b = Set_AddMember(Set_AddMember(Set_MakeEmpty(), one("y", 0)), one("y", 1));
  Set_t empty = Set_MakeEmpty();
  bool created = true;
  EXPECT_EQ(ZelkParamUtil_unify_assignment_sets(t.env, empty, b, &created), b);
  EXPECT_FALSE(created);
  EXPECT_EQ(ZelkParamUtil_unify_assignment_sets(t.env, a, empty, &created), a);
  Set_t ab = ZelkParamUtil_unify_assignment_sets(t.env, a, b, &created);
  EXPECT_TRUE(created);
  std::vector<std::string> lists;
  for (Set_Iterator_t it = Set_GetFirstIter(ab); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    std::string s;
    for (const std::string& e : texts((node_ptr)Set_GetMember(ab, it))) s += e + ";";
    lists.push_back(s);
  }
  EXPECT_EQ(lists, (std::vector<std::string>{"x := 0;y := 0;", "x := 0;y := 1;", "x := 1;y := 0;", "x := 1;y := 1;"}));
  for (Set_t s : {a, b, empty, ab}) Set_ReleaseSet(s);
}

}  // namespace

TEST_F(ParamTest, IndexVariablesAreRenamedEverywhere)
{
  const std::string text = std::string(kArray) + R"(
COMPONENT Other
 INTERFACE
  PARAMETER k : integer;
  INPUT PORT x : array(k) of boolean;
  OUTPUT PORT z : boolean;
  CONTRACT any assume : TRUE; guarantee : z = big_or(for 0 <= i < k, x[i]);
  CONTRACT f[i] (for all i, 0 <= i < k) if i != 1 assume : TRUE; guarantee : x[i];
  ASSERTION NAME a := big_and(for 0 <= i < k, x[i]);
 REFINEMENT
  CONNECTION z := big_or(for 0 <= j < k, x[j]);
)";
  ZelkComponent_ptr sys = partial(text.c_str(), "System");
  ASSERT_NE(sys, nullptr) << t.take_err();
  ZelkComponent_ptr other = ZelkSpec_get_component(spec, t.atom("Other"));
  ASSERT_NE(other, nullptr);
  auto indexes = [&](ZelkComponent_ptr c) {
    std::set<std::string> out;
    Set_t all = ZelkParamUtil_get_all_indexes_from_component(c);
    for (Set_Iterator_t it = Set_GetFirstIter(all); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      out.insert(t.text((node_ptr)Set_GetMember(all, it)));
    }
    Set_ReleaseSet(all);
    return out;
  };
  std::set<std::string> before;
  for (int round = 0; round < 2; ++round) {
    Olist_ptr list = ZelkParamUtil_rename_all_indexes(spec);
    std::vector<std::string> names;
    for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) names.push_back(t.text((node_ptr)Oiter_element(it)));
    Olist_destroy(list);
    // System: the two connection bounds, the family c[i], the REFINEDBY
    // body's j; Other: the family f[i], the iterative formulas of the
    // contract, the assertion and the connection.
    ASSERT_EQ(names.size(), 8u) << round;
    const std::set<std::string> made(names.begin(), names.end());
    EXPECT_EQ(made.size(), names.size()) << "every name is new";
    for (const std::string& n : names) {
      EXPECT_EQ(n.rfind("__index_", 0), 0u) << n;
      EXPECT_EQ(before.count(n), 0u) << "renaming again gives new names: " << n;
    }
    before.insert(names.begin(), names.end());
    // Every index variable of the parametric constructs is one of them.
    for (const std::string& n : indexes(sys)) EXPECT_EQ(made.count(n), 1u) << n;
    EXPECT_EQ(indexes(sys).size(), 4u);
    // The family's clauses sit under its new header, with its new index.
    ParamZelkContract_ptr c = ZelkComponent_get_param_contract(sys, t.atom("c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(made.count(t.text(ParamZelkContract_get_index_var(c))), 1u);
    Set_t clauses = ZelkComponent_get_param_contract_refinement(sys, ParamZelkContract_get_header_node(c));
    ASSERT_NE(clauses, nullptr);
    ASSERT_EQ(Set_GiveCardinality(clauses), 1);
    const std::string clause = t.text((node_ptr)Set_GetMember(clauses, Set_GetFirstIter(clauses)));
    EXPECT_EQ(clause.find("s[j]"), std::string::npos) << clause;
    // The connection's right side, the contract's guarantee and the
    // assertion read fresh names.
    // (A connection over an iterative formula is kept as a parametric one.)
    ASSERT_EQ(Olist_get_size(ZelkComponent_get_param_connections(other)), 1);
    const std::string rhs = t.text(ParamZelkConnection_get_right_side(connection_at(other, 0)));
    EXPECT_NE(rhs.find("__index_"), std::string::npos) << rhs;
    ZelkContract_ptr any = ZelkComponent_get_contract(other, t.atom("any"));
    ASSERT_NE(any, nullptr);
    EXPECT_NE(t.text(ZelkContract_get_guarantee(any)).find("__index_"), std::string::npos);
    EXPECT_NE(t.text(ZelkComponent_get_assertion(other, t.atom("a"), true)).find("__index_"), std::string::npos);
    // A guard that reads the family's index reads the new one.
    ParamZelkContract_ptr f = ZelkComponent_get_param_contract(other, t.atom("f"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t.text(ParamZelkContract_get_guard(f)), t.text(ParamZelkContract_get_index_var(f)) + " != 1");
  }
}
