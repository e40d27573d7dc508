// Automata over the BDD encoding of a model: a manager made in an
// environment that holds a BDD encoding builds its labels over it.
#include <gtest/gtest.h>

#include "../mc/model_env.h"
#include "tarvo/core/automata/Automaton.h"
#include "tarvo/core/automata/AutomataLoc.h"
#include "tarvo/core/automata/automata.h"
#include "tarvo/core/automata/utils/AutomataContainers.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"

namespace {

node_ptr expr(ModelEnv& m, const char* text) {
  node_ptr parsed = nullptr;
  EXPECT_EQ(Parser_ReadNextExprFromString(m.env, text, &parsed), 0) << text;
  SymbTable_ptr st = BaseEnc_get_symb_table((BaseEnc_ptr)m.enc());
  return Compile_FlattenSexp(st, car(parsed), nullptr);
}

TEST(AutomataModel, ManagerTakesTheEnvironmentsBddEncoding) {
  ModelEnv m("MODULE main\nVAR\n  a : boolean;\n  b : boolean;\n");
  ASSERT_TRUE(m.ok);
  AutomataManager_ptr mgr = AutomataManager_create(m.env);
  ASSERT_NE(AutomataManager_get_bdd_enc(mgr), nullptr);
  // An unsatisfiable letter gives the empty automaton; a satisfiable one
  // two locations, and its complement accepts the empty word.
  Automaton_ptr none = Automaton_create_from_expr(mgr, expr(m, "a & !a"));
  EXPECT_EQ(AbstractAutomaton_get_location_count(ABSTRACT_AUTOMATON(none)), 1);
  EXPECT_TRUE(Automaton_emptyness_check(mgr, none));
  Automaton_ptr one = Automaton_create_from_expr(mgr, expr(m, "a & b"));
  EXPECT_EQ(AbstractAutomaton_get_location_count(ABSTRACT_AUTOMATON(one)), 2);
  EXPECT_FALSE(Automaton_emptyness_check(mgr, one));
  Automaton_ptr ab = Automaton_create_from_expr(mgr, expr(m, "a"));
  EXPECT_TRUE(Automaton_containment(mgr, one, ab));
  EXPECT_FALSE(Automaton_containment(mgr, ab, one));
  for (Automaton_ptr x : {none, one, ab}) Automaton_destroy(x);
  AutomataManager_destroy(mgr);
}

}  // namespace

namespace {

// Subset construction over the model's boolean encoding: the location sets
// are keyed through a variable of the layer "__AUTOMATA_LOC_HASH_LAYER__",
// committed only while the construction runs; each construction declares
// the next free variable of that layer.
TEST(AutomataModel, SubsetConstructionKeysSetsThroughTheBooleanEncoding) {
  ModelEnv m("MODULE main\nVAR\n  a : boolean;\n  b : boolean;\n");
  ASSERT_TRUE(m.ok);
  AutomataManager_ptr mgr = AutomataManager_create(m.env);
  ASSERT_NE(AutomataManager_get_bool_enc(mgr), nullptr);
  // a ; (a | b) with two ways through the first letter.
  Automaton_ptr au = Automaton_create_empty(mgr);
  for (int i = 0; i < 3; ++i) AbstractAutomaton_new_location(mgr, ABSTRACT_AUTOMATON(au), i == 2);
  Automaton_new_transition(mgr, au, 1, 2, expr(m, "a"));
  Automaton_new_transition(mgr, au, 1, 3, expr(m, "a"));
  Automaton_new_transition(mgr, au, 2, 4, expr(m, "a"));
  Automaton_new_transition(mgr, au, 3, 4, expr(m, "b"));
  Automaton_ptr d = Automaton_determinize(mgr, au);
  EXPECT_TRUE(Automaton_equals(mgr, au, d));
  SymbTable_ptr st = BaseEnc_get_symb_table((BaseEnc_ptr)m.enc());
  SymbLayer_ptr layer = SymbTable_get_layer(st, "__AUTOMATA_LOC_HASH_LAYER__");
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(BaseEnc_layer_occurs((BaseEnc_ptr)AutomataManager_get_bool_enc(mgr), "__AUTOMATA_LOC_HASH_LAYER__"));
  EXPECT_GE(SymbLayer_get_vars_num(layer), 2);  // equality checks determinise again
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  for (const char* name : {"__AUTOMATA_LOC_HASH_VAR___0", "__AUTOMATA_LOC_HASH_VAR___1"}) {
    node_ptr var = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(m.env, name));
    EXPECT_TRUE(SymbTable_is_symbol_state_var(st, var)) << name;
  }
  Automaton_destroy(d);
  Automaton_destroy(au);
  AutomataManager_destroy(mgr);
}

// Keys over the boolean encoding: equal sets built in any order share one
// key, the empty set's is the number 0, and a second hash made while the
// first is alive encodes its own variable in the committed layer.
TEST(AutomataModel, LocationSetKeysOverTheBooleanEncoding) {
  ModelEnv m("MODULE main\nVAR\n  a : boolean;\n");
  ASSERT_TRUE(m.ok);
  AutomataManager_ptr mgr = AutomataManager_create(m.env);
  BoolEnc_ptr bool_enc = AutomataManager_get_bool_enc(mgr);
  ASSERT_NE(bool_enc, nullptr);
  Automaton_ptr au = Automaton_create_empty(mgr);
  for (int i = 0; i < 4; ++i) AbstractAutomaton_new_location(mgr, ABSTRACT_AUTOMATON(au), false);
  AutomataLoc_ptr loc[6] = {};
  Slist_ptr locs = AbstractAutomaton_get_location_list(ABSTRACT_AUTOMATON(au));
  for (Siter i = Slist_first(locs); !Siter_is_end(i); i = Siter_next(i)) {
    auto l = (AutomataLoc_ptr)Siter_element(i);
    loc[AutomataLoc_get_id(l)] = l;
  }
  AutomataLocSet_ptr s = AutomataLocSet_create(m.env), r = AutomataLocSet_create(m.env),
                     e = AutomataLocSet_create(m.env), t = AutomataLocSet_create(m.env);
  for (int id : {1, 3, 5}) AutomataLocSet_add_element(s, loc[id]);
  for (int id : {5, 1, 3}) AutomataLocSet_add_element(r, loc[id]);
  for (int id : {1, 3}) AutomataLocSet_add_element(t, loc[id]);
  AutomataLocSetHash_ptr h1 = AutomataLocSetHash_create(bool_enc, 5);
  AutomataLocSetHash_ptr h2 = AutomataLocSetHash_create(bool_enc, 5);
  for (AutomataLocSetHash_ptr h : {h1, h2}) {
    EXPECT_EQ(AutomataLocSetHash_get_key(h, s), AutomataLocSetHash_get_key(h, r));
    EXPECT_NE(AutomataLocSetHash_get_key(h, s), AutomataLocSetHash_get_key(h, t));
    node_ptr zero = AutomataLocSetHash_get_key(h, e);
    ASSERT_EQ(node_get_type(zero), NUMBER);
    EXPECT_EQ(NODE_TO_INT(car(zero)), 0);
    AutomataLocSetHash_insert(h, s, loc[h == h1 ? 2 : 4]);
    EXPECT_EQ(AutomataLocSetHash_find(h, r), loc[h == h1 ? 2 : 4]);
    EXPECT_EQ(AutomataLocSetHash_find(h, t), nullptr);
  }
  AutomataLocSetHash_destroy(h2);
  AutomataLocSetHash_destroy(h1);
  EXPECT_FALSE(BaseEnc_layer_occurs((BaseEnc_ptr)bool_enc, "__AUTOMATA_LOC_HASH_LAYER__"));
  for (AutomataLocSet_ptr x : {s, r, e, t}) AutomataLocSet_destroy(x);
  Automaton_destroy(au);
  AutomataManager_destroy(mgr);
}

}  // namespace
