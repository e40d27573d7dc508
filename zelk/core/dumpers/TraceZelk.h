// The contract layer's trace plug-ins: a text explainer grouping each step
// into parameters, transition events and state ports (all values, or only
// the changed ones), and the same grouping as XML elements written into a
// document the caller is writing.
#pragma once

#include <libxml/xmlwriter.h>

typedef struct TracePlugin_TAG* TracePlugin_ptr;

typedef struct TraceZelk_TAG TraceZelk;
typedef struct TraceZelkXml_TAG TraceZelkXml;
typedef TraceZelk* TraceZelk_ptr;
typedef TraceZelkXml* TraceZelkXml_ptr;

TraceZelk_ptr TraceZelk_create(bool changes_only);
void TraceZelk_destroy(TraceZelk_ptr self);
TraceZelkXml_ptr TraceZelkXml_create(void);
void TraceZelkXml_destroy(TraceZelkXml_ptr self);
// The writer the next actions write to (borrowed, not owned).
void TraceZelkXml_set_writer(TraceZelkXml_ptr self, xmlTextWriterPtr writer);
xmlTextWriterPtr TraceZelkXml_get_writer(const TraceZelkXml_ptr self);
// The id of the trace the last action wrote (-1 before the first), so that
// a dumper can tell whether an engine already wrote a trace into its
// document.
int TraceZelkXml_get_last_trace_id(const TraceZelkXml_ptr self);
