// Text of PSL expressions as the PSL automata name their atoms: the same
// expression always prints to the same text, and the text reads back as a
// model-language expression. Results are new strings owned by the caller.
#ifndef KAVRI_CORE_SUGAR_SUGARPRINT_H
#define KAVRI_CORE_SUGAR_SUGARPRINT_H

#include "tarvo/core/utils/node.h"

typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;

// Null for a null expression.
char* psl_node_sprint_expr(TarvoEnv_ptr env, node_ptr expr);
// Relational, arithmetic or set operator text; with `spaced` one blank
// on each side.
char* psl_sprint_op(StreamMgr_ptr streams, int op, int spaced);
// Keyword of a next-family operator, with its trailing blank; constant text.
const char* psl_sprint_next_op(StreamMgr_ptr streams, int op);
// Appends the text of an identifier (ATOM, NUMBER, DOT, ARRAY) to *s.
void psl_node_sprint_id_recur(char** s, node_ptr id);
// Appends `text` to the growing string *s (null is the empty string).
void util_stringprint(char** s, const char* text);

#endif
