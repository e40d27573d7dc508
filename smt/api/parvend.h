// The solver's procedural function API. Every solver class stays behind
// opaque handles passed by value; no solver exception crosses the
// boundary: a failing call returns its error value (a handle whose object
// is null, -1, or a null text) and, where the call has an environment, its
// message becomes the environment's last error message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <gmp.h>

extern "C" {

struct trux_config {
    void *object;
};
struct trux_env {
    void *object;
};
struct trux_term {
    void *object;
};
struct trux_decl {
    void *object;
};
struct trux_type {
    void *object;
};
struct trux_model {
    void *object;
};
struct trux_model_iterator {
    void *object;
};

typedef enum { TRUX_UNKNOWN = -1, TRUX_UNSAT = 0, TRUX_SAT = 1 } trux_result;

#define TRUX_ERROR_CONFIG(x) ((x).object == NULL)
#define TRUX_ERROR_ENV(x) ((x).object == NULL)
#define TRUX_ERROR_TERM(x) ((x).object == NULL)
#define TRUX_ERROR_DECL(x) ((x).object == NULL)
#define TRUX_ERROR_TYPE(x) ((x).object == NULL)
#define TRUX_ERROR_MODEL(x) ((x).object == NULL)
#define TRUX_ERROR_MODEL_ITERATOR(x) ((x).object == NULL)

// Version, errors, memory.
const char *trux_get_version_id(void);
char *trux_get_version(void);
const char *trux_last_error_message(trux_env env);
void trux_free(void *mem);

// Configurations and environments.
trux_config trux_create_config(void);
trux_config trux_create_default_config(const char *logic);
trux_config trux_parse_config(const char *text);
trux_config trux_parse_config_file(FILE *f);
int trux_set_option(trux_config cfg, const char *key, const char *value);
void trux_destroy_config(trux_config cfg);
trux_env trux_create_env(trux_config cfg);
trux_env trux_create_shared_env(trux_config cfg, trux_env sibling);
void trux_destroy_env(trux_env env);
int trux_reset_env(trux_env env);

// Types.
trux_type trux_get_bool_type(trux_env env);
trux_type trux_get_rational_type(trux_env env);
trux_type trux_get_integer_type(trux_env env);
trux_type trux_get_fp_roundingmode_type(trux_env env);
trux_type trux_get_bv_type(trux_env env, size_t width);
trux_type trux_get_array_type(trux_env env, trux_type index, trux_type element);
trux_type trux_get_fp_type(trux_env env, size_t exp_width, size_t mant_width);
trux_type trux_get_simple_type(trux_env env, const char *name);
trux_type trux_get_function_type(trux_env env, trux_type *args, size_t n, trux_type result);
trux_type trux_get_enum_type(trux_env env, const char *name, size_t n, const char **values);
int trux_is_bool_type(trux_env env, trux_type t);
int trux_is_rational_type(trux_env env, trux_type t);
int trux_is_integer_type(trux_env env, trux_type t);
int trux_is_bv_type(trux_env env, trux_type t, size_t *width);
int trux_is_array_type(trux_env env, trux_type t, trux_type *index, trux_type *element);
int trux_is_fp_type(trux_env env, trux_type t, size_t *exp_width, size_t *mant_width);
int trux_type_equals(trux_type a, trux_type b);
size_t trux_type_id(trux_type t);
char *trux_type_repr(trux_type t);

// Declarations.
trux_decl trux_declare_function(trux_env env, const char *name, trux_type type);
trux_decl trux_find_decl(trux_env env, const char *name);
trux_decl trux_term_get_decl(trux_term t);
size_t trux_decl_id(trux_decl d);
size_t trux_decl_get_arity(trux_decl d);
trux_type trux_decl_get_arg_type(trux_decl d, size_t i);
trux_type trux_decl_get_return_type(trux_decl d);
char *trux_decl_get_name(trux_decl d);
char *trux_decl_repr(trux_decl d);

// Term constructors.
trux_term trux_make_true(trux_env env);
trux_term trux_make_false(trux_env env);
trux_term trux_make_constant(trux_env env, trux_decl d);
trux_term trux_make_variable(trux_env env, const char *name, trux_type type);
trux_term trux_make_uf(trux_env env, trux_decl d, trux_term *args);
trux_term trux_make_and(trux_env env, trux_term a, trux_term b);
trux_term trux_make_or(trux_env env, trux_term a, trux_term b);
trux_term trux_make_not(trux_env env, trux_term a);
trux_term trux_make_iff(trux_env env, trux_term a, trux_term b);
trux_term trux_make_term_ite(trux_env env, trux_term c, trux_term a, trux_term b);
trux_term trux_make_equal(trux_env env, trux_term a, trux_term b);
trux_term trux_make_eq(trux_env env, trux_term a, trux_term b);
trux_term trux_make_leq(trux_env env, trux_term a, trux_term b);
trux_term trux_make_plus(trux_env env, trux_term a, trux_term b);
trux_term trux_make_times(trux_env env, trux_term a, trux_term b);
trux_term trux_make_divide(trux_env env, trux_term a, trux_term b);
trux_term trux_make_floor(trux_env env, trux_term a);
trux_term trux_make_number(trux_env env, const char *text);
trux_term trux_make_int_number(trux_env env, int value);
trux_term trux_make_mpq_number(trux_env env, mpq_t value);
trux_term trux_make_bv_number(trux_env env, const char *text, size_t width, int base);
trux_term trux_make_bv_int_number(trux_env env, int value, size_t width);
trux_term trux_make_bv_extract(trux_env env, size_t msb, size_t lsb, trux_term t);
trux_term trux_make_bv_concat(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_plus(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_ult(trux_env env, trux_term a, trux_term b);
trux_term trux_make_array_read(trux_env env, trux_term a, trux_term i);
trux_term trux_make_array_write(trux_env env, trux_term a, trux_term i, trux_term v);
trux_term trux_make_forall(trux_env env, trux_term var, trux_term body);
trux_term trux_make_exists(trux_env env, trux_term var, trux_term body);
trux_term trux_make_copy_from(trux_env env, trux_term t, trux_env src);

// Term queries.
size_t trux_term_id(trux_term t);
size_t trux_term_arity(trux_term t);
trux_term trux_term_get_arg(trux_term t, size_t i);
trux_type trux_term_get_type(trux_term t);
char *trux_term_repr(trux_term t);
int trux_term_to_number(trux_env env, trux_term t, mpq_t value);
int trux_term_is_true(trux_env env, trux_term t);
int trux_term_is_false(trux_env env, trux_term t);
int trux_term_is_and(trux_env env, trux_term t);
int trux_term_is_or(trux_env env, trux_term t);
int trux_term_is_not(trux_env env, trux_term t);
int trux_term_is_iff(trux_env env, trux_term t);
int trux_term_is_equal(trux_env env, trux_term t);
int trux_term_is_term_ite(trux_env env, trux_term t);
int trux_term_is_atom(trux_env env, trux_term t);
int trux_term_is_number(trux_env env, trux_term t);
int trux_term_is_constant(trux_env env, trux_term t);
int trux_term_is_boolean_constant(trux_env env, trux_term t);
int trux_term_is_uf(trux_env env, trux_term t);
int trux_term_is_variable(trux_env env, trux_term t);
int trux_term_is_quantifier(trux_env env, trux_term t);
int trux_term_equals(trux_term a, trux_term b);

// Assertions, solving, models.
int trux_push_backtrack_point(trux_env env);
int trux_pop_backtrack_point(trux_env env);
size_t trux_num_backtrack_points(trux_env env);
int trux_assert_formula(trux_env env, trux_term formula);
trux_result trux_solve(trux_env env);
trux_result trux_solve_with_assumptions(trux_env env, trux_term *assumptions, size_t n);
trux_term *trux_get_unsat_assumptions(trux_env env, size_t *n);
trux_term *trux_get_asserted_formulas(trux_env env, size_t *n);
trux_term trux_get_model_value(trux_env env, trux_term t);
trux_model_iterator trux_create_model_iterator(trux_env env);
int trux_model_iterator_has_next(trux_model_iterator it);
int trux_model_iterator_next(trux_model_iterator it, trux_term *term, trux_term *value);
void trux_destroy_model_iterator(trux_model_iterator it);

// SMT-LIB 2 text.
trux_term trux_from_string(trux_env env, const char *text);
trux_term trux_from_smtlib2(trux_env env, const char *text);
trux_term trux_from_smtlib2_file(trux_env env, FILE *f);
char *trux_to_smtlib2(trux_env env, trux_term formula);
char *trux_to_smtlib2_ext(trux_env env, trux_term formula, const char *logic, int use_defines);
int trux_to_smtlib2_file(trux_env env, trux_term formula, FILE *f);
int trux_named_list_from_smtlib2(trux_env env, const char *text, size_t *n, char ***names, trux_term **terms);
int trux_annotated_list_from_smtlib2(trux_env env, const char *text, size_t *n, trux_term **terms,
                                     char ***annotations);

// Term utilities.
trux_term trux_apply_substitution(trux_env env, trux_term t, trux_term *from, trux_term *to, size_t n);
int trux_gc_env(trux_env env, trux_term *to_keep, size_t n);
}
