// Symbol tables of the contract layer: creation, name resolution, copying
// the symbols of one table into another under a context, and event ports
// (declared as input variables; their type is the hybrid event type).
#pragma once

#include <cstdio>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbType_TAG* SymbType_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Set_TAG* Set_t;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;

SymbTable_ptr ZelkSymbTable_create(TarvoEnv_ptr env);
void ZelkSymbTable_destroy(SymbTable_ptr table);

// A check over a table of its own, installed as the environment's with the
// hierarchy `fh` and its flattener: the boolean, BDD (static order "none"),
// BE and SMT encodings over every default-class layer, and the expression
// machine of a copy of the hierarchy.
void ZelkSymbTable_begin_check(TarvoEnv_ptr env, SymbTable_ptr st, FlatHierarchy_ptr fh);
// A check run over a table of its own, installed as the environment's,
// ends: the SMT package and the encodings stop, the property's machine,
// the environment's machine and flat hierarchy go, and the packages that
// memoise over the table stop.
void ZelkSymbTable_end_check(TarvoEnv_ptr env, Prop_ptr prop);
// Then the check's table goes, `kept` (or none) is the environment's table
// again, and the flattening, dependency, predicate and SMT packages and the
// decision-diagram manager start anew.
void ZelkSymbTable_restore_table(TarvoEnv_ptr env, SymbTable_ptr kept);
node_ptr ZelkSymbTable_resolve_symbol(SymbTable_ptr table, node_ptr name, node_ptr context);
// Index variables declared as integer variables in the named layer, and
// removed again (used in brackets around the checks of an expression).
void ZelkParamUtil_add_index_var_to_symbtable(SymbTable_ptr st, const char* layer_name, node_ptr index);
void ZelkParamUtil_remove_index_var_from_symbtable(SymbTable_ptr st, const char* layer_name, node_ptr index);
void ZelkSymbTable_add_symbols_to_hrc(SymbTable_ptr table, const char* layer_name, HrcNode_ptr module);
// Copies the symbols of the source layers (an Olist of layer names) into
// `dest_layer` (or into layers of the same names when none is given) under
// `context`, skipping `excluded`; with `check` set, a symbol the target
// layer cannot declare is skipped. Returns 0.
int Zelk_merge_symb_tables(SymbTable_ptr dest, SymbTable_ptr src, Olist_ptr layers, SymbLayer_ptr dest_layer,
                           node_ptr context, Set_t excluded, bool check);

node_ptr ZelkEvent_find_event_type(TarvoEnv_ptr env);
void ZelkEvent_print_type(SymbType_ptr type, void* unused, FILE* out);
node_ptr ZelkEvent_convert_event_to_boolean(TarvoEnv_ptr env, NodeMgr_ptr nodes, node_ptr type, bool* found);

typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct Trace_TAG* Trace_ptr;
// A new flat hierarchy over the table holding every state, input and frozen
// variable of the table, in table order.
FlatHierarchy_ptr zs_create_flat_hierarchy_with_language(TarvoEnv_ptr env, SymbTable_ptr table);
// Whether the name is an input variable (or input-variable array) of the
// trace's symbol table.
bool ZelkEvent_is_trace_symbol_event(Trace_ptr trace, node_ptr name);
