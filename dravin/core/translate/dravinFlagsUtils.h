// Flag variables: fresh boolean variables that name conditions (one for a
// prefix, one per conjunct of an expression, one per part of a machine),
// declared in a layer of a symbol table as frozen (FROZENVAR), input (IVAR)
// or state (VAR) variables.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct st_table* hash_ptr;

// A new boolean flag named by the prefix (then prefix1, prefix2, ...), not
// declared in the table nor in the layer; `kind` is VAR, FROZENVAR or IVAR
// (anything else is an internal error).
node_ptr dravin_flags_utils_declare_flag_with_name(SymbTable_ptr st, SymbLayer_ptr layer, const char* prefix, int kind);
// One new flag per conjunct, recorded in `flags` under the conjunct (a
// conjunct met again gets another flag, which replaces the entry).
void dravin_flags_utils_declare_flag_for_conjunction(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr expr,
                                                     hash_ptr flags, const char* prefix, int kind);
// The same for the machine's initial condition, transition relation and
// invariant, in this order.
void dravin_flags_utils_declare_flag_for_fsm(SymbTable_ptr st, SymbLayer_ptr layer, SexpFsm_ptr fsm, hash_ptr flags,
                                             const char* prefix, int kind);
