// Trace plug-ins: each prints a trace in one format. The base runs one
// printing (TracePlugin_action) under a TraceOpt, decides which symbols are
// visible, and prints symbols, values and assignments; the layout is the
// subclass's action. The trace, options, visibility cache and anonymiser
// exist only during one action; plug-ins are not re-entrant.
#pragma once

#include "tarvo/core/trace/Trace.h"

typedef struct TracePlugin_TAG* TracePlugin_ptr;
typedef struct TraceOpt_TAG* TraceOpt_ptr;
typedef struct NodeAnonymizerBase_TAG* NodeAnonymizerBase_ptr;

typedef int (*TracePlugin_action_method)(const TracePlugin_ptr self);
typedef void (*TracePlugin_print_symbol_method)(const TracePlugin_ptr self, node_ptr symbol);
typedef void (*TracePlugin_print_list_method)(const TracePlugin_ptr self, node_ptr list);
typedef void (*TracePlugin_print_assignment_method)(const TracePlugin_ptr self, node_ptr symb, node_ptr val);
typedef void (*TracePlugin_print_trace_info_method)(const TracePlugin_ptr self);
typedef void (*TracePlugin_print_transition_method)(const TracePlugin_ptr self, unsigned step);

struct TracePlugin_TAG : Object_TAG {
  char* desc;
  Trace_ptr trace;
  TraceOpt_ptr opt;
  hash_ptr visibility_map;
  NodeAnonymizerBase_ptr anonymizer;
  TracePlugin_action_method action;
  TracePlugin_print_symbol_method print_symbol;
  TracePlugin_print_list_method print_list;
  TracePlugin_print_assignment_method print_assignment;
  TracePlugin_print_trace_info_method print_trace_info;
  TracePlugin_print_transition_method print_transition;
};

#define TRACE_PLUGIN(x) ((TracePlugin_ptr)(x))

// Runs the action; -1 when an error was reported while printing.
int TracePlugin_action(const TracePlugin_ptr self, const Trace_ptr trace, const TraceOpt_ptr opt);
void TracePlugin_print_symbol(const TracePlugin_ptr self, node_ptr symbol);
void TracePlugin_print_list(const TracePlugin_ptr self, node_ptr list);
void TracePlugin_print_assignment(const TracePlugin_ptr self, node_ptr symb, node_ptr val);
void TracePlugin_print_trace_info(const TracePlugin_ptr self);
void TracePlugin_print_transition(const TracePlugin_ptr self, unsigned step);
const char* TracePlugin_get_desc(const TracePlugin_ptr self);
void TracePlugin_destroy(TracePlugin_ptr self);

void trace_plugin_init(TracePlugin_ptr self, const char* desc);
void trace_plugin_deinit(TracePlugin_ptr self);
bool trace_plugin_is_visible_symbol(TracePlugin_ptr self, node_ptr symb);
// The default assignment printer: two blanks, the symbol, " = ", the value
// and a newline on the options' output stream. Derived plug-ins that
// override print_assignment may fall back on it.
void trace_plugin_print_assignment(const TracePlugin_ptr self, node_ptr symb, node_ptr val);
// The output FILE of the current action.
FILE* trace_plugin_out_file(const TracePlugin_ptr self);
// The printing range of the current action: first step, its number, and
// the step where printing stops (NULL: the end).
void trace_plugin_get_range(const TracePlugin_ptr self, TraceIter* first, unsigned* first_no, TraceIter* stop);

// Visibility under options, without memo: the last name component of the
// symbol against the hiding prefix and the regular expression.
bool TracePkg_is_visible_symbol(TarvoEnv_ptr env, TraceOpt_ptr opt, node_ptr symb);
// A new list of the visible symbols, under options made from the environment.
NodeList_ptr TracePkg_get_filtered_symbols(TarvoEnv_ptr env, NodeList_ptr symbols);

/* ------------------------------------------------------- built-in plug-ins */

typedef struct TraceExplainer_TAG* TraceExplainer_ptr;
struct TraceExplainer_TAG : TracePlugin_TAG {
  bool changes_only;
};
TraceExplainer_ptr TraceExplainer_create(bool changes_only);
// For plug-ins derived from the built-in ones: each init sets the
// description and installs the class's operations over the base's; each
// deinit frees what the init made.
void trace_explainer_init(TraceExplainer_ptr self, bool changes_only);
void trace_explainer_deinit(TraceExplainer_ptr self);

enum { TRACE_TABLE_TYPE_COLUMN = 1, TRACE_TABLE_TYPE_ROW = 2 };
typedef struct TraceTable_TAG* TraceTable_ptr;
struct TraceTable_TAG : TracePlugin_TAG {
  int style;
};
TraceTable_ptr TraceTable_create(int style);
void trace_table_init(TraceTable_ptr self, int style);
void trace_table_deinit(TraceTable_ptr self);

typedef struct TraceCompact_TAG* TraceCompact_ptr;
struct TraceCompact_TAG : TracePlugin_TAG {};
TraceCompact_ptr TraceCompact_create(void);
void trace_compact_init(TraceCompact_ptr self);
void trace_compact_deinit(TraceCompact_ptr self);

typedef struct TraceXmlDumper_TAG* TraceXmlDumper_ptr;
struct TraceXmlDumper_TAG : TracePlugin_TAG {
  bool embedded;
};
TraceXmlDumper_ptr TraceXmlDumper_create(bool embedded);
void trace_xml_dumper_init(TraceXmlDumper_ptr self, bool embedded);
void trace_xml_dumper_deinit(TraceXmlDumper_ptr self);

typedef struct TraceEmpty_TAG* TraceEmpty_ptr;
struct TraceEmpty_TAG : TracePlugin_TAG {};
TraceEmpty_ptr TraceEmpty_create(void);
void TraceEmpty_destroy(TraceEmpty_ptr self);

// Element names of the XML trace format.
enum TraceXmlTag {
  TRACE_XML_INVALID_TAG = -1,
  TRACE_XML_CNTX_TAG = 0,
  TRACE_XML_NODE_TAG = 1,
  TRACE_XML_STATE_TAG = 2,
  TRACE_XML_COMB_TAG = 3,
  TRACE_XML_INPUT_TAG = 4,
  TRACE_XML_VALUE_TAG = 5,
  TRACE_XML_LOOPS_TAG = 6,
  TRACE_XML_RIGIDFUNCTIONS_TAG = 7,
};
TraceXmlTag TraceXmlTag_from_string(const char* text);
const char* TraceXmlTag_to_string(TraceXmlTag tag);
