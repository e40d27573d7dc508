// The single store of every symbol declared in one symbol table, whatever
// layer declared it. Each symbol (a hash-consed name node) maps to one
// declaration record holding its kind and data; a declaration array keeps
// the symbols in declaration order for iteration. Removal leaves a hole that
// compaction squeezes out once holes exceed three quarters of the array.
//
// A name is absent, declared (one kind) or removed. Declaring a removed name
// again runs the add triggers and then the redeclare triggers:
//
//   absent --declare--> declared --remove--> removed --declare--> declared
//                        (add)              (remove)          (add, redeclare)
//
// Constants are reference counted: every layer that declares one adds a
// reference, and only the last removal removes it.
#pragma once

#include <cstdint>

#include "tarvo/core/compile/symb_table/SymbType.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbCache_TAG* SymbCache_ptr;
typedef struct NodeList_TAG* NodeList_ptr;

// Symbol kinds, one bit each; masks combine them.
enum SymbTableType {
  STT_NONE = 0,
  STT_CONSTANT = 1,
  STT_STATE_VAR = 2,
  STT_INPUT_VAR = 4,
  STT_FROZEN_VAR = 8,
  STT_DEFINE = 16,
  STT_ARRAY_DEFINE = 32,
  STT_PARAMETER = 64,
  STT_FUNCTION = 128,
  STT_VARIABLE_ARRAY = 256,
  STT_VAR = 14,                   // state, input and frozen variables
  STT_STATE_FROZEN_VAR = 10,
  STT_CONSTANTS_AND_VARS = 15,
  STT_VARS_AND_FUNCTIONS = 142,
  STT_ALL = 511,
};
typedef unsigned int SymbKindMask;

// Filters of the table's iterators: true keeps the symbol.
typedef bool (*SymbTableIterFilterFun)(const SymbTable_ptr table, const node_ptr sym, void* arg);

// An iterator over the symbols in declaration order: a value the caller owns.
struct SymbTableIter {
  uint32_t index;
  SymbKindMask mask;
  SymbTableIterFilterFun filter;
  void* arg;
};

enum SymbTableTriggerAction {
  ST_TRIGGER_SYMBOL_ADD = 0,
  ST_TRIGGER_SYMBOL_REMOVE = 1,
  ST_TRIGGER_SYMBOL_REDECLARE = 2,
};
typedef SymbTableTriggerAction SymbTriggerAction;

// Called with the owning table; the result of a trigger is not used.
typedef void (*SymbTableTriggerFun)(const SymbTable_ptr table, const node_ptr sym, SymbTableTriggerAction action,
                                    void* arg);

SymbCache_ptr SymbCache_create(SymbTable_ptr table, TarvoEnv_ptr env);
// Destroys the owned types of the symbols still declared; runs no trigger.
void SymbCache_destroy(SymbCache_ptr self);
TarvoEnv_ptr SymbCache_get_environment(const SymbCache_ptr self);

// Declarations. The cache does not check the name: the layer does.
void SymbCache_new_state_var(SymbCache_ptr self, node_ptr var, SymbType_ptr type);
void SymbCache_new_input_var(SymbCache_ptr self, node_ptr var, SymbType_ptr type);
void SymbCache_new_frozen_var(SymbCache_ptr self, node_ptr var, SymbType_ptr type);
void SymbCache_new_variable_array(SymbCache_ptr self, node_ptr name, SymbType_ptr type);
void SymbCache_new_define(SymbCache_ptr self, node_ptr name, node_ptr context, node_ptr body);
void SymbCache_new_array_define(SymbCache_ptr self, node_ptr name, node_ptr context, node_ptr body);
void SymbCache_new_parameter(SymbCache_ptr self, node_ptr formal, node_ptr context, node_ptr actual);
void SymbCache_new_function(SymbCache_ptr self, node_ptr name, node_ptr context, SymbType_ptr type);
void SymbCache_new_constant(SymbCache_ptr self, node_ptr name);
// Kind and counters only; no trigger runs.
void SymbCache_redeclare_state_as_frozen_var(SymbCache_ptr self, node_ptr var);

// Removals, all driven by the recorded kind (the symbol must be declared).
void SymbCache_remove_var(SymbCache_ptr self, node_ptr var);
void SymbCache_remove_define(SymbCache_ptr self, node_ptr define);
void SymbCache_remove_function(SymbCache_ptr self, node_ptr fun);
void SymbCache_remove_parameter(SymbCache_ptr self, node_ptr formal);
void SymbCache_remove_variable_array(SymbCache_ptr self, node_ptr name);
void SymbCache_remove_constant(SymbCache_ptr self, node_ptr constant);
// Removes every non-NULL entry, compacting once at the end.
void SymbCache_remove_symbols(SymbCache_ptr self, const node_ptr* symbols, uint32_t size);

// Kind tests: false for absent and removed names.
bool SymbCache_is_symbol_state_var(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_frozen_var(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_state_frozen_var(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_input_var(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_var(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_declared(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_constant(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_define(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_function(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_parameter(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_array_define(const SymbCache_ptr self, node_ptr name);
bool SymbCache_is_symbol_variable_array(const SymbCache_ptr self, node_ptr name);
// The kind bit (STT_NONE when not declared).
SymbTableType SymbCache_get_symbol_type(const SymbCache_ptr self, node_ptr name);

bool SymbCache_list_contains_input_var(const SymbCache_ptr self, NodeList_ptr var_list);
bool SymbCache_list_contains_state_frozen_var(const SymbCache_ptr self, NodeList_ptr var_list);
bool SymbCache_list_contains_undef_var(const SymbCache_ptr self, NodeList_ptr var_list);

// Data of a declaration (declared with the matching kind).
SymbType_ptr SymbCache_get_var_type(const SymbCache_ptr self, node_ptr name);
SymbType_ptr SymbCache_get_variable_array_type(const SymbCache_ptr self, node_ptr name);
SymbType_ptr SymbCache_get_function_type(const SymbCache_ptr self, node_ptr name);
node_ptr SymbCache_get_function_context(const SymbCache_ptr self, node_ptr name);
node_ptr SymbCache_get_define_body(const SymbCache_ptr self, node_ptr name);
node_ptr SymbCache_get_define_context(const SymbCache_ptr self, node_ptr name);
node_ptr SymbCache_get_array_define_body(const SymbCache_ptr self, node_ptr name);
node_ptr SymbCache_get_array_define_context(const SymbCache_ptr self, node_ptr name);
node_ptr SymbCache_get_actual_parameter(const SymbCache_ptr self, node_ptr name);
node_ptr SymbCache_get_actual_parameter_context(const SymbCache_ptr self, node_ptr name);
// Computed once (defines expanded) and kept in the record.
node_ptr SymbCache_get_define_flatten_body(const SymbCache_ptr self, node_ptr name);
// CONTEXT(context of the actual, actual), kept in the record.
node_ptr SymbCache_get_flatten_actual_parameter(const SymbCache_ptr self, node_ptr name);

int SymbCache_get_constants_num(const SymbCache_ptr self);
int SymbCache_get_state_vars_num(const SymbCache_ptr self);
int SymbCache_get_frozen_vars_num(const SymbCache_ptr self);
int SymbCache_get_input_vars_num(const SymbCache_ptr self);
int SymbCache_get_defines_num(const SymbCache_ptr self);
int SymbCache_get_functions_num(const SymbCache_ptr self);
int SymbCache_get_parameters_num(const SymbCache_ptr self);
int SymbCache_get_array_defines_num(const SymbCache_ptr self);
int SymbCache_get_variable_arrays_num(const SymbCache_ptr self);
int SymbCache_get_symbols_num(const SymbCache_ptr self);
int SymbCache_get_enum_vars_num(const SymbCache_ptr self);
int SymbCache_get_continuous_vars_num(const SymbCache_ptr self);
int SymbCache_get_infinite_precision_vars_num(const SymbCache_ptr self);

// Iteration in declaration order. A compaction during a walk invalidates the
// iterators in use; symbols declared during a walk are visited later in it.
void SymbCache_gen_iter(const SymbCache_ptr self, SymbTableIter* iter, SymbKindMask mask);
void SymbCache_next_iter(const SymbCache_ptr self, SymbTableIter* iter);
void SymbCache_iter_set_filter(const SymbCache_ptr self, SymbTableIter* iter, SymbTableIterFilterFun filter,
                               void* arg);
bool SymbCache_is_iter_end(const SymbCache_ptr self, const SymbTableIter* iter);
node_ptr SymbCache_iter_get_symbol(const SymbCache_ptr self, const SymbTableIter* iter);

// Registrations are appended; removal drops the first with that function.
void SymbCache_add_trigger(SymbCache_ptr self, SymbTableTriggerFun trigger, SymbTableTriggerAction action,
                           void* arg, bool must_free_arg);
void SymbCache_remove_trigger(SymbCache_ptr self, SymbTableTriggerFun trigger, SymbTableTriggerAction action);

// An ARRAY node with an integer index within a declared variable array.
bool SymbCache_is_symbol_array_var_element(const SymbCache_ptr self, node_ptr name);
