// The SMT package: its options, start-up and shutdown inside one
// environment, the build of the global SMT encoder of the flat model
// ("go_trux"), and expressions normalised through the solver.
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
struct node;
typedef struct node* node_ptr;

#define PARVEND_INITIALIZED "parvend_initialized"

bool set_trux_native_word_support(OptsHandler_ptr opts);
bool unset_trux_native_word_support(OptsHandler_ptr opts);
bool opt_trux_native_word_support(OptsHandler_ptr opts);
bool set_trux_dump_frac_as_float(OptsHandler_ptr opts);
bool unset_trux_dump_frac_as_float(OptsHandler_ptr opts);
bool opt_trux_dump_frac_as_float(OptsHandler_ptr opts);
// "trux_constant_array_expand_type" (registered by Parvend_init): the
// constant array at the base of an array value in a trace is typed by the
// variable's type itself instead of typeof(variable).
bool set_trux_constant_array_expand_type(OptsHandler_ptr opts);
bool unset_trux_constant_array_expand_type(OptsHandler_ptr opts);
bool opt_trux_constant_array_expand_type(OptsHandler_ptr opts);
// 1 for "smtlib1", 2 for "smtlib2"; other codes stop the program (status 4).
int get_trux_dump_format(OptsHandler_ptr opts);
bool set_trux_dump_format(OptsHandler_ptr opts, int format);
bool reset_trux_dump_format(OptsHandler_ptr opts);

// Registers the package's options once (later calls do nothing).
int Parvend_init_opt(TarvoEnv_ptr env);
// Idempotent through the flag PARVEND_INITIALIZED.
void Parvend_init(TarvoEnv_ptr env);
void Parvend_quit(TarvoEnv_ptr env);
// Reads, flattens, builds and encodes the model as far as not done yet,
// then the global SMT encoder; the SMT trace executors are registered
// unless the cone of influence is on (or `force` is set). 0 or 1.
int Parvend_go(TarvoEnv_ptr env, bool force);
// Prints the normalised form of an expression text on the error stream.
int Parvend_normalize_expression(TarvoEnv_ptr env, SymbTable_ptr st, const char* text);
node_ptr Parvend_normalize_expr(BddEnc_ptr bdd_enc, node_ptr expr);
