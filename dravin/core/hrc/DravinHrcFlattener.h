// Declares the symbols of a hierarchy of DravinHrcNodes in a layer of a
// symbol table: each node's parameters, variables, functions, defines and
// constants under its instance path, after checking that none of them takes
// a reserved hybrid name (time, delta, stutter value), and one EVENT input
// variable per process (a child of the root) whose type lists its event
// values (the not-time-event value alone when the process declares none).
// Errors abort through the error manager.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct DravinHrcNode_TAG* DravinHrcNode_ptr;
typedef struct DravinHrcFlattener_TAG* DravinHrcFlattener_ptr;

DravinHrcFlattener_ptr DravinHrcFlattener_create(TarvoEnv_ptr env, bool discrete, DravinHrcNode_ptr root,
                                                 SymbTable_ptr st, SymbLayer_ptr layer);
void DravinHrcFlattener_destroy(DravinHrcFlattener_ptr self);
// Every node, root first, each node before its children.
void DravinHrcFlattener_populate_symbol_table(DravinHrcFlattener_ptr self);
SymbTable_ptr DravinHrcFlattener_get_symbol_table(const DravinHrcFlattener_ptr self);
SymbLayer_ptr DravinHrcFlattener_get_symbol_layer(const DravinHrcFlattener_ptr self);

// Flattens the hierarchy into an asynchronous network (discrete or hybrid
// processes by the semantics): main becomes the nameless main process, each
// instance declared in main a process, deeper instances merge into their
// process. Specifications are collected into the property list. The
// network outlives the flattener.
typedef struct DravinNetwork_TAG* DravinNetwork_ptr;
typedef struct Olist_TAG* Olist_ptr;
void DravinHrcFlattener_build_network(DravinHrcFlattener_ptr self);
DravinNetwork_ptr DravinHrcFlattener_get_network(const DravinHrcFlattener_ptr self);
// A new list of the property entries: INVARSPEC, SPEC, LTLSPEC,
// DRAVIN_HRELTLSPEC, PSLSPEC or COMPUTE nodes of (formula in context, name).
Olist_ptr DravinHrcFlattener_get_prop_list(const DravinHrcFlattener_ptr self);
