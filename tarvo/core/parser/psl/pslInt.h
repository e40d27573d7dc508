// Internals of the PSL reader shared by its scanner, its grammar and the
// readers: the process-wide results, the line counter and the hand-over
// between the model scanner and the PSL scanner.
#ifndef TARVO_CORE_PARSER_PSL_PSLINT_H
#define TARVO_CORE_PARSER_PSL_PSLINT_H

#include <cstdio>

#include "tarvo/core/node/psl/pslNode.h"

extern PslNode_ptr psl_parsed_tree;
extern PslNode_ptr psl_property_name;
extern int psl_yylineno;
extern FILE* psl_yyin;

int psl_yyparse(void);
int psl_yylex(void);
void psl_yyrestart(FILE* input);
void psl_yyerror(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Reports a resynchronised error ("PSL parse error line %d: "); returns 1.
int psl_error(void);
// The line that PSL error messages show.
int psl_error_line(void);

// The PSL scanner reads from its own stream or string, or, inside a model,
// character by character from the model scanner (so that the model scanner
// goes on right after the property's ";").
void Parser_switch_to_psl(void);
void Parser_switch_to_smv(void);
// Reads a whole string / the stream psl_yyin with the PSL scanner.
void psl_scanner_use_string(const char* text);
void psl_scanner_use_stream(FILE* in);
void psl_scanner_release(void);
// Reads at most MAX characters that the scanner has not consumed yet (after
// a parse: the text behind the property), from the first that is not white
// space, whose line goes to *LINE; the count read (0: nothing but white
// space was left).
size_t psl_scanner_rest(char* buf, size_t max, int* line);
// Frees the token texts of the parses so far: the texts of names and
// literals belong to the scanner, and every parse starts by releasing those
// of the previous one (the grammar's actions copy what they keep).
void psl_scanner_release_texts(void);

#endif
