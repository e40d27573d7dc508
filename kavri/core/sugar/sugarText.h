// Text forms of an automaton: a plain listing of initial sets, arcs and
// accepting locations; the record read by an external checker of symbolic
// alternating Büchi word automata; and an "aba" alternating-automaton text.
#ifndef KAVRI_CORE_SUGAR_SUGARTEXT_H
#define KAVRI_CORE_SUGAR_SUGARTEXT_H

#include <cstdio>

#include "kavri/core/sugar/sugarAutomaton.h"
#include "tarvo/core/utils/node.h"

void Sugar_AutomatonTarvoPrint(FILE* f, const Sugar_Automaton* a);
// Location numbers of successive records never overlap: each record's
// numbers start after the highest number of the record before.
void Sugar_AutomatonAlaskaPrint(TarvoEnv_ptr env, FILE* f, const Sugar_Automaton* a);
void Sugar_AutomatonTarvoPrintWABA(TarvoEnv_ptr env, FILE* f, const Sugar_Automaton* a);
void PSLToAut(TarvoEnv_ptr env, FILE* f, node_ptr property, int expand, int deterministic);
void PSLToWABA(TarvoEnv_ptr env, FILE* f, node_ptr property);

#endif
