// From a module-instance hierarchy to a flat model: every instance's
// parameters, variables, functions, defines and constants are declared in
// one symbol-table layer, and a FlatHierarchy gathers the constraints,
// fairness, assignments and properties, each in the context of its
// instance. The flattener owns nothing it is given; the flat hierarchy it
// builds belongs to whoever takes it.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/EnvObject.h"

typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct node* node_ptr;
typedef struct HrcFlattener_TAG* HrcFlattener_ptr;

// With no layer, the layer "model" is created in the table and made the
// default class ("Model Class").
HrcFlattener_ptr HrcFlattener_create(TarvoEnv_ptr env, SymbTable_ptr st, HrcNode_ptr root, SymbLayer_ptr layer);
void HrcFlattener_destroy(HrcFlattener_ptr self);
// Symbols already declared are skipped instead of reported.
void HrcFlattener_allow_symb_table_update(HrcFlattener_ptr self);
void HrcFlattener_flatten_hierarchy(HrcFlattener_ptr self);
// Only the declarations.
void HrcFlattener_populate_symbol_table(HrcFlattener_ptr self);
FlatHierarchy_ptr HrcFlattener_get_flat_hierarchy(HrcFlattener_ptr self);
SymbTable_ptr HrcFlattener_get_symbol_table(HrcFlattener_ptr self);
SymbLayer_ptr HrcFlattener_get_symbol_layer(HrcFlattener_ptr self);
void HrcFlattener_write_flatten_model(HrcFlattener_ptr self, FILE* out);

// Create, flatten, take the flat hierarchy, destroy the flattener.
FlatHierarchy_ptr HrcToFlatHierarchy(TarvoEnv_ptr env, SymbTable_ptr st, HrcNode_ptr root, SymbLayer_ptr layer);
typedef struct SexpFsm_TAG* SexpFsm_ptr;
// The expression-level machine of the hierarchy over all its variables (the
// intermediate flat hierarchy is not kept).
SexpFsm_ptr HrcToSexpFsm(TarvoEnv_ptr env, SymbTable_ptr st, HrcNode_ptr root, SymbLayer_ptr layer);

// Declares the symbols of one hierarchy node in `layer` of `st`, in the
// context `ctx` (none for the root): its parameters (actuals read in the
// context that holds the instance), variables, frozen functions, defines,
// array defines and constants. With `lenient`, symbols already declared are
// skipped; otherwise a clash is a shadowing or redefinition error.
void hrc_symb_table_utils_populate_symb_table(SymbTable_ptr st, SymbLayer_ptr layer, HrcNode_ptr node,
                                              node_ptr ctx, bool lenient);
