// The flat model unrolled over steps, written in the SMT solver's own line
// format: per-step declarations ("VAR name__ATs : type"), defines, the
// initial condition, invariants and transitions as "FORMULA" lines, each
// variable under its timed name. Finite-domain predicates are written as
// their boolean encoding. Also the timed-name rule and the instantiation of
// expressions at a step, which other layers use on their own.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
struct array_t;

// Steps besides 0, 1, ...: the current and next state of an untimed
// expression, and "any".
enum { PARVEND_UNTIMED_CURRENT = -2, PARVEND_UNTIMED_NEXT = -1, PARVEND_UNTIMED_DONTCARE = -3 };

// The timed name of a variable: the printed name (double quotes removed)
// with "__AT" and the step, quoted unless it is only letters, digits, '.'
// and '_'; at the current untimed step the plain name, at the next one
// "next(name)" (a "__AT..." ending is dropped at negative steps). A new
// text owned by the caller.
char* get_var_name_at_time(TarvoEnv_ptr env, node_ptr var, int step);
char* Parvend_sprint_var_at_time(TarvoEnv_ptr env, node_ptr var, int step);
// The expression with every variable replaced by an identifier of its
// timed name at the step (next() at the step plus one).
node_ptr Parvend_instantiate_expr_at_time(SymbTable_ptr st, node_ptr expr, int step);

// Writers; a null stream writes nothing.
void print_sexp_parvend_custom(FILE* out, TypeChecker_ptr tc, node_ptr expr, int step);
// "FORMULA e" per conjunct of the expression (TRUE writes nothing); 0.
int Parvend_write_flatten_expr(FILE* out, TypeChecker_ptr tc, node_ptr expr, int step);
// Finite-domain predicates become their boolean encoding (over `layer`).
node_ptr parvend_booleanize_enum_preds(BddEnc_ptr enc, SymbLayer_ptr layer, node_ptr expr);
// Normalised, booleanised and written as formulas; 0.
int Parvend_booleanize_write_flatten_expr(FILE* out, TruxEnc_ptr enc, SymbLayer_ptr layer, node_ptr expr, int step);
void write_vardecls_at_time(FILE* out, BddEnc_ptr enc, NodeList_ptr vars, int step);
void write_defines_at_time(FILE* out, BddEnc_ptr enc, SymbLayer_ptr layer, NodeList_ptr defines, int step);
void write_predicate_defns_at_time(FILE* out, BddEnc_ptr enc, SymbLayer_ptr layer, NodeList_ptr preds, int step);
// The variables and defines of the named layers, split by kind (lists
// given by the caller; null lists are skipped).
void retrieve_symb_from_layers(SymbTable_ptr st, array_t* layer_names, NodeList_ptr state, NodeList_ptr frozen,
                               NodeList_ptr input, NodeList_ptr others);
void Parvend_write_all_vars_in_layers(FILE* out, TruxEnc_ptr enc, array_t* layer_names, int step);
int Parvend_write_hierarchy(FILE* init_out, FILE* model_out, TruxEnc_ptr enc, SymbLayer_ptr layer, array_t* names1,
                            array_t* names2, NodeList_ptr preds, FlatHierarchy_ptr fh, int first_trans, int k);
// The model of the global encoder over two steps, into the file (standard
// output without a name); 0, or 1 when the file cannot be opened or an
// error stops the writing.
int Parvend_write_model_flat(TarvoEnv_ptr env, FlatHierarchy_ptr fh, const char* filename);
