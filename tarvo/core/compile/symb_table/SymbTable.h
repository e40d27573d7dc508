// The symbol table of a model: an ordered list of named layers (SymbLayer),
// named classes of layer names, and one SymbCache holding every declared
// symbol with its kind, type and body. Everything that reads a model goes
// through it: the type checker (owned by the table), flattening, the
// encodings, the engines and the contract layer.
//
// Besides lookups it computes and caches symbol categories (does a define
// depend on state, input or next variables), iterates symbols in
// declaration order under kind masks and filters, hands out fresh names,
// keeps the memo tables of other packages (emptied whenever a symbol is
// removed), and marks variables as non-continuous.
//
// Symbols are hash-consed name nodes: flat names are DOT chains rooted at
// NULL (SymbTable_get_symbol_from_str), array elements ARRAY(name, NUMBER).
#pragma once

#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/utils/assoc.h"

typedef struct TypeChecker_TAG* TypeChecker_ptr;
typedef struct NFunction_TAG* NFunction_ptr;
typedef struct NodeAnonymizerBase_TAG* NodeAnonymizerBase_ptr;
struct array_t;

// The dependency category of a symbol or expression.
enum SymbCategory {
  SYMBOL_INVALID = 0,
  SYMBOL_CONSTANT = 1,
  SYMBOL_FROZEN_VAR = 2,
  SYMBOL_STATE_VAR = 3,
  SYMBOL_INPUT_VAR = 4,
  SYMBOL_STATE_DEFINE = 5,
  SYMBOL_INPUT_DEFINE = 6,
  SYMBOL_STATE_INPUT_DEFINE = 7,
  SYMBOL_NEXT_DEFINE = 8,
  SYMBOL_STATE_NEXT_DEFINE = 9,
  SYMBOL_INPUT_NEXT_DEFINE = 10,
  SYMBOL_STATE_INPUT_NEXT_DEFINE = 11,
  SYMBOL_DEFINE = 12,
  SYMBOL_FUNCTION = 13,
  SYMBOL_PARAMETER = 14,
  SYMBOL_ARRAY_DEFINE = 15,
  SYMBOL_VARIABLE_ARRAY = 16,
};
typedef SymbCategory SymbExprCategory;

typedef void (*SymbTableForeachFun)(const SymbTable_ptr table, const node_ptr sym, void* arg);

/* ---------------------------------------------------- life and layers */

SymbTable_ptr SymbTable_create(TarvoEnv_ptr env);
void SymbTable_destroy(SymbTable_ptr self);
// For tables of derived kinds: storage for a table, the base initialiser
// (an empty table with a type checker holding the default checkers; its
// destruction deinitialises and frees it) and the base deinitialiser.
SymbTable_ptr symb_table_alloc(void);
void symb_table_init(SymbTable_ptr self, TarvoEnv_ptr env);
void symb_table_deinit(SymbTable_ptr self);
TypeChecker_ptr SymbTable_get_type_checker(const SymbTable_ptr self);

// A NULL name becomes "__TempLayer_<n>". Names are not checked for
// uniqueness: a second layer under a used name takes the name over.
SymbLayer_ptr SymbTable_create_layer(SymbTable_ptr self, const char* name, SymbLayerInsertPolicy policy);
// With `numbered`, the name is the prefix followed by the layer counter.
SymbLayer_ptr SymbTable_create_layer_extended(SymbTable_ptr self, const char* prefix, SymbLayerInsertPolicy policy,
                                              bool numbered);
SymbLayer_ptr SymbTable_get_layer(const SymbTable_ptr self, const char* name);
bool SymbTable_has_layer(const SymbTable_ptr self, const char* name);
// The layers in placement order (owned by the table).
NodeList_ptr SymbTable_get_layers(const SymbTable_ptr self);
// Takes the layer out of its classes and the list, then destroys it with
// its symbols (remove triggers run once per symbol).
void SymbTable_remove_layer(SymbTable_ptr self, SymbLayer_ptr layer);
void SymbTable_rename_layer(SymbTable_ptr self, const char* layer_name, const char* new_name);

/* ------------------------------------------------------- layer classes */
// Classes hold layer names (the layers need not exist). A NULL class name
// means the default class.

void SymbTable_set_default_layers_class_name(SymbTable_ptr self, const char* class_name);
const char* SymbTable_get_default_layers_class_name(const SymbTable_ptr self);
void SymbTable_create_layer_class(SymbTable_ptr self, const char* class_name);
bool SymbTable_layer_class_exists(SymbTable_ptr self, const char* class_name);
void SymbTable_layer_add_to_class(SymbTable_ptr self, const char* layer_name, const char* class_name);
void SymbTable_layer_remove_from_class(SymbTable_ptr self, const char* layer_name, const char* class_name);
// The class's array of layer names (char*, owned by the table), or NULL.
array_t* SymbTable_get_class_layer_names(SymbTable_ptr self, const char* class_name);
bool SymbTable_is_layer_in_class(SymbTable_ptr self, const char* layer_name, const char* class_name);
// The first class, in creation order, holding the name; NULL for none.
const char* SymbTable_get_class_of_layer(const SymbTable_ptr self, const char* layer_name);

/* ------------------------------------------------------------- symbols */

int SymbTable_get_vars_num(const SymbTable_ptr self);
int SymbTable_get_state_vars_num(const SymbTable_ptr self);
int SymbTable_get_frozen_vars_num(const SymbTable_ptr self);
int SymbTable_get_input_vars_num(const SymbTable_ptr self);
int SymbTable_get_constants_num(const SymbTable_ptr self);
int SymbTable_get_defines_num(const SymbTable_ptr self);
int SymbTable_get_array_defines_num(const SymbTable_ptr self);
int SymbTable_get_parameters_num(const SymbTable_ptr self);
int SymbTable_get_functions_num(const SymbTable_ptr self);
int SymbTable_get_symbols_num(const SymbTable_ptr self);

bool SymbTable_is_symbol_state_var(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_frozen_var(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_state_frozen_var(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_input_var(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_var(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_bool_var(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_declared(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_define(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_function(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_parameter(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_array_define(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_variable_array(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_constant(const SymbTable_ptr self, node_ptr name);
// A variable whose type is neither infinite-precision nor an integer-indexed
// or word array.
bool SymbTable_is_var_finite(const SymbTable_ptr self, node_ptr name);

bool SymbTable_list_contains_input_var(const SymbTable_ptr self, NodeList_ptr var_list);
bool SymbTable_list_contains_state_frozen_var(const SymbTable_ptr self, NodeList_ptr var_list);
bool SymbTable_list_contains_undef_var(const SymbTable_ptr self, NodeList_ptr var_list);

// Data of a declaration: the caller has tested the kind.
SymbType_ptr SymbTable_get_var_type(const SymbTable_ptr self, node_ptr name);
SymbType_ptr SymbTable_get_variable_array_type(const SymbTable_ptr self, node_ptr name);
SymbType_ptr SymbTable_get_function_type(const SymbTable_ptr self, node_ptr name);
NFunction_ptr SymbTable_get_function(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_function_context(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_define_body(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_define_context(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_define_flatten_body(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_array_define_body(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_array_define_context(const SymbTable_ptr self, node_ptr name);
// The body rebuilt with each element flattened in the array define's context.
node_ptr SymbTable_get_array_define_flatten_body(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_actual_parameter(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_actual_parameter_context(const SymbTable_ptr self, node_ptr name);
// CONTEXT(context of the actual, actual), hash-consed.
node_ptr SymbTable_get_flatten_actual_parameter(const SymbTable_ptr self, node_ptr name);
// The type of any symbol: declared for variables, variable arrays and
// functions; the checker's type of the expanded body for defines,
// parameters and constants; NULL for undeclared names.
SymbType_ptr SymbTable_get_symbol_type(const SymbTable_ptr self, node_ptr name);

// The first layer, in list order, holding the symbol declared with that
// kind (any kind for the last); NULL otherwise.
SymbLayer_ptr SymbTable_variable_get_layer(const SymbTable_ptr self, node_ptr name);
SymbLayer_ptr SymbTable_define_get_layer(const SymbTable_ptr self, node_ptr name);
SymbLayer_ptr SymbTable_function_get_layer(const SymbTable_ptr self, node_ptr name);
SymbLayer_ptr SymbTable_symbol_get_layer(const SymbTable_ptr self, node_ptr name);

// Elements of variable arrays: ARRAY(array, index) chains.
bool SymbTable_is_symbol_array_var_element(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_var_array_from_element(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_array_lower_bound_variable(const SymbTable_ptr self, node_ptr name);
node_ptr SymbTable_get_array_upper_bound_variable(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_state_var_array(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_frozen_var_array(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_input_var_array(const SymbTable_ptr self, node_ptr name);

bool SymbTable_contains_infinite_precision_variables(const SymbTable_ptr self);
bool SymbTable_contains_continuous_variables(const SymbTable_ptr self);
bool SymbTable_contains_enum_variables(const SymbTable_ptr self);
bool SymbTable_contains_clock_variables(const SymbTable_ptr self);
bool SymbTable_contains_word_variables(const SymbTable_ptr self);
bool SymbTable_contains_array_variables(const SymbTable_ptr self);
bool SymbTable_contains_functions(const SymbTable_ptr self);
// The SymbTypeKind tags (as NODE_FROM_INT) of all variables and functions.
Set_t SymbTable_get_type_tags(const SymbTable_ptr self);

// Categories are computed once and cached for the table's lifetime.
SymbCategory SymbTable_get_symbol_category(const SymbTable_ptr self, node_ptr name);
const char* SymbTable_sprint_category(SymbCategory category);

// DOT(NULL, ATOM(text)).
node_ptr SymbTable_get_symbol_from_str(const SymbTable_ptr self, const char* symbol_str);
// DOT(NULL, ATOM(prefix<n>)) not declared in this table; the counter is
// process-wide. A NULL prefix is "__fresh_var_".
node_ptr SymbTable_get_fresh_symbol_name(const SymbTable_ptr self, const char* prefix);
// DOT(NULL, ATOM("__det_<n>")) not declared in this table.
node_ptr SymbTable_get_determinization_var_name(const SymbTable_ptr self);

// Refills the table's own result, valid until the next call.
ResolveSymbol_ptr SymbTable_resolve_symbol(SymbTable_ptr self, node_ptr name, node_ptr context);

/* ----------------------------------------------------------- iteration */

void SymbTable_gen_iter(const SymbTable_ptr self, SymbTableIter* iter, SymbKindMask mask);
void SymbTable_iter_next(const SymbTable_ptr self, SymbTableIter* iter);
bool SymbTable_iter_is_end(const SymbTable_ptr self, const SymbTableIter* iter);
node_ptr SymbTable_iter_get_symbol(const SymbTable_ptr self, const SymbTableIter* iter);
void SymbTable_iter_set_filter(const SymbTable_ptr self, SymbTableIter* iter, SymbTableIterFilterFun filter,
                               void* arg);
Set_t SymbTable_iter_to_set(const SymbTable_ptr self, SymbTableIter iter);
NodeList_ptr SymbTable_iter_to_list(const SymbTable_ptr self, SymbTableIter iter);
unsigned int SymbTable_iter_count(const SymbTable_ptr self, SymbTableIter iter);
void SymbTable_foreach(const SymbTable_ptr self, SymbKindMask mask, SymbTableForeachFun fun, void* arg);

#define SYMB_TABLE_FOREACH(table, iter, mask) \
  for (SymbTable_gen_iter(table, &iter, mask); !SymbTable_iter_is_end(table, &iter); \
       SymbTable_iter_next(table, &iter))

// State or frozen variables; defines of category 1, 5 or 9.
bool SymbTableIterFilterFun_take_sf_symbols(const SymbTable_ptr table, const node_ptr sym, void* arg);
// Input variables; defines of category 6 or 10.
bool SymbTableIterFilterFun_take_i_symbols(const SymbTable_ptr table, const node_ptr sym, void* arg);
// All variables; defines of category 7 or 11.
bool SymbTableIterFilterFun_take_sf_i_symbols(const SymbTable_ptr table, const node_ptr sym, void* arg);
bool SymbTableIterFilterFun_take_bool_vars(const SymbTable_ptr table, const node_ptr sym, void* arg);
bool SymbTableIterFilterFun_skip_var_array_elems(const SymbTable_ptr table, const node_ptr sym, void* arg);

// Symbols of the named layers (an array_t of char*), in declaration order,
// each once; names without a layer are skipped. New lists.
NodeList_ptr SymbTable_get_layers_sf_vars(const SymbTable_ptr self, const array_t* layer_names);
NodeList_ptr SymbTable_get_layers_i_vars(const SymbTable_ptr self, const array_t* layer_names);
NodeList_ptr SymbTable_get_layers_sf_i_vars(const SymbTable_ptr self, const array_t* layer_names);
NodeList_ptr SymbTable_get_layers_sf_symbols(const SymbTable_ptr self, const array_t* layer_names);
NodeList_ptr SymbTable_get_layers_i_symbols(const SymbTable_ptr self, const array_t* layer_names);
NodeList_ptr SymbTable_get_layers_sf_i_symbols(const SymbTable_ptr self, const array_t* layer_names);

/* ----------------------------------------------- triggers and memo tables */

void SymbTable_add_trigger(const SymbTable_ptr self, SymbTableTriggerFun trigger, SymbTableTriggerAction action,
                           void* arg, bool must_free_arg);
void SymbTable_remove_trigger(const SymbTable_ptr self, SymbTableTriggerFun trigger, SymbTableTriggerAction action);

// The memo table registered under `key`, created on first request with the
// given compare and hash functions (pointer identity when both are NULL)
// and the given triggers. The remove trigger gets a record of the map and
// `free_entry`; SymbTable_clear_handled_remove_action_hash is the standard
// one: it empties the map whenever any symbol of the table is removed.
hash_ptr SymbTable_get_handled_hash_ptr(SymbTable_ptr self, const char* key, ST_PFICPCP compare, ST_PFICPI hash,
                                        ST_PFSR free_entry, SymbTableTriggerFun add_action,
                                        SymbTableTriggerFun remove_action, SymbTableTriggerFun redeclare_action);
void SymbTable_clear_handled_remove_action_hash(const SymbTable_ptr table, const node_ptr sym,
                                                SymbTableTriggerAction action, void* arg);

/* --------------------------------------------- non-continuous variables */

void SymbTable_mark_var_as_non_continuous(SymbTable_ptr self, node_ptr var);
void SymbTable_unmark_non_continuous_var(SymbTable_ptr self, node_ptr var);
void SymbTable_unmark_all_non_continuous_vars(SymbTable_ptr self);
bool SymbTable_is_var_non_continuous(const SymbTable_ptr self, node_ptr var);

/* --------------------------------------------------------------- copies */

// A new table declaring the symbols of every layer but those in `skip`
// (NULL: none), with a copy of the type checker. Triggers, memo tables and
// cached categories are not carried over.
SymbTable_ptr SymbTable_copy(SymbTable_ptr self, Set_t skip);
// A new table whose symbols are the anonymizer's images of this table's.
SymbTable_ptr SymbTable_anonymize(const SymbTable_ptr self, Set_t skip, NodeAnonymizerBase_ptr anonymizer);
// Every symbol of `a` is declared in `b` with the same category and an
// equal type.
bool SymbTable_is_included(const SymbTable_ptr a, const SymbTable_ptr b);
