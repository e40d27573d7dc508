// Symbol table, its layers and its cache: triggers, iteration order under
// masks and filters, removal and compaction, layer placement and classes,
// categories, memo tables, names and variable arrays.
#include <cstdint>
#include <string>
#include <vector>

#include "symb_fixture.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"

namespace {

using Names = std::vector<std::string>;

// Exercises a symbol table through its layers: symbols are declared and removed by layer, and the
// effects are read back through triggers, iterators, counters, categories and memo tables. The
// fixture's helpers create layers in st and turn iterations into lists of names, so order and
// content are checked together. Most state is shared between a layer and its table, so many tests
// change one side and then ask both. Errors are provoked inside t.fails and their text is read
// with t.take_err.
struct SymbTableTest : SymbFixture {
  SymbLayer_ptr layer(const char* name = "model", SymbLayerInsertPolicy policy = SYMB_LAYER_POS_BOTTOM) {
    return SymbTable_create_layer(st, name, policy);
  }
  Names iterate(SymbKindMask mask, SymbTableIterFilterFun filter = nullptr, void* arg = nullptr) {
    SymbTableIter iter;
    SymbTable_gen_iter(st, &iter, mask);
    // The filter goes on after the iterator has been generated, because generating sets the
    // iterator up from scratch. A null filter leaves the mask as the sole condition.
    if (filter != nullptr) SymbTable_iter_set_filter(st, &iter, filter, arg);
    return names(iter);
  }
  Names layer_names() {
    Names out;
    NodeList_ptr layers = SymbTable_get_layers(st);
    NODE_LIST_FOREACH(layers, it) out.push_back(SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it)));
    return out;
  }
  Names layer_symbols(SymbLayer_ptr l) {
    Names out;
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(l, &iter, STT_ALL); !SymbLayer_iter_is_end(l, &iter); SymbLayer_iter_next(l, &iter)) {
      out.push_back(text(SymbLayer_iter_get_symbol(l, &iter)));
    }
    return out;
  }
};

// What the triggers saw: action, symbol, and whether the table held it.
struct Event {
  // The trigger action as a number; in the expected lists below 0 is add, 1 is remove and 2 is
  // redeclare.
  int action;
  std::string sym;
  bool declared;
  // Compares member by member; EXPECT_EQ on two vectors of events needs it.
  bool operator==(const Event&) const = default;
};

struct Recorder {
  SymbTableTest* test;
  std::vector<Event> events;
};

void record(const SymbTable_ptr table, const node_ptr sym, SymbTableTriggerAction action, void* arg) {
  auto* r = (Recorder*)arg;
  // Whether the symbol is declared has to be asked here, during the call, because the answer can
  // change once the operation completes.
  r->events.push_back({(int)action, r->test->text(sym), SymbTable_is_symbol_declared(table, sym)});
}

TEST_F(SymbTableTest, TriggersRunInOrderOnDeclareRemoveAndRedeclare) {
  Recorder rec{this, {}};
  for (auto action : {ST_TRIGGER_SYMBOL_ADD, ST_TRIGGER_SYMBOL_REMOVE, ST_TRIGGER_SYMBOL_REDECLARE}) {
    SymbTable_add_trigger(st, record, action, &rec, false);
  }
  SymbLayer_ptr l = layer();
  node_ptr x = top("x");
  SymbLayer_declare_state_var(l, x, boolean());
  SymbLayer_remove_var(l, x);
  EXPECT_FALSE(SymbTable_is_symbol_declared(st, x));
  NodeList_ptr vars = NodeList_create_from_element(x);
  EXPECT_TRUE(SymbTable_list_contains_undef_var(st, vars));
  // The same name comes back with another kind, input instead of state. Having been declared and
  // removed before, it sets off the redeclare trigger as well as the add trigger.
  SymbLayer_declare_input_var(l, x, boolean());
  EXPECT_FALSE(SymbTable_list_contains_undef_var(st, vars));
  EXPECT_TRUE(SymbTable_list_contains_input_var(st, vars));
  NodeList_destroy(vars);
  // Remove triggers see the symbol still declared; redeclaration runs the
  // add triggers first.
  std::vector<Event> expected = {{0, "x", true}, {1, "x", true}, {0, "x", true}, {2, "x", true}};
  EXPECT_EQ(rec.events, expected);

  // A constant held by two layers stays until its last layer goes; every
  // removal calls the remove triggers.
  rec.events.clear();
  SymbLayer_ptr l2 = layer("second");
  node_ptr on = t.atom("on");
  SymbLayer_declare_constant(l, on);
  SymbLayer_declare_constant(l2, on);
  EXPECT_EQ(SymbLayer_get_constants_num(l), 1);
  EXPECT_EQ(SymbLayer_get_constants_num(l2), 1);
  // The two layers count the constant once each, but the table counts the shared name a single
  // time.
  EXPECT_EQ(SymbTable_get_constants_num(st), 1);
  SymbTable_remove_layer(st, l2);
  EXPECT_TRUE(SymbTable_is_symbol_constant(st, on));
  SymbTable_remove_layer(st, l);
  EXPECT_FALSE(SymbTable_is_symbol_declared(st, on));
  // Declaring "on" in the second layer leaves no event, as the table already held it. Removing
  // that layer gives the first remove event, with "on" still declared; removing the other layer
  // then gives x and "on", in the order of their declaration.
  expected = {{0, "on", true}, {1, "on", true}, {1, "x", true}, {1, "on", true}};
  EXPECT_EQ(rec.events, expected);

  // Unregistering: an unknown function changes nothing.
  SymbTable_remove_trigger(st, SymbTable_clear_handled_remove_action_hash, ST_TRIGGER_SYMBOL_ADD);
  SymbTable_remove_trigger(st, record, ST_TRIGGER_SYMBOL_ADD);
  rec.events.clear();
  // A name that was not declared before would reach the add trigger alone, so an empty record
  // shows that this registration is gone.
  SymbLayer_declare_state_var(layer("third"), top("y"), boolean());
  EXPECT_TRUE(rec.events.empty());
}

// A trigger that looks at the layer during the declaration.
struct LayerProbe {
  SymbLayer_ptr layer;
  // Starts as true so that the test fails if the trigger does not run at all.
  bool in_layer = true;
};
void probe_layer(const SymbTable_ptr, const node_ptr sym, SymbTableTriggerAction, void* arg) {
  auto* p = (LayerProbe*)arg;
  p->in_layer = SymbLayer_is_symbol_in_layer(p->layer, sym);
}

TEST_F(SymbTableTest, AddTriggerRunsBeforeTheLayerListsTheSymbol) {
  SymbLayer_ptr l = layer();
  LayerProbe probe{l};
  SymbTable_add_trigger(st, probe_layer, ST_TRIGGER_SYMBOL_ADD, &probe, false);
  SymbLayer_declare_state_var(l, top("x"), boolean());
  // At this point the table already reports the symbol as declared, but the layer does not, so an
  // add trigger that needs to know about the symbol has to ask the table.
  EXPECT_FALSE(probe.in_layer);
  EXPECT_TRUE(SymbLayer_is_symbol_in_layer(l, top("x")));
}

TEST_F(SymbTableTest, IterationFollowsDeclarationOrderUnderEveryMask) {
  SymbLayer_ptr a = layer("a");
  SymbLayer_ptr b = layer("b", SYMB_LAYER_POS_FORCE_TOP);  // placed first, declares later
  SymbLayer_declare_constant(a, t.atom("c"));
  SymbLayer_declare_state_var(b, top("s"), boolean());
  SymbLayer_declare_input_var(a, top("i"), integer());
  SymbLayer_declare_frozen_var(b, top("f"), uword(3));
  SymbLayer_declare_define(a, top("d"), nullptr, top("s"));
  SymbLayer_declare_parameter(a, top("p"), nullptr, top("s"));
  SymbLayer_declare_array_define(a, top("ad"), nullptr, list({t.num(1)}));
  // Declaring the array does not declare its elements. They are separate variables, declared next,
  // and take their own places in the iteration.
  SymbLayer_declare_variable_array(b, top("va"), SymbType_create_array(boolean(), 0, 1));
  SymbLayer_declare_state_var(b, elem(top("va"), 0), boolean());
  SymbLayer_declare_state_var(b, elem(top("va"), 1), boolean());
  struct Case {
    SymbKindMask mask;
    Names expected;
  } cases[] = {
      {STT_ALL, {"c", "s", "i", "f", "d", "p", "ad", "va", "va[0]", "va[1]"}},
      {STT_STATE_FROZEN_VAR, {"s", "f", "va[0]", "va[1]"}},
      {STT_VAR, {"s", "i", "f", "va[0]", "va[1]"}},
      {STT_INPUT_VAR, {"i"}},
      {STT_CONSTANTS_AND_VARS, {"c", "s", "i", "f", "va[0]", "va[1]"}},
      {STT_DEFINE | STT_ARRAY_DEFINE, {"d", "ad"}},
      {STT_PARAMETER, {"p"}},
      {STT_VARIABLE_ARRAY, {"va"}},
      {STT_FUNCTION, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(iterate(c.mask), c.expected) << "mask " << c.mask;
  // The filter drops va[0] and va[1] but keeps va, which is the array itself and not an element.
  EXPECT_EQ(iterate(STT_ALL, SymbTableIterFilterFun_skip_var_array_elems),
            (Names{"c", "s", "i", "f", "d", "p", "ad", "va"}));
  // i is an integer and f a word, so s and the two elements remain.
  EXPECT_EQ(iterate(STT_VAR, SymbTableIterFilterFun_take_bool_vars), (Names{"s", "va[0]", "va[1]"}));
  // The define d passes because its body is the state variable s. The constant, the parameter and
  // both kinds of array are left out although the mask admits them.
  EXPECT_EQ(iterate(STT_ALL, SymbTableIterFilterFun_take_sf_symbols), (Names{"s", "f", "d", "va[0]", "va[1]"}));
  EXPECT_EQ(iterate(STT_ALL, SymbTableIterFilterFun_take_i_symbols), (Names{"i"}));
  // Layers iterate their own symbols, in their own declaration order.
  EXPECT_EQ(layer_symbols(b), (Names{"s", "f", "va", "va[0]", "va[1]"}));
  SymbLayerIter li;
  SymbLayer_gen_iter(b, &li, STT_VAR);
  SymbLayer_iter_set_filter(b, &li, SymbLayer_iter_filter_out_var_array_elems, nullptr);
  // The mask admits s, f, va[0] and va[1]; without the two elements s and f are left.
  EXPECT_EQ(SymbLayer_iter_count(b, li), 2u);
  SymbLayer_gen_iter(b, &li, STT_VAR);
  // The table travels as the filter's argument, because a layer filter is not handed a table
  // otherwise. The iterator was generated anew to start over with this filter.
  SymbLayer_iter_set_filter(b, &li, SymbLayerIterFilterFun_take_bool_vars, st);
  NodeList_ptr bools = SymbLayer_iter_to_list(b, li);
  EXPECT_EQ(NodeList_get_length(bools), 3);
  NodeList_destroy(bools);
  // Counts per kind.
  EXPECT_EQ(SymbTable_get_vars_num(st), 5);
  // The five variables s, i, f, va[0] and va[1], plus c, d, p, ad and va.
  EXPECT_EQ(SymbTable_get_symbols_num(st), 10);
  EXPECT_EQ(SymbLayer_get_symbols_num(b), 5);
  EXPECT_EQ(SymbLayer_get_bool_state_vars_num(b), 3);
  // i, as an integer, accounts for this answer; the word f and the array va account for the next
  // two.
  EXPECT_TRUE(SymbTable_contains_infinite_precision_variables(st));
  EXPECT_TRUE(SymbTable_contains_word_variables(st));
  EXPECT_TRUE(SymbTable_contains_array_variables(st));
  EXPECT_FALSE(SymbTable_contains_enum_variables(st));
  // The symbols of a set of layers, in the table's declaration order.
  array_t* only_b = array_alloc(char*, 2);
  array_insert_last(const char*, only_b, "b");
  // A name with no layer behind it is accepted and adds nothing: the list below holds s, f, va[0]
  // and va[1], all from b.
  array_insert_last(const char*, only_b, "nowhere");
  NodeList_ptr sf = SymbTable_get_layers_sf_vars(st, only_b);
  EXPECT_EQ(NodeList_get_length(sf), 4);
  NodeList_destroy(sf);
  NodeList_ptr ivars = SymbTable_get_layers_i_vars(st, only_b);
  // The one input variable belongs to layer a. The result is an empty list, not null, and still
  // has to be destroyed.
  EXPECT_EQ(NodeList_get_length(ivars), 0);
  NodeList_destroy(ivars);
  array_free(only_b);
}

TEST_F(SymbTableTest, FilterSetOnAnIteratorSkipsHoles) {
  SymbLayer_ptr l = layer();
  for (int i = 0; i < 6; ++i) SymbLayer_declare_state_var(l, top(("v" + std::to_string(i)).c_str()), i == 5 ? boolean() : integer());
  // Removing v1 and v2 leaves holes in the stored order, which the iterator has to step over on
  // its way from v0 to v3.
  SymbLayer_remove_var(l, top("v1"));
  SymbLayer_remove_var(l, top("v2"));
  SymbTableIter iter;
  SymbTable_gen_iter(st, &iter, STT_VAR);
  EXPECT_EQ(text(SymbTable_iter_get_symbol(st, &iter)), "v0");
  SymbTable_iter_next(st, &iter);
  EXPECT_EQ(text(SymbTable_iter_get_symbol(st, &iter)), "v3");
  // The filter takes effect from the current position, without a restart. The iterator stands on
  // v3, an integer, so it moves on to v5, the first boolean from there.
  SymbTable_iter_set_filter(st, &iter, SymbTableIterFilterFun_take_bool_vars, nullptr);
  EXPECT_EQ(names(iter), (Names{"v5"}));
}

TEST_F(SymbTableTest, RemovalThenCompactionKeepsOrderAndNumbering) {
  // Table-wide array: 500 symbols, 400 removed (compaction at the 385th).
  SymbLayer_ptr l = layer();
  std::vector<node_ptr> vars;
  // Even numbers become integers and odd ones booleans, 250 of each, so the boolean counter can be
  // checked apart from the total.
  for (int i = 0; i < 500; ++i) {
    vars.push_back(top(("x" + std::to_string(i)).c_str()));
    SymbLayer_declare_state_var(l, vars.back(), i % 2 == 0 ? integer() : boolean());
  }
  Names expected;
  // Keeps x0, x5, x10 and so on, 100 symbols, and builds the expected order in the same pass.
  for (int i = 0; i < 500; ++i) {
    if (i % 5 == 0) {
      expected.push_back("x" + std::to_string(i));
    } else {
      SymbLayer_remove_symbol(l, vars[i]);
    }
  }
  EXPECT_EQ(iterate(STT_ALL), expected);
  EXPECT_EQ(layer_symbols(l), expected);
  // Positions renumbered: later removals and declarations keep the order.
  SymbLayer_remove_var(l, vars[5]);
  // After x0 the next survivor is x5, so the erased name is the second in the list.
  expected.erase(expected.begin() + 1);
  SymbLayer_declare_state_var(l, top("late"), boolean());
  expected.push_back("late");
  EXPECT_EQ(iterate(STT_ALL), expected);
  EXPECT_EQ(layer_symbols(l), expected);
  // 100 survivors, less x5, plus "late".
  EXPECT_EQ(SymbTable_get_state_vars_num(st), 100);
  EXPECT_EQ(SymbLayer_get_state_vars_num(l), 100);
  // Counters follow the types of removed variables.
  EXPECT_EQ(SymbLayer_get_bool_state_vars_num(l), 50);  // odd multiples of 5, less x5, plus "late"

  // A layer's own array: 30 variables, 25 removed.
  SymbLayer_ptr small = layer("small");
  std::vector<node_ptr> sv;
  for (int i = 0; i < 30; ++i) {
    sv.push_back(top(("y" + std::to_string(i)).c_str()));
    SymbLayer_declare_input_var(small, sv.back(), boolean());
  }
  for (int i = 0; i < 30; ++i) {
    // Keeps the indexes that leave 3 when divided by 6: 3, 9, 15, 21 and 27. The first and last
    // declarations go too, so the holes also lie at both ends.
    if (i % 6 != 3) SymbLayer_remove_var(small, sv[i]);
  }
  EXPECT_EQ(layer_symbols(small), (Names{"y3", "y9", "y15", "y21", "y27"}));
  EXPECT_EQ(SymbLayer_get_bool_input_vars_num(small), 5);
}

TEST_F(SymbTableTest, InfinitePrecisionCounterFollowsRemoval) {
  SymbLayer_ptr l = layer();
  SymbLayer_declare_state_var(l, top("n"), integer());
  EXPECT_TRUE(SymbTable_contains_infinite_precision_variables(st));
  SymbLayer_remove_var(l, top("n"));
  // The answer goes back to false once the last such variable is gone, so the count must fall on
  // removal and not merely rise on declaration.
  EXPECT_FALSE(SymbTable_contains_infinite_precision_variables(st));
}

TEST_F(SymbTableTest, LayerPlacementAndPolicies) {
  layer("A", SYMB_LAYER_POS_BOTTOM);
  layer("B", SYMB_LAYER_POS_FORCE_TOP);
  layer("C", SYMB_LAYER_POS_TOP);
  SymbLayer_ptr d = layer("D", SYMB_LAYER_POS_DEFAULT);
  layer("E", SYMB_LAYER_POS_FORCE_TOP);
  // Step by step: A; then B is forced in front of it; C goes after B but before A; D is appended;
  // E is forced in front of B. Among forced layers the newest comes first.
  EXPECT_EQ(layer_names(), (Names{"E", "B", "C", "A", "D"}));
  // The default policy is replaced when the layer is created, so the layer reports the bottom
  // policy.
  EXPECT_EQ(SymbLayer_get_insert_policy(d), SYMB_LAYER_POS_BOTTOM);

  // The placement test on its own, as the encodings use it.
  SymbTable_ptr other = SymbTable_create(t.env);
  // Created while this table is still empty, so there is no other layer to weigh it against.
  SymbLayer_ptr last = SymbTable_create_layer(other, "last", SYMB_LAYER_POS_FORCE_BOTTOM);
  SymbLayer_ptr bottom = SymbTable_create_layer(other, "bottom", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_ptr topl = SymbTable_create_layer(other, "top", SYMB_LAYER_POS_TOP);
  SymbLayer_ptr first = SymbTable_create_layer(other, "first", SYMB_LAYER_POS_FORCE_TOP);
  // The first argument is the layer being placed and the second one already in the list; true
  // means that the new layer goes in front.
  EXPECT_TRUE(SymbLayer_must_insert_before(bottom, last));
  EXPECT_FALSE(SymbLayer_must_insert_before(bottom, topl));
  EXPECT_TRUE(SymbLayer_must_insert_before(topl, bottom));
  EXPECT_FALSE(SymbLayer_must_insert_before(topl, first));
  // Two forced-top layers give true, even for a layer against itself. This is the rule that puts E
  // before B above.
  EXPECT_TRUE(SymbLayer_must_insert_before(first, first));
  // A forced-bottom layer as the one being placed has no answer against an existing layer, and the
  // call raises an error.
  EXPECT_TRUE(t.fails([&] { SymbLayer_must_insert_before(last, bottom); }));
  EXPECT_NE(t.take_err().find("Unexpected layer insertion policy"), std::string::npos);
  SymbTable_destroy(other);

  // Commit counts, rename and removal.
  SymbLayer_committed_to_enc(d);
  SymbLayer_committed_to_enc(d);
  SymbLayer_removed_from_enc(d);
  SymbTable_rename_layer(st, "D", "D2");
  EXPECT_EQ(SymbTable_get_layer(st, "D"), nullptr);
  // Renaming changes the key under which the layer is found but keeps the same layer object, so
  // pointers to it remain usable.
  EXPECT_EQ(SymbTable_get_layer(st, "D2"), d);
  SymbTable_remove_layer(st, d);
  EXPECT_FALSE(SymbTable_has_layer(st, "D2"));
  EXPECT_EQ(layer_names(), (Names{"E", "B", "C", "A"}));
}

TEST_F(SymbTableTest, TemporaryLayerNames) {
  EXPECT_STREQ(SymbLayer_get_name(SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_BOTTOM)), "__TempLayer_0");
  EXPECT_STREQ(SymbLayer_get_name(SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_BOTTOM)), "__TempLayer_1");
  // The number comes from the counter that the two unnamed layers have already moved to 2. With
  // true it is appended to the given name; with false the name is used as it stands.
  EXPECT_STREQ(SymbLayer_get_name(SymbTable_create_layer_extended(st, "chk", SYMB_LAYER_POS_BOTTOM, true)), "chk2");
  EXPECT_STREQ(SymbLayer_get_name(SymbTable_create_layer_extended(st, "plain", SYMB_LAYER_POS_BOTTOM, false)), "plain");
}

TEST_F(SymbTableTest, RemovingALayerUnmapsItsNameEvenWhenASecondLayerTookItOver) {
  SymbLayer_ptr first = layer("L");
  // A second layer under a name in use is accepted: lookup by name then finds the newer one, while
  // both remain in the layer list.
  SymbLayer_ptr second = layer("L");
  EXPECT_EQ(SymbTable_get_layer(st, "L"), second);
  SymbTable_remove_layer(st, first);
  EXPECT_EQ(SymbTable_get_layer(st, "L"), nullptr);
  // The second layer is still listed and still called L, though the name no longer leads to it.
  // Code in this state must use the pointer, as the removal below does.
  EXPECT_EQ(layer_names(), Names({"L"}));
  SymbTable_remove_layer(st, second);
  EXPECT_TRUE(layer_names().empty());
}

TEST_F(SymbTableTest, LayerClasses) {
  SymbTable_create_layer_class(st, "Model Class");
  SymbTable_create_layer_class(st, "Artifacts Class");
  // Classes hold layer names, not layers: m1, m2 and m3 join before any layer of these names
  // exists.
  SymbTable_layer_add_to_class(st, "m1", "Artifacts Class");
  SymbTable_layer_add_to_class(st, "m1", "Model Class");
  SymbTable_layer_add_to_class(st, "m2", "Model Class");
  SymbTable_layer_add_to_class(st, "m3", "Model Class");
  SymbTable_layer_add_to_class(st, "m2", "Model Class");  // once only
  // m1 is in both classes and joined Artifacts Class first, but the answer follows the order in
  // which the classes were created.
  EXPECT_STREQ(SymbTable_get_class_of_layer(st, "m1"), "Model Class");
  EXPECT_EQ(SymbTable_get_class_of_layer(st, "none"), nullptr);
  EXPECT_EQ(array_count(SymbTable_get_class_layer_names(st, "Model Class")), 3);
  EXPECT_EQ(SymbTable_get_class_layer_names(st, "Unknown"), nullptr);

  // The default class stands for a NULL class name.
  SymbTable_set_default_layers_class_name(st, "Model Class");
  EXPECT_TRUE(SymbTable_is_layer_in_class(st, "m3", nullptr));

  // Removing a layer takes its name out of both classes, others keep order.
  SymbLayer_ptr m2 = layer("m2");
  SymbTable_layer_add_to_class(st, "m2", "Artifacts Class");
  SymbTable_remove_layer(st, m2);
  // This array belongs to the table and is not freed here. The same pointer shows the later rename
  // and removal.
  array_t* model = SymbTable_get_class_layer_names(st, "Model Class");
  ASSERT_EQ(array_count(model), 2);
  EXPECT_STREQ(array_fetch(char*, model, 0), "m1");
  EXPECT_STREQ(array_fetch(char*, model, 1), "m3");
  EXPECT_FALSE(SymbTable_is_layer_in_class(st, "m2", "Artifacts Class"));
  // Renaming keeps the position.
  layer("m1");
  // The class has known m1 merely as a name so far; renaming needs a real layer, hence the one
  // created just before.
  SymbTable_rename_layer(st, "m1", "m1b");
  EXPECT_STREQ(array_fetch(char*, model, 0), "m1b");
  SymbTable_layer_remove_from_class(st, "m1b", "Model Class");
  EXPECT_EQ(array_count(model), 1);
}

TEST_F(SymbTableTest, RedeclaringANameIsAnInternalError) {
  SymbLayer_ptr a = layer("a");
  SymbLayer_ptr b = layer("b");
  SymbLayer_declare_state_var(a, top("x"), boolean());
  // The clash is with a symbol of another layer: apart from shared constants, a name has one
  // declaration in the whole table.
  EXPECT_TRUE(t.fails([&] { SymbLayer_declare_define(b, top("x"), nullptr, t.num(1)); }));
  const std::string err = t.take_err();
  EXPECT_NE(err.find("Error: Cannot declare DEFINE 'x'\n"), std::string::npos) << err;
  EXPECT_NE(err.find("*** internal error ***"), std::string::npos);
  EXPECT_NE(err.find("SymbLayer_declare_define: name already declared"), std::string::npos);
  // Kept in a variable because a declaration that fails does not take over the type, so the test
  // has to destroy it.
  SymbType_ptr spare = boolean();
  EXPECT_TRUE(t.fails([&] { SymbLayer_declare_input_var(b, top("x"), spare); }));
  EXPECT_NE(t.take_err().find("Error: Cannot declare input variable 'x'"), std::string::npos);
  SymbType_destroy(spare);
  // The failed declarations must leave no trace of x in the second layer.
  EXPECT_FALSE(SymbLayer_is_symbol_in_layer(b, top("x")));
  EXPECT_TRUE(SymbLayer_can_declare_constant(b, t.atom("k")));
}

TEST_F(SymbTableTest, RemoveSymbolLeavesParametersAndFrozenMovesCounters) {
  SymbLayer_ptr l = layer();
  SymbLayer_declare_parameter(l, top("p"), nullptr, top("x"));
  // Removing a parameter this way does nothing and raises no error; the symbol and its count stay.
  SymbLayer_remove_symbol(l, top("p"));
  EXPECT_TRUE(SymbTable_is_symbol_parameter(st, top("p")));
  EXPECT_EQ(SymbLayer_get_parameters_num(l), 1);

  SymbLayer_declare_state_var(l, top("b"), boolean());
  // Changes the kind in place. The variable keeps its layer, and its place in the boolean count
  // moves from the state side to the frozen side, so the total is unchanged.
  SymbLayer_redeclare_state_as_frozen_var(l, top("b"));
  EXPECT_TRUE(SymbTable_is_symbol_frozen_var(st, top("b")));
  EXPECT_EQ(SymbLayer_get_bool_state_vars_num(l), 0);
  EXPECT_EQ(SymbLayer_get_bool_frozen_vars_num(l), 1);
  EXPECT_EQ(SymbTable_get_frozen_vars_num(st), 1);
  EXPECT_EQ(SymbTable_get_state_vars_num(st), 0);
  EXPECT_EQ(SymbTable_variable_get_layer(st, top("b")), l);
  // These lookups go by kind: a name declared as another kind gives null.
  EXPECT_EQ(SymbTable_define_get_layer(st, top("b")), nullptr);
}

TEST_F(SymbTableTest, Categories) {
  SymbLayer_ptr l = layer();
  node_ptr x = top("x");
  node_ptr i = top("i");
  SymbLayer_declare_state_var(l, x, integer());
  SymbLayer_declare_input_var(l, i, integer());
  SymbLayer_declare_frozen_var(l, top("f"), integer());
  struct Case {
    const char* name;
    node_ptr body;
    const char* category;
  } cases[] = {
      {"d_si", op(PLUS, x, i), "state input define"},
      {"d_n", op(NEXT, x), "next define"},
      {"d_ni", op(PLUS, op(NEXT, x), i), "input next define"},
      {"d_s", op(EQUAL, x, t.num(1)), "state define"},
      {"d_c", op(PLUS, t.num(1), t.num(2)), "constant"},
      {"d_f", op(PLUS, top("f"), t.num(2)), "state define"},
      {"d_alias", top("d_si"), "state input define"},  // another define's category
      {"d_sin", op(AND, op(PLUS, x, i), op(NEXT, i)), "state input next define"},
  };
  // The defines are all declared before any category is asked for, since d_alias gets its answer
  // from the body of d_si.
  for (const Case& c : cases) SymbLayer_declare_define(l, top(c.name), nullptr, c.body);
  for (const Case& c : cases) {
    // The category gathers what the body reads. In d_sin, x + i brings state and input and next(i)
    // brings next; in d_f a frozen variable counts as state; d_c reads no variable and is a
    // constant.
    EXPECT_STREQ(SymbTable_sprint_category(SymbTable_get_symbol_category(st, top(c.name))), c.category) << c.name;
  }
  EXPECT_EQ(SymbTable_get_symbol_category(st, x), SYMBOL_STATE_VAR);
  EXPECT_EQ(SymbTable_get_symbol_category(st, top("f")), SYMBOL_FROZEN_VAR);
  EXPECT_EQ(SymbTable_get_symbol_category(st, top("nothing")), SYMBOL_INVALID);
  // The define filters read these categories.
  EXPECT_EQ(iterate(STT_DEFINE, SymbTableIterFilterFun_take_sf_i_symbols), (Names{"d_si", "d_alias", "d_sin"}));
  EXPECT_EQ(iterate(STT_DEFINE, SymbTableIterFilterFun_take_i_symbols), (Names{"d_ni"}));
  // A name removed and declared again with another kind gets its new
  // category, and so do the defines over it.
  SymbLayer_remove_var(l, x);
  SymbLayer_declare_input_var(l, x, integer());
  EXPECT_EQ(SymbTable_get_symbol_category(st, x), SYMBOL_INPUT_VAR);
  // d_s is x = 1 and was a state define above. Its own declaration did not change, so a remembered
  // category has to be dropped when a symbol under it is removed.
  EXPECT_EQ(SymbTable_get_symbol_category(st, top("d_s")), SYMBOL_INPUT_DEFINE);
}

TEST_F(SymbTableTest, SymbolTypeOfDefines) {
  SymbLayer_ptr l = layer();
  SymbLayer_declare_state_var(l, top("x"), integer());
  SymbLayer_declare_state_var(l, top("w"), uword(4));
  SymbLayer_declare_define(l, top("d"), nullptr, top("w"));
  SymbLayer_declare_define(l, top("e"), nullptr, op(PLUS, top("x"), t.num(1)));
  SymbLayer_declare_define(l, top("g"), nullptr, top("d"));
  // Compared by pointer: a define that just names a variable shares that variable's type object,
  // even through a second define as with g.
  EXPECT_EQ(SymbTable_get_symbol_type(st, top("d")), SymbTable_get_var_type(st, top("w")));
  EXPECT_EQ(SymbTable_get_symbol_type(st, top("g")), SymbTable_get_var_type(st, top("w")));
  // A sum has no variable whose type it could share, so it gets the package's common integer type.
  EXPECT_EQ(SymbTable_get_symbol_type(st, top("e")), SymbTablePkg_integer_type(t.env));
  EXPECT_EQ(SymbTable_get_symbol_type(st, top("undeclared")), nullptr);
  // Flattening goes through both defines, from g over d to w.
  EXPECT_EQ(SymbTable_get_define_flatten_body(st, top("g")), top("w"));
}

TEST_F(SymbTableTest, MemoTablesAreEmptiedWhenASymbolIsRemoved) {
  // The first call makes the table and later calls with the same name return it, so a caller can
  // ask again instead of keeping the pointer.
  hash_ptr memo = SymbTable_get_handled_hash_ptr(st, "test_memo", nullptr, nullptr, nullptr, nullptr,
                                                 SymbTable_clear_handled_remove_action_hash, nullptr);
  EXPECT_EQ(SymbTable_get_handled_hash_ptr(st, "test_memo", nullptr, nullptr, nullptr, nullptr,
                                           SymbTable_clear_handled_remove_action_hash, nullptr),
            memo);
  SymbLayer_ptr l = layer();
  SymbLayer_declare_state_var(l, top("x"), boolean());
  insert_assoc(memo, top("x"), t.num(1));
  SymbLayer_declare_state_var(l, top("y"), boolean());
  EXPECT_EQ(find_assoc(memo, top("x")), t.num(1));  // adding keeps it
  SymbLayer_remove_var(l, top("y"));
  // Removing y also drops the entry for x. The whole memo is emptied, so entries need not record
  // which symbols they depend on.
  EXPECT_EQ(memo->num_entries, 0);

  // The entry-free function sees every entry.
  static int freed = 0;
  freed = 0;
  hash_ptr owned = SymbTable_get_handled_hash_ptr(
      st, "owned_memo", nullptr, nullptr,
      [](void*, void*, void*) {
        ++freed;
        // Tells the hash table to drop the entry once the function has seen it.
        return ST_DELETE;
      },
      nullptr, SymbTable_clear_handled_remove_action_hash, nullptr);
  insert_assoc(owned, top("x"), t.num(1));
  insert_assoc(owned, top("z"), t.num(2));
  SymbTable_remove_layer(st, l);
  // The removal of x, the one symbol left in the layer, sets off the clearing. Both entries are
  // freed, including the one for z, which was not declared.
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(owned->num_entries, 0);
}

TEST_F(SymbTableTest, NonContinuousMarksFollowRemoval) {
  SymbLayer_ptr l = layer();
  SymbLayer_declare_state_var(l, top("x"), integer());
  SymbLayer_declare_state_var(l, top("y"), integer());
  SymbTable_mark_var_as_non_continuous(st, top("x"));
  SymbTable_mark_var_as_non_continuous(st, top("y"));
  // The mark is lifted by hand from y while x keeps its own, so the next two checks tell the two
  // variables apart.
  SymbTable_unmark_non_continuous_var(st, top("y"));
  EXPECT_TRUE(SymbTable_is_var_non_continuous(st, top("x")));
  EXPECT_FALSE(SymbTable_is_var_non_continuous(st, top("y")));
  SymbTable_remove_layer(st, l);
  // The mark is held by the table, not by the layer, so it has to be cleared when the variable
  // goes. Otherwise a later variable of the same name would inherit it.
  EXPECT_FALSE(SymbTable_is_var_non_continuous(st, top("x")));
}

TEST_F(SymbTableTest, FreshAndDeterminisationNames) {
  SymbLayer_ptr l = layer();
  node_ptr first = SymbTable_get_fresh_symbol_name(st, "P");
  // Declared before the next request, so the second name has to avoid it.
  SymbLayer_declare_state_var(l, first, boolean());
  node_ptr second = SymbTable_get_fresh_symbol_name(st, "P");
  EXPECT_NE(first, second);
  EXPECT_EQ(text(first).rfind("P", 0), 0u);
  SymbLayer_declare_state_var(l, top("__det_0"), boolean());
  EXPECT_EQ(text(SymbTable_get_determinization_var_name(st)), "__det_1");
  // "__det_0" is skipped because it is declared. "__det_1" was handed out but not declared, and
  // still does not come back: the counter moves on with each request.
  EXPECT_EQ(text(SymbTable_get_determinization_var_name(st)), "__det_2");
  EXPECT_EQ(SymbTable_get_symbol_from_str(st, "abc"), top("abc"));
}

TEST_F(SymbTableTest, VariableArrayElements) {
  SymbLayer_ptr l = layer();
  node_ptr a = top("a");
  SymbLayer_declare_variable_array(l, a, SymbType_create_array(boolean(), 0, 2));
  for (int i = 0; i <= 2; ++i) SymbLayer_declare_input_var(l, elem(a, i), boolean());
  SymbLayer_declare_state_var(l, top("x"), integer());
  EXPECT_TRUE(SymbTable_is_symbol_array_var_element(st, elem(a, 2)));
  EXPECT_FALSE(SymbTable_is_symbol_array_var_element(st, elem(a, 3)));
  // The node has the shape of an element, but its index is the variable x and not a number, so it
  // names no single element.
  EXPECT_FALSE(SymbTable_is_symbol_array_var_element(st, op(ARRAY, a, top("x"))));
  EXPECT_EQ(SymbTable_get_var_array_from_element(st, elem(a, 1)), a);
  EXPECT_EQ(SymbTable_get_array_lower_bound_variable(st, a), elem(a, 0));
  // The bounds 0 and 2 of the array type are turned back into element names, so both ends should
  // be declared variables.
  EXPECT_EQ(SymbTable_get_array_upper_bound_variable(st, a), elem(a, 2));
  // The array has no state or input kind of its own; the answer follows from its elements,
  // declared as inputs above.
  EXPECT_TRUE(SymbTable_is_symbol_input_var_array(st, a));
  EXPECT_FALSE(SymbTable_is_symbol_state_var_array(st, a));
  EXPECT_EQ(SymbTable_get_symbol_category(st, a), SYMBOL_VARIABLE_ARRAY);
  SymbLayer_declare_define(l, top("da"), nullptr, op(AND, a, top("x")));
  // The array brings in its input elements and x brings in state, so the define counts as both.
  EXPECT_EQ(SymbTable_get_symbol_category(st, top("da")), SYMBOL_STATE_INPUT_DEFINE);
  // The array type is destroyed with its removal.
  SymbLayer_remove_variable_array(l, a);
  // a[2] itself is still declared as an input variable; without the array it is no longer an
  // element of one.
  EXPECT_FALSE(SymbTable_is_symbol_array_var_element(st, elem(a, 2)));
}

TEST_F(SymbTableTest, TypeTagsOfVariablesAndFunctions) {
  SymbLayer_ptr l = layer();
  SymbLayer_declare_state_var(l, top("b"), boolean());
  SymbLayer_declare_state_var(l, top("w"), uword(2));
  // A single argument type, used as the return type too. It is the package's shared boolean type,
  // so the test does not destroy it.
  SymbType_ptr args[] = {SymbTablePkg_boolean_type(t.env)};
  SymbLayer_declare_function(l, top("f"), nullptr,
                             SymbType_create_nfunction(t.env, NFunction_create_uninterpreted(1, args, args[0])));
  Set_t tags = SymbTable_get_type_tags(st);
  // One tag per kind of type: boolean, word and function.
  EXPECT_EQ(Set_GiveCardinality(tags), 3);
  // Tags are small integers stored in node pointers, so a lookup has to wrap the value in the same
  // way.
  EXPECT_TRUE(Set_IsMember(tags, NODE_FROM_INT(SYMB_TYPE_NFUNCTION)));
  Set_ReleaseSet(tags);
  EXPECT_TRUE(SymbTable_contains_functions(st));
  EXPECT_TRUE(SymbTable_contains_infinite_precision_variables(st));  // a function counts
  EXPECT_EQ(SymbTable_function_get_layer(st, top("f")), l);
  EXPECT_NE(SymbTable_get_function(st, top("f")), nullptr);
}

}  // namespace

namespace {

// A table set up through the base initialiser on storage of its own works as
// one from SymbTable_create: its own type checker, declarations, and the
// destruction that deinitialises and frees it.
TEST_F(SymbTableTest, BaseInitialiserMakesAWorkingTable) {
  SymbTable_ptr other = symb_table_alloc();
  // Initialising must follow the allocation directly, because no other table call can work on bare
  // storage.
  symb_table_init(other, t.env);
  ASSERT_NE(SymbTable_get_type_checker(other), nullptr);
  EXPECT_NE(SymbTable_get_type_checker(other), SymbTable_get_type_checker(st));
  SymbLayer_ptr l = SymbTable_create_layer(other, "model", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(l, top("x"), boolean());
  EXPECT_TRUE(SymbTable_is_symbol_bool_var(other, top("x")));
  // The two tables share an environment and its nodes, so top("x") is the same pointer in both,
  // but the declaration lives in one table alone.
  EXPECT_FALSE(SymbTable_is_symbol_declared(st, top("x")));
  SymbTable_destroy(other);
}

}  // namespace
