// Contract symbol tables: copying symbols under a context, module nodes
// and flat hierarchies from layers, and event ports.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk_fixture.h"

namespace {

using Names = std::vector<std::string>;

struct ZelkSymbTableTest : ::testing::Test {
  ZelkSymbTableTest()
  {
    src = ZelkSymbTable_create(t.env);
    dst = ZelkSymbTable_create(t.env);
    sl = SymbTable_create_layer(src, "iface", SYMB_LAYER_POS_BOTTOM);
    dl = SymbTable_create_layer(dst, "subs", SYMB_LAYER_POS_BOTTOM);
    layers = Olist_create();
    Olist_append(layers, (void*)"iface");
  }
  ~ZelkSymbTableTest() override
  {
    Olist_destroy(layers);
    ZelkSymbTable_destroy(src);
    ZelkSymbTable_destroy(dst);
  }
  node_ptr top(const char* n) { return t.top(n); }
  node_ptr ctx() { return t.top("s"); }
  node_ptr in_s(const char* n) { return t.find(DOT, ctx(), t.atom(n)); }
  int merge(bool check, Set_t excluded = nullptr)
  {
    return Zelk_merge_symb_tables(dst, src, layers, dl, ctx(), excluded, check);
  }
  Names symbols(SymbLayer_ptr l)
  {
    Names out;
    SymbLayerIter it;
    for (SymbLayer_gen_iter(l, &it, STT_ALL); !SymbLayer_iter_is_end(l, &it); SymbLayer_iter_next(l, &it)) {
      out.push_back(t.text(SymbLayer_iter_get_symbol(l, &it)));
    }
    return out;
  }
  std::string capture(std::function<void(FILE*)> f)
  {
    FILE* file = tmpfile();
    f(file);
    fflush(file);
    rewind(file);
    std::string out;
    char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file)) > 0) out.append(buf, n);
    fclose(file);
    return out;
  }

  ZelkEnv t;
  SymbTable_ptr src = nullptr, dst = nullptr;
  SymbLayer_ptr sl = nullptr, dl = nullptr;
  Olist_ptr layers = nullptr;
};

TEST_F(ZelkSymbTableTest, MergeUnderAContext)
{
  SymbLayer_declare_input_var(sl, top("p"), SymbTablePkg_boolean_type(t.env));
  SymbLayer_declare_state_var(sl, top("q"), SymbTablePkg_integer_type(t.env));
  SymbLayer_declare_frozen_var(sl, top("k"), SymbTablePkg_integer_type(t.env));
  SymbTable_mark_var_as_non_continuous(src, top("q"));
  SymbLayer_declare_define(sl, top("d"), nullptr, top("p"));
  SymbLayer_declare_array_define(sl, top("ad"), nullptr, t.list({top("p"), top("p")}));
  SymbLayer_declare_state_var(sl, top("skip"), SymbTablePkg_boolean_type(t.env));
  Set_t excluded = Set_MakeSingleton(top("skip"));
  EXPECT_EQ(merge(false, excluded), 0);
  EXPECT_EQ(symbols(dl), (Names{"s.p", "s.q", "s.k", "s.d", "s.ad"}));
  EXPECT_TRUE(SymbTable_is_symbol_input_var(dst, in_s("p")));
  EXPECT_TRUE(SymbTable_is_symbol_frozen_var(dst, in_s("k")));
  EXPECT_TRUE(SymbTable_is_var_non_continuous(dst, in_s("q")));
  EXPECT_TRUE(SymbTable_is_symbol_array_define(dst, in_s("ad")));
  EXPECT_TRUE(SymbTable_is_symbol_define(dst, in_s("d")));
  // Again with the check flag: everything is there, nothing is declared.
  EXPECT_EQ(merge(true, excluded), 0);
  EXPECT_EQ(symbols(dl).size(), 5u);
  Set_ReleaseSet(excluded);
}

// Without a destination layer the symbols go to a layer of the source
// layer's name in the same class; a second merge finds that layer again,
// so that the table never holds two layers of one name.
TEST_F(ZelkSymbTableTest, MergeWithoutADestinationLayerUsesOneLayerOfTheSourceName)
{
  SymbTable_layer_add_to_class(src, "iface", "model");
  SymbLayer_declare_input_var(sl, top("p"), SymbTablePkg_boolean_type(t.env));
  EXPECT_EQ(Zelk_merge_symb_tables(dst, src, layers, nullptr, ctx(), nullptr, true), 0);
  SymbLayer_declare_state_var(sl, top("q"), SymbTablePkg_boolean_type(t.env));
  EXPECT_EQ(Zelk_merge_symb_tables(dst, src, layers, nullptr, ctx(), nullptr, true), 0);
  SymbLayer_ptr made = SymbTable_get_layer(dst, "iface");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(symbols(made), (Names{"s.p", "s.q"}));
  EXPECT_STREQ(SymbTable_get_class_of_layer(dst, "iface"), "model");
  // A layer the source does not have brings nothing (and makes no layer).
  Olist_ptr missing = Olist_create();
  Olist_append(missing, (void*)"no_such_layer");
  EXPECT_EQ(Zelk_merge_symb_tables(dst, src, missing, nullptr, ctx(), nullptr, true), 0);
  EXPECT_EQ(SymbTable_get_layer(dst, "no_such_layer"), nullptr);
  Olist_destroy(missing);
}

TEST_F(ZelkSymbTableTest, EnumerationValuesComeOnceWithoutContext)
{
  node_ptr values = t.list({t.atom("idle"), t.atom("busy")});
  SymbLayer_declare_state_var(sl, top("mode"), SymbType_create(t.env, SYMB_TYPE_ENUM, values));
  SymbLayer_declare_state_var(sl, top("mode2"), SymbType_create(t.env, SYMB_TYPE_ENUM, values));
  merge(false);
  EXPECT_EQ(symbols(dl), (Names{"idle", "busy", "s.mode", "s.mode2"}));
}

TEST_F(ZelkSymbTableTest, LayersBecomeModuleDeclarationsAndFlatHierarchies)
{
  SymbLayer_declare_input_var(sl, top("i"), SymbTablePkg_boolean_type(t.env));
  SymbLayer_declare_state_var(sl, top("x"), SymbTablePkg_boolean_type(t.env));
  SymbLayer_declare_frozen_var(sl, top("f"), SymbTablePkg_integer_type(t.env));
  SymbLayer_declare_define(sl, top("d"), nullptr, top("x"));
  SymbLayer_declare_constant(sl, t.atom("c"));
  HrcNode_ptr module = HrcNode_create(t.env);
  ZelkSymbTable_add_symbols_to_hrc(src, "iface", module);
  auto names = [&](Oiter it) {
    Names out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) out.push_back(t.text(car((node_ptr)Oiter_element(it))));
    return out;
  };
  EXPECT_EQ(names(HrcNode_get_state_variables_iter(module)), Names{"x"});
  EXPECT_EQ(names(HrcNode_get_input_variables_iter(module)), Names{"i"});
  EXPECT_EQ(names(HrcNode_get_frozen_variables_iter(module)), Names{"f"});
  EXPECT_EQ(names(HrcNode_get_defines_iter(module)), Names{"d"});
  auto define = (node_ptr)Oiter_element(HrcNode_get_defines_iter(module));
  EXPECT_EQ(cdr(define), t.atom("x"));  // the empty context is gone
  HrcNode_destroy(module);
  FlatHierarchy_ptr fh = zs_create_flat_hierarchy_with_language(t.env, src);
  EXPECT_EQ(Set_GiveCardinality(FlatHierarchy_get_vars(fh)), 3);
  FlatHierarchy_destroy(fh);
}

TEST_F(ZelkSymbTableTest, EventTypes)
{
  node_ptr ev = t.event_type();
  node_ptr arr = t.array_type(0, 3, ev);
  bool found = false;
  node_ptr conv = ZelkEvent_convert_event_to_boolean(t.env, t.nodes(), arr, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(node_get_type(conv), ARRAY_TYPE);
  EXPECT_EQ(car(conv), car(arr));
  EXPECT_EQ(node_get_type(cdr(conv)), BOOLEAN);
  found = true;
  EXPECT_EQ(ZelkEvent_convert_event_to_boolean(t.env, t.nodes(), t.integer_type(), &found), t.integer_type());
  EXPECT_FALSE(found);
  conv = ZelkEvent_convert_event_to_boolean(t.env, t.nodes(), t.find(NON_CONTINUOUS, ev), &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(node_get_type(car(conv)), BOOLEAN);

  SymbType_ptr two_d = SymbTablePkg_array_type(SymbTablePkg_array_type(SymbTablePkg_boolean_type(t.env), 0, 1), 0, 2);
  EXPECT_EQ(capture([&](FILE* f) { ZelkEvent_print_type(two_d, nullptr, f); }), "array 0..2 of array 0..1 of event");

  ZelkComponent_ptr c = ZelkComponent_create(t.env);
  t.add_port(c, ZELK_INPUT, "e", ev);
  t.add_port(c, ZELK_OUTPUT, "o", t.boolean_type());
  t.add_port(c, ZELK_INPUT, "ea", t.array_type(0, 1, ev));
  EXPECT_TRUE(ZelkEvent_is_symbol_event(c, t.atom("e")));
  EXPECT_TRUE(ZelkEvent_is_symbol_event(c, t.atom("ea")));
  EXPECT_FALSE(ZelkEvent_is_symbol_event(c, t.atom("o")));
  EXPECT_TRUE(ZelkEvent_is_port_boolean(c, t.atom("o")));
  EXPECT_FALSE(ZelkEvent_is_port_boolean(c, t.atom("e")));
  ZelkComponent_destroy(c);
}

}  // namespace

namespace {

TEST_F(ZelkSymbTableTest, ContractNodesAreTypeChecked)
{
  ZelkComponent_ptr c = ZelkComponent_create(t.env);
  t.add_port(c, ZELK_OUTPUT, "o", t.integer_type());
  t.add_port(c, ZELK_INPUT, "b", t.array_type(0, 2, t.boolean_type()));
  // An index variable is declared as a define with body 1.
  SymbLayer_declare_define(SymbTable_get_layer(ZelkComponent_get_symb_table(c), ZELK_INTERNAL_LAYER), t.top("i"),
                           nullptr, t.num(1));
  TypeChecker_ptr tc = SymbTable_get_type_checker(ZelkComponent_get_symb_table(c));
  node_ptr conn = t.find(ZELK_CONNECTION, t.top("o"), t.num(3));
  EXPECT_TRUE(SymbType_is_integer(TypeChecker_get_expression_type(tc, conn, nullptr)));
  node_ptr bound = t.find(CONS, t.find(LE, t.num(0), t.top("i")), t.find(LT, t.top("i"), t.num(3)));
  node_ptr big_and = t.find(ZELK_BIG_AND, t.find(ARRAY, t.top("b"), t.top("i")), bound);
  EXPECT_TRUE(SymbType_is_boolean(TypeChecker_get_expression_type(tc, big_and, nullptr)));
  node_ptr bad = t.find(ZELK_BIG_OR, t.find(ARRAY, t.top("b"), t.top("i")), t.find(CONS, t.num(0), t.find(LT, t.top("i"), t.num(3))));
  EXPECT_TRUE(SymbType_is_error(TypeChecker_get_expression_type(tc, bad, nullptr)));
  EXPECT_NE(t.take_err().find("In BIG_OR expression"), std::string::npos);
  ZelkComponent_destroy(c);
}

}  // namespace

namespace {

// Contracts may use the transcendental functions: the contract symbol
// table types them (pow of integers is an integer, of a real base real;
// the other functions are real; a real exponent is an operand-type error).
TEST_F(ZelkSymbTableTest, TranscendentalFunctionsAreTypeChecked)
{
  ZelkComponent_ptr c = ZelkComponent_create(t.env);
  t.add_port(c, ZELK_INPUT, "a", t.integer_type());
  t.add_port(c, ZELK_INPUT, "x", t.find(REAL));
  TypeChecker_ptr tc = SymbTable_get_type_checker(ZelkComponent_get_symb_table(c));
  auto type = [&](node_ptr e) { return TypeChecker_get_expression_type(tc, e, nullptr); };
  EXPECT_TRUE(SymbType_is_integer(type(t.find(POW_FUN, t.top("a"), t.num(2)))));
  EXPECT_TRUE(SymbType_is_real(type(t.find(POW_FUN, t.top("x"), t.num(2)))));
  EXPECT_TRUE(SymbType_is_real(type(t.find(EXP_FUN, t.top("a")))));
  EXPECT_TRUE(SymbType_is_real(type(t.find(SIN_FUN, t.top("x")))));
  EXPECT_TRUE(SymbType_is_boolean(type(t.find(EQUAL, t.top("a"), t.find(POW_FUN, t.top("a"), t.num(2))))));
  EXPECT_TRUE(SymbType_is_error(type(t.find(POW_FUN, t.top("a"), t.top("x")))));
  EXPECT_NE(t.take_err().find("illegal operand types of: pow"), std::string::npos);
  ZelkComponent_destroy(c);
}

}  // namespace

namespace {

// Names are simplified before they are resolved: a constant index
// expression names the element it evaluates to.
TEST_F(ZelkSymbTableTest, ConstantIndexesAreFoldedBeforeResolution)
{
  SymbType_ptr array = SymbType_create_array(SymbTablePkg_boolean_type(t.env), 0, 2);
  SymbLayer_declare_variable_array(sl, top("a"), array);
  node_ptr element = t.find(ARRAY, top("a"), t.num(2));
  SymbLayer_declare_state_var(sl, element, SymbTablePkg_boolean_type(t.env));
  node_ptr sum = t.find(ARRAY, top("a"), t.find(PLUS, t.num(1), t.num(1)));
  EXPECT_EQ(t.text(ZelkSymbTable_resolve_symbol(src, sum, nullptr)), "a[2]");
  EXPECT_TRUE(SymbTable_is_symbol_state_var(src, ZelkSymbTable_resolve_symbol(src, sum, nullptr)));
}

}  // namespace
