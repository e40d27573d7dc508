// The older vocabulary of the solver's function API used by the SMT
// encoder and its clients, over the current API: theory selection that does
// nothing, makers of operations the solver builds from others (and their
// recognisers, which never answer yes: no term carries these operators),
// declarations, numeric type codes, a readable printer, the last error, the
// unsat core as one term and the theory lemmas. Also the word comparisons
// in both directions, shift names, ceiling, integer division and the
// trigonometric functions built from the solver's primitives, and stubs of
// interface calls the solver does not offer. Error terms propagate.
#pragma once

#include <cstdio>

#include "smt/api/parvend.h"

int trux_add_theory(trux_env env, int theory);
int trux_set_theory_combination(trux_env env, int combination);
int trux_term_is_implies(trux_env env, trux_term t);
int trux_term_is_xor(trux_env env, trux_term t);
int trux_term_is_bool_ite(trux_env env, trux_term t);
int trux_term_is_lt(trux_env env, trux_term t);
int trux_term_is_gt(trux_env env, trux_term t);
int trux_term_is_geq(trux_env env, trux_term t);
int trux_term_is_minus(trux_env env, trux_term t);
int trux_term_is_negate(trux_env env, trux_term t);

trux_decl trux_declare_variable(trux_env env, const char* name, trux_type type);
trux_decl trux_declare_uif(trux_env env, const char* name, trux_type ret, size_t n, trux_type* args);
trux_term trux_make_uif(trux_env env, trux_decl d, trux_term* args);
trux_term trux_replace_args(trux_env env, trux_term t, trux_term* args);
trux_term trux_make_ite(trux_env env, trux_term c, trux_term a, trux_term b);
trux_term trux_make_xor(trux_env env, trux_term a, trux_term b);
trux_term trux_make_implies(trux_env env, trux_term a, trux_term b);
trux_term trux_make_minus(trux_env env, trux_term a, trux_term b);
trux_term trux_make_negate(trux_env env, trux_term a);
trux_term trux_make_lt(trux_env env, trux_term a, trux_term b);
trux_term trux_make_gt(trux_env env, trux_term a, trux_term b);
trux_term trux_make_geq(trux_env env, trux_term a, trux_term b);

// A new text (freed with trux_free), or null without a declaration.
char* trux_term_get_name(trux_env env, trux_term t);
int trux_term_is_boolean_var(trux_env env, trux_term t);
// "Parvend error: <message>\n"; the number of characters written.
int trux_print_last_error(FILE* f, trux_env env);
trux_term trux_get_unsat_core_term(trux_env env);
// The number of lemmas (the array to free with trux_free), or -1.
int trux_retrieve_theory_lemmas(trux_env env, trux_term** lemmas);

// 0 bool, 2 integer, 3 rational, N + 5 bit-vector of width N, 1 others.
int trux_type_to_enum(trux_env env, trux_type t);
trux_type trux_enum_to_type(trux_env env, int code);
// Readable infix text of boolean and arithmetic terms (freed with free).
char* trux_term_pretty_repr(trux_env env, trux_term t);

// The number of a model-language constant in exponent notation (NUMBER_EXP):
// the mantissa times the exact power of ten.
struct TarvoEnv_TAG;
struct node;
trux_term trux_term_make_exp_number(TarvoEnv_TAG* tenv, trux_env env, node* number);
// The unsigned word constant of a bit-vector value as the solver prints it
// ("value_width"), or null when the text is no such value.
typedef struct WordNumber_TAG* WordNumber_ptr;
WordNumber_ptr trux_term_repr_bv(TarvoEnv_TAG* tenv, const char* text);

void trux_set_tracing_filename(const char* name);
const char* trux_get_tracing_filename(void);

/* Operations built from the solver's primitives. */
trux_term trux_make_bv_lsl(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_lsr(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_asr(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_sgt(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_ugt(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_sgeq(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_ugeq(trux_env env, trux_term a, trux_term b);
trux_term trux_make_ceil(trux_env env, trux_term x);
// Division truncated toward zero.
trux_term trux_make_int_divide(trux_env env, trux_term a, trux_term b);
trux_term trux_make_cos(trux_env env, trux_term x);
trux_term trux_make_tan(trux_env env, trux_term x);
trux_term trux_make_acos(trux_env env, trux_term x);
trux_term trux_make_sqrt(trux_env env, trux_term x);
trux_term trux_make_atan(trux_env env, trux_term x);
int trux_term_is_bv_lsl(trux_env env, trux_term t);
int trux_term_is_bv_lsr(trux_env env, trux_term t);
int trux_term_is_bv_asr(trux_env env, trux_term t);
int trux_term_is_bv_ugt(trux_env env, trux_term t);
int trux_term_is_bv_sgt(trux_env env, trux_term t);
int trux_term_is_bv_ugeq(trux_env env, trux_term t);
int trux_term_is_bv_sgeq(trux_env env, trux_term t);
int trux_term_is_ceil(trux_env env, trux_term t);
int trux_term_is_int_divide(trux_env env, trux_term t);
int trux_term_is_cos(trux_env env, trux_term t);
int trux_term_is_tan(trux_env env, trux_term t);
int trux_term_is_acos(trux_env env, trux_term t);
int trux_term_is_atan(trux_env env, trux_term t);
int trux_term_is_sqrt(trux_env env, trux_term t);
char* trux_to_trux(trux_env env, trux_term t);
int trux_to_trux_file(trux_env env, trux_term t, FILE* f);
int trux_tcc_add_theory(trux_tcc_env tcc, int theory);
int trux_tcc_get_reason(trux_tcc_env tcc, trux_term t, trux_term* reason);
int trux_tcc_has_implied(trux_tcc_env tcc);
int trux_tcc_get_implied(trux_tcc_env tcc, trux_term* implied);
int trux_tcc_all_sat(trux_tcc_env tcc);
