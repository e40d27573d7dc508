// Automata over the BDD encoding of a model: a manager made in an
// environment that holds a BDD encoding builds its labels over it.
#include <gtest/gtest.h>

#include "../mc/model_env.h"
#include "tarvo/core/automata/Automaton.h"
#include "tarvo/core/automata/automata.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/node.h"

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
