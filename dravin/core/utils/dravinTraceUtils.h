// Traces and verdicts carried between the environments of a translation:
// a trace mapped through a translation map into the symbols of the other
// side, a property's status and trace copied from a checked property, and
// steps copied between traces. Nothing here keeps state.
#pragma once

#include <gmp.h>

#include <utility>
#include <vector>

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
typedef struct TruxEnc_TAG* TruxEnc_ptr;
typedef struct DravinNetwork_TAG* DravinNetwork_ptr;
typedef struct TraceOpt_TAG* TraceOpt_ptr;
struct array_t;
struct st_table;
typedef st_table* hash_ptr;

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

// Traces held in the SMT encoder's current model. The model over the state,
// frozen and input variables of the named layers (registered with the trace
// manager while it prints), at most up to the encoder's largest time step,
// registered and printed with the default plug-in.
void dravin_trace_utils_print_trace_from_layers(TruxEnc_ptr enc, int length, array_t* layers);
// The same over the encoder's committed layers.
void dravin_trace_utils_print_trace(TruxEnc_ptr enc, int length);
// A new, unregistered trace over the symbols (defines included) of the
// encoder's committed layers, filled from its model up to its largest time
// step. The first argument is not read.
Trace_ptr dravin_trace_utils_extract_trace(void* unused, TruxEnc_ptr enc, SymbTable_ptr st, const char* description);
// Prints a trace that need not be registered, with the plug-in at the index
// (the default one when negative) and the options given or, when none,
// options from the environment; the plug-in's result.
int dravin_trace_utils_print_unregistered_trace(TarvoEnv_ptr env, Trace_ptr trace, TraceOpt_ptr opts, int plugin);
// One interleaved trace of a discrete asynchronous network from the traces
// of its named processes (name -> 1-based trace index): each global step
// moves every process whose next step is on a local event, together with
// the partners of a shared event when all show it, and stutters the
// others; a process whose trace has ended stutters. Registered; its
// 0-based index.
int dravin_trace_utils_construct_global_trace(TruxEnc_ptr enc, DravinNetwork_ptr network, hash_ptr name2trace);

// A real value as the SMT encoder writes it into traces: "5.0", "f'5/8".
node_ptr dravin_trace_utils_real_value(TarvoEnv_ptr env, mpq_srcptr value);

// A trace of `from` as a trace of `to` over the symbols of `st`: each
// (symbol of `from`, symbol of `to`) pair of `names` carries its values, in
// the order of `keep`, loopbacks kept. When `shown_time` is among the
// names, the step lengths `step_length` missing from a step are the time
// elapsed since the state before; with `zero_when_unchanged` a step whose
// time is not shown (it did not change) gets length 0. Registered with the
// trace manager of `to`; its 1-based number.
// With `events_in_steps`, the boolean input variables of `st` (the events of
// a hybrid problem) are shown false on every step of positive length: a
// hybrid trace has its events at discrete steps only, and the formulas of
// the problem read them there only, whatever value the engine left them.
int dravin_trace_utils_register_ported(TarvoEnv_ptr from, TarvoEnv_ptr to, SymbTable_ptr st, Trace_ptr old,
                                       const std::vector<std::pair<node_ptr, node_ptr>>& names, NodeList_ptr keep,
                                       node_ptr step_length, node_ptr shown_time, bool zero_when_unchanged,
                                       bool events_in_steps = false);

// On the steps of `trace` (not frozen) whose length `step_length` is known
// and positive, every boolean input variable of `st` among the trace's
// symbols is set false.
void dravin_trace_utils_hide_events_in_time_steps(TarvoEnv_ptr env, Trace_ptr trace, SymbTable_ptr st,
                                                  node_ptr step_length);
