// Trace loaders read a trace from an outside source into a new Trace over
// a given symbol table and language. TraceXmlLoader reads the XML trace
// format (the one the XML dumper writes) with libxml2's push parser; a
// loader is made for one file and loads once.
#pragma once

#include "tarvo/core/trace/Trace.h"

typedef struct TraceLoader_TAG* TraceLoader_ptr;
typedef struct TraceXmlLoader_TAG* TraceXmlLoader_ptr;

typedef Trace_ptr (*TraceLoader_load_method)(TraceLoader_ptr self, SymbTable_ptr st, NodeList_ptr symbols);

struct TraceLoader_TAG : Object_TAG {
  char* desc;
  TraceLoader_load_method load;
};

#define TRACE_LOADER(x) ((TraceLoader_ptr)(x))

// The new trace (owned by the caller), or NULL after a message.
Trace_ptr TraceLoader_load_trace(TraceLoader_ptr self, SymbTable_ptr st, NodeList_ptr symbols);
const char* TraceLoader_get_desc(const TraceLoader_ptr self);
void TraceLoader_destroy(TraceLoader_ptr self);
void trace_loader_init(TraceLoader_ptr self, const char* desc);
void trace_loader_deinit(TraceLoader_ptr self);

// Undefined symbols and symbols in the wrong section are errors (the load
// fails) when the matching halt flag is set, warnings otherwise.
TraceXmlLoader_ptr TraceXmlLoader_create(const char* path, bool halt_if_undef, bool halt_if_wrong_section);
void TraceXmlLoader_destroy(TraceXmlLoader_ptr self);
