// Printers and XML reader of infinite and timed traces. The infinite
// printers add the diverging symbols to the header; the timed ones print,
// between two steps, the kind of transition and the time it takes. The XML
// form adds a "diverging-symbols" list after the start tag and, for timed
// traces, one "transition" element between two "node" elements.
#pragma once

#include "tarvo/core/trace/loaders/TraceLoader.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"

typedef struct SexpFsm_TAG* SexpFsm_ptr;

TracePlugin_ptr InfiniteTraceExplainer_create(bool changes_only);
TracePlugin_ptr InfiniteTraceCompact_create(void);
TracePlugin_ptr InfiniteTraceTable_create(int style);
TracePlugin_ptr InfiniteTraceXmlDumper_create(bool embedded);
TracePlugin_ptr TimedTraceExplainer_create(bool changes_only);
TracePlugin_ptr TimedTraceCompact_create(void);
TracePlugin_ptr TimedTraceTable_create(int style);
TracePlugin_ptr TimedTraceXmlDumper_create(bool embedded);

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
