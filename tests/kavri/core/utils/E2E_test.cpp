// Porting between two environments: a BDD keeps its set, the declaration
// helpers by table, layer, filter and class, the pi layer that a table
// copy never takes, and a trace ported onto a smaller table with its
// rigid-function values.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// The flat name of a top-level symbol.
node_ptr atom(TarvoEnv_ptr env, const char* name)
{
  // Both the inner ATOM and the outer DOT node are looked up through the manager of the given
  // environment, so asking twice for one name in one environment yields the same pointer. The
  // tests rely on this when they compare nodes with EXPECT_EQ. A node built from src.env must not
  // be used to query the destination's table, which is why each lookup names its environment.
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, DOT, nullptr,
                           NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, name)), nullptr));
}

// Numbers are compared by pointer too, so an expected value has to be built with the destination's
// environment, even where the source holds the same integer.
node_ptr number(TarvoEnv_ptr env, int n) { return ExprMgr_number((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER), n); }

SymbTable_ptr table_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }

// One symbol of each kind the tests need: two state variables, an input variable and a define that
// depends on x. The traces below assign x the values 0 to 2, which stay within 0..3.
const char* const kSource = "MODULE main\nVAR x : 0..3; b : boolean;\nIVAR i : boolean;\nDEFINE d := x + 1;\n";

TEST(E2E, BddKeepsItsSet)
{
  ModelEnv src(kSource);
  // The same two variables are declared in the opposite order, so the port cannot lean on matching
  // declaration positions. The input i and the define d are absent, which is harmless because the
  // set below depends on x and b alone.
  ModelEnv dst("MODULE main\nVAR b : boolean; x : 0..3;\n");
  ASSERT_TRUE(src.ok && dst.ok);
  ExprMgr_ptr sx = (ExprMgr_ptr)TarvoEnv_get_value(src.env, ENV_EXPR_MANAGER);
  ExprMgr_ptr dx = (ExprMgr_ptr)TarvoEnv_get_value(dst.env, ENV_EXPR_MANAGER);
  SymbTable_ptr sst = table_of(src.env), dst_st = table_of(dst.env);
  // The set is x = 2 | b. Of the eight combinations of x and b it holds five: the four with b
  // true, plus x = 2 with b false. The same formula is built once per environment, each time from
  // that environment's own nodes.
  node_ptr se = ExprMgr_or(sx, ExprMgr_equal(sx, atom(src.env, "x"), number(src.env, 2), sst), atom(src.env, "b"));
  node_ptr de = ExprMgr_or(dx, ExprMgr_equal(dx, atom(dst.env, "x"), number(dst.env, 2), dst_st), atom(dst.env, "b"));
  bdd_handle from = BddEnc_expr_to_bdd(src.enc(), se, nullptr);
  bdd_handle ported = E2E_port_bdd(src.env, dst.env, from);
  bdd_handle expected = BddEnc_expr_to_bdd(dst.enc(), de, nullptr);
  // BDDs are canonical within one manager, so comparing the two handles decides whether the sets
  // are equal. This works because both were made in the destination's manager; comparing with the
  // source handle would say nothing.
  EXPECT_EQ(ported, expected);
  // Each handle goes back to the manager that made it. The ported and the expected handle are
  // equal, yet both are freed, since each call handed out its own reference.
  bdd_free(BddEnc_get_dd_manager(src.enc()), from);
  bdd_free(BddEnc_get_dd_manager(dst.enc()), ported);
  bdd_free(BddEnc_get_dd_manager(dst.enc()), expected);
}

TEST(E2E, DeclarationsByTableLayerFilterAndClass)
{
  ModelEnv src(kSource);
  ModelEnv dst("MODULE main\nVAR z : boolean;\n");
  ASSERT_TRUE(src.ok && dst.ok);
  SymbTable_ptr sst = table_of(src.env), dst_st = table_of(dst.env);
  // Two more source layers in one class; a function in the second.
  SymbLayer_ptr l1 = SymbTable_create_layer(sst, "extra1", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_ptr l2 = SymbTable_create_layer(sst, "extra2", SYMB_LAYER_POS_BOTTOM);
  // Putting both layers in one class makes the port by class visit more than one layer: k and r
  // come from the first, f from the second.
  SymbTable_layer_add_to_class(sst, "extra1", "Extra Class");
  SymbTable_layer_add_to_class(sst, "extra2", "Extra Class");
  // The new type is handed over to the layer with the declaration and is not destroyed here,
  // unlike the argument and return types of the function below.
  SymbLayer_declare_frozen_var(l1, atom(src.env, "k"), SymbType_create(src.env, SYMB_TYPE_INTEGER, nullptr));
  SymbLayer_declare_state_var(l1, atom(src.env, "r"), SymbType_create(src.env, SYMB_TYPE_REAL, nullptr));
  // (a signature keeps copies of the types it is made of)
  SymbType_ptr args[] = {SymbType_create(src.env, SYMB_TYPE_INTEGER, nullptr)};
  SymbType_ptr boolean = SymbType_create(src.env, SYMB_TYPE_BOOLEAN, nullptr);
  SymbLayer_declare_function(l2, atom(src.env, "f"), nullptr,
                             SymbType_create_nfunction(src.env, NFunction_create_uninterpreted(1, args, boolean)));
  SymbType_destroy(args[0]);
  SymbType_destroy(boolean);

  SymbLayer_ptr by_class = SymbTable_create_layer(dst_st, "by_class", SYMB_LAYER_POS_BOTTOM);
  E2E_declare_from_layer_class(sst, "Extra Class", dst_st, by_class);
  EXPECT_TRUE(SymbTable_is_symbol_frozen_var(dst_st, atom(dst.env, "k")));
  EXPECT_TRUE(SymbType_is_real(SymbTable_get_var_type(dst_st, atom(dst.env, "r"))));
  ASSERT_TRUE(SymbTable_is_symbol_function(dst_st, atom(dst.env, "f")));
  NFunction_ptr f = SymbType_get_nfunction_type(SymbTable_get_function_type(dst_st, atom(dst.env, "f")));
  EXPECT_EQ(NFunction_get_args_number(f), 1);
  EXPECT_TRUE(SymbType_is_boolean(NFunction_get_return_type(f)));
  // x lives in the model layer, outside the class, so it must still be unknown here. The filter
  // check further down also needs x to be absent at this point.
  EXPECT_FALSE(SymbTable_is_symbol_declared(dst_st, atom(dst.env, "x")));
  // A signature on its own.
  NFunction_ptr g = E2E_port_nfunction(src.env, dst.env, SymbType_get_nfunction_type(SymbTable_get_function_type(sst, atom(src.env, "f"))));
  // The argument list stores type pointers as plain list elements, hence the cast. The ported
  // signature belongs to the caller, who destroys it.
  EXPECT_TRUE(SymbType_is_integer((SymbType_ptr)NodeList_get_elem_at(NFunction_get_args(g), NodeList_get_first_iter(NFunction_get_args(g)))));
  NFunction_destroy(g);

  // One layer with a filter, then the whole table: what is declared stays.
  SymbLayer_ptr model = SymbTable_get_layer(sst, "model");
  ASSERT_NE(model, nullptr);
  SymbLayer_ptr filtered = SymbTable_create_layer(dst_st, "filtered", SYMB_LAYER_POS_BOTTOM);
  // The filter lists what to leave out and is written in source nodes, because the symbols it is
  // held against come from the source layer.
  Set_t without_x = Set_MakeSingleton((Set_Element_t)atom(src.env, "x"));
  E2E_declare_from_layer_filtering(sst, model, dst_st, filtered, without_x);
  Set_ReleaseSet(without_x);
  EXPECT_FALSE(SymbTable_is_symbol_declared(dst_st, atom(dst.env, "x")));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(dst_st, atom(dst.env, "b")));
  EXPECT_TRUE(SymbTable_is_symbol_input_var(dst_st, atom(dst.env, "i")));
  SymbLayer_ptr rest = SymbTable_create_layer(dst_st, "rest", SYMB_LAYER_POS_BOTTOM);
  // By now k, r, f, b and i are already declared in the destination, so the copy must pass over
  // them instead of declaring them twice. x was held back by the filter and lands in this layer,
  // while b stays in the one that took it first.
  E2E_declare_from_table(sst, dst_st, rest);
  EXPECT_TRUE(SymbTable_is_symbol_state_var(dst_st, atom(dst.env, "x")));
  EXPECT_TRUE(SymbLayer_is_symbol_in_layer(rest, atom(dst.env, "x")));
  EXPECT_FALSE(SymbLayer_is_symbol_in_layer(rest, atom(dst.env, "b")));
  EXPECT_TRUE(SymbTable_is_symbol_define(dst_st, atom(dst.env, "d")));
}

// Memories keep their shape across environments: the element type of a
// word- or integer-indexed array is an object of its own, ported as a type.
TEST(E2E, MemoryTypesArePortedWithTheirElementType)
{
  ModelEnv src(kSource);
  ModelEnv dst("MODULE main\nVAR z : boolean;\n");
  ASSERT_TRUE(src.ok && dst.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(src.env, ENV_NODE_MGR);
  // array word[3] of boolean; array integer of word[4]
  SymbType_ptr word4 = SymbType_create(src.env, SYMB_TYPE_UNSIGNED_WORD, number(src.env, 4));
  // The body of this type is a pair: the address width 3 on the left and a pointer to the element
  // type on the right, stored as if it were a node.
  SymbType_ptr wa = SymbType_create(src.env, SYMB_TYPE_WORDARRAY,
                                    NodeMgr_cons(nodes, number(src.env, 3), NODE_PTR(SymbType_create(src.env, SYMB_TYPE_BOOLEAN, nullptr))));
  // An integer-indexed array has no address width, so here the element type sits on the left and
  // the right side is null.
  SymbType_ptr ia = SymbType_create(src.env, SYMB_TYPE_INTARRAY, NodeMgr_cons(nodes, NODE_PTR(word4), nullptr));
  SymbType_ptr m = E2E_port_type(src.env, dst.env, wa);
  // This has to be an ASSERT: the two getters that follow are meaningful for a word array alone.
  ASSERT_TRUE(SymbType_is_wordarray(m));
  EXPECT_EQ(SymbType_get_wordarray_awidth(m), 3);
  EXPECT_TRUE(SymbType_is_boolean(SymbType_get_wordarray_subtype(m)));
  SymbType_ptr k = E2E_port_type(src.env, dst.env, ia);
  ASSERT_TRUE(SymbType_is_intarray(k));
  EXPECT_TRUE(SymbType_is_word(SymbType_get_intarray_subtype(k)));
  EXPECT_EQ(SymbType_get_word_width(SymbType_get_intarray_subtype(k)), 4);
  // The ported types belong to the caller just as the ones built here do, so all four outer types
  // are destroyed.
  for (SymbType_ptr t : {wa, ia, m, k}) SymbType_destroy(t);
}

TEST(E2E, TableCopyNeverTakesThePiLayer)
{
  ModelEnv src(kSource);
  ModelEnv dst("MODULE main\nVAR z : boolean;\n");
  ASSERT_TRUE(src.ok && dst.ok);
  SymbTable_ptr sst = table_of(src.env), dst_st = table_of(dst.env);
  SymbLayer_ptr pi = SymbTable_create_layer(sst, "____PI___LAYER___", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(pi, atom(src.env, "hidden"), SymbType_create(src.env, SYMB_TYPE_BOOLEAN, nullptr));
  // Without a set of layers to skip, the result is null as well, so there is nothing for the
  // caller to release.
  EXPECT_EQ(E2E_copy_table(sst, dst_st, nullptr, nullptr), nullptr);
  EXPECT_EQ(SymbTable_get_layer(dst_st, "____PI___LAYER___"), nullptr);
  EXPECT_FALSE(SymbTable_is_symbol_declared(dst_st, atom(dst.env, "hidden")));
  // An ordinary variable did arrive, which shows that the copy ran and that the missing symbol
  // above is not the result of a copy that did nothing.
  EXPECT_TRUE(SymbTable_is_symbol_state_var(dst_st, atom(dst.env, "x")));
  // A caller's set comes back with its own members only.
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(src.env, ENV_STRING_MGR);
  // The pi layer's name leaves the set even when the caller put it there.
  Set_t skipped = Set_MakeSingleton((Set_Element_t)UStringMgr_find_string(strings, "model"));
  skipped = Set_AddMember(skipped, (Set_Element_t)UStringMgr_find_string(strings, "____PI___LAYER___"));
  // The destination already took the model layer's symbols in the first copy; naming that layer in
  // the set keeps this second copy from declaring them again. The result is assigned back because
  // the set may be replaced by the call.
  skipped = E2E_copy_table(sst, dst_st, skipped, nullptr);
  // Two names went in and one comes out: "model" stays and the pi layer's name is gone. The set is
  // still the caller's to release.
  EXPECT_EQ(Set_GiveCardinality(skipped), 1);
  EXPECT_FALSE(Set_IsMember(skipped, (Set_Element_t)UStringMgr_find_string(strings, "____PI___LAYER___")));
  Set_ReleaseSet(skipped);
}

// Word constants keep width, value and sign at any width; the types that
// no declaration has are impossible cases.
TEST(E2E, WordConstantsAndImpossibleTypes)
{
  ModelEnv src(kSource);
  ModelEnv dst("MODULE main\nVAR z : boolean;\n");
  ASSERT_TRUE(src.ok && dst.ok);
  auto snodes = (NodeMgr_ptr)TarvoEnv_get_value(src.env, ENV_NODE_MGR);
  auto swords = (WordNumberMgr_ptr)TarvoEnv_get_value(src.env, ENV_WORD_NUMBER_MGR);
  auto dwords = (WordNumberMgr_ptr)TarvoEnv_get_value(dst.env, ENV_WORD_NUMBER_MGR);
  // The first constant is 100 bits wide, so its value does not fit a 64-bit integer. The second is
  // signed with all eight bits set, which is -1, and would become 255 if the sign were lost. The
  // third is 5 in three bits.
  struct Case {
    const char* text;
    int type;
  } cases[] = {{"0uh100_f0000000000000000000000a1", NUMBER_UNSIGNED_WORD},
               {"0sh8_ff", NUMBER_SIGNED_WORD},
               {"0ub3_101", NUMBER_UNSIGNED_WORD}};
  for (const Case& c : cases) {
    WordNumber_ptr w = WordNumberMgr_parsed_string_to_word_number(swords, c.text, nullptr);
    ASSERT_NE(w, nullptr) << c.text;
    node_ptr n = NodeMgr_find_node(snodes, c.type, NODE_PTR(w), nullptr);
    node_ptr ported = E2E_port_node(src.env, dst.env, n);
    ASSERT_EQ(node_get_type(ported), c.type) << c.text;
    // Parsing the same text in the destination's manager gives the word number it already holds
    // for that constant, so pointer equality covers width, value and sign, and also shows that the
    // ported node does not refer to the source's number.
    EXPECT_EQ((WordNumber_ptr)car(ported), WordNumberMgr_parsed_string_to_word_number(dwords, c.text, nullptr)) << c.text;
    // Porting the same node again must give the identical node, not a second copy.
    EXPECT_EQ(E2E_port_node(src.env, dst.env, n), ported);
  }
  for (int tag : {SYMB_TYPE_CLOCK, SYMB_TYPE_SET_INT, SYMB_TYPE_ERROR}) {
    SymbType_ptr t = SymbType_create(src.env, (SymbTypeTag)tag, nullptr);
    // The port ends the process, so gtest runs it in a child and checks the exit code and the
    // message there. The parent carries on with the loop and still has to destroy the type.
    EXPECT_EXIT(E2E_port_type(src.env, dst.env, t), testing::ExitedWithCode(4), "reached invalid code") << tag;
    SymbType_destroy(t);
  }
}

TEST(E2E, TraceOntoASmallerTable)
{
  ModelEnv src(kSource);
  // The destination has x and d but neither b nor i, so part of the trace's language has no
  // counterpart.
  ModelEnv dst("MODULE main\nVAR x : 0..3;\nDEFINE d := x + 1;\n");
  ASSERT_TRUE(src.ok && dst.ok);
  SymbTable_ptr sst = table_of(src.env), dst_st = table_of(dst.env);
  NodeList_ptr symbols = NodeList_create();
  for (const char* s : {"x", "b", "i", "d"}) NodeList_append(symbols, atom(src.env, s));
  Trace_ptr trace = Trace_create(sst, "source", TRACE_TYPE_SIMULATION, symbols, false);
  NodeList_destroy(symbols);
  ExprMgr_ptr sx = (ExprMgr_ptr)TarvoEnv_get_value(src.env, ENV_EXPR_MANAGER);
  TraceIter step = Trace_first_iter(trace);
  for (int k = 0; k < 3; ++k) {
    // A new trace already has its first step, so steps are appended from k = 1 on. The result is
    // three steps with x = 0, 1, 2 and b true, false, true.
    if (k > 0) step = Trace_append_step(trace);
    Trace_step_put_value(trace, step, atom(src.env, "x"), number(src.env, k));
    Trace_step_put_value(trace, step, atom(src.env, "b"), k % 2 == 0 ? ExprMgr_true(sx) : ExprMgr_false(sx));
  }
  Trace_ptr copy = E2E_port_trace(src.env, dst.env, dst_st, trace);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(Trace_get_desc(copy), "source");
  EXPECT_EQ(Trace_get_type(copy), TRACE_TYPE_SIMULATION);
  EXPECT_EQ(Trace_get_length(copy), Trace_get_length(trace));
  EXPECT_FALSE(Trace_symbol_in_language(copy, atom(dst.env, "b")));
  int k = 0;
  for (TraceIter it = Trace_first_iter(copy); !TraceIter_is_end(it); it = TraceIter_get_next(it), ++k) {
    EXPECT_EQ(Trace_step_get_value(copy, it, atom(dst.env, "x")), number(dst.env, k)) << k;
    // The source trace lists d but never assigns it. The copy must leave it unassigned as well,
    // rather than fill in x + 1 from the destination's define.
    EXPECT_FALSE(Trace_symbol_is_assigned(copy, it, atom(dst.env, "d"))) << k;
  }
  // An empty copy would pass the loop without a single check; the count proves that all three
  // steps were visited.
  EXPECT_EQ(k, 3);
  Trace_destroy(copy);
  Trace_destroy(trace);
}

// Rigid-function values come along for the functions the destination
// declares and are dropped for the others.
TEST(E2E, TraceRigidFunctionValues)
{
  ModelEnv src(kSource);
  ModelEnv dst("MODULE main\nVAR x : 0..3;\n");
  ASSERT_TRUE(src.ok && dst.ok);
  SymbTable_ptr sst = table_of(src.env), dst_st = table_of(dst.env);
  // The layer is created on the first call for a table and reused afterwards, so f and g share one
  // layer in the source. One integer type serves as both argument and result; the signature copies
  // it, so it is destroyed once.
  auto declare_f = [](TarvoEnv_ptr env, SymbTable_ptr st, const char* name) {
    SymbLayer_ptr l = SymbTable_get_layer(st, "functions");
    if (l == nullptr) l = SymbTable_create_layer(st, "functions", SYMB_LAYER_POS_BOTTOM);
    SymbType_ptr args[] = {SymbType_create(env, SYMB_TYPE_INTEGER, nullptr)};
    SymbLayer_declare_function(l, atom(env, name), nullptr,
                               SymbType_create_nfunction(env, NFunction_create_uninterpreted(1, args, args[0])));
    SymbType_destroy(args[0]);
  };
  declare_f(src.env, sst, "f");
  declare_f(src.env, sst, "g");
  declare_f(dst.env, dst_st, "f");  // g is not declared there
  NodeList_ptr symbols = NodeList_create();
  NodeList_append(symbols, atom(src.env, "x"));
  Trace_ptr trace = Trace_create(sst, "rigid", TRACE_TYPE_SIMULATION, symbols, false);
  NodeList_destroy(symbols);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(src.env, ENV_NODE_MGR);
  // Builds an application such as f(1): the function's name on the left and a list of arguments on
  // the right, here with one element.
  auto app = [&](const char* f, int arg) {
    return NodeMgr_find_node(nodes, NFUNCTION, atom(src.env, f), NodeMgr_find_node(nodes, CONS, number(src.env, arg), nullptr));
  };
  // The source holds f(1) = 7 and g(1) = 8. Both must be stored, or finding a single value in the
  // copy would not show that g was dropped.
  ASSERT_TRUE(Trace_rigidfunctions_put_value(trace, app("f", 1), number(src.env, 7)));
  ASSERT_TRUE(Trace_rigidfunctions_put_value(trace, app("g", 1), number(src.env, 8)));
  Trace_ptr copy = E2E_port_trace(src.env, dst.env, dst_st, trace);
  NodeList_ptr values = Trace_rigidfunctions_get_values(copy);
  ASSERT_EQ(NodeList_get_length(values), 1);
  auto pair = (node_ptr)NodeList_get_elem_at(values, NodeList_get_first_iter(values));
  // Each entry pairs an application with its value, so the car of its car is the function's name.
  // Name and value must both be the destination's own nodes.
  EXPECT_EQ(car(car(pair)), atom(dst.env, "f"));
  EXPECT_EQ(cdr(pair), number(dst.env, 7));
  // The list was handed to the caller and is released here; the entries in it are left alone.
  NodeList_destroy(values);
  Trace_destroy(copy);
  Trace_destroy(trace);
}

}  // namespace

// Names and exact numbers carry their text alone; a BIT keeps its index;
// leaves of plain data keep their children.
TEST(E2E, LeavesKeepTextIndexAndNothingElse)
{
  ModelEnv src(kSource);
  ModelEnv dst("MODULE main\nVAR z : boolean;\n");
  ASSERT_TRUE(src.ok && dst.ok);
  auto snodes = (NodeMgr_ptr)TarvoEnv_get_value(src.env, ENV_NODE_MGR);
  auto sstrings = (UStringMgr_ptr)TarvoEnv_get_value(src.env, ENV_STRING_MGR);
  auto dstrings = (UStringMgr_ptr)TarvoEnv_get_value(dst.env, ENV_STRING_MGR);
  // A source node planted as the right child of the text leaves. If the port carried it over, the
  // comparison with null below would fail.
  node_ptr stray = number(src.env, 7);
  for (int type : {ATOM, NUMBER_FRAC, NUMBER_REAL}) {
    // The text is deliberately not a number, even for the two numeric kinds: it has to travel as
    // it stands, without being parsed.
    node_ptr n = NodeMgr_find_node(snodes, type, NODE_PTR(UStringMgr_find_string(sstrings, "t_1")), stray);
    node_ptr ported = E2E_port_node(src.env, dst.env, n);
    ASSERT_EQ(node_get_type(ported), type);
    EXPECT_EQ((string_ptr)car(ported), UStringMgr_find_string(dstrings, "t_1")) << type;
    EXPECT_EQ(cdr(ported), nullptr) << type;
  }
  // The right child of a BIT is an integer packed into the pointer, not a node. Following it as a
  // node would dereference the address 3, so the port must take it as it is while still porting
  // the left child.
  node_ptr bit = NodeMgr_find_node(snodes, BIT, atom(src.env, "x"), NODE_FROM_INT(3));
  node_ptr pbit = E2E_port_node(src.env, dst.env, bit);
  EXPECT_EQ(car(pbit), atom(dst.env, "x"));
  EXPECT_EQ(NODE_TO_INT(cdr(pbit)), 3);
  node_ptr inf = NodeMgr_find_node(snodes, PLUS_INFINITY, nullptr, nullptr);
  EXPECT_EQ(node_get_type(E2E_port_node(src.env, dst.env, inf)), PLUS_INFINITY);
}

// A failure's message is an interned string of the source, which goes with
// the source environment: taking the failure's children as they stand left
// the destination reading the freed message of a released source. The
// ported failure is the destination's own.
TEST(E2E, FailureMessageOutlivesTheSource)
{
  // Held by pointer so that the source can be destroyed in the middle of the test, while the
  // destination lives on.
  auto src = std::make_unique<ModelEnv>(kSource);
  ModelEnv dst("MODULE main\nVAR z : boolean;\n");
  ASSERT_TRUE(src->ok && dst.ok);
  node_ptr failure = ErrorMgr_failure_make(ErrorMgr_of(src->env), "case conditions are not exhaustive", 2, 17);
  node_ptr ported = E2E_port_node(src->env, dst.env, failure);
  // From here on the source's node and its strings are gone, so the checks below use the ported
  // node alone.
  src.reset();
  // Making the same failure in the destination must yield the very node the port returned, which
  // covers the kind and both numbers as well as the message.
  EXPECT_EQ(ported, ErrorMgr_failure_make(ErrorMgr_of(dst.env), "case conditions are not exhaustive", 2, 17));
  EXPECT_STREQ(ErrorMgr_failure_get_msg(ErrorMgr_of(dst.env), ported), "case conditions are not exhaustive");
}
