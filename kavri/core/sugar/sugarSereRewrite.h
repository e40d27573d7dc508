// SEREs rewritten to an intersection-free form: one-letter SEREs joined by
// concatenation, fusion, "|" and repetition, with "&&" and "&" pushed down
// onto Booleans wherever a rule applies. Every rule keeps the words the
// SERE matches; results are memoised in "sere_memoizing_hash".
#pragma once

#include "tarvo/core/node/psl/pslNode.h"

// Counted stars expanded, then rewriting passes until one changes nothing.
PslNode_ptr PSL_rewrite_sere(TarvoEnv_ptr env, PslNode_ptr sere);
// One rewriting pass; sets `changed` to 1 when a rule rewrote.
PslNode_ptr PSL_sere_rewrite_1(TarvoEnv_ptr env, PslNode_ptr sere, char* changed);
// Whether x, a chain of concatenations and fusions with the element e at
// its end (dir 1: left, 0: right), is e joined to the rest by the operator
// next to e. Regrouping moves a part between a concatenation and a fusion,
// which keeps the words only when that part cannot match the empty word.
bool psl_sere_split_is_sound(NodeMgr_ptr nodes, PslNode_ptr x, PslNode_ptr e, int dir);
