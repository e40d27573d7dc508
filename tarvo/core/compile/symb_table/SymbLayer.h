// A named group of declarations inside a symbol table: the unit that
// encodings commit and remove. The declaration data lives in the table's
// SymbCache; a layer lists its own symbols in declaration order and counts
// them per kind. A name is declared in at most one layer of a table,
// constants excepted (each layer that declares a constant holds a
// reference to it). Layers are created and destroyed by their table only.
//
// Placement: a new layer N goes before the first layer E of the table's
// list for which SymbLayer_must_insert_before(N, E) holds, so the list
// reads: policy FORCE_TOP newest first, TOP newest first, BOTTOM oldest
// first, then the FORCE_BOTTOM layer.
#pragma once

#include "tarvo/core/compile/symb_table/SymbCache.h"

typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct Set_TAG* Set_t;

enum LayerInsertPolicy {
  SYMB_LAYER_POS_DEFAULT = 0,  // read as SYMB_LAYER_POS_BOTTOM
  SYMB_LAYER_POS_FORCE_TOP = 1,
  SYMB_LAYER_POS_TOP = 2,
  SYMB_LAYER_POS_BOTTOM = 3,
  SYMB_LAYER_POS_FORCE_BOTTOM = 4,
};
typedef LayerInsertPolicy SymbLayerInsertPolicy;

typedef bool (*SymbLayerIterFilterFun)(const SymbLayer_ptr layer, const node_ptr sym, void* arg);

// An iterator over a layer's symbols in declaration order (caller-owned).
struct SymbLayerIter {
  uint32_t index;
  SymbKindMask mask;
  SymbLayerIterFilterFun filter;
  void* arg;
};

SymbLayer_ptr SymbLayer_create(const char* name, SymbLayerInsertPolicy policy, SymbCache_ptr cache);
// Removes every symbol of the layer from the cache (remove triggers run),
// then frees the layer.
void SymbLayer_destroy(SymbLayer_ptr self);
// Frees the layer without touching the cache (the table is going away).
void SymbLayer_destroy_raw(SymbLayer_ptr self);

const char* SymbLayer_get_name(const SymbLayer_ptr self);
void SymbLayer_set_name(SymbLayer_ptr self, const char* new_name);
SymbLayerInsertPolicy SymbLayer_get_insert_policy(const SymbLayer_ptr self);
// Whether `self`, being placed, goes before `other`.
bool SymbLayer_must_insert_before(const SymbLayer_ptr self, const SymbLayer_ptr other);
TarvoEnv_ptr SymbLayer_get_environment(const SymbLayer_ptr self);

// The number of encodings holding the layer.
void SymbLayer_committed_to_enc(SymbLayer_ptr self);
void SymbLayer_removed_from_enc(SymbLayer_ptr self);

// True when the name is declared nowhere in the table.
bool SymbLayer_can_declare_var(const SymbLayer_ptr self, node_ptr name);
bool SymbLayer_can_declare_define(const SymbLayer_ptr self, node_ptr name);
bool SymbLayer_can_declare_array_define(const SymbLayer_ptr self, node_ptr name);
bool SymbLayer_can_declare_parameter(const SymbLayer_ptr self, node_ptr name);
bool SymbLayer_can_declare_variable_array(const SymbLayer_ptr self, node_ptr name);
bool SymbLayer_can_declare_function(const SymbLayer_ptr self, node_ptr name);
// True when the constant is not yet in this layer.
bool SymbLayer_can_declare_constant(const SymbLayer_ptr self, node_ptr name);

// Declarations. A name the table already holds is a programming error: the
// message goes to the error stream and an internal error ends the command.
// Types are owned by the table from then on.
void SymbLayer_declare_state_var(SymbLayer_ptr self, node_ptr var, SymbType_ptr type);
void SymbLayer_declare_input_var(SymbLayer_ptr self, node_ptr var, SymbType_ptr type);
void SymbLayer_declare_frozen_var(SymbLayer_ptr self, node_ptr var, SymbType_ptr type);
void SymbLayer_declare_variable_array(SymbLayer_ptr self, node_ptr name, SymbType_ptr type);
void SymbLayer_declare_define(SymbLayer_ptr self, node_ptr name, node_ptr context, node_ptr body);
void SymbLayer_declare_array_define(SymbLayer_ptr self, node_ptr name, node_ptr context, node_ptr body);
void SymbLayer_declare_parameter(SymbLayer_ptr self, node_ptr formal, node_ptr context, node_ptr actual);
void SymbLayer_declare_function(SymbLayer_ptr self, node_ptr name, node_ptr context, SymbType_ptr type);
// Callers ask SymbLayer_can_declare_constant first.
void SymbLayer_declare_constant(SymbLayer_ptr self, node_ptr name);
void SymbLayer_redeclare_state_as_frozen_var(SymbLayer_ptr self, node_ptr var);

void SymbLayer_remove_var(SymbLayer_ptr self, node_ptr var);
void SymbLayer_remove_define(SymbLayer_ptr self, node_ptr name);
void SymbLayer_remove_function(SymbLayer_ptr self, node_ptr name);
void SymbLayer_remove_variable_array(SymbLayer_ptr self, node_ptr name);
// Dispatches on the kind; constants, parameters and array defines stay
// (they leave only with the whole layer).
void SymbLayer_remove_symbol(SymbLayer_ptr self, node_ptr name);

bool SymbLayer_is_symbol_in_layer(const SymbLayer_ptr self, node_ptr name);
bool SymbLayer_is_variable_in_layer(const SymbLayer_ptr self, node_ptr name);

int SymbLayer_get_symbols_num(const SymbLayer_ptr self);
int SymbLayer_get_vars_num(const SymbLayer_ptr self);
int SymbLayer_get_constants_num(const SymbLayer_ptr self);
int SymbLayer_get_state_vars_num(const SymbLayer_ptr self);
int SymbLayer_get_bool_state_vars_num(const SymbLayer_ptr self);
int SymbLayer_get_frozen_vars_num(const SymbLayer_ptr self);
int SymbLayer_get_bool_frozen_vars_num(const SymbLayer_ptr self);
int SymbLayer_get_input_vars_num(const SymbLayer_ptr self);
int SymbLayer_get_bool_input_vars_num(const SymbLayer_ptr self);
int SymbLayer_get_defines_num(const SymbLayer_ptr self);
int SymbLayer_get_functions_num(const SymbLayer_ptr self);
int SymbLayer_get_parameters_num(const SymbLayer_ptr self);
int SymbLayer_get_array_defines_num(const SymbLayer_ptr self);
int SymbLayer_get_variable_arrays_num(const SymbLayer_ptr self);

void SymbLayer_gen_iter(const SymbLayer_ptr self, SymbLayerIter* iter, SymbKindMask mask);
void SymbLayer_iter_next(const SymbLayer_ptr self, SymbLayerIter* iter);
void SymbLayer_iter_set_filter(const SymbLayer_ptr self, SymbLayerIter* iter, SymbLayerIterFilterFun filter,
                               void* arg);
bool SymbLayer_iter_is_end(const SymbLayer_ptr self, const SymbLayerIter* iter);
node_ptr SymbLayer_iter_get_symbol(const SymbLayer_ptr self, const SymbLayerIter* iter);
// The remaining symbols of (a copy of) the iterator.
Set_t SymbLayer_iter_to_set(const SymbLayer_ptr self, SymbLayerIter iter);
NodeList_ptr SymbLayer_iter_to_list(const SymbLayer_ptr self, SymbLayerIter iter);
unsigned int SymbLayer_iter_count(const SymbLayer_ptr self, SymbLayerIter iter);

// Filters; the first two take the symbol table as argument.
bool SymbLayerIterFilterFun_skip_var_array_elems(const SymbLayer_ptr layer, const node_ptr sym, void* arg);
bool SymbLayerIterFilterFun_take_bool_vars(const SymbLayer_ptr layer, const node_ptr sym, void* arg);
// Rejects ARRAY nodes whose integer index lies within a variable array.
bool SymbLayer_iter_filter_out_var_array_elems(const SymbLayer_ptr layer, const node_ptr sym, void* arg);
