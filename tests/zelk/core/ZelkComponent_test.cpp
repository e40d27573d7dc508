// Component types: lifecycle, contracts, SUBs, connections, behaviour,
// declarations into the layers, directions, symbol queries, the symbol
// iterator and parametric items.
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Drives one component, named C and built in a fresh environment for each test, through its public
// functions and reads the results back. The helpers build contracts, operations, connections and
// SUBs as nodes, and turn lists, layers and iterations into strings, so a test can compare
// contents and order in one step. Nodes made with t.find are shared, which is why many
// expectations compare pointers. The destructor body runs before the members are destroyed, so the
// component goes while its environment is still alive.
struct ZelkComponentTest : ::testing::Test {
  ZelkComponentTest() { c = ZelkComponent_create(t.env); ZelkComponent_set_name(c, t.atom("C")); }
  ~ZelkComponentTest() override { ZelkComponent_destroy(c); }

  // The assumption and guarantee are the fixed atoms a and g; the id is what tells contracts
  // apart. Tests pass the result to ZelkComponent_add_contract and do not destroy it themselves.
  ZelkContract_ptr contract(node_ptr id)
  {
    ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, t.atom("a"), t.atom("g"));
    ZelkContract_set_id(k, id);
    return k;
  }
  // Builds the declaration node that ZelkOperation_create reads: kind over ZELK_OPERATION, whose
  // left is the name and whose right is CONS(parameters, return type). An operation without a
  // result takes the ZELK_VOID node as ret, not a null pointer.
  ZelkOperation_ptr operation(int kind, const char* name, std::vector<std::pair<const char*, node_ptr>> params,
                              node_ptr ret)
  {
    std::vector<node_ptr> decls;
    // A parameter here is ZELK_PARAMETER with an empty left side and CONS(name, type) on the
    // right.
    for (auto& [n, type] : params) decls.push_back(t.find(ZELK_PARAMETER, nullptr, t.find(CONS, t.atom(n), type)));
    node_ptr sig = t.find(ZELK_OPERATION, t.atom(name), t.find(CONS, t.list(decls), ret));
    return ZelkOperation_create(t.env, t.find(kind, sig, nullptr));
  }
  // The left side is the name being connected and the right side is the expression that replaces
  // it; the tests of connections depend on this direction.
  node_ptr connection(node_ptr l, node_ptr r) { return t.find(ZELK_CONNECTION, l, r); }
  // inst may be a plain name or an array element such as r[2], while the type is a plain atom.
  node_ptr sub(node_ptr inst, const char* type) { return t.find(ZELK_SUB, inst, t.atom(type)); }
  // Names come out in the order the symbol table keeps its layers, so a comparison checks the
  // order as well as the contents.
  Names layer_names(ZelkComponent_ptr comp)
  {
    Names out;
    NodeList_ptr layers = SymbTable_get_layers(ZelkComponent_get_symb_table(comp));
    NODE_LIST_FOREACH(layers, it) out.push_back(SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it)));
    return out;
  }
  // Both arguments are bit masks, the first choosing layers and the second kinds of symbol. The
  // iterator lives only inside this call; the result holds copied text and stays valid afterwards.
  Names iterate(int layers, int kinds)
  {
    Names out;
    ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, layers, kinds);
    for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) out.push_back(t.text(ZelkCompSymbIter_element(it)));
    ZelkCompSymbIter_destroy(it);
    return out;
  }
  // Every element is cast to a node, so the list must hold nodes. Lists of contracts or operations
  // need their own loop that reads an id or a name.
  Names texts(Olist_ptr l)
  {
    Names out;
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) out.push_back(t.text((node_ptr)Oiter_element(it)));
    return out;
  }

  ZelkEnv t;
  ZelkComponent_ptr c = nullptr;
};

// Fixes the starting state the other tests build on: no SUBs, no refinement, a constraint of TRUE
// rather than null, and five layers in a set order.
TEST_F(ZelkComponentTest, FreshComponent)
{
  EXPECT_TRUE(ZelkComponent_is_leaf(c));
  EXPECT_FALSE(ZelkComponent_is_refined(c));
  EXPECT_TRUE(ExprMgr_is_true(t.expr(), ZelkComponent_get_constraint(c)));
  EXPECT_EQ(ZelkComponent_get_stutter_var(c), t.atom("stutter"));
  EXPECT_EQ(layer_names(c), (Names{ZELK_INTERFACE_LAYER, ZELK_REFINEMENT_LAYER, ZELK_SUB_COMPONENTS_LAYER,
                                   ZELK_SUB_SUB_COMPONENTS_LAYER, ZELK_INTERNAL_LAYER}));
  // Stays null until the component comes from a copy; CopyIsDeepAndKeepsOrder shows the copy
  // carrying its source's name here.
  EXPECT_EQ(ZelkComponent_get_original_name(c), nullptr);
  ZelkComponent_reset_ltl2smv_ref_behaviors(c);  // nothing to reset
  EXPECT_EQ(ZelkComponent_get_ltl2smv_ref_behaviors(c, t.atom("x")), nullptr);
}

// One kind of item at a time is added to an otherwise empty component, which shows that it is
// enough by itself and needs none of the others.
TEST_F(ZelkComponentTest, RefinedByAnyOneOfItsRefinementItems)
{
  struct Case {
    const char* what;
    // Takes the component as an argument because the loop makes a new one per case; running all
    // cases on the fixture's c would let the first one make the rest pass.
    std::function<void(ZelkComponent_ptr)> add;
  } cases[] = {
      {"constraint", [&](ZelkComponent_ptr k) { ZelkComponent_add_constraint(k, t.atom("x")); }},
      {"parametric sub",
       [&](ZelkComponent_ptr k) { ZelkComponent_add_param_sub(k, t.find(ZELK_PARAM_SUB, sub(t.atom("s"), "T"))); }},
      {"sub", [&](ZelkComponent_ptr k) { ZelkComponent_declare_sub(k, sub(t.atom("s"), "T")); }},
      {"connection", [&](ZelkComponent_ptr k) { ZelkComponent_add_connection(k, connection(t.atom("a"), t.atom("b"))); }},
      {"behaviour", [&](ZelkComponent_ptr k) { ZelkComponent_add_init(k, t.atom("x")); }},
      {"refinedby", [&](ZelkComponent_ptr k) { ZelkComponent_add_refinedby(k, t.atom("k"), Set_MakeSingleton(t.atom("s.k"))); }},
  };
  for (const Case& cs : cases) {
    ZelkComponent_ptr k = ZelkComponent_create(t.env);
    EXPECT_FALSE(ZelkComponent_is_refined(k));
    cs.add(k);
    EXPECT_TRUE(ZelkComponent_is_refined(k)) << cs.what;
    ZelkComponent_destroy(k);
  }
}

// Ids are compared by pointer once normalized, so a contract whose id was built as a private node
// must still be found through the shared node of the same name.
TEST_F(ZelkComponentTest, ContractsKeepOrderAndAreFoundByNormalizedId)
{
  ZelkComponent_add_contract(c, contract(t.atom("k2")));
  // NodeMgr_new_node makes a node of its own, unlike the shared one from t.elem used for the
  // lookup below. Without normalization the two k1[0] nodes would differ as pointers and the
  // lookup would fail.
  ZelkComponent_add_contract(c, contract(NodeMgr_new_node(t.nodes(), ARRAY, t.atom("k1"), t.num(0))));
  Olist_ptr l = ZelkComponent_get_contract_list(c);
  // The list holds contracts, not nodes: read their ids.
  Names ids;
  for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
    ids.push_back(t.text(ZelkContract_get_id((ZelkContract_ptr)Oiter_element(it))));
  }
  EXPECT_EQ(ids, (Names{"k2", "k1[0]"}));
  ZelkContract_ptr k1 = ZelkComponent_get_contract(c, t.elem(t.atom("k1"), 0));
  ASSERT_NE(k1, nullptr);
  EXPECT_EQ(ZelkContract_get_id(k1), t.elem(t.atom("k1"), 0));  // stored normalized
  // The refinement is keyed by the id read back from the stored contract, that is, by the
  // normalized node.
  ZelkComponent_add_refinedby(c, ZelkContract_get_id(k1), Set_MakeSingleton(t.dot("s", "k")));
  EXPECT_TRUE(ZelkComponent_is_contract_refined(c, k1));
  EXPECT_TRUE(ZelkComponent_has_contract_refinement(c));
  // Clearing the contracts takes their refinements along, so no refinement entry outlives the
  // contract it belongs to.
  ZelkComponent_clear_contracts(c);
  EXPECT_TRUE(Olist_is_empty(ZelkComponent_get_contract_list(c)));
  EXPECT_FALSE(ZelkComponent_has_contract_refinement(c));
}

// Connections are applied in a single pass over the list, so the same two connections give
// different results when their order is swapped.
TEST_F(ZelkComponentTest, ConnectionsApplyInListOrder)
{
  node_ptr a = t.atom("a"), b = t.atom("b"), cc = t.atom("c");
  // Traced for a: the first connection turns a into b, then the second turns b into c, so the
  // result is c.
  ZelkComponent_add_connection(c, connection(a, b));
  ZelkComponent_add_connection(c, connection(b, cc));
  EXPECT_EQ(ZelkComponent_apply_connection(c, a), cc);
  ZelkComponent_ptr other = ZelkComponent_create(t.env);
  // With the order reversed, b to c is tried first and does not match a; then a becomes b, and the
  // pass has ended, so the result is b.
  ZelkComponent_add_connection(other, connection(b, cc));
  ZelkComponent_add_connection(other, connection(a, b));
  EXPECT_EQ(ZelkComponent_apply_connection(other, a), b);
  ZelkComponent_update_connection(other, a, t.atom("d"));
  EXPECT_EQ(ZelkComponent_apply_connection(other, a), t.atom("d"));
  // Removal takes the connection node itself, not the name on its left side, so the node is read
  // from the list first.
  ZelkComponent_remove_connection(other, (node_ptr)Oiter_element(Olist_first(ZelkComponent_get_connection_list(other))));
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_connection_list(other)), 1);
  ZelkComponent_destroy(other);
}

// An updated connection must still point to the source position of the one it replaces, so that
// later messages can name the right line.
TEST_F(ZelkComponentTest, UpdatedConnectionKeepsTheLinesOfTheOldOne)
{
  node_ptr lhs = NodeMgr_new_lined_node(t.nodes(), DOT, t.atom("s"), t.atom("i"), 5);
  node_ptr rhs = NodeMgr_new_lined_node(t.nodes(), NOT, t.atom("x"), nullptr, 6);
  ZelkComponent_add_connection(c, NodeMgr_new_lined_node(t.nodes(), ZELK_CONNECTION, lhs, rhs, 7));
  ZelkComponent_add_connection(c, connection(t.atom("o"), t.atom("x")));
  // Updated through the shared name of the same port.
  node_ptr shared = t.dot("s", "i");
  node_ptr y = t.find(NOT, t.atom("y"));
  ZelkComponent_update_connection(c, shared, y);
  node_ptr now = (node_ptr)Oiter_element(Olist_first(ZelkComponent_get_connection_list(c)));
  EXPECT_EQ(car(now), shared);
  EXPECT_EQ(cdr(now), y);
  EXPECT_EQ(node_get_lineno(now), 7);
  EXPECT_EQ(node_get_lineno(shared), 5);
  EXPECT_EQ(node_get_lineno(y), 6);
  // The association from port to expression must follow the list; an update that changed just one
  // of them would leave lookups by name stale.
  EXPECT_EQ(find_assoc(ZelkComponent_get_connection_assoc(c), shared), y);
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_connection_list(c)), 2);
  // No connection of that name: nothing happens.
  ZelkComponent_update_connection(c, t.atom("none"), y);
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_connection_list(c)), 2);
}

// Covers lookup of a type by array element, with literal and symbolic indices.
TEST_F(ZelkComponentTest, SubTypeNamesOfArrayElements)
{
  // Size 3 declares three separate SUBs, s[0], s[1] and s[2], each of type T.
  ZelkComponent_define_array_var(c, t.atom("s"), t.atom("T"), 3);
  EXPECT_EQ(texts(ZelkComponent_get_sub_list(c)).size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ZelkComponent_get_sub_type_name(c, t.elem(t.atom("s"), i)), t.atom("T"));
  ZelkComponent_declare_sub(c, sub(t.elem(t.atom("r"), 2), "U"));
  // The index x names no particular element, so the type comes from a declared element of r, here
  // r[2]. A literal index is matched exactly: r[1] was not declared and gives null even though
  // r[2] exists.
  EXPECT_EQ(ZelkComponent_get_sub_type_name(c, t.find(ARRAY, t.atom("r"), t.atom("x"))), t.atom("U"));
  EXPECT_EQ(ZelkComponent_get_sub_type_name(c, t.elem(t.atom("r"), 1)), nullptr);
  EXPECT_EQ(ZelkComponent_get_sub_type_name(c, t.atom("nope")), nullptr);
  ZelkComponent_remove_sub(c, t.elem(t.atom("r"), 2));
  // Three elements of s plus r[2] made four; removing r[2] leaves three.
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_sub_list(c)), 3);
}

// Contracts and operations are added against alphabetical order, k2 before k1 and p before o, so a
// copy that sorted them would be caught.
TEST_F(ZelkComponentTest, CopyIsDeepAndKeepsOrder)
{
  ZelkComponent_add_contract(c, contract(t.atom("k2")));
  ZelkComponent_add_contract(c, contract(t.atom("k1")));
  ZelkComponent_add_refinedby(c, t.atom("k1"), Set_MakeSingleton(t.dot("s", "k")));
  ZelkComponent_add_operation(c, operation(ZELK_PROVIDED, "p", {}, t.find(ZELK_VOID)));
  ZelkComponent_add_operation(c, operation(ZELK_PROVIDED, "o", {}, t.find(ZELK_VOID)));
  ZelkComponent_add_init(c, t.atom("x"));
  t.add_port(c, ZELK_INPUT, "i", t.boolean_type());
  ZelkComponent_ptr copy = ZelkComponent_copy(c);
  EXPECT_EQ(ZelkComponent_get_original_name(copy), t.atom("C"));
  Oiter a = Olist_first(ZelkComponent_get_contract_list(c));
  Oiter b = Olist_first(ZelkComponent_get_contract_list(copy));
  for (; !Oiter_is_end(a); a = Oiter_next(a), b = Oiter_next(b)) {
    // Contract objects must differ between the two components, while their ids are shared nodes
    // and therefore compare equal as pointers.
    EXPECT_NE(Oiter_element(a), Oiter_element(b));
    EXPECT_EQ(ZelkContract_get_id((ZelkContract_ptr)Oiter_element(a)),
              ZelkContract_get_id((ZelkContract_ptr)Oiter_element(b)));
  }
  auto op0 = (ZelkOperation_ptr)Oiter_element(Olist_first(ZelkComponent_get_operation_list(copy)));
  EXPECT_EQ(ZelkOperation_get_name(op0), t.atom("p"));
  EXPECT_NE(op0, Oiter_element(Olist_first(ZelkComponent_get_operation_list(c))));
  EXPECT_NE(ZelkComponent_get_refine_assoc(copy), ZelkComponent_get_refine_assoc(c));
  EXPECT_NE(ZelkComponent_get_behaviour(copy), ZelkComponent_get_behaviour(c));
  EXPECT_TRUE(ZelkComponent_is_input_symbol(copy, t.atom("i")));
  ZelkComponent_destroy(copy);  // the source stays whole
  // The refinement set of k1 is read after the copy is gone, which would fail if the copy had
  // released a set still used by the source.
  EXPECT_TRUE(ZelkComponent_is_contract_refined(c, ZelkComponent_get_contract(c, t.atom("k1"))));
}

// Validation properties belong to no component: a copy holds the same
// ones in a map of its own, and destroying either component leaves them.
TEST_F(ZelkComponentTest, CopySharesValidationProperties)
{
  Olist_ptr ids = Olist_create();
  Olist_append(ids, t.dot("k", "GUARANTEE"));
  ZelkValidationProp_ptr v =
      ZelkValidationProp_create(t.env, t.atom("v"), t.atom("C"), ids, nullptr, ZELK_VALIDATION_CONSISTENCY);
  ZelkComponent_add_validation_prop(c, v);
  ZelkComponent_ptr copy = ZelkComponent_copy(c);
  // The lookup key is the text of the property's id, and the pointer comparison shows that the
  // property itself was not duplicated.
  EXPECT_EQ(ZelkComponent_get_validation_prop(copy, "v"), v);
  EXPECT_NE(ZelkComponent_get_validation_props_assoc(copy), ZelkComponent_get_validation_props_assoc(c));
  Olist_ptr other_ids = Olist_create();
  // w has the same id as v, so it takes the same key; a map shared by both components would make
  // the lookup in c return w.
  ZelkValidationProp_ptr w =
      ZelkValidationProp_create(t.env, t.atom("v"), t.atom("C"), other_ids, nullptr, ZELK_VALIDATION_CONSISTENCY);
  ZelkComponent_add_validation_prop(copy, w);  // replaces v in the copy only
  EXPECT_EQ(ZelkComponent_get_validation_prop(c, "v"), v);
  ZelkComponent_destroy(copy);
  EXPECT_EQ(ZelkValidationProp_get_prop_id(v), t.atom("v"));
  EXPECT_EQ(ZelkValidationProp_get_prop_id(w), t.atom("v"));
  EXPECT_EQ(Olist_get_size(ZelkValidationProp_get_props(v)), 1);
}

// Follows an event input, a boolean output, a parameter and a refinement variable from declaration
// to the queries that classify them.
TEST_F(ZelkComponentTest, DeclarationsGoToTheirKindsAndDirections)
{
  t.add_port(c, ZELK_INPUT, "e", t.event_type());
  t.add_port(c, ZELK_OUTPUT, "o", t.boolean_type());
  node_ptr p = t.parameter("n", t.integer_type());
  ZelkComponent_declare_symbol(c, p);
  ZelkComponent_declare_interface_var(c, p);
  // The two calls expect different shapes for the same variable: VAR(name, type) for the symbol
  // and VAR(CONS(name, type)) for the refinement variable.
  ZelkComponent_declare_symbol(c, t.find(VAR, t.atom("v"), t.integer_type()));
  ZelkComponent_declare_refinement_var(c, t.find(VAR, t.find(CONS, t.atom("v"), t.integer_type())));
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  // The symbol table is asked with the resolved name, whereas the component's own queries below
  // take the plain one.
  node_ptr e = ZelkComponent_resolve(c, t.atom("e"));
  EXPECT_TRUE(SymbTable_is_symbol_input_var(st, e));
  // An event is held as a boolean in the symbol table; the event type survives in the component,
  // as the get_var_type check near the end shows.
  EXPECT_TRUE(SymbTable_is_symbol_bool_var(st, e));
  // A parameter becomes a frozen variable: its value is open at the start but cannot change along
  // an execution.
  EXPECT_TRUE(SymbTable_is_symbol_frozen_var(st, ZelkComponent_resolve(c, t.atom("n"))));
  // A parameter counts as an input without being a port, so direction alone cannot tell the two
  // apart. A refinement variable has no direction, and its text is an empty string rather than
  // null.
  struct Case {
    const char* name;
    int direction;
    const char* text;
    bool port, parameter, refinement_var;
  } cases[] = {
      {"e", ZELK_INPUT, "input", true, false, false},
      {"o", ZELK_OUTPUT, "output", true, false, false},
      {"n", ZELK_INPUT, "input", false, true, false},
      {"v", ZELK_NO_DIRECTION, "", false, false, true},
  };
  for (const Case& cs : cases) {
    node_ptr s = t.atom(cs.name);
    EXPECT_EQ(ZelkComponent_get_var_direction(c, s), cs.direction) << cs.name;
    EXPECT_STREQ(ZelkComponent_get_var_direction_as_string(c, s), cs.text) << cs.name;
    EXPECT_EQ(ZelkComponent_is_symbol_port(c, s), cs.port) << cs.name;
    EXPECT_EQ(ZelkComponent_is_symbol_parameter(c, s), cs.parameter) << cs.name;
    EXPECT_EQ(ZelkComponent_is_symbol_refinement_state_var(c, s), cs.refinement_var) << cs.name;
  }
  EXPECT_EQ(ZelkComponent_get_var_type(c, t.atom("e")), t.event_type());
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_var_list(c)), 2);
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_frozenvar_list(c)), 1);
}

// The direction is recorded for the array name and for its elements, so a query on either form
// works without taking the name apart.
TEST_F(ZelkComponentTest, ArrayPortDirectionsReachEveryElement)
{
  t.add_port(c, ZELK_INPUT, "a", t.array_type(0, 2, t.boolean_type()));
  node_ptr a = t.atom("a");
  for (node_ptr s : {a, t.elem(a, 0), t.elem(a, 1), t.elem(a, 2)}) EXPECT_EQ(ZelkComponent_get_var_direction(c, s), ZELK_INPUT);
  // Bounds 0 to 2 give three elements, and the array name itself is counted too, hence 4.
  EXPECT_EQ(ZelkComponent_get_input_symbols_num(c), 4);
  EXPECT_TRUE(ZelkComponent_is_symbol_port_array(c, a));
  // This is the last index, not the number of elements, which is 3.
  EXPECT_EQ(ZelkComponent_get_array_var_upper_bound(c, a), 2);
}

// The cases share one component and must keep their order. The define d left by "port after
// define" is what "define twice" collides with, and the port x left by "define after port" is what
// "port twice" collides with.
TEST_F(ZelkComponentTest, DeclarationErrors)
{
  struct Case {
    const char* what;
    std::function<void()> body;
    std::string message;
  } cases[] = {
      {"event parameter",
       [&] { ZelkComponent_declare_interface_var(c, t.parameter("p", t.event_type())); },
       "Error at line 0: parameter p declared of type event\n"},
      {"continuous parameter",
       [&] { ZelkComponent_declare_interface_var(c, t.parameter("q", t.find(CONTINUOUS))); },
       "Error at line 0: parameter q declared of type continuous\n"},
      {"timer", [&] { ZelkComponent_declare_interface_var(c, t.find(ZELK_TIMER, t.atom("t"), t.atom("x"))); },
       "Error: support to 'timer' and 'delay' has been discontinued.\n"},
      {"port after define",
       [&] {
         ZelkComponent_declare_interface_define(c, t.define("d", t.atom("o")));
         t.add_port(c, ZELK_OUTPUT, "d", t.boolean_type());
       },
       "Error: at line 0: symbol d already declared as a DEFINE.\n"
       "DEFINE is no more a synonym for CONNECTION, now it allows,\n"
       "as in the SMV language, to assign a name to an expression.\n"},
      {"define after port",
       [&] {
         t.add_port(c, ZELK_OUTPUT, "x", t.boolean_type());
         ZelkComponent_declare_interface_define(c, t.define("x", t.atom("o")));
       },
       "Error: at line 0: DEFINE x already declared as a port.\n"
       "DEFINE is no more a synonym for CONNECTION, now it allows,\n"
       "as in the SMV language, to assign a name to an expression.\n"},
      {"port twice",
       [&] { ZelkComponent_declare_symbol(c, t.find(ZELK_PORT, t.atom("x"), t.boolean_type())); },
       "Error at line 0: duplicated declaration of x\n"},
      {"define twice",
       [&] { ZelkComponent_declare_interface_define(c, t.define("d", t.atom("o"))); },
       "Error: at line 0: DEFINE d already declared.\n"},
  };
  for (const Case& cs : cases) {
    EXPECT_TRUE(t.fails(cs.body)) << cs.what;
    // Messages are compared whole, so take_err must return the output of this case alone, with
    // nothing left over from the one before.
    EXPECT_EQ(t.take_err(), cs.message) << cs.what;
  }
}

// An operation is turned into ports whose directions depend on who calls: a required operation is
// called by this component, a provided one is called from outside.
TEST_F(ZelkComponentTest, OperationPortsAndTheirDirections)
{
  node_ptr B = t.boolean_type(), I = t.integer_type();
  ZelkOperation_ptr req = operation(ZELK_REQUIRED, "req", {{"x", I}}, B);
  ZelkOperation_ptr prov = operation(ZELK_PROVIDED, "prov", {{"x", I}}, B);
  ZelkOperation_ptr nothing = operation(ZELK_PROVIDED, "nop", {}, t.find(ZELK_VOID));
  for (ZelkOperation_ptr op : {req, prov, nothing}) {
    ZelkComponent_add_operation(c, op);
    ZelkComponent_declare_operation_events(c, op);
  }
  // The order is fixed: call, return, one port per parameter, then the returned value. A void
  // operation without parameters keeps just the first two.
  EXPECT_EQ(texts(ZelkOperation_get_generated_symbols(req)),
            (Names{"req_call", "req_ret", "req_x_param", "req_ret_value"}));
  EXPECT_EQ(texts(ZelkOperation_get_generated_symbols(nothing)), (Names{"nop_call", "nop_ret"}));
  struct Case {
    const char* port;
    // Direction for the required operation. The provided one must have the opposite, since call
    // and parameters then arrive from outside while return and value are sent out.
    int req_dir;
  } cases[] = {{"_call", ZELK_OUTPUT}, {"_ret", ZELK_INPUT}, {"_x_param", ZELK_OUTPUT}, {"_ret_value", ZELK_INPUT}};
  for (const Case& cs : cases) {
    EXPECT_EQ(ZelkComponent_get_var_direction(c, t.atom((std::string("req") + cs.port).c_str())), cs.req_dir) << cs.port;
    EXPECT_EQ(ZelkComponent_get_var_direction(c, t.atom((std::string("prov") + cs.port).c_str())),
              cs.req_dir == ZELK_INPUT ? ZELK_OUTPUT : ZELK_INPUT)
        << cs.port;
  }
  // The callee decides the returned value and the caller decides when to call; this split is the
  // same whichever component looks at it.
  EXPECT_TRUE(ZelkOperation_is_callee_controlled(req, t.atom("req_ret_value")));
  EXPECT_FALSE(ZelkOperation_is_callee_controlled(req, t.atom("req_call")));
  EXPECT_TRUE(ZelkComponent_is_symbol_operation(c, t.atom("req")));
  t.add_port(c, ZELK_INPUT, "clash", B);
  ZelkComponent_add_operation(c, operation(ZELK_PROVIDED, "clash", {}, t.find(ZELK_VOID)));
  EXPECT_FALSE(ZelkComponent_is_symbol_operation(c, t.atom("clash")));  // a declared port wins
  EXPECT_EQ(ZelkComponent_get_operation(c, t.atom("prov")), prov);
}

// Checks that both masks must match for a symbol to appear, and that layers are walked one after
// the other.
TEST_F(ZelkComponentTest, IteratorWalksSelectedLayersAndKinds)
{
  EXPECT_EQ(iterate(ZELK_ITER_INTERFACE | ZELK_ITER_REFINEMENT, ZELK_KIND_PORT | ZELK_KIND_BEHAVIOUR_VAR), Names{});
  // With no layer selected nothing is visited, whatever the kinds say.
  EXPECT_EQ(iterate(0, 31), Names{});
  // v is declared before the interface symbols on purpose: it still comes last in the final check,
  // because the interface layer is walked before the refinement layer.
  ZelkComponent_declare_refinement_var(c, t.find(VAR, t.find(CONS, t.atom("v"), t.boolean_type())));
  EXPECT_EQ(iterate(ZELK_ITER_INTERFACE | ZELK_ITER_REFINEMENT, 22), Names{"v"});
  t.add_port(c, ZELK_INPUT, "i", t.boolean_type());
  ZelkComponent_declare_interface_var(c, t.parameter("n", t.integer_type()));
  ZelkComponent_declare_interface_define(c, t.define("d", t.atom("i")));
  EXPECT_EQ(iterate(ZELK_ITER_INTERFACE, 3), Names{"i"});
  EXPECT_EQ(iterate(ZELK_ITER_INTERFACE, 4), Names{"n"});
  EXPECT_EQ(iterate(ZELK_ITER_INTERFACE, 8), Names{"d"});
  EXPECT_EQ(iterate(ZELK_ITER_INTERFACE, 15), (Names{"i", "n", "d"}));
  // 22 is 16 + 4 + 2. It lacks 8, the value that selected d above, so the define is left out while
  // i, n and v remain.
  EXPECT_EQ(iterate(ZELK_ITER_INTERFACE | ZELK_ITER_REFINEMENT, 22), (Names{"i", "n", "v"}));
}

// Replacement is one level deep: a define gives way to its body, and defines inside that body stay
// as they are.
TEST_F(ZelkComponentTest, DefinesInExpressionsAndTheirBodies)
{
  t.add_port(c, ZELK_INPUT, "x", t.integer_type());
  ZelkComponent_declare_interface_define(c, t.define("d", t.find(PLUS, t.atom("x"), t.num(1))));
  ZelkComponent_declare_interface_define(c, t.define("e", t.atom("d")));
  // A body is not expanded again.
  EXPECT_EQ(t.text(ZelkComponent_replace_define_in_expr(c, t.find(LT, t.atom("e"), t.atom("d")))), "d < x + 1");
  // An expression without defines comes back as the same node, and null is accepted and returned
  // as null.
  EXPECT_EQ(ZelkComponent_replace_define_in_expr(c, t.atom("x")), t.atom("x"));
  EXPECT_EQ(ZelkComponent_replace_define_in_expr(c, nullptr), nullptr);
  // Setting a new body must keep d a define of the interface layer, so that a later replacement or
  // layer query still finds it.
  ZelkComponent_set_define_body(c, t.atom("d"), t.num(5));
  EXPECT_TRUE(ZelkComponent_is_symbol_define(c, t.atom("d")));
  EXPECT_EQ(ZelkComponent_get_define_body(c, t.atom("d")), t.num(5));
  SymbLayer_ptr iface = SymbTable_get_layer(ZelkComponent_get_symb_table(c), ZELK_INTERFACE_LAYER);
  EXPECT_TRUE(SymbLayer_is_symbol_in_layer(iface, ZelkComponent_resolve(c, t.atom("d"))));
}

// The stutter variable can be read as a plain name, with its type, or resolved; all three must
// agree on the same name.
TEST_F(ZelkComponentTest, StutterVariable)
{
  node_ptr stutter = t.atom("stutter");
  EXPECT_EQ(ZelkComponent_get_stutter_var(c), stutter);
  node_ptr decl = ZelkComponent_get_stutter_var_with_type(c);
  EXPECT_EQ(car(decl), stutter);
  EXPECT_EQ(node_get_type(cdr(decl)), BOOLEAN);
  EXPECT_EQ(ZelkComponent_get_stutter_var_resolved(c), t.top("stutter"));
  EXPECT_TRUE(ZelkComponent_is_stutter_var(c, stutter));
  // An element of the stutter variable counts as the variable itself, so the test for it looks
  // past an index.
  EXPECT_TRUE(ZelkComponent_is_stutter_var(c, t.elem(stutter, 1)));
  EXPECT_FALSE(ZelkComponent_is_stutter_var(c, t.atom("other")));
  ZelkComponent_set_stutter_var(c, t.atom("st2"));
  // Renaming replaces the old name, so the default one is from then on an ordinary symbol.
  EXPECT_FALSE(ZelkComponent_is_stutter_var(c, stutter));
}

// Changing the type of one instance must reach both the lookup by name and the list of SUBs, and
// must leave other instances of the same type alone.
TEST_F(ZelkComponentTest, SubInstancesChangeTheirType)
{
  node_ptr s1 = sub(t.atom("s1"), "T");
  ZelkComponent_declare_sub(c, s1);
  ZelkComponent_declare_sub(c, sub(t.atom("s2"), "T"));
  ZelkComponent_update_sub_instance_comptype(c, t.atom("s1"), t.atom("U"));
  EXPECT_EQ(ZelkComponent_get_sub_type_name(c, t.atom("s1")), t.atom("U"));
  EXPECT_EQ(ZelkComponent_get_sub_type_name(c, t.atom("s2")), t.atom("T"));
  EXPECT_EQ(texts(ZelkComponent_get_sub_list(c)).size(), 2u);
  // The changed SUB keeps its place: s1 is still first in the list, now with type U.
  EXPECT_EQ(cdr((node_ptr)Oiter_element(Olist_first(ZelkComponent_get_sub_list(c)))), t.atom("U"));
  ZelkComponent_update_sub_instance_comptype(c, t.atom("none"), t.atom("U"));  // nothing happens
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_sub_list(c)), 2);
  ZelkComponent_remove_sub(c, t.atom("s2"));
  EXPECT_EQ(Olist_get_size(ZelkComponent_get_sub_list(c)), 1);
  EXPECT_EQ(ZelkComponent_get_sub_type_name(c, t.atom("s2")), nullptr);
}

// The record of instantiated clauses is kept by contract id, and a query may give either the bare
// id or a whole header that starts with it.
TEST_F(ZelkComponentTest, InstantiatedParametricRefinementClauses)
{
  // The contract's id is recorded; its clause header (id, guard and bound)
  // finds it again.
  node_ptr header = t.find(CONS, t.atom("pc"), t.find(CONS, nullptr, t.atom("bound")));
  EXPECT_FALSE(ZelkComponent_is_param_refinedby_instantiated(c, header));
  ZelkComponent_add_instantiated_param_refinedby(c, t.atom("pc"));
  EXPECT_TRUE(ZelkComponent_is_param_refinedby_instantiated(c, header));
  EXPECT_TRUE(ZelkComponent_is_param_refinedby_instantiated(c, t.atom("pc")));
  EXPECT_FALSE(ZelkComponent_is_param_refinedby_instantiated(c, t.atom("other")));
}

// Shows who owns a refinement set: the component holds the set it was given until an update
// replaces it, and the old one then belongs to the caller.
TEST_F(ZelkComponentTest, UpdatedRefinementsHandTheOldSetBack)
{
  ZelkComponent_add_contract(c, contract(t.atom("k")));
  Set_t first = Set_MakeSingleton(t.dot("s", "a"));
  ZelkComponent_add_refinedby(c, t.atom("k"), first);
  Set_t second = Set_MakeSingleton(t.dot("s", "b"));
  ZelkComponent_update_refinedby(c, t.atom("k"), second);
  // Same pointer as second: the component keeps the set it receives instead of a copy, so the
  // caller must not release it while it is in use.
  EXPECT_EQ(ZelkComponent_get_contract_refinement(c, ZelkComponent_get_contract(c, t.atom("k"))), second);
  // The replaced set is the caller's again: still whole, and released here.
  EXPECT_EQ(Set_GiveCardinality(first), 1);
  EXPECT_EQ((node_ptr)Set_GetMember(first, Set_GetFirstIter(first)), t.dot("s", "a"));
  Set_ReleaseSet(first);

  Set_t p1 = Set_MakeSingleton(t.atom("x"));
  // The parametric clauses follow the same ownership rule. They are keyed by id alone, so no
  // parametric contract named pk has to be added first.
  ZelkComponent_add_param_refinedby(c, t.atom("pk"), p1);
  Set_t p2 = Set_MakeSingleton(t.atom("y"));
  ZelkComponent_update_param_refinedby(c, t.atom("pk"), p2);
  EXPECT_EQ(ZelkComponent_get_param_contract_refinement(c, t.atom("pk")), p2);
  EXPECT_EQ(Set_GiveCardinality(p1), 1);
  Set_ReleaseSet(p1);
  ZelkComponent_remove_param_refinedby(c, t.atom("pk"));
  EXPECT_FALSE(ZelkComponent_is_param_contract_refined(c, t.atom("pk")));
}

// Parametric items keep sizes as expressions, and many queries depend on whether such a size is
// already a number.
TEST_F(ZelkComponentTest, ParametricItems)
{
  // Two array types differ in their upper bound: the literal 4 here, and the parameter n for
  // n_type below.
  node_ptr arr_type = t.find(ARRAY_TYPE, t.find(TWODOTS, t.num(0), t.num(4)), t.boolean_type());
  node_ptr s_arr = t.find(ZELK_PARAM_SUB, t.find(ZELK_SUB_ARRAY, t.find(CONS, t.atom("s"), t.atom("T")), arr_type));
  node_ptr n_type = t.find(ARRAY_TYPE, t.find(TWODOTS, t.num(0), t.atom("n")), t.boolean_type());
  node_ptr r_arr = t.find(ZELK_PARAM_SUB, t.find(ZELK_SUB_ARRAY, t.find(CONS, t.atom("r"), t.atom("U")), n_type));
  ZelkComponent_add_param_sub(c, s_arr);
  ZelkComponent_add_param_sub(c, r_arr);
  // The result is the literal upper bound of 0 to 4, not the count of five elements. The bound n
  // is no number, so r gives -1.
  EXPECT_EQ(ZelkComponent_get_sub_array_size(c, t.atom("s")), 4);
  EXPECT_EQ(ZelkComponent_get_sub_array_size(c, t.atom("r")), -1);
  EXPECT_TRUE(ZelkComponent_is_param_subcomp_instantiated(c, t.atom("s")));
  EXPECT_FALSE(ZelkComponent_is_param_subcomp_instantiated(c, t.atom("r")));
  // An element is reduced to its array name first, so r[1] finds the entry for r.
  EXPECT_EQ(ZelkComponent_get_param_sub_type(c, t.elem(t.atom("r"), 1)), t.atom("U"));
  ZelkComponent_declare_sub(c, sub(t.atom("r"), "U"));
  EXPECT_EQ(ZelkComponent_get_param_subcomp(c, t.atom("r")), nullptr);  // also a plain SUB

  ParamZelkContract_ptr pc = ParamZelkContract_create(t.env, t.atom("pc"), t.atom("i"), t.atom("a"), t.atom("g"),
                                                      nullptr, nullptr);
  ZelkComponent_add_param_contract(c, pc);
  // The index is dropped for contracts as well: pc[2] leads to the parametric contract pc.
  EXPECT_EQ(ZelkComponent_get_param_contract(c, t.elem(t.atom("pc"), 2)), pc);

  // With no assumptions the conjunction is TRUE, so callers can use the result without checking
  // for an empty list.
  EXPECT_TRUE(ExprMgr_is_true(t.expr(), ZelkComponent_get_joined_parameter_assumptions(c)));
  ZelkComponent_declare_interface_var(c, t.parameter("n", t.integer_type()));
  ZelkComponent_declare_interface_var(c, t.parameter("m", t.integer_type()));
  ZelkComponent_add_parameter_assumption(c, t.find(GT, t.atom("n"), t.atom("m")));
  // The list form takes CONS(name, value) pairs with the name written from the top, while the call
  // after it takes a plain atom. Both are then found by plain name.
  ZelkComponent_add_arch_parameters_from_cons(c, t.list({t.find(CONS, t.top("n"), t.num(3))}));
  ZelkComponent_add_arch_parameter(c, t.atom("m"), t.num(2));
  EXPECT_EQ(ZelkComponent_get_arch_parameter_value(c, t.atom("n")), t.num(3));
  // Parameters are replaced by their values but the result is not evaluated: n > m with n = 3 and
  // m = 2 becomes 3 > 2, not TRUE.
  ZelkComponent_update_parameter_assumptions(c);
  EXPECT_EQ(t.text((node_ptr)Oiter_element(Olist_first(ZelkComponent_get_parameter_assumptions(c)))), "3 > 2");

  node_ptr pport = t.find(ZELK_PARAM_PORT, t.port(ZELK_OUTPUT, "q", n_type));
  ZelkComponent_add_param_port(c, pport);
  EXPECT_EQ(ZelkComponent_get_param_var_direction(c, t.atom("q")), ZELK_OUTPUT);
  // The parametric port wraps an ordinary port declaration in its left side. The size comes back
  // as the node n, so it can still be given a value later.
  EXPECT_EQ(ZelkComponent_get_array_port_size_node(c, car(pport)), t.atom("n"));
  // The size is read from the declared type as it stands: an array type
  // under a non-continuity wrapper, or a type that is no array, gives none.
  EXPECT_EQ(ZelkComponent_get_array_port_size_node(c, t.port(ZELK_OUTPUT, "v", t.find(NON_CONTINUOUS, n_type))),
            nullptr);
  EXPECT_EQ(ZelkComponent_get_array_port_size_node(c, t.parameter("p", t.integer_type())), nullptr);
}

// Whether a parametric SUB counts as instantiated: a guard other than TRUE
// decides by being FALSE; otherwise a plain part does, and an array part
// when its size is a literal.
TEST_F(ZelkComponentTest, ParametricSubsInstantiatedByGuardAndSize)
{
  node_ptr T = ExprMgr_true(t.expr()), F = ExprMgr_false(t.expr());
  // The bound n is not a literal, so the array part is never instantiated by its size and the
  // FALSE guard is its one way to be.
  node_ptr n_type = t.find(ARRAY_TYPE, t.find(TWODOTS, t.num(0), t.atom("n")), t.boolean_type());
  node_ptr plain = t.find(ZELK_SUB, t.atom("p"), t.atom("T"));
  node_ptr array = t.find(ZELK_SUB_ARRAY, t.find(CONS, t.atom("p"), t.atom("T")), n_type);
  const struct {
    node_ptr part, guard;
    bool instantiated;
  } cases[] = {
      {plain, nullptr, true}, {plain, T, true},        {plain, F, true},     {plain, t.atom("g"), false},
      {array, nullptr, false}, {array, T, false},      {array, F, true},     {array, t.atom("g"), false},
  };
  for (const auto& k : cases) {
    // A new component per case is needed because every part is named p, and a second entry under
    // that name would make the lookup ambiguous.
    ZelkComponent_ptr d = ZelkComponent_create(t.env);
    ZelkComponent_add_param_sub(d, t.find(ZELK_PARAM_SUB, k.part, k.guard));
    EXPECT_EQ(ZelkComponent_is_param_subcomp_instantiated(d, t.atom("p")), k.instantiated)
        << t.text(k.part) << " " << (k.guard ? t.text(k.guard) : "-");
    // The guard is returned as it was stored: null stays null and TRUE stays TRUE, although both
    // lead to the same answer above. The lookup goes through p[1] to show that the index is
    // ignored.
    EXPECT_EQ(ZelkComponent_get_param_subcomp_guard(d, t.elem(t.atom("p"), 1)), k.guard);
    ZelkComponent_destroy(d);
  }
}

}  // namespace
