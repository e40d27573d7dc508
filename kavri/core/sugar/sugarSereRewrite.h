// SEREs rewritten to an intersection-free form: one-letter SEREs joined by
// concatenation, fusion, "|" and repetition, with "&&" and "&" pushed down
// onto Booleans wherever a rule applies. Every rule keeps the words the
// SERE matches; results are memoised in "sere_memoizing_hash".
#pragma once

#include "tarvo/core/parser/psl/pslNode.h"

// Counted stars expanded, then rewriting passes until one changes nothing.
PslNode_ptr PSL_rewrite_sere(TarvoEnv_ptr env, PslNode_ptr sere);
// One rewriting pass; sets `changed` to 1 when a rule rewrote.
PslNode_ptr PSL_sere_rewrite_1(TarvoEnv_ptr env, PslNode_ptr sere, char* changed);
