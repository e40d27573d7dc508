// The symbol table of a model: named layers of declarations, and the type
// checker that answers the types of expressions over them. This is the
// core of the table: constants and state variables declared in layers,
// looked up by their (flattened, shared) name nodes.
#pragma once

#include "tarvo/core/compile/symb_table/SymbType.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;

enum LayerInsertPolicy {
  SYMB_LAYER_POS_DEFAULT = 0,
  SYMB_LAYER_POS_FORCE_TOP = 1,
  SYMB_LAYER_POS_TOP = 2,
  SYMB_LAYER_POS_BOTTOM = 3,
  SYMB_LAYER_POS_FORCE_BOTTOM = 4,
};

SymbTable_ptr SymbTable_create(TarvoEnv_ptr env);
// Destroys the layers, the types of their variables and the type checker.
void SymbTable_destroy(SymbTable_ptr self);
TypeChecker_ptr SymbTable_get_type_checker(const SymbTable_ptr self);

// A new empty layer owned by the table; NULL when the name is taken.
SymbLayer_ptr SymbTable_create_layer(SymbTable_ptr self, const char* name, int policy);
SymbLayer_ptr SymbTable_get_layer(const SymbTable_ptr self, const char* name);

bool SymbTable_is_symbol_declared(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_constant(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_var(const SymbTable_ptr self, node_ptr name);
bool SymbTable_is_symbol_state_var(const SymbTable_ptr self, node_ptr name);
// The declared type of a variable (owned by the table), NULL for others.
SymbType_ptr SymbTable_get_var_type(const SymbTable_ptr self, node_ptr name);

bool SymbLayer_can_declare_constant(const SymbLayer_ptr self, node_ptr name);
// Constants may be declared by several layers.
void SymbLayer_declare_constant(SymbLayer_ptr self, node_ptr name);
bool SymbLayer_can_declare_var(const SymbLayer_ptr self, node_ptr name);
// The table takes ownership of the type.
void SymbLayer_declare_state_var(SymbLayer_ptr self, node_ptr name, SymbType_ptr type);
const char* SymbLayer_get_name(const SymbLayer_ptr self);
