// Reader of formulas in the SMT solver's infix text format: Boolean
// connectives, equalities and orderings, sums and products, numerals,
// declared names and applications of declared functions, made into terms of
// a given solver environment. The scanner state, the environment and the
// result are process-wide: one parse at a time.
//
// Calling order: set trux_cur_env; trux_set_lexer_buffer(text);
// trux_parvendparse(); trux_del_lexer_buffer(buffer); read trux_parsed_term
// only after a result of 0. trux_from_trux_string does all of it.
#ifndef KAVRI_CORE_PARVEND_ENC_TRUXPARSER_H
#define KAVRI_CORE_PARVEND_ENC_TRUXPARSER_H

#include "smt/api/parvend.h"

#include <cstdio>

struct yy_buffer_state;
typedef yy_buffer_state* TRUX_PARVEND_BUFFER_STATE;

extern trux_env trux_cur_env;
extern trux_term trux_parsed_term;
extern int trux_parvendnerrs;

// Tokens (T_END, T_IFF, ..., values above the single characters), the
// semantic value of the last token (trux_parvendlval: a heap copy of the
// text of a name or numeral) and the parser's globals (trux_parvendchar,
// trux_parvendnerrs).
#include "kavri/core/parvend/enc/truxgrammar.hpp"

// The scanner's buffers: over a stream (refilled as it is read) or over
// memory, kept on a stack whose top is the current buffer.
TRUX_PARVEND_BUFFER_STATE trux_parvend_create_buffer(FILE* file, int size);
void trux_parvend_delete_buffer(TRUX_PARVEND_BUFFER_STATE b);
void trux_parvend_flush_buffer(TRUX_PARVEND_BUFFER_STATE b);
void trux_parvend_switch_to_buffer(TRUX_PARVEND_BUFFER_STATE b);
void trux_parvendpush_buffer_state(TRUX_PARVEND_BUFFER_STATE b);
void trux_parvendpop_buffer_state();
void trux_parvendrestart(FILE* file);
TRUX_PARVEND_BUFFER_STATE trux_parvend_scan_buffer(char* storage, size_t size);
TRUX_PARVEND_BUFFER_STATE trux_parvend_scan_bytes(const char* bytes, int length);
TRUX_PARVEND_BUFFER_STATE trux_parvend_scan_string(const char* text);
void* trux_parvendalloc(size_t size);
void* trux_parvendrealloc(void* p, size_t size);
void trux_parvendfree(void* p);
// The scanner's state: line counter, streams, last token, debug flag.
int trux_parvendget_lineno();
void trux_parvendset_lineno(int line);
FILE* trux_parvendget_in();
void trux_parvendset_in(FILE* in);
FILE* trux_parvendget_out();
void trux_parvendset_out(FILE* out);
char* trux_parvendget_text();
int trux_parvendget_leng();
int trux_parvendget_debug();
void trux_parvendset_debug(int flag);
// Deletes every buffer and resets the state (line counter 1, no streams).
int trux_parvendlex_destroy();
// The next token; its text, for names and numerals, in trux_parvendget_text.
int trux_parvendlex();

TRUX_PARVEND_BUFFER_STATE trux_set_lexer_buffer(const char* text);
void trux_del_lexer_buffer(TRUX_PARVEND_BUFFER_STATE b);
// 0 on success (result in trux_parsed_term), 1 on a syntax or lexical
// error, 2 when the formula is nested too deeply.
int trux_parvendparse();
void trux_parvenderror(const char* message);
// The scanner's report of a character no token accepts: the only message
// of the parse, which then fails.
void trux_lexer_unknown_character();
// Called by the parser at the start of every parse.
void trux_reader_start();

// The term of the text in the environment, or the null term.
trux_term trux_from_trux_string(trux_env env, const char* text);

#endif
