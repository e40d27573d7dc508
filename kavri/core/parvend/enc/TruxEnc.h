// The SMT encoding of a flat model: every encodable variable of the
// committed layers gets one solver constant per time step, and model
// expressions (possibly timed by ATTIME and NEXT) become solver terms.
// The encoder owns its solver configuration and environment; encoders are
// independent of each other.
//
//   created --commit layer--> steps 0 and 1 declared
//      |  expr_to_term / allocates_vars_upto_time: more steps on demand
//      |  assert / push / pop / solve on the solver's assertion stack
//      |  reset_assertions: empty stack, declarations and memos kept
//   destroy: solver, determinisation layers and tables released
#pragma once

#include <cstdio>

#include "smt/api/parvend.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct SymbType_TAG* SymbType_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;

// Key of the environment value holding the next determinisation layer number.
#define ENV_TRUX_ENC_DET_LAYER_NUM "env_trux_enc_det_layer_num"

/* Construction. `options` is a sequence of (name, value) pairs ended by a
   pair whose name is null; it may be null. */
TruxEnc_ptr TruxEnc_create(BddEnc_ptr bdd_enc, bool frozen_var_optimization);
TruxEnc_ptr TruxEnc_create_ext(BddEnc_ptr bdd_enc, bool interpolation, bool frozen_var_optimization,
                               const char* const* options);
void TruxEnc_destroy(TruxEnc_ptr enc);

trux_env TruxEnc_get_environment(TruxEnc_ptr enc);
BddEnc_ptr TruxEnc_get_bdd_enc(TruxEnc_ptr enc);
int TruxEnc_get_max_time(TruxEnc_ptr enc);
unsigned TruxEnc_get_backtrack_count(TruxEnc_ptr enc);
bool TruxEnc_get_native_word_support(TruxEnc_ptr enc);
void TruxEnc_set_native_word_support(TruxEnc_ptr enc, bool on);
bool TruxEnc_get_frozen_var_optimization(TruxEnc_ptr enc);

/* Timed variables. */
void TruxEnc_allocates_vars_upto_time(TruxEnc_ptr enc, int k);
// The constant of (var, t), or a null term when never declared.
trux_term TruxEnc_term_from_timed_var(TruxEnc_ptr enc, node_ptr var, int t);
// The variable and step of one of the encoder's constants; null and -1 otherwise.
void TruxEnc_timed_var_from_term(TruxEnc_ptr enc, trux_term term, node_ptr* var, int* t);
// max_time + 1 terms (null where undeclared), freed by the caller with
// delete[]; null when max_time is negative.
trux_term* TruxEnc_terms_from_untimed_var(TruxEnc_ptr enc, node_ptr var);
// The variables whose constants stand for the given names (new list).
NodeList_ptr TruxEnc_get_encodable_vars(TruxEnc_ptr enc, NodeList_ptr names);
// The same over the symbols a symbol-table iterator gives (the iterator
// is run to its end).
struct SymbTableIter;
NodeList_ptr TruxEnc_get_encodable_vars_st_iter(TruxEnc_ptr enc, SymbTableIter* iter);
// The encoder's encodable variables, in order of addition (not a copy).
NodeList_ptr TruxEnc_get_vars(TruxEnc_ptr enc);
// The name of the constant of (var, t): the printed variable, "__AT" and t,
// quoted when the printed text holds other than letters, digits, '.', '_'.
char* TruxEnc_constant_name(TruxEnc_ptr enc, node_ptr var, int t);

/* Translation. */
trux_term TruxEnc_expr_to_term(TruxEnc_ptr enc, node_ptr expr);
node_ptr TruxEnc_expr_to_timed_expr(TruxEnc_ptr enc, node_ptr expr, int t);
node_ptr TruxEnc_get_expr_with_mask(TruxEnc_ptr enc, node_ptr expr);
// A model language value of the given type for a solver value term.
node_ptr TruxEnc_value_to_expr(TruxEnc_ptr enc, trux_term value, SymbType_ptr type);

// The expression without time annotations, relative to its own time or
// to the explicit current step t (variables at t current, at t + 1 next).
node_ptr TruxEnc_expr_to_untimed_expr(TruxEnc_ptr enc, node_ptr expr);
node_ptr TruxEnc_expr_to_untimed_expr_explicit_time(TruxEnc_ptr enc, node_ptr expr, int t);

/* Back translation of solver terms. Constants of the encoder come back as
   ATTIME(variable, step) (timed), or as the variable at step 0 and NEXT of
   it at step 1 (untimed optimised; other steps are an internal error).
   Bit-vector values come back as unsigned words, or signed ones with the
   signed flag. Results are memoised for the encoder's life. */
node_ptr TruxEnc_term_to_timed_expr(TruxEnc_ptr enc, trux_term term);
node_ptr TruxEnc_term_to_timed_expr_with_sign(TruxEnc_ptr enc, trux_term term, bool is_signed);
node_ptr TruxEnc_term_to_untimed_expr(TruxEnc_ptr enc, trux_term term);
node_ptr TruxEnc_term_to_untimed_expr_optimized(TruxEnc_ptr enc, trux_term term);
node_ptr TruxEnc_term_to_untimed_expr_with_sign_optimized(TruxEnc_ptr enc, trux_term term, bool is_signed);
// The value of an expression in the solver's current model; the error term
// (with the solver's last error on the error stream) when there is none.
trux_term TruxEnc_expr_get_value(TruxEnc_ptr enc, node_ptr expr);
trux_term TruxEnc_expr_get_value_at_time(TruxEnc_ptr enc, node_ptr expr, int t);
// TRUE or FALSE for the value of a predicate at step t; null otherwise.
node_ptr Trux_model_extract_predicate_value(TruxEnc_ptr enc, node_ptr expr, int t);
// The solver's theory lemmas as timed expressions, last lemma first (a CONS
// list), or null when there are none.
node_ptr TruxEnc_get_theory_lemmas(TruxEnc_ptr enc);
// The printed name of the model's function of an application term (text
// kept by the string manager); null for any other term.
const char* TruxEnc_function_term_to_function_name(TruxEnc_ptr enc, trux_term term);
// The model's function name (as resolved in the symbol table) of one of the
// encoder's function declarations; null for any other declaration.
node_ptr TruxEnc_function_of_decl(TruxEnc_ptr enc, trux_decl d);
// The expression after a round trip through the solver's term simplifier.
node_ptr TruxEnc_normalize_expr(TruxEnc_ptr enc, node_ptr expr);
// The expression with every function application named by its resolved
// name and its arguments' predicates normalised; kept per expression for
// the life of the encoder (the same node again on the next call).
node_ptr trux_enc_normalize_uninterpreted_functions(TruxEnc_ptr enc, node_ptr expr);
// One formula read from an SMT-LIB file (version 2, or 1 when smtlib2 is
// false), translated back untimed.
node_ptr TruxEnc_read_smt_formula(TruxEnc_ptr enc, FILE* file, bool smtlib2);
// The memo of the back translation (internal to the encoder's files).
void* trux_enc_term2expr_memo(TruxEnc_ptr enc);

/* Assertion stack. */
int TruxEnc_assert_expr(TruxEnc_ptr enc, node_ptr expr);
void TruxEnc_push_backtrack_point(TruxEnc_ptr enc);
int TruxEnc_pop_backtrack_point(TruxEnc_ptr enc);
// 1 satisfiable, 0 unsatisfiable; an undecided answer is reported through
// the error manager and does not return.
int TruxEnc_solve(TruxEnc_ptr enc);
// The same under assumptions (boolean terms).
int TruxEnc_solve_with_assumptions(TruxEnc_ptr enc, trux_term* assumptions, size_t n);
void TruxEnc_reset_assertions(TruxEnc_ptr enc);
int TruxEnc_dump_expr(TruxEnc_ptr enc, node_ptr expr, FILE* file);
// The line ";; name", then the expression in SMT-LIB 1; the n expressions
// as a named list in SMT-LIB 2. 0 on success.
int TruxEnc_write_smt_formula(TruxEnc_ptr enc, node_ptr expr, const char* name, FILE* file);
int TruxEnc_write_smt_formulas(TruxEnc_ptr enc, int n, node_ptr* exprs, const char** names, FILE* file);

/* Layers (virtual operations of the base encoding). */
void trux_enc_commit_layer(TruxEnc_ptr enc, const char* layer_name);
void trux_enc_remove_layer(TruxEnc_ptr enc, const char* layer_name);
void trux_enc_reset_det_layers_counter(TarvoEnv_ptr env);

/* The loops vector of the last LTL tableau built for this encoder: entry i
   holds the formula true when the path closes its loop at step i (that
   loop's tableau, or the bare loop condition "state k equals state i"),
   null where none; cleared by TruxEnc_reset_assertions. */
void TruxEnc_set_loop_conditions(TruxEnc_ptr enc, node_ptr* conditions, int n);
int TruxEnc_get_loop_conditions_num(TruxEnc_ptr enc);
node_ptr TruxEnc_get_loop_condition(TruxEnc_ptr enc, int i);

/* The global encoder of the environment's flat model, kept under
   ENV_TRUX_ENCODER: a BMC encoder over the environment's BDD encoding. */
#define ENV_TRUX_ENCODER "+<_trux_enc"
void Trux_init_trux_encoding(TarvoEnv_ptr env);
// Destroys the global encoder, then makes it again with interpolation,
// model generation and proof generation on; returns it.
TruxEnc_ptr Trux_init_trux_encoding_with_itp_modelgen_proofgen(TarvoEnv_ptr env);
TruxEnc_ptr Trux_get_trux_encoding(TarvoEnv_ptr env);
void Trux_quit_encodings(TarvoEnv_ptr env);

/* The SMT model of the environment is "built" once the global encoder
   exists and the flag "env_trux_is_built" is set; destroying the global
   encoder clears the flag. */
// Makes the global encoder when there is none and sets the flag; 0.
int Parvend_compile_encode_variables(TarvoEnv_ptr env);
// 0 when the SMT model was built; else, when `err` is given, the hint
// "SMT model not built. Use the 'go_trux' command.\n" on it, and 1.
int Parvend_check_if_model_was_built(TarvoEnv_ptr env, FILE* err);
void parvend_reset_model_built(TarvoEnv_ptr env);
