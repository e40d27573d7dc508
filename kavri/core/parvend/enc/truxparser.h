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

struct TruxScannerBuffer;
typedef TruxScannerBuffer* TRUX_PARVEND_BUFFER_STATE;

extern trux_env trux_cur_env;
extern trux_term trux_parsed_term;
extern int trux_parvendnerrs;

// Tokens (values above the single characters).
enum TruxToken {
  T_END = 0,
  T_IFF = 258, T_IMPLIES, T_OR, T_XOR, T_AND, T_NAND, T_NOT, T_EQ, T_NEQ, T_LE, T_GE, T_LT, T_GT,
  T_PLUS, T_MINUS, T_TIMES, T_TRUE, T_FALSE, T_IDENT, T_INTNUM, T_DECNUM,
  T_UNKNOWN_CHAR  // a character no token accepts (reported by the scanner)
};

// Scanner buffers over memory.
TRUX_PARVEND_BUFFER_STATE trux_parvend_scan_string(const char* text);
TRUX_PARVEND_BUFFER_STATE trux_parvend_scan_bytes(const char* bytes, int length);
TRUX_PARVEND_BUFFER_STATE trux_parvend_scan_buffer(char* storage, unsigned long size);
void trux_parvend_delete_buffer(TRUX_PARVEND_BUFFER_STATE b);
int trux_parvendget_lineno();
void trux_parvendset_lineno(int line);
const char* trux_parvendget_text();
int trux_parvendget_leng();
int trux_parvendlex_destroy();
// The next token; its text, for names and numerals, in trux_parvendget_text.
int trux_parvendlex();

TRUX_PARVEND_BUFFER_STATE trux_set_lexer_buffer(const char* text);
void trux_del_lexer_buffer(TRUX_PARVEND_BUFFER_STATE b);
// 0 on success (result in trux_parsed_term), 1 on a syntax or lexical
// error, 2 when the formula is nested too deeply.
int trux_parvendparse();
void trux_parvenderror(const char* message);

// The term of the text in the environment, or the null term.
trux_term trux_from_trux_string(trux_env env, const char* text);

#endif
