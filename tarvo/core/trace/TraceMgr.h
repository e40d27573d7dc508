// The trace manager of an environment ("+4_trace_mgr"): the registered
// traces (numbered from 1 in registration order), the printing plug-ins
// (eight built-in ones, more from other packages), the evaluator of
// defines, the named complete and partial trace executors, the layers whose
// symbols belong in traces and the current trace of a simulation. It owns
// everything registered with it.
#pragma once

#include <cstdio>

#include "tarvo/core/trace/Trace.h"

typedef struct TraceMgr_TAG* TraceMgr_ptr;
typedef struct TracePlugin_TAG* TracePlugin_ptr;
typedef struct TraceOpt_TAG* TraceOpt_ptr;
typedef struct BaseEvaluator_TAG* BaseEvaluator_ptr;
typedef struct CompleteTraceExecutor_TAG* CompleteTraceExecutor_ptr;
typedef struct PartialTraceExecutor_TAG* PartialTraceExecutor_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct string_* string_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct array_t array_t;

// A trace label "n.m": DOT(NUMBER trace index, NUMBER state index), both
// 0-based, hash-consed.
typedef node_ptr TraceLabel;

TraceMgr_ptr TraceMgr_create(TarvoEnv_ptr env);
void TraceMgr_destroy(TraceMgr_ptr self);
TraceMgr_ptr TraceMgr_of(TarvoEnv_ptr env);

/* -------------------------------------------------------------- package */

void TracePkg_init(TarvoEnv_ptr env);
void TracePkg_quit(TarvoEnv_ptr env);
bool TracePkg_set_default_trace_plugin(TraceMgr_ptr mgr, int index);
int TracePkg_get_default_trace_plugin(TraceMgr_ptr mgr);
// Reads an XML trace over the machine's symbols; NULL when it cannot.
Trace_ptr TracePkg_read_trace(TarvoEnv_ptr env, SexpFsm_ptr fsm, const char* filename, bool halt_if_undef,
                              bool halt_if_wrong_section);
// Reads an XML trace over a symbol table and language; the same loader.
Trace_ptr TracePkg_read_trace_over(TarvoEnv_ptr env, SymbTable_ptr st, NodeList_ptr symbols, const char* filename,
                                   bool halt_if_undef, bool halt_if_wrong_section);
int TracePkg_execute_traces(TarvoEnv_ptr env, TraceMgr_ptr mgr, FILE* out, const char* engine, int verbosity,
                            int trace_no);
int TracePkg_execute_partial_traces(TarvoEnv_ptr env, TraceMgr_ptr mgr, FILE* out, const char* engine,
                                    int verbosity, int trace_no);

/* --------------------------------------------------------------- traces */

int TraceMgr_register_trace(TraceMgr_ptr self, Trace_ptr trace);
// Destroys the registered trace at `index` and registers `trace` there
// under the same number.
void TraceMgr_replace_trace_at_index(TraceMgr_ptr self, int index, Trace_ptr trace);
int TraceMgr_get_size(const TraceMgr_ptr self);
// Unregisters and destroys every trace from position `size` on (the
// traces of internal checks that no user sees); the current trace number
// falls back to none when it named one of them.
void TraceMgr_discard_traces_from(TraceMgr_ptr self, int size);
Trace_ptr TraceMgr_get_trace_at_index(const TraceMgr_ptr self, int index);
void TraceMgr_set_current_trace_number(TraceMgr_ptr self, int number);
int TraceMgr_get_current_trace_number(const TraceMgr_ptr self);

bool TraceMgr_is_label_valid(const TraceMgr_ptr self, TraceLabel label);
int TraceMgr_get_abs_index_from_label(const TraceMgr_ptr self, TraceLabel label);
TraceIter TraceMgr_get_iterator_from_label(const TraceMgr_ptr self, TraceLabel label);

/* -------------------------------------------------------------- plug-ins */

int TraceMgr_register_plugin(TraceMgr_ptr self, TracePlugin_ptr plugin);
void TraceMgr_set_plugin_at_index(TraceMgr_ptr self, int index, TracePlugin_ptr plugin);
TracePlugin_ptr TraceMgr_get_plugin_at_index(const TraceMgr_ptr self, int index);
int TraceMgr_get_plugin_size(const TraceMgr_ptr self);
int TraceMgr_get_internal_plugin_size(const TraceMgr_ptr self);
bool TraceMgr_is_plugin_internal(const TraceMgr_ptr self, int index);
void TraceMgr_set_default_plugin(TraceMgr_ptr self, int index);
int TraceMgr_get_default_plugin(const TraceMgr_ptr self);
void TraceMgr_init_plugins(TraceMgr_ptr self);
void TraceMgr_quit_plugins(TraceMgr_ptr self);
// Prints trace `trace_index` (0-based, negative: the last) with plug-in
// `plugin_index` (negative: the default); options from the environment
// when `opts` is NULL.
int TraceMgr_execute_plugin(const TraceMgr_ptr self, TraceOpt_ptr opts, int plugin_index, int trace_index);
int TraceMgr_show_traces(TraceMgr_ptr self, int plugin_index, bool show_all, int trace_no, TraceOpt_ptr opts,
                         int traces, int from, int to);
int TraceMgr_show_plugins(TraceMgr_ptr self, bool show_all, int plugin_index);

/* ------------------------------------------------------------- evaluator */

void TraceMgr_register_evaluator(TraceMgr_ptr self, BaseEvaluator_ptr evaluator);
void TraceMgr_unregister_evaluator(TraceMgr_ptr self);
BaseEvaluator_ptr TraceMgr_get_evaluator(const TraceMgr_ptr self);

/* ------------------------------------------------------------- executors */

void TraceMgr_register_complete_trace_executor(TraceMgr_ptr self, const char* name, const char* desc,
                                               CompleteTraceExecutor_ptr executor);
void TraceMgr_register_partial_trace_executor(TraceMgr_ptr self, const char* name, const char* desc,
                                              PartialTraceExecutor_ptr executor);
// Destroys and forgets the executor registered under `name`; with a given
// executor only when that one is registered there. True when removed. An
// executor that works through an object about to be destroyed (an encoder,
// a machine) is removed this way first.
bool TraceMgr_unregister_complete_trace_executor(TraceMgr_ptr self, const char* name,
                                                 CompleteTraceExecutor_ptr executor);
bool TraceMgr_unregister_partial_trace_executor(TraceMgr_ptr self, const char* name, PartialTraceExecutor_ptr executor);
CompleteTraceExecutor_ptr TraceMgr_get_complete_trace_executor(const TraceMgr_ptr self, const char* name);
PartialTraceExecutor_ptr TraceMgr_get_partial_trace_executor(const TraceMgr_ptr self, const char* name);
const char* TraceMgr_get_complete_trace_executor_desc(const TraceMgr_ptr self, const char* name);
const char* TraceMgr_get_partial_trace_executor_desc(const TraceMgr_ptr self, const char* name);
// New arrays (free with MMfree) of the interned names sorted by text, then NULL.
string_ptr* TraceMgr_get_complete_trace_executor_ids(const TraceMgr_ptr self);
string_ptr* TraceMgr_get_partial_trace_executor_ids(const TraceMgr_ptr self);
// The same names in the order the executors were first registered.
string_ptr* TraceMgr_get_complete_trace_executor_ids_by_registration(const TraceMgr_ptr self);
string_ptr* TraceMgr_get_partial_trace_executor_ids_by_registration(const TraceMgr_ptr self);
CompleteTraceExecutor_ptr TraceMgr_get_default_complete_trace_executor(const TraceMgr_ptr self);
PartialTraceExecutor_ptr TraceMgr_get_default_partial_trace_executor(const TraceMgr_ptr self);
int TraceMgr_execute_traces(TraceMgr_ptr self, CompleteTraceExecutor_ptr executor, int from, int to);
int TraceMgr_execute_partial_traces(TraceMgr_ptr self, PartialTraceExecutor_ptr executor, int from, int to);

/* ---------------------------------------------------------------- layers */

void TraceMgr_register_layer(TraceMgr_ptr self, const char* layer_name);
void TraceMgr_unregister_layer(TraceMgr_ptr self, const char* layer_name);
bool TraceMgr_is_layer_registered(const TraceMgr_ptr self, const char* layer_name);
// The registered names (char*, NULL for an emptied entry), owned by the manager.
array_t* TraceMgr_get_registered_layers(const TraceMgr_ptr self);

/* ------------------------------------------------ define evaluation, labels */

void Trace_Eval_evaluate_defines(Trace_ptr trace);
void Trace_Eval_evaluate_define_list(Trace_ptr trace, NodeList_ptr defines);
void trace_step_evaluate_defines(Trace_ptr trace, TraceIter step);
// Recomputes the stored define values of a step; mismatches are appended
// to `failures` as FAILURE nodes. True when all agree.
bool trace_step_check_defines(Trace_ptr trace, TraceIter step, NodeList_ptr failures);

TraceLabel TraceLabel_create(NodeMgr_ptr nodes, int trace_index, int state_index);
TraceLabel TraceLabel_create_from_string(NodeMgr_ptr nodes, const char* text);
int TraceLabel_get_trace(TraceLabel label);
int TraceLabel_get_state(TraceLabel label);
