// Automata over the BDD encoding of a model: a manager made in an
// environment that holds a BDD encoding builds its labels over it.
#include <gtest/gtest.h>

#include "../mc/model_env.h"
#include "tarvo/core/automata/Automaton.h"
#include "tarvo/core/automata/automata.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/parser/parser.h"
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

}  // namespace
