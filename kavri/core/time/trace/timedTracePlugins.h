// Printers and XML reader of infinite and timed traces. The infinite
// printers add the diverging symbols to the header; the timed ones print,
// between two steps, the kind of transition and the time it takes. The XML
// form adds a "diverging-symbols" list after the start tag and, for timed
// traces, one "transition" element between two "node" elements.
#pragma once

#include "tarvo/core/trace/loaders/TraceLoader.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"

typedef struct SexpFsm_TAG* SexpFsm_ptr;

// The text plug-ins: the infinite ones add the diverging symbols to the
// explainer's header; the timed ones derive from them and print the
// transition between two steps. The init and deinit operations are for
// classes derived from them.
struct InfiniteTraceExplainer_TAG : TraceExplainer_TAG {};
struct InfiniteTraceCompact_TAG : TraceCompact_TAG {};
struct InfiniteTraceTable_TAG : TraceTable_TAG {};
struct TimedTraceExplainer_TAG : InfiniteTraceExplainer_TAG {};
struct TimedTraceCompact_TAG : InfiniteTraceCompact_TAG {};
struct TimedTraceTable_TAG : InfiniteTraceTable_TAG {};
typedef InfiniteTraceExplainer_TAG* InfiniteTraceExplainer_ptr;
typedef InfiniteTraceCompact_TAG* InfiniteTraceCompact_ptr;
typedef InfiniteTraceTable_TAG* InfiniteTraceTable_ptr;
typedef TimedTraceExplainer_TAG* TimedTraceExplainer_ptr;
typedef TimedTraceCompact_TAG* TimedTraceCompact_ptr;
typedef TimedTraceTable_TAG* TimedTraceTable_ptr;

void infinite_trace_explainer_init(InfiniteTraceExplainer_ptr self, bool changes_only);
void infinite_trace_explainer_deinit(InfiniteTraceExplainer_ptr self);
void infinite_trace_compact_init(InfiniteTraceCompact_ptr self);
void infinite_trace_compact_deinit(InfiniteTraceCompact_ptr self);
void infinite_trace_table_init(InfiniteTraceTable_ptr self, int style);
void infinite_trace_table_deinit(InfiniteTraceTable_ptr self);
void timed_trace_explainer_init(TimedTraceExplainer_ptr self, bool changes_only);
void timed_trace_explainer_deinit(TimedTraceExplainer_ptr self);
void timed_trace_compact_init(TimedTraceCompact_ptr self);
void timed_trace_compact_deinit(TimedTraceCompact_ptr self);
void timed_trace_table_init(TimedTraceTable_ptr self, int style);
void timed_trace_table_deinit(TimedTraceTable_ptr self);

// The header hook of the infinite explainer and the transition hooks of the
// timed plug-ins (step i 1-based, i > 1).
void infinite_trace_print_trace_info(const TracePlugin_ptr self);
void timed_trace_explainer_print_transition(const TracePlugin_ptr self, unsigned i);
void timed_trace_compact_print_transition(const TracePlugin_ptr self, unsigned i);
void timed_trace_table_print_transition(const TracePlugin_ptr self, unsigned i);

TracePlugin_ptr InfiniteTraceExplainer_create(bool changes_only);
TracePlugin_ptr InfiniteTraceCompact_create(void);
TracePlugin_ptr InfiniteTraceTable_create(int style);
TracePlugin_ptr InfiniteTraceXmlDumper_create(bool embedded);
TracePlugin_ptr TimedTraceExplainer_create(bool changes_only);
TracePlugin_ptr TimedTraceCompact_create(void);
TracePlugin_ptr TimedTraceTable_create(int style);
TracePlugin_ptr TimedTraceXmlDumper_create(bool embedded);
// Each destroys through the object's finalize.
void InfiniteTraceExplainer_destroy(TracePlugin_ptr self);
void InfiniteTraceCompact_destroy(TracePlugin_ptr self);
void InfiniteTraceTable_destroy(TracePlugin_ptr self);
void TimedTraceExplainer_destroy(TracePlugin_ptr self);
void TimedTraceCompact_destroy(TracePlugin_ptr self);
void TimedTraceTable_destroy(TracePlugin_ptr self);

// The line the timed explainers print for the transition into step i
// (1-based, i > 1) of the plug-in's trace: "-- [ discrete transition ] --"
// or "-- [ time elapse: time = <t>; delta = <d> ] --" (the time "diverging"
// inside the loop). Nothing for a trace that is not timed.
void TimedTrace_print_transition_line(const TracePlugin_ptr plugin, unsigned i);

TraceXmlLoader_ptr InfiniteTraceXmlLoader_create(const char* path, bool halt_if_undef, bool halt_if_wrong_section);
TraceXmlLoader_ptr TimedTraceXmlLoader_create(const char* path, bool halt_if_undef, bool halt_if_wrong_section);

// Installs the infinite (resp. timed) plug-ins in place of the seven
// built-in printers of the environment's trace manager.
void InfiniteTracePkg_init(TarvoEnv_ptr env);
void InfiniteTracePkg_quit(TarvoEnv_ptr env);
void TimedTracePkg_init(TarvoEnv_ptr env);
void TimedTracePkg_quit(TarvoEnv_ptr env);
// Loads a trace from an XML file over the machine's symbol table and
// symbols; null after a message.
Trace_ptr InfiniteTracePkg_read_trace(TarvoEnv_ptr env, SexpFsm_ptr fsm, const char* path, bool halt_if_undef,
                                      bool halt_if_wrong_section);
Trace_ptr TimedTracePkg_read_trace(TarvoEnv_ptr env, SexpFsm_ptr fsm, const char* path, bool halt_if_undef,
                                   bool halt_if_wrong_section);
