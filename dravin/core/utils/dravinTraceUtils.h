// Traces and verdicts carried between the environments of a translation:
// a trace mapped through a translation map into the symbols of the other
// side, a property's status and trace copied from a checked property, and
// steps copied between traces. Nothing here keeps state.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct TraceVarFrame_TAG* TraceVarFrame_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct DravinTranslateMap_TAG* DravinTranslateMap_ptr;

// False for a define whose body uses der(), true for every other symbol
// (a symbol-table iteration filter).
bool dravin_trace_utils_filter_der(SymbTable_ptr st, node_ptr symbol, void* arg);
// A new, unregistered trace of `trace` (in env `from`) over the state,
// input, frozen variables and defines of `to` except time variables: each
// symbol takes the value of its counterpart (its source symbol in the map
// with `to_src`, its destination symbol otherwise, itself without a map).
Trace_ptr dravin_trace_utils_map(TarvoEnv_ptr from, TarvoEnv_ptr to, Trace_ptr trace, DravinTranslateMap_ptr map,
                                 bool to_src);
// Maps the trace at the 0-based index of `from`'s trace manager and
// registers the result in `to`'s; its 0-based index, -1 without a trace.
int dravin_trace_utils_map_and_register(TarvoEnv_ptr from, TarvoEnv_ptr to, int index, DravinTranslateMap_ptr map,
                                        bool to_src);
// Status and trace of `checked` (in env `checking`) into `receiving` (in env
// `receiver`); a False status becomes Unchecked when `abstract` is set.
void dravin_trace_utils_env_copy_trace(TarvoEnv_ptr receiver, TarvoEnv_ptr checking, DravinTranslateMap_ptr map,
                                       Prop_ptr receiving, Prop_ptr checked, bool abstract);
// Copies `count` steps of the symbols of the list (those in both languages
// with a value), appending destination steps at its end and advancing both
// positions, then the rigid-function values the destination declares.
void dravin_trace_utils_copy_trace(TarvoEnv_ptr env, Trace_ptr src, Trace_ptr dst, TraceVarFrame_ptr* src_pos,
                                   TraceVarFrame_ptr* dst_pos, int count, NodeList_ptr symbols);
