// The solver's procedural function API. Every solver class stays behind
// opaque handles passed by value; no solver exception crosses the
// boundary: a failing call returns its error value (a handle whose object
// is null, -1, or a null text) and, where the call has an environment, its
// message becomes the environment's last error message. Texts and arrays
// handed to the caller come from the system allocator and are released
// with trux_free.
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

struct trux_tcc_env {
    void *object;
};
struct trux_proof_manager {
    void *object;
};
struct trux_proof {
    void *object;
};
typedef enum { TRUX_UNKNOWN = -1, TRUX_UNSAT = 0, TRUX_SAT = 1 } trux_result;
typedef enum { TRUX_VISIT_PROCESS = 0, TRUX_VISIT_SKIP = 1, TRUX_VISIT_ABORT = 2 } trux_visit_status;
typedef trux_visit_status (*trux_visit_term_callback)(trux_env env, trux_term term, int preorder, void *user_data);
typedef int (*trux_termination_test)(void *user_data);
typedef int (*trux_subprocess_callback)(int in_fd, int out_fd, int err_fd, void *user_data);

// Options of trux_exist_elim: non-zero switches a step on.
typedef struct {
    int toplevel_propagation;
    int boolean_simplifications;
    int remove_redundant_constraints;
} trux_exist_elim_options;

#define TRUX_ERROR_CONFIG(x) ((x).object == NULL)
#define TRUX_ERROR_ENV(x) ((x).object == NULL)
#define TRUX_ERROR_TERM(x) ((x).object == NULL)
#define TRUX_ERROR_DECL(x) ((x).object == NULL)
#define TRUX_ERROR_TYPE(x) ((x).object == NULL)
#define TRUX_ERROR_MODEL(x) ((x).object == NULL)
#define TRUX_ERROR_MODEL_ITERATOR(x) ((x).object == NULL)

// --- version, errors, memory ---------------------------------------------------------------
const char *trux_get_version_id(void);
char *trux_get_version(void);
const char *trux_last_error_message(trux_env env);
void trux_free(void *mem);

// --- configurations and environments ------------------------------------------------------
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
// A callback polled by long checks; a non-zero answer stops the check,
// which then answers TRUX_UNKNOWN with "user-requested termination". With
// a null callback the test is installed all the same and never stops.
int trux_set_termination_test(trux_env env, trux_termination_test func, void *user_data);

// External SAT engine. The solver drives the engine through a table of ten
// functions, each given the table itself first (so that the table can sit
// at the start of a larger record of the caller's); literals and variables
// use DIMACS numbering (the solver's variable v is the engine's v + 1).
// Statuses are 0 for success. solve answers 1 satisfiable, 0 unsatisfiable
// (with the failed assumptions, 0-terminated, through the conflict
// pointer) or -1 undecided; model_value answers 1 true, 0 false, anything
// else unassigned. During solve the engine reports back to the solver with
// the trux_dpll_callback_ functions on the handle it was given by
// set_callback.
struct trux_dpll_callback {
    void *object;
};
typedef struct trux_ext_dpll_interface trux_ext_dpll_interface;
struct trux_ext_dpll_interface {
    int (*new_var)(trux_ext_dpll_interface *self, bool decision, bool frozen);
    int (*set_decision_var)(trux_ext_dpll_interface *self, int var, bool decision);
    int (*set_frozen)(trux_ext_dpll_interface *self, int var, bool frozen);
    int (*add_clause)(trux_ext_dpll_interface *self, int *clause, bool flag, bool in_callback);
    int (*solve)(trux_ext_dpll_interface *self, int *assumptions, int **conflict);
    int (*model_value)(trux_ext_dpll_interface *self, int var);
    int (*enqueue_assignment)(trux_ext_dpll_interface *self, int lit);
    int (*remove_clauses_containing)(trux_ext_dpll_interface *self, int var);
    int (*reset)(trux_ext_dpll_interface *self);
    int (*set_callback)(trux_ext_dpll_interface *self, trux_dpll_callback callback);
};
// Only on an environment without assertions; the table must outlive it.
int trux_set_external_dpll_engine(trux_env env, trux_ext_dpll_interface *engine);
// The engine's reports: 0 on success, -1 on failure. The two checks give
// status 0 (theory conflict: the clause is in *clause), 1 (consistent,
// nothing added) or -1 (clauses or implications were added: propagate and
// check again); ask_theory_reason gives the reason clause of a literal the
// theory implied. Each array ends with 0 and stays valid until the next of
// these three calls on the handle.
int trux_dpll_callback_notify_assignment(trux_dpll_callback cb, int lit);
int trux_dpll_callback_notify_new_level(trux_dpll_callback cb);
int trux_dpll_callback_notify_backtrack(trux_dpll_callback cb, int level);
int trux_dpll_callback_ask_theory_reason(trux_dpll_callback cb, int lit, int **reason);
int trux_dpll_callback_no_conflict_after_bcp(trux_dpll_callback cb, int *status, int **clause);
int trux_dpll_callback_model_found(trux_dpll_callback cb, int *status, int **clause);

// --- types ---------------------------------------------------------------------------------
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
int trux_is_fp_roundingmode_type(trux_env env, trux_type t);
int trux_is_bv_type(trux_env env, trux_type t, size_t *width);
int trux_is_array_type(trux_env env, trux_type t, trux_type *index, trux_type *element);
int trux_is_fp_type(trux_env env, trux_type t, size_t *exp_width, size_t *mant_width);
int trux_is_enum_type(trux_env env, trux_type t, size_t *n, trux_decl **values);
int trux_type_equals(trux_type a, trux_type b);
size_t trux_type_id(trux_type t);
char *trux_type_repr(trux_type t);

// --- declarations ----------------------------------------------------------------------
trux_decl trux_declare_function(trux_env env, const char *name, trux_type type);
trux_decl trux_find_decl(trux_env env, const char *name);
trux_decl trux_term_get_decl(trux_term t);
size_t trux_decl_id(trux_decl d);
int trux_decl_get_tag(trux_env env, trux_decl d);
size_t trux_decl_get_arity(trux_decl d);
trux_type trux_decl_get_arg_type(trux_decl d, size_t i);
trux_type trux_decl_get_return_type(trux_decl d);
char *trux_decl_get_name(trux_decl d);
char *trux_decl_repr(trux_decl d);

// --- term constructors ---------------------------------------------------------------------
trux_term trux_make_true(trux_env env);
trux_term trux_make_false(trux_env env);
trux_term trux_make_pi(trux_env env);
trux_term trux_make_fp_roundingmode_nearest_even(trux_env env);
trux_term trux_make_fp_roundingmode_zero(trux_env env);
trux_term trux_make_fp_roundingmode_plus_inf(trux_env env);
trux_term trux_make_fp_roundingmode_minus_inf(trux_env env);

trux_term trux_make_not(trux_env env, trux_term a);
trux_term trux_make_floor(trux_env env, trux_term a);
trux_term trux_make_exp(trux_env env, trux_term a);
trux_term trux_make_sin(trux_env env, trux_term a);
trux_term trux_make_log(trux_env env, trux_term a);
trux_term trux_make_asin(trux_env env, trux_term a);
trux_term trux_make_bv_not(trux_env env, trux_term a);
trux_term trux_make_bv_neg(trux_env env, trux_term a);
trux_term trux_make_fp_neg(trux_env env, trux_term a);
trux_term trux_make_fp_abs(trux_env env, trux_term a);
trux_term trux_make_fp_as_ieeebv(trux_env env, trux_term a);
trux_term trux_make_fp_isnan(trux_env env, trux_term a);
trux_term trux_make_fp_isinf(trux_env env, trux_term a);
trux_term trux_make_fp_iszero(trux_env env, trux_term a);
trux_term trux_make_fp_issubnormal(trux_env env, trux_term a);
trux_term trux_make_fp_isnormal(trux_env env, trux_term a);
trux_term trux_make_fp_isneg(trux_env env, trux_term a);
trux_term trux_make_fp_ispos(trux_env env, trux_term a);
trux_term trux_make_int_from_ubv(trux_env env, trux_term a);
trux_term trux_make_int_from_sbv(trux_env env, trux_term a);

trux_term trux_make_iff(trux_env env, trux_term a, trux_term b);
trux_term trux_make_or(trux_env env, trux_term a, trux_term b);
trux_term trux_make_and(trux_env env, trux_term a, trux_term b);
trux_term trux_make_equal(trux_env env, trux_term a, trux_term b);
trux_term trux_make_eq(trux_env env, trux_term a, trux_term b);
trux_term trux_make_leq(trux_env env, trux_term a, trux_term b);
trux_term trux_make_plus(trux_env env, trux_term a, trux_term b);
trux_term trux_make_times(trux_env env, trux_term a, trux_term b);
trux_term trux_make_divide(trux_env env, trux_term a, trux_term b);
trux_term trux_make_pow(trux_env env, trux_term base, trux_term exponent);
trux_term trux_make_array_read(trux_env env, trux_term a, trux_term i);
trux_term trux_make_bv_concat(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_or(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_xor(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_and(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_lshl(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_lshr(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_ashr(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_plus(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_minus(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_times(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_udiv(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_urem(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_sdiv(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_srem(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_ult(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_uleq(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_slt(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_sleq(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_comp(trux_env env, trux_term a, trux_term b);
trux_term trux_make_fp_equal(trux_env env, trux_term a, trux_term b);
trux_term trux_make_fp_lt(trux_env env, trux_term a, trux_term b);
trux_term trux_make_fp_leq(trux_env env, trux_term a, trux_term b);
trux_term trux_make_fp_min(trux_env env, trux_term a, trux_term b);
trux_term trux_make_fp_max(trux_env env, trux_term a, trux_term b);
trux_term trux_make_fp_sqrt(trux_env env, trux_term rm, trux_term a);
trux_term trux_make_fp_round_to_int(trux_env env, trux_term rm, trux_term a);
trux_term trux_make_forall(trux_env env, trux_term var, trux_term body);
trux_term trux_make_exists(trux_env env, trux_term var, trux_term body);

trux_term trux_make_term_ite(trux_env env, trux_term c, trux_term a, trux_term b);
trux_term trux_make_array_write(trux_env env, trux_term a, trux_term i, trux_term v);
trux_term trux_make_fp_plus(trux_env env, trux_term rm, trux_term a, trux_term b);
trux_term trux_make_fp_minus(trux_env env, trux_term rm, trux_term a, trux_term b);
trux_term trux_make_fp_times(trux_env env, trux_term rm, trux_term a, trux_term b);
trux_term trux_make_fp_div(trux_env env, trux_term rm, trux_term a, trux_term b);

trux_term trux_make_bv_extract(trux_env env, size_t msb, size_t lsb, trux_term t);
trux_term trux_make_bv_rol(trux_env env, size_t amount, trux_term t);
trux_term trux_make_bv_ror(trux_env env, size_t amount, trux_term t);
trux_term trux_make_bv_zext(trux_env env, size_t amount, trux_term t);
trux_term trux_make_bv_sext(trux_env env, size_t amount, trux_term t);
trux_term trux_make_int_to_bv(trux_env env, size_t width, trux_term t);
trux_term trux_make_fp_to_bv(trux_env env, size_t width, trux_term rm, trux_term t);
trux_term trux_make_fp_to_sbv(trux_env env, size_t width, trux_term rm, trux_term t);
trux_term trux_make_fp_to_ubv(trux_env env, size_t width, trux_term rm, trux_term t);
trux_term trux_make_fp_cast(trux_env env, size_t exp_width, size_t mant_width, trux_term rm, trux_term t);
trux_term trux_make_fp_from_sbv(trux_env env, size_t exp_width, size_t mant_width, trux_term rm, trux_term t);
trux_term trux_make_fp_from_ubv(trux_env env, size_t exp_width, size_t mant_width, trux_term rm, trux_term t);
trux_term trux_make_fp_from_ieeebv(trux_env env, size_t exp_width, size_t mant_width, trux_term t);
trux_term trux_make_fp_plus_inf(trux_env env, size_t exp_width, size_t mant_width);
trux_term trux_make_fp_minus_inf(trux_env env, size_t exp_width, size_t mant_width);
trux_term trux_make_fp_nan(trux_env env, size_t exp_width, size_t mant_width);

trux_term trux_make_array_const(trux_env env, trux_type array_type, trux_term value);
trux_term trux_make_constant(trux_env env, trux_decl d);
trux_term trux_make_uf(trux_env env, trux_decl d, trux_term *args);
// Names under which C call traces build terms: the bit-vector sum,
// difference and product, and the application of a declared function.
trux_term trux_make_bv_add(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_sub(trux_env env, trux_term a, trux_term b);
trux_term trux_make_bv_mul(trux_env env, trux_term a, trux_term b);
trux_term trux_make_function(trux_env env, trux_decl d, trux_term *args);
trux_term trux_make_term(trux_env env, trux_decl d, trux_term *args);
trux_term trux_make_copy_from(trux_env env, trux_term t, trux_env src);
trux_term trux_make_variable(trux_env env, const char *name, trux_type type);
trux_term trux_make_number(trux_env env, const char *text);
trux_term trux_make_int_number(trux_env env, int value);
trux_term trux_make_mpq_number(trux_env env, mpq_t value);
trux_term trux_make_int_modular_congruence(trux_env env, mpz_t modulus, trux_term a, trux_term b);
trux_term trux_make_bv_number(trux_env env, const char *text, size_t width, int base);
trux_term trux_make_bv_int_number(trux_env env, int value, size_t width);
trux_term trux_make_bv_mpz_number(trux_env env, mpz_t value, size_t width);
trux_term trux_make_fp_rat_number(trux_env env, const char *text, size_t exp_width, size_t mant_width, trux_term rm);
trux_term trux_make_fp_bits_number(trux_env env, const char *text, size_t exp_width, size_t mant_width);

// --- term queries --------------------------------------------------------------------------
size_t trux_term_id(trux_term t);
size_t trux_term_arity(trux_term t);
trux_term trux_term_get_arg(trux_term t, size_t i);
trux_type trux_term_get_type(trux_term t);
char *trux_term_repr(trux_term t);
int trux_term_to_number(trux_env env, trux_term t, mpq_t value);
int trux_term_equals(trux_term a, trux_term b);

int trux_term_is_true(trux_env env, trux_term t);
int trux_term_is_false(trux_env env, trux_term t);
int trux_term_is_boolean_constant(trux_env env, trux_term t);
int trux_term_is_atom(trux_env env, trux_term t);
int trux_term_is_number(trux_env env, trux_term t);
int trux_term_is_enum_value(trux_env env, trux_term t);
int trux_term_is_and(trux_env env, trux_term t);
int trux_term_is_or(trux_env env, trux_term t);
int trux_term_is_not(trux_env env, trux_term t);
int trux_term_is_iff(trux_env env, trux_term t);
int trux_term_is_term_ite(trux_env env, trux_term t);
int trux_term_is_constant(trux_env env, trux_term t);
int trux_term_is_uf(trux_env env, trux_term t);
int trux_term_is_equal(trux_env env, trux_term t);
int trux_term_is_leq(trux_env env, trux_term t);
int trux_term_is_plus(trux_env env, trux_term t);
int trux_term_is_times(trux_env env, trux_term t);
int trux_term_is_divide(trux_env env, trux_term t);
int trux_term_is_floor(trux_env env, trux_term t);
int trux_term_is_pi(trux_env env, trux_term t);
int trux_term_is_exp(trux_env env, trux_term t);
int trux_term_is_sin(trux_env env, trux_term t);
int trux_term_is_log(trux_env env, trux_term t);
int trux_term_is_pow(trux_env env, trux_term t);
int trux_term_is_asin(trux_env env, trux_term t);
int trux_term_is_quantifier(trux_env env, trux_term t);
int trux_term_is_forall(trux_env env, trux_term t);
int trux_term_is_exists(trux_env env, trux_term t);
int trux_term_is_variable(trux_env env, trux_term t);
int trux_term_is_int_modular_congruence(trux_env env, trux_term t, mpz_t modulus);
int trux_term_is_array_read(trux_env env, trux_term t);
int trux_term_is_array_write(trux_env env, trux_term t);
int trux_term_is_array_const(trux_env env, trux_term t);
int trux_term_is_bv_concat(trux_env env, trux_term t);
int trux_term_is_bv_or(trux_env env, trux_term t);
int trux_term_is_bv_xor(trux_env env, trux_term t);
int trux_term_is_bv_and(trux_env env, trux_term t);
int trux_term_is_bv_not(trux_env env, trux_term t);
int trux_term_is_bv_plus(trux_env env, trux_term t);
int trux_term_is_bv_minus(trux_env env, trux_term t);
int trux_term_is_bv_times(trux_env env, trux_term t);
int trux_term_is_bv_neg(trux_env env, trux_term t);
int trux_term_is_bv_udiv(trux_env env, trux_term t);
int trux_term_is_bv_urem(trux_env env, trux_term t);
int trux_term_is_bv_sdiv(trux_env env, trux_term t);
int trux_term_is_bv_srem(trux_env env, trux_term t);
int trux_term_is_bv_ult(trux_env env, trux_term t);
int trux_term_is_bv_uleq(trux_env env, trux_term t);
int trux_term_is_bv_slt(trux_env env, trux_term t);
int trux_term_is_bv_sleq(trux_env env, trux_term t);
int trux_term_is_bv_lshl(trux_env env, trux_term t);
int trux_term_is_bv_lshr(trux_env env, trux_term t);
int trux_term_is_bv_ashr(trux_env env, trux_term t);
int trux_term_is_bv_comp(trux_env env, trux_term t);
int trux_term_is_bv_extract(trux_env env, trux_term t, size_t *msb, size_t *lsb);
int trux_term_is_bv_zext(trux_env env, trux_term t, size_t *amount);
int trux_term_is_bv_sext(trux_env env, trux_term t, size_t *amount);
int trux_term_is_bv_rol(trux_env env, trux_term t, size_t *amount);
int trux_term_is_bv_ror(trux_env env, trux_term t, size_t *amount);
int trux_term_is_fp_roundingmode_nearest_even(trux_env env, trux_term t);
int trux_term_is_fp_roundingmode_zero(trux_env env, trux_term t);
int trux_term_is_fp_roundingmode_plus_inf(trux_env env, trux_term t);
int trux_term_is_fp_roundingmode_minus_inf(trux_env env, trux_term t);
int trux_term_is_fp_equal(trux_env env, trux_term t);
int trux_term_is_fp_lt(trux_env env, trux_term t);
int trux_term_is_fp_leq(trux_env env, trux_term t);
int trux_term_is_fp_neg(trux_env env, trux_term t);
int trux_term_is_fp_plus(trux_env env, trux_term t);
int trux_term_is_fp_minus(trux_env env, trux_term t);
int trux_term_is_fp_times(trux_env env, trux_term t);
int trux_term_is_fp_div(trux_env env, trux_term t);
int trux_term_is_fp_sqrt(trux_env env, trux_term t);
int trux_term_is_fp_abs(trux_env env, trux_term t);
int trux_term_is_fp_min(trux_env env, trux_term t);
int trux_term_is_fp_max(trux_env env, trux_term t);
int trux_term_is_fp_round_to_int(trux_env env, trux_term t);
int trux_term_is_fp_cast(trux_env env, trux_term t);
int trux_term_is_fp_to_bv(trux_env env, trux_term t);
int trux_term_is_fp_to_sbv(trux_env env, trux_term t);
int trux_term_is_fp_to_ubv(trux_env env, trux_term t);
int trux_term_is_fp_from_sbv(trux_env env, trux_term t);
int trux_term_is_fp_from_ubv(trux_env env, trux_term t);
int trux_term_is_fp_as_ieeebv(trux_env env, trux_term t);
int trux_term_is_fp_from_ieeebv(trux_env env, trux_term t);
int trux_term_is_fp_isnan(trux_env env, trux_term t);
int trux_term_is_fp_isinf(trux_env env, trux_term t);
int trux_term_is_fp_iszero(trux_env env, trux_term t);
int trux_term_is_fp_issubnormal(trux_env env, trux_term t);
int trux_term_is_fp_isnormal(trux_env env, trux_term t);
int trux_term_is_fp_isneg(trux_env env, trux_term t);
int trux_term_is_fp_ispos(trux_env env, trux_term t);
int trux_term_is_int_to_bv(trux_env env, trux_term t);
int trux_term_is_int_from_ubv(trux_env env, trux_term t);
int trux_term_is_int_from_sbv(trux_env env, trux_term t);

// --- assertions, solving, models ---------------------------------------------------------
int trux_push_backtrack_point(trux_env env);
int trux_pop_backtrack_point(trux_env env);
size_t trux_num_backtrack_points(trux_env env);
int trux_assert_formula(trux_env env, trux_term formula);
// polarity: 1 true, 0 false, anything else no preferred phase.
int trux_add_preferred_for_branching(trux_env env, trux_term boolean_constant, int polarity);
int trux_clear_preferred_for_branching(trux_env env);
trux_result trux_solve(trux_env env);
trux_result trux_solve_with_assumptions(trux_env env, trux_term *assumptions, size_t n);
trux_term *trux_get_unsat_assumptions(trux_env env, size_t *n);

// Unsat cores (configuration value unsat_core_generation 1, 2 or 3): the
// asserted formulas of a core of the last unsatisfiable check, in an array
// freed with trux_free. The _ext variant lets the callback compute the core
// from the problem's clauses: clauses in DIMACS form, each followed by 0;
// core holds on entry one group number per clause (0 for clauses of no
// formula) and size their number; the callback writes the groups of a core
// into core, their number into size, and returns 0 (anything else fails).
// Proofs (option proof_generation): the proof of the last unsatisfiable
// check as a DAG of nodes, owned by a manager that stays valid after later
// checks until it is destroyed. Inner nodes carry a rule name and
// children, leaves a term.
trux_proof_manager trux_get_proof_manager(trux_env env);
void trux_destroy_proof_manager(trux_proof_manager m);
trux_proof trux_get_proof(trux_proof_manager m);
size_t trux_proof_id(trux_proof p);
int trux_proof_is_term(trux_proof p);
trux_term trux_proof_get_term(trux_proof p);
const char *trux_proof_get_name(trux_proof p);
size_t trux_proof_get_arity(trux_proof p);
trux_proof trux_proof_get_child(trux_proof p, size_t i);

// The TCC constraint store over the term manager of an environment (which
// must outlive it): register constraints, assert background formulas,
// assume constraints true or false in stack order, check consistency
// (without branching), read values, take assumptions back, solve.
trux_tcc_env trux_create_tcc_env(trux_env env, int unused);
void trux_destroy_tcc_env(trux_tcc_env tcc);
int trux_tcc_add_constraint(trux_tcc_env tcc, trux_term t);
int trux_tcc_assert_formula(trux_tcc_env tcc, trux_term f);
int trux_tcc_assume(trux_tcc_env tcc, trux_term t, int value);
int trux_tcc_undo(trux_tcc_env tcc, trux_term t);
int trux_tcc_undo_all(trux_tcc_env tcc);
int trux_tcc_check(trux_tcc_env tcc, int unused, trux_term *explanation);
int trux_tcc_get_value(trux_tcc_env tcc, trux_term t);
int trux_tcc_solve(trux_tcc_env tcc, trux_term *explanation);

// Interpolation (option interpolation): groups, and the interpolant of the
// listed groups (A) against all others after an unsatisfiable check.
int trux_create_itp_group(trux_env env);
int trux_set_itp_group(trux_env env, int group);
trux_term trux_get_interpolant(trux_env env, int *groups_of_a, size_t n);

// All-SAT: the callback gets each model as the important atoms' literals
// (an array valid during the call) and returns non-zero to go on. Block
// polarity 1 blocks by the true atoms, 0 by the false ones, else by all.
typedef int (*trux_all_sat_model_callback)(trux_term *model, int size, void *user_data);
int trux_all_sat(trux_env env, trux_term *important, size_t n, trux_all_sat_model_callback func, void *user_data);
int trux_all_sat_ext(trux_env env, trux_term *important, size_t n, int block_polarity,
                     trux_all_sat_model_callback func, void *user_data);
// Diversification: models that differ in the diversifiers' values; the
// callback gets an iterator over each model (valid during the call only)
// and returns non-zero for the next one. Returns the number of models.
typedef int (*trux_solve_diversify_model_callback)(trux_model_iterator model, void *user_data);
int trux_solve_diversify(trux_env env, trux_term *diversifiers, size_t n, trux_solve_diversify_model_callback func,
                         void *user_data);
// The formula with each of the n constants replaced by a bound variable of
// the same name and type, under existential quantifiers, the first constant
// outermost; nothing is eliminated. With n 0, the formula itself.
trux_term trux_existentially_quantify(trux_env env, trux_term formula, trux_term *constants, size_t n);

typedef int (*trux_ext_unsat_core_extractor)(int *clauses, int *core, size_t *size, void *user_data);
trux_term *trux_get_unsat_core(trux_env env, size_t *n);
trux_term *trux_get_unsat_core_ext(trux_env env, size_t *n, trux_ext_unsat_core_extractor func, void *user_data);
trux_term *trux_get_asserted_formulas(trux_env env, size_t *n);
trux_term *trux_get_theory_lemmas(trux_env env, size_t *n);
char *trux_get_search_stats(trux_env env);
trux_term trux_get_model_value(trux_env env, trux_term t);
trux_model_iterator trux_create_model_iterator(trux_env env);
int trux_model_iterator_has_next(trux_model_iterator it);
int trux_model_iterator_next(trux_model_iterator it, trux_term *term, trux_term *value);
void trux_destroy_model_iterator(trux_model_iterator it);
trux_model trux_get_model(trux_env env);
void trux_destroy_model(trux_model model);
trux_term trux_model_eval(trux_model model, trux_term t);
trux_model_iterator trux_model_create_iterator(trux_model model);

// --- SMT-LIB text ----------------------------------------------------------------------------
trux_term trux_from_string(trux_env env, const char *text);
trux_term trux_from_smtlib2(trux_env env, const char *text);
trux_term trux_from_smtlib2_file(trux_env env, FILE *f);
trux_term trux_from_smtlib1(trux_env env, const char *text);
trux_term trux_from_smtlib1_file(trux_env env, FILE *f);
int trux_named_list_from_smtlib2(trux_env env, const char *text, size_t *n, char ***names, trux_term **terms);
int trux_named_list_from_smtlib2_file(trux_env env, FILE *f, size_t *n, char ***names, trux_term **terms);
int trux_annotated_list_from_smtlib2(trux_env env, const char *text, size_t *n, trux_term **terms,
                                     char ***annotations);
int trux_annotated_list_from_smtlib2_file(trux_env env, FILE *f, size_t *n, trux_term **terms,
                                          char ***annotations);
char *trux_to_smtlib1(trux_env env, trux_term formula);
// 0 on success, 1 on error.
int trux_to_smtlib1_file(trux_env env, trux_term formula, FILE *f);
char *trux_to_smtlib2(trux_env env, trux_term formula);
char *trux_to_smtlib2_ext(trux_env env, trux_term formula, const char *logic, int use_defines);
int trux_to_smtlib2_file(trux_env env, trux_term formula, FILE *f);
int trux_to_smtlib2_ext_file(trux_env env, trux_term formula, const char *logic, int use_defines, FILE *f);
char *trux_to_smtlib2_term(trux_env env, trux_term t);
char *trux_named_list_to_smtlib2(trux_env env, size_t n, char **names, trux_term *terms);
int trux_named_list_to_smtlib2_file(trux_env env, size_t n, char **names, trux_term *terms, FILE *f);
char *trux_annotated_list_to_smtlib2(trux_env env, size_t n, trux_term *terms, char **annotations);
int trux_annotated_list_to_smtlib2_file(trux_env env, size_t n, trux_term *terms, char **annotations, FILE *f);

// --- term utilities --------------------------------------------------------------------------
int trux_gc_env(trux_env env, trux_term *to_keep, size_t n);
trux_term trux_simplify(trux_env env, trux_term formula, trux_term *to_protect, size_t n);
trux_term trux_apply_substitution(trux_env env, trux_term t, size_t n, trux_term *to_replace,
                                  trux_term *replacements);
int trux_visit_term(trux_env env, trux_term root, trux_visit_term_callback func, void *user_data);

// --- simplification, elimination, files and processes ----------------------------------------
trux_term trux_aig_simplify(trux_env env, trux_term t);
trux_term trux_to_nnf(trux_env env, trux_term formula);
trux_term trux_lra_simplify(trux_env env, trux_term formula);
trux_term trux_exist_elim(trux_env env, trux_term formula, trux_term *vars, size_t n, int algorithm,
                          trux_exist_elim_options options);
trux_term trux_exist_elim_model(trux_env env, trux_term formula, trux_term *vars, size_t n, trux_term *model_terms,
                                trux_term *model_values, size_t model_size);
FILE *trux_open_fd(int fd, const char *mode);
int trux_get_fd(FILE *f);
int trux_close_fd(int fd);
int trux_subprocess_popen(const char *path, char **argv, trux_subprocess_callback func, void *user_data,
                          int flags, char **envp);
}

// The application of a declaration to arguments given one by one (C call
// traces write symbols without a constructor of their own this way).
template <class... Rest>
inline trux_term trux_make_function(trux_env env, trux_decl d, trux_term a, Rest... rest)
{
    trux_term args[] = {a, rest...};
    return trux_make_term(env, d, args);
}
