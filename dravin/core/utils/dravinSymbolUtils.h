// Symbols the hybrid translations keep inventing: fresh names and layers,
// frame conditions (a variable keeps its value in the next state), the
// scalar elements of variable arrays, and disjunctions of equalities. Plain
// functions over the symbol table; nothing here keeps state.
#pragma once

typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct SymbType_TAG* SymbType_ptr;
typedef struct Slist_TAG* Slist_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Set_TAG* Set_t;
typedef struct BaseEnc_TAG* BaseEnc_ptr;

// context.symbol for the event symbol given; EQUAL(context.symbol, value)
// built without simplification.
node_ptr dravin_utils_get_event_var_from_symbol(TarvoEnv_ptr env, node_ptr context, node_ptr symbol);
node_ptr dravin_utils_get_event_eq(TarvoEnv_ptr env, node_ptr context, node_ptr symbol, node_ptr value);
bool dravin_utils_set_time_symbol(TarvoEnv_ptr env, const char* name);
bool dravin_utils_set_delta_symbol(TarvoEnv_ptr env, const char* name);

// prefix, prefix1, prefix2, ... under the context: the first that the table
// does not declare (and no listed layer holds); nothing is declared.
node_ptr dravin_utils_get_fresh_symbol(SymbTable_ptr st, node_ptr context, const char* prefix);
node_ptr dravin_utils_get_fresh_symbol_layers(SymbTable_ptr st, Slist_ptr layers, node_ptr context, const char* prefix);
// A new layer named prefix_0, prefix_1, ...: the first name not taken.
SymbLayer_ptr dravin_utils_get_new_layer(SymbTable_ptr st, const char* prefix, int policy);

// next(v) <-> v (booleans) or next(v) = v, element-wise for arrays; the
// type is looked up under context.v when the context flag is set.
node_ptr dravin_utils_create_fc(node_ptr var, node_ptr context, bool use_context, SymbTable_ptr st);
// The conjunction over the set; with a guard, guard -> conjunction unless
// the conjunction is TRUE.
node_ptr dravin_utils_create_fc_from_set(node_ptr context, bool use_context, SymbTable_ptr st, Set_t vars,
                                         node_ptr guard);
bool dravin_utils_var_needs_fc(SymbTable_ptr st, node_ptr var);
SymbType_ptr dravin_utils_get_innermost_type(SymbTable_ptr st, node_ptr var);
void dravin_utils_expand_array(SymbTable_ptr st, node_ptr var, Olist_ptr out);
// e = v1 | e = v2 | ... over the set (FALSE when empty).
node_ptr dravin_utils_gen_disj_eq_var(TarvoEnv_ptr env, node_ptr e, Set_t values);

// Commits every non-boolean layer of the table to the encoding (only those
// it does not hold yet, with the flag); removes the table's layers (only
// those it holds, with the flag).
void dravin_utils_commit_all_st_layers(BaseEnc_ptr enc, SymbTable_ptr st, bool only_missing);
void dravin_utils_remove_all_st_layers(BaseEnc_ptr enc, SymbTable_ptr st, bool only_committed);
// An enumeration type over the CONS list of values (the left child of the
// type node); values not yet constants are declared in layer "model".
SymbType_ptr dravin_utils_create_scalar_type(SymbTable_ptr st, node_ptr type);
// True when some variable of the set has a type the predicate accepts.
bool dravin_utils_set_has_vars_of_type(SymbTable_ptr st, Set_t symbols, bool (*pred)(const SymbType_ptr));
// The conjunction over the variables of the equality of each at time t1
// and at time t2 (IFF for booleans, element-wise for arrays).
node_ptr dravin_utils_encode_var_eq_set(TarvoEnv_ptr env, Set_t vars, int t1, int t2);

// Declares in the layer every function of the table (type copied, same
// context).
void dravin_utils_copy_functions(SymbTable_ptr st, SymbLayer_ptr layer);
// Adds to the hierarchy every variable its INIT, INVAR and TRANS read, the
// variables its first assignment entry assigns, and the extra ones.
void dravin_utils_declare_hierarchy_vars(TarvoEnv_ptr env, FlatHierarchy_ptr fh, Set_t extra);
// A new hierarchy over the same table sharing INIT, INVAR, TRANS, input
// and assignment expressions.
FlatHierarchy_ptr dravin_utils_copy_hierarchy(FlatHierarchy_ptr fh);
// Whether the expression, flattened in the context and wrapped in a node
// of the type, is a well-formed specification.
bool dravin_utils_type_check(SymbTable_ptr st, node_ptr expr, node_ptr context, int type);
// Deep copy of a synchronisation vector (new lists and pairs, same nodes),
// and its destruction (a null vector is ignored).
Olist_ptr dravin_utils_copy_sync_vector(Olist_ptr vector);
void dravin_utils_destroy_sync_vector(Olist_ptr vector);
