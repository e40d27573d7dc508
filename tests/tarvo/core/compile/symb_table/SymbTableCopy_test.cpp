// Copies and anonymised copies of a table, and inclusion between tables.
#include <string>
#include <vector>

#include "symb_fixture.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerDot.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"

namespace {

using Names = std::vector<std::string>;

// Copies a symbol table, plainly or through an anonymiser, and checks what the copy holds, in
// which order, and how it compares with its source. The two helpers turn a layer's symbols and a
// table's layers into lists of strings, so an order can be checked in one comparison. Copies and
// extra tables made by a test are destroyed by that test, while st comes from the base fixture.
struct CopyTest : SymbFixture {
  Names symbols_of(SymbTable_ptr table, const char* layer_name) {
    Names out;
    SymbLayer_ptr l = SymbTable_get_layer(table, layer_name);
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(l, &iter, STT_ALL); !SymbLayer_iter_is_end(l, &iter); SymbLayer_iter_next(l, &iter)) {
      out.push_back(text(SymbLayer_iter_get_symbol(l, &iter)));
    }
    return out;
  }
  Names layers_of(SymbTable_ptr table) {
    Names out;
    NodeList_ptr layers = SymbTable_get_layers(table);
    NODE_LIST_FOREACH(layers, it) out.push_back(SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it)));
    return out;
  }
};

TEST_F(CopyTest, CopyDeclaresEverySymbolAndIsIndependent) {
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  // The enum type keeps this list itself, not a copy, so the test holds on to it until the
  // variable is gone.
  node_ptr values = list({t.atom("a"), t.atom("b")});
  SymbLayer_declare_state_var(model, top("v"), SymbType_create(t.env, SYMB_TYPE_ENUM, values));
  SymbLayer_declare_input_var(model, top("i"), boolean());
  SymbLayer_declare_frozen_var(model, top("f"), integer());
  SymbLayer_declare_define(model, top("d"), nullptr, op(PLUS, top("f"), t.num(1)));
  SymbLayer_declare_state_var(model, top("skipped"), boolean());
  SymbTable_mark_var_as_non_continuous(st, top("f"));

  // Names the symbols to leave out of the copy. It is needed only during the call and is released
  // right after it.
  Set_t skip = Set_MakeSingleton(top("skipped"));
  SymbTable_ptr copy = SymbTable_copy(st, skip);
  Set_ReleaseSet(skip);
  // Enumeration values become constants before their variable.
  EXPECT_EQ(symbols_of(copy, "model"), (Names{"a", "b", "v", "i", "f", "d"}));
  EXPECT_TRUE(SymbTable_is_symbol_frozen_var(copy, top("f")));
  EXPECT_TRUE(SymbTable_is_var_non_continuous(copy, top("f")));
  EXPECT_NE(SymbTable_get_var_type(copy, top("v")), SymbTable_get_var_type(st, top("v")));  // a copy of the type
  EXPECT_EQ(SymbTable_get_symbol_category(copy, top("d")), SYMBOL_STATE_DEFINE);

  // Inclusion: the copy lacks "skipped"; the source lacks the constants.
  EXPECT_FALSE(SymbTable_is_included(st, copy));
  EXPECT_FALSE(SymbTable_is_included(copy, st));
  SymbLayer_declare_constant(model, t.atom("a"));
  SymbLayer_declare_constant(model, t.atom("b"));
  // With a and b declared in the source too, nothing in the copy is missing there. The extra
  // symbol "skipped" in the source does not matter in this direction.
  EXPECT_TRUE(SymbTable_is_included(copy, st));

  // Independence: changes to one do not reach the other.
  SymbLayer_remove_var(SymbTable_get_layer(copy, "model"), top("i"));
  SymbLayer_declare_state_var(SymbTable_get_layer(copy, "model"), top("extra"), boolean());
  EXPECT_TRUE(SymbTable_is_symbol_input_var(st, top("i")));
  EXPECT_FALSE(SymbTable_is_symbol_declared(st, top("extra")));
  // "extra" now exists in the copy alone, which is enough to break inclusion again.
  EXPECT_FALSE(SymbTable_is_included(copy, st));
  SymbTable_destroy(copy);
  // The source still reads its own type and values after the copy is gone.
  EXPECT_EQ(SymbType_get_enum_type_values(SymbTable_get_var_type(st, top("v"))), values);
  // The variable has to go before its value list is freed, because its type still refers to that
  // list.
  SymbLayer_remove_var(model, top("v"));
  free_list(t.nodes(), values);
}

TEST_F(CopyTest, DifferentTypesAreNotIncluded) {
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(model, top("w"), uword(4));
  SymbTable_ptr other = SymbTable_create(t.env);
  // Same layer name and same symbol name, with a width of 5 against 4, so only the type can tell
  // the tables apart.
  SymbLayer_declare_state_var(SymbTable_create_layer(other, "model", SYMB_LAYER_POS_BOTTOM), top("w"), uword(5));
  EXPECT_FALSE(SymbTable_is_included(st, other));
  SymbTable_destroy(other);
  // A null skip set leaves nothing out. This positive case shows that the failure above comes from
  // the differing width.
  SymbTable_ptr copy = SymbTable_copy(st, nullptr);
  EXPECT_TRUE(SymbTable_is_included(st, copy));
  SymbTable_destroy(copy);
}

TEST_F(CopyTest, LayerOrderAndClassesInTheCopy) {
  SymbTable_create_layer(st, "b1", SYMB_LAYER_POS_BOTTOM);
  SymbTable_create_layer(st, "b2", SYMB_LAYER_POS_BOTTOM);
  SymbTable_create_layer(st, "t1", SYMB_LAYER_POS_FORCE_TOP);
  SymbTable_create_layer(st, "t2", SYMB_LAYER_POS_FORCE_TOP);
  SymbTable_create_layer_class(st, "first");
  SymbTable_create_layer_class(st, "second");
  SymbTable_layer_add_to_class(st, "b1", "second");
  // b1 joins "second" before "first", the reverse of the order in which the classes were created,
  // so the checks on the copy can tell the two orders apart.
  SymbTable_layer_add_to_class(st, "b1", "first");
  EXPECT_EQ(layers_of(st), (Names{"t2", "t1", "b1", "b2"}));
  SymbTable_ptr copy = SymbTable_copy(st, nullptr);
  // Policy-1 layers come out reversed; policy-3 layers keep their order.
  EXPECT_EQ(layers_of(copy), (Names{"t1", "t2", "b1", "b2"}));
  EXPECT_TRUE(SymbTable_is_layer_in_class(copy, "b1", "first"));
  // The copy keeps b1 in a single class, the one created earlier rather than the one joined
  // earlier.
  EXPECT_FALSE(SymbTable_is_layer_in_class(copy, "b1", "second"));
  SymbTable_destroy(copy);
}

TEST_F(CopyTest, AnonymisedCopyUsesImages) {
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(model, top("x"), integer());
  SymbLayer_declare_define(model, top("d"), nullptr, op(PLUS, top("x"), t.num(1)));
  SymbLayer_declare_array_define(model, top("ad"), nullptr, list({top("x")}));
  auto anon = NODE_ANONYMIZER_BASE(NodeAnonymizerDot_create(t.env, "v", 16));
  SymbTable_ptr copy = SymbTable_anonymize(st, nullptr, anon);
  // The image has to come from the anonymiser that made the copy, since it holds the mapping from
  // source names to the names declared there. It must therefore live until the last lookup.
  node_ptr x_image = NodeAnonymizerBase_map_expr(anon, top("x"));
  EXPECT_NE(x_image, top("x"));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(copy, x_image));
  node_ptr d_image = NodeAnonymizerBase_map_expr(anon, top("d"));
  // The name inside the body is replaced by its image while the number stays: x + 1 becomes the
  // image of x, plus 1.
  EXPECT_EQ(SymbTable_get_define_body(copy, d_image), op(PLUS, x_image, t.num(1)));
  node_ptr ad_image = NodeAnonymizerBase_map_expr(anon, top("ad"));
  // The array define keeps the source's flattened body.
  EXPECT_EQ(SymbTable_get_array_define_body(copy, ad_image), t.find(CONS, top("x"), nullptr));
  SymbTable_destroy(copy);
  NodeAnonymizerBase_destroy(anon);
}

}  // namespace
