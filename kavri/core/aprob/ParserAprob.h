// Reader of abstraction-problem files (".aprob"): variable sections,
// optional predicate and mirror declarations and one formula to abstract,
// in the expression syntax of the model language with existential
// quantification over variables. The reader's state is process-wide: one
// parse at a time.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"

// The environment of the current (or last) parse.
extern TarvoEnv_ptr __aprob_parser_env__;

// The problem record: CONS(variables, CONS(predicates, CONS(mirrors,
// formula))), three fresh cells.
node_ptr aprob_make_abstraction_problem(NodeMgr_ptr nodes, node_ptr vars, node_ptr preds, node_ptr mirrors,
                                        node_ptr formula);
node_ptr aprob_get_vars(node_ptr problem);
node_ptr aprob_get_preds(node_ptr problem);
node_ptr aprob_get_mirrors(node_ptr problem);
node_ptr aprob_get_problem(node_ptr problem);

// The result slot of the current parse.
void parser_aprob_set_global_parser(node_ptr* slot);
void parser_aprob_set_global_parser_result(node_ptr problem);
node_ptr parser_aprob_get_global_parser(void);
void parser_aprob_reset_global_parser(TarvoEnv_ptr env);

// Error reports of the grammar: a semantic error at a line, and a syntax
// error at the current token.
void yyerror_lined(const char* message, int line);
void parser_aprob_error(const char* message);

// Parses the stream (the stream manager's input stream when null) into
// `*slot`: 0 when the input is a problem, 1 on a syntax error, 2 when the
// parser's stack is exhausted.
int ParserAprob_parse_from_file(TarvoEnv_ptr env, node_ptr* slot, FILE* stream);
// Parses a text; the caller finds the record in its slot.
void ParserAProb_parse_from_string(TarvoEnv_ptr env, node_ptr* slot, const char* text);
