// The BDD encoding cache: counted constants, bit variables and cached
// evaluations, and their removal by symbol.
#include "enc_fixture.h"
#include "tarvo/core/enc/bdd/BddEncCache.h"
#include "tarvo/core/enc/bdd/BddEnc_private.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

struct BddEncCacheTest : EncFixture {
  BddEncCache_ptr cache() { return enc->cache; }
  // Whether something (array or mark) is stored under the key.
  bool stored(node_ptr key) {
    AddArray_ptr a = BddEncCache_get_evaluation(cache(), key);
    // A fetched array is a copy the caller must destroy, but the evaluating mark is a shared
    // marker and no array, so it must not be freed.
    if (a != nullptr && a != BddEncCache_evaluating_mark()) AddArray_destroy(dd, a);
    return a != nullptr;
  }
  OptsHandler_ptr opts() { return (OptsHandler_ptr)TarvoEnv_get_value(t.env, ENV_OPTS_HANDLER); }
};

TEST_F(BddEncCacheTest, AConstantSharedByTwoLayersKeepsItsLeafUntilBothGo) {
  add_enum("e", {t.atom("red"), t.atom("blue")});
  SymbLayer_ptr other = SymbTable_create_layer(st, "other", SYMB_LAYER_POS_BOTTOM);
  // red now has two users, the model's enum and this layer; blue has only the model.
  SymbLayer_declare_constant(other, t.atom("red"));
  SymbLayer_declare_state_var(other, top("f"), SymbType_create(t.env, SYMB_TYPE_ENUM, list({t.atom("red")})));
  commit();
  // Each layer goes into the boolean encoding first, since the BDD encoding works on the bits made
  // there.
  BaseEnc_commit_layer(BASE_ENC(benc), "other");
  BaseEnc_commit_layer(BASE_ENC(enc), "other");
  node_ptr red = t.atom("red");
  add_handle leaf = BddEncCache_lookup_constant(cache(), red);
  ASSERT_NE(leaf, nullptr);
  // One of the two users goes, so the leaf must stay and the next lookup gives the same handle.
  BaseEnc_remove_layer(BASE_ENC(enc), "other");
  EXPECT_TRUE(BddEncCache_is_constant_encoded(cache(), red));
  add_handle again = BddEncCache_lookup_constant(cache(), red);
  EXPECT_EQ(again, leaf);
  // The last user of both constants goes: lookups now answer null instead of failing.
  BaseEnc_remove_layer(BASE_ENC(enc), "model");
  EXPECT_FALSE(BddEncCache_is_constant_encoded(cache(), red));
  EXPECT_EQ(BddEncCache_lookup_constant(cache(), red), nullptr);
  EXPECT_FALSE(BddEncCache_is_constant_encoded(cache(), t.atom("blue")));
  // Each lookup handed out a reference of its own, still held after the cache dropped the
  // constant.
  for (add_handle h : {leaf, again}) add_free(dd, h);
}

TEST_F(BddEncCacheTest, BitVariablesComeAndGoWithTheirLayer) {
  node_ptr b = add_bool("b");
  commit();
  // A state bit has two entries, one under its name and one under next(b); both must follow the
  // layer.
  for (node_ptr name : {b, t.find(NEXT, b)}) {
    EXPECT_TRUE(BddEncCache_is_boolean_var_encoded(cache(), name));
    add_handle v = BddEncCache_lookup_boolean_var(cache(), name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(add_index(dd, v), BddEnc_get_var_index_from_name(enc, name));
    add_free(dd, v);
  }
  BaseEnc_remove_layer(BASE_ENC(enc), "model");
  EXPECT_FALSE(BddEncCache_is_boolean_var_encoded(cache(), b));
  EXPECT_EQ(BddEncCache_lookup_boolean_var(cache(), t.find(NEXT, b)), nullptr);

  add_handle one = add_true(dd);
  // The failed call leaves the reference one with the test, which frees it below.
  EXPECT_TRUE(t.fails([&] { BddEncCache_new_boolean_var(cache(), top("undeclared"), one); }));
  EXPECT_NE(t.take_err().find("BddEncCache: trying to encode a new var not previously declared"), std::string::npos);
  add_free(dd, one);
}

TEST_F(BddEncCacheTest, WithCachingClearedNothingIsStored) {
  node_ptr b = add_bool("b");
  commit();
  // An expression evaluated without a context is stored under CONTEXT(null, expression), so this
  // is the key that evaluating !b uses.
  node_ptr key = t.find(CONTEXT, nullptr, t.find(NOT, b));
  unset_enable_sexp2bdd_caching(opts());
  // The given array is freed (the fixture checks that no reference leaks).
  BddEncCache_set_evaluation(cache(), key, AddArray_from_add(add_true(dd)));
  BddEncCache_set_evaluation(cache(), b, BddEncCache_evaluating_mark());
  EXPECT_FALSE(stored(key));
  EXPECT_FALSE(stored(b));
  AddArray_destroy(dd, BddEnc_expr_to_addarray(enc, t.find(NOT, b), nullptr));
  EXPECT_FALSE(stored(key));

  set_enable_sexp2bdd_caching(opts());
  AddArray_destroy(dd, BddEnc_expr_to_addarray(enc, t.find(NOT, b), nullptr));
  EXPECT_TRUE(stored(key));
  // Stored values are replaced, the mark included, and handed out as copies.
  BddEncCache_set_evaluation(cache(), key, BddEncCache_evaluating_mark());
  // The mark comes back as the same pointer, so it can be told from an array by comparison.
  EXPECT_EQ(BddEncCache_get_evaluation(cache(), key), BddEncCache_evaluating_mark());
  BddEncCache_set_evaluation(cache(), key, AddArray_from_add(add_false(dd)));
  AddArray_ptr got = BddEncCache_get_evaluation(cache(), key);
  ASSERT_NE(got, nullptr);
  // FALSE is neither the mark nor the value of !b, so reading it shows that the last store won.
  EXPECT_TRUE(add_is_false(dd, AddArray_get_add(got)));
  AddArray_destroy(dd, got);
  BddEncCache_clean_evaluation(cache());
  EXPECT_FALSE(stored(key));
}

TEST_F(BddEncCacheTest, CleaningAboutSymbolsDropsEveryKeyThatDependsOnThem) {
  node_ptr b = add_bool("b");
  node_ptr c = add_bool("c");
  // d stands for c & TRUE, so b | d depends on c without naming it.
  SymbLayer_declare_define(model, top("d"), nullptr, t.find(AND, c, T()));
  commit();
  node_ptr d = top("d");
  node_ptr keep = t.find(NOT, b);
  node_ptr via_define = t.find(OR, b, d);
  for (node_ptr x : {keep, via_define, c}) AddArray_destroy(dd, BddEnc_expr_to_addarray(enc, x, nullptr));
  // The ADD of a symbol is stored under the bare name, a second key besides CONTEXT(null, c).
  AddArray_destroy(dd, BddEnc_get_symbol_add(enc, c));
  auto ctx = [&](node_ptr x) { return t.find(CONTEXT, nullptr, x); };
  // Checked first, since a key that was never stored would pass the checks for removal.
  for (node_ptr k : {ctx(keep), ctx(via_define), ctx(c), c}) ASSERT_TRUE(stored(k));

  NodeList_ptr symbols = NodeList_create();
  NodeList_append(symbols, c);
  BddEncCache_clean_evaluation_about(cache(), symbols);
  NodeList_destroy(symbols);
  EXPECT_TRUE(stored(ctx(keep)));
  EXPECT_FALSE(stored(ctx(via_define)));  // through the define d
  EXPECT_FALSE(stored(ctx(c)));           // a context-free key of the symbol itself
  EXPECT_FALSE(stored(c));
}

// A define of one layer over a variable of another: removing the
// variable's layer drops the define's cached evaluation too, which would
// otherwise hold the removed variable's BDD variable, an index the next
// commit gives to another variable.
TEST_F(BddEncCacheTest, RemovingALayerDropsTheDefinesOfOtherLayersOverItsVariables) {
  node_ptr x = add_bool("x");
  SymbLayer_ptr defs = SymbTable_create_layer(st, "defs", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_define(defs, top("d"), nullptr, x);
  commit();
  BaseEnc_commit_layer(BASE_ENC(benc), "defs");
  BaseEnc_commit_layer(BASE_ENC(enc), "defs");
  node_ptr d = top("d");
  // This stores the evaluation of d, which is the ADD of x, under the bare name d.
  AddArray_destroy(dd, BddEnc_get_symbol_add(enc, d));
  ASSERT_TRUE(stored(d));
  // defs stays committed, so only the dependency of d on x can drop the entry.
  BaseEnc_remove_layer(BASE_ENC(enc), "model");
  EXPECT_FALSE(stored(d));
}

}  // namespace
