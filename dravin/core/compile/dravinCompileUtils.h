// Questions the hybrid passes ask of expressions again and again: does an
// expression contain der(), is a term a linear combination, is a relation
// linear, which der() terms and which variables occur in a relation, does
// an expression mention variables of a given type. The der() answers are
// memoised per expression node in a table of the symbol table (emptied
// whenever a symbol is removed).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbType_TAG* SymbType_ptr;
typedef struct Set_TAG* Set_t;
typedef struct Pair_TAG* Pair_ptr;

bool dravin_compile_utils_has_der_operator(SymbTable_ptr st, node_ptr expr, node_ptr context);
bool dravin_compile_utils_is_linear_comb(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr term);
bool dravin_compile_utils_is_pred_linear(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr pred);
// A new pair (set of der() terms, set of variables), owned by the caller.
Pair_ptr dravin_compile_utils_get_flow_var(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr relation);
bool dravin_compile_utils_has_var_of_type(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr expr, node_ptr context,
                                          bool (*pred)(const SymbType_ptr));
bool dravin_compile_utils_all_vars_of_type(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr expr, node_ptr context,
                                           bool (*pred)(const SymbType_ptr));
