// The record of the XML trace loader, for loaders of derived trace formats
// that reuse its parsing and replace the element, finalize and trace
// construction slots. Private to the trace loaders.
#pragma once

#include <libxml/parser.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarvo/core/trace/loaders/TraceLoader.h"

struct TraceXmlLoader_TAG : TraceLoader_TAG {
  xmlParserCtxtPtr parser;
  TarvoEnv_ptr env;
  char* path;
  std::string* symbol;
  std::string* value;
  Trace_ptr trace;
  TraceIter step;
  int section;  // TraceXmlTag code, -1 none
  bool error;
  unsigned time;
  // Largest step number an element may name during this load: the steps up
  // to an element's id are all made, and a file of n bytes cannot describe
  // more than n of them (so a tiny file cannot ask for billions of steps).
  unsigned long max_time;
  bool collect;
  std::vector<int>* loops;
  std::unordered_set<node_ptr>* reported;
  bool halt_undef;
  bool halt_wrong_section;
  // Value texts already read during this load: text -> (symbol, value).
  // Long traces repeat the same few texts, and each is parsed once.
  std::unordered_map<std::string, std::pair<node_ptr, node_ptr>>* parsed;
  // Derived loaders accept elements of their own here (false: refused).
  bool (*try_handle_invalid_tag_begin)(TraceXmlLoader_ptr self, const char* tag, const char** attributes);
  bool (*try_handle_invalid_tag_end)(TraceXmlLoader_ptr self, const char* tag);
  // Makes the trace being loaded (Trace_create here).
  Trace_ptr (*create_trace)(SymbTable_ptr st, const char* desc, TraceType type, NodeList_ptr symbols,
                            bool is_volatile);
};

void trace_xml_loader_init(TraceXmlLoader_ptr self, const char* path, bool halt_if_undef, bool halt_if_wrong_section);
void trace_xml_loader_deinit(TraceXmlLoader_ptr self);
Trace_ptr trace_xml_loader_load(TraceLoader_ptr loader, SymbTable_ptr st, NodeList_ptr symbols);
