// Translation of PSL properties and SEREs of the model language into
// automata with conjunctive branching: G builds the automaton of the
// property, N the automaton of its negation, S the automaton of a SERE on
// finite words. Property automata read infinite words with Büchi
// acceptance; atoms are named by the printed text of the sub-expression.
#ifndef KAVRI_CORE_SUGAR_SUGARTARVO_H
#define KAVRI_CORE_SUGAR_SUGARTARVO_H

#include "kavri/core/sugar/sugarAutomaton.h"
#include "tarvo/core/utils/node.h"

Sugar_Automaton_ptr Sugar_TarvoAutomatonGenerate(TarvoEnv_ptr env, node_ptr property);
Sugar_Automaton_ptr SugarTarvoAutomatonNot(TarvoEnv_ptr env, node_ptr property);
Sugar_Automaton_ptr SugarTarvoAutomatonSere(TarvoEnv_ptr env, node_ptr sere);

#endif
