// Moving model pieces between two environments: every environment has its
// own node, string and word-number managers, so an expression of one is
// rebuilt leaf by leaf in the other (interned strings re-interned, word
// constants re-created) and a symbol table is copied layer by layer with
// its types rebuilt likewise. Nothing here changes the source environment.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct SymbType_TAG* SymbType_ptr;
typedef struct NFunction_TAG* NFunction_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct DdkNode* bdd_handle;

// The same expression as a shared node of `dst` (null stays null). Private
// source nodes come back shared.
node_ptr E2E_port_node(TarvoEnv_ptr src, TarvoEnv_ptr dst, node_ptr expr);
// A new set holding the ported members.
Set_t E2E_port_node_set(TarvoEnv_ptr src, TarvoEnv_ptr dst, Set_t set);
// A new type of `dst` equal to a type of `src`.
SymbType_ptr E2E_port_type(TarvoEnv_ptr src, TarvoEnv_ptr dst, SymbType_ptr type);
// A new uninterpreted signature of `dst` with the ported argument and
// return types.
NFunction_ptr E2E_port_nfunction(TarvoEnv_ptr src, TarvoEnv_ptr dst, NFunction_ptr f);
// The BDD of `dst` of the same set: the source BDD read back as an
// expression by the source's BDD encoding, ported, and evaluated by the
// destination's. The caller releases the result.
bdd_handle E2E_port_bdd(TarvoEnv_ptr src, TarvoEnv_ptr dst, bdd_handle bdd);

// Copies every layer of `src_st` (but those named in `skip_layers`, and the
// layer "____PI___LAYER___") into `dst_st`, creating missing layers with the
// same insertion policy and class, and declares there every symbol not in
// `skip_symbols` (either set may be null). Symbols already declared in the
// destination are left as they are.
// Returns the skipped-layer set (its value may change while the pi layer
// is added to it and removed again).
Set_t E2E_copy_table(SymbTable_ptr src_st, SymbTable_ptr dst_st, Set_t skip_layers, Set_t skip_symbols);
// The layer of dst_st named as src_layer, made with its insertion policy
// and in its class (when src_st gives it one) if missing.
SymbLayer_ptr E2E_copy_layer(SymbTable_ptr src_st, SymbLayer_ptr src_layer, SymbTable_ptr dst_st);
// Declares in `layer` of `dst_st` the ported copy of one symbol of `src_st`
// (variable, define, parameter, constant, array, function).
void E2E_declare_from_symbol(SymbTable_ptr src_st, SymbTable_ptr dst_st, SymbLayer_ptr layer, node_ptr symbol);
// Every symbol of `src_st`, in the table's order, into `layer`.
void E2E_declare_from_table(SymbTable_ptr src_st, SymbTable_ptr dst_st, SymbLayer_ptr layer);
// Every symbol of one source layer.
void E2E_declare_from_layer(SymbTable_ptr src_st, SymbLayer_ptr src_layer, SymbTable_ptr dst_st,
                            SymbLayer_ptr layer);
// Every symbol of one source layer that is not in `excluded`.
void E2E_declare_from_layer_filtering(SymbTable_ptr src_st, SymbLayer_ptr src_layer, SymbTable_ptr dst_st,
                                      SymbLayer_ptr layer, Set_t excluded);
// Every layer of a class of `src_st` (null: the default class), in the
// class's order, all into the one destination layer.
void E2E_declare_from_layer_class(SymbTable_ptr src_st, const char* class_name, SymbTable_ptr dst_st,
                                  SymbLayer_ptr layer);
// A new trace over `dst_st` (owned by the caller) with the steps of
// `trace`: the values of the destination's variables that the source trace
// assigns, ported, and the rigid-function values of the functions the
// destination declares. Defines get no stored values.
Trace_ptr E2E_port_trace(TarvoEnv_ptr src, TarvoEnv_ptr dst, SymbTable_ptr dst_st, Trace_ptr trace);
