// Model enumeration over the SMT encoder: every model of the asserted
// formulas projected on chosen timed variables, handed to a callback as
// literals, or collected as a disjunction of cubes (an expression or a
// BDD); the assignment of a list of variables in the current model; and the
// counterexample of the committed layers printed as a trace.
#pragma once

#include <cstddef>

#include "smt/api/parvend.h"

typedef struct TruxEnc_TAG* TruxEnc_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct Trace_TAG* Trace_ptr;
struct DdkNode;
typedef struct Set_TAG* Set_t;

// The callback gets the model's literals as expressions (a list it does not
// own); a zero result stops the enumeration.
typedef int (*TruxModelCallback)(NodeList_ptr literals, void* user_data);
// The models over the terms of the set's expressions; the solver's all-SAT
// result (-2 when the enumeration was not possible).
int Trux_timed_all_sat(TruxEnc_ptr enc, Set_t exprs, TruxModelCallback cb, void* user_data);
int Trux_untimed_all_sat(TruxEnc_ptr enc, Set_t exprs, TruxModelCallback cb, void* user_data);

// The conjunction of (x = value) for the list's variables (at step 0) and
// next(variable)s (at step 1) in the current model.
node_ptr _Trux_get_assign(TruxEnc_ptr enc, NodeList_ptr vars);
// The constants of the encodable boolean variables (booleans and bits of
// finite variables) of the list at steps
// 0 .. k (variable by variable), or of the list's timed elements (variable,
// next(variable), ATTIME); a new array (delete[]) or null with count 0.
void Trux_get_important_vars(TruxEnc_ptr enc, NodeList_ptr vars, int k, trux_term** terms, size_t* count);
void Trux_get_important_vars_timed_list(TruxEnc_ptr enc, NodeList_ptr elems, trux_term** terms, size_t* count);
// Every model over the important variables as a disjunction of cubes
// (max_time -1: the encoder's maximum time).
node_ptr Trux_get_all_models_as_expr(TruxEnc_ptr enc, NodeList_ptr vars, int max_time);
// The same as a BDD over the current and next variables (printed as its
// minterms); TRUE when the enumeration was not possible. The caller frees it.
DdkNode* Trux_get_all_models_as_bdd(TruxEnc_ptr enc, NodeList_ptr vars, int k);
DdkNode* Trux_get_all_models_as_bdd_timed_var_list(TruxEnc_ptr enc, NodeList_ptr elems);
// The trace (type 0, "TRUX BMC Counterexample") of k steps over the state
// and frozen variables of the committed layers, registered and printed.
Trace_ptr Trux_models_create_and_print_trace(TruxEnc_ptr enc, int k);
