// The XML trace format writer (whole document or embeddable element), the
// element names of the format, and the plug-in that prints nothing.
//
// A node element holds the state of step n followed by the combinatorial
// and input elements of step n + 1 (the transition out of state n); the
// last node holds only a state.
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerBase.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/utils.h"

namespace {

// The table is indexed directly by TraceXmlTag, so its order must follow the enumerators, and
// TraceXmlTag_from_string walks it from 0 to TRACE_XML_RIGIDFUNCTIONS_TAG. Index 0 is the root
// element. A tag added to the enum needs its name at the same position here.
const char* const kTagNames[] = {"counter-example", "node", "state", "combinatorial",
                                 "input", "value", "loops", "rigid-functions"};

// Writes text with the format's replacements.
void write_escaped(OStream_ptr out, const char* text) {
  // The text is built in full and then passed as a %s argument, so a percent sign in a symbol or
  // description is never taken for a format directive.
  std::string r;
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char c = (unsigned char)*p;
    // Codes 9 to 33 become three-digit decimal references: a space (32) is written with the number
    // 032, a tab with 009. Tabs and line breaks written this way survive the normalisation an XML
    // reader applies to attributes. The six characters and the terminator fit the 8-byte buffer.
    if (c >= 9 && c <= 33) {
      char buf[8];
      snprintf(buf, sizeof(buf), "&#%03d;", c);
      r += buf;
      continue;
    }
    switch (c) {
      case '"': r += "&quot;"; break;
      case '&': r += "&amp;"; break;
      case '\'': r += "&apos;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      default: r += (char)c;
    }
  }
  OStream_printf(out, "%s", r.c_str());
}

void xml_print_symbol(const TracePlugin_ptr self, node_ptr symbol) {
  // With an anonymizer set, the mapped expression is printed in place of the symbol, so the real
  // name does not reach the output from here.
  node_ptr n = self->anonymizer != nullptr ? NodeAnonymizerBase_map_expr(self->anonymizer, symbol) : symbol;
  MasterPrinter_ptr printer =
      (MasterPrinter_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self->trace)), ENV_WFF_PRINTER);
  // The string from sprint_node is freed here. A null result is written as empty text because
  // write_escaped dereferences its argument at once; free accepts null.
  char* s = sprint_node(printer, n);
  write_escaped(TraceOpt_output_stream(self->opt), s != nullptr ? s : "");
  free(s);
}

void xml_print_assignment(const TracePlugin_ptr self, node_ptr symb, node_ptr val) {
  OStream_ptr out = TraceOpt_output_stream(self->opt);
  // The tag is left open inside the quotes so that the symbol becomes the attribute's value. This
  // needs a symbol printer that escapes quotes, as xml_print_symbol does.
  OStream_printf(out, "\t\t\t<%s variable=\"", kTagNames[TRACE_XML_VALUE_TAG]);
  TracePlugin_print_symbol(self, symb);
  OStream_printf(out, "\">");
  TracePlugin_print_list(self, val);
  OStream_printf(out, "</%s>\n", kTagNames[TRACE_XML_VALUE_TAG]);
}

void xml_print_trace_info(const TracePlugin_ptr self) {
  Trace_ptr trace = self->trace;
  OStream_ptr out = TraceOpt_output_stream(self->opt);
  // An XML declaration may stand only at the very start of a document, so an element meant for
  // embedding goes without it. The cast requires self to be a TraceXmlDumper.
  if (!((TraceXmlDumper_ptr)self)->embedded) OStream_printf(out, "%s\n", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  // Only a registered trace gets an id attribute. The root element opened here stays open;
  // xml_action closes it after the loops element.
  if (Trace_is_registered(trace)) {
    OStream_printf(out, "<%s type=\"%d\" id=\"%d\" desc=\"", kTagNames[0], (int)Trace_get_type(trace),
                   Trace_get_id(trace));
  } else {
    OStream_printf(out, "<%s type=\"%d\" desc=\"", kTagNames[0], (int)Trace_get_type(trace));
  }
  write_escaped(out, Trace_get_desc(trace));
  OStream_printf(out, "\" >\n");
}

// The visible assigned symbols of a mask at a step.
std::vector<std::pair<node_ptr, node_ptr>> visible_assignments(const TracePlugin_ptr self, TraceIter step,
                                                               TraceSectionMask mask) {
  std::vector<std::pair<node_ptr, node_ptr>> out;
  // A zero mask asks for no section. xml_action passes it for the combinatorial part when defines
  // are switched off.
  if (mask == 0) return out;
  TraceStepIter it;
  node_ptr s, v;
  TRACE_STEP_FOREACH(self->trace, step, mask, it, s, v) {
    if (trace_plugin_is_visible_symbol(self, s)) out.emplace_back(s, v);
  }
  return out;
}

void write_section(const TracePlugin_ptr self, TraceXmlTag tag, unsigned n,
                   const std::vector<std::pair<node_ptr, node_ptr>>& values) {
  OStream_ptr out = TraceOpt_output_stream(self->opt);
  // The section is written even when values is empty. xml_action tests for that before the
  // combinatorial and input sections but not before the state, so each node gets a state element.
  OStream_printf(out, "\t\t<%s id=\"%u\">\n", kTagNames[tag], n);
  for (const auto& sv : values) TracePlugin_print_assignment(self, sv.first, sv.second);
  OStream_printf(out, "\t\t</%s>\n", kTagNames[tag]);
}

int xml_action(const TracePlugin_ptr self) {
  Trace_ptr trace = self->trace;
  OStream_ptr out = TraceOpt_output_stream(self->opt);
  const bool defines = TraceOpt_show_defines(self->opt);
  TracePlugin_print_trace_info(self);
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(trace);
  if (!NodeList_is_empty(rigid)) {
    OStream_printf(out, "\t<%s>\n", kTagNames[TRACE_XML_RIGIDFUNCTIONS_TAG]);
    NODE_LIST_FOREACH(rigid, it) {
      node_ptr eq = (node_ptr)NodeList_get_elem_at(rigid, it);
      OStream_printf(out, "\t\t<%s function=\"", kTagNames[TRACE_XML_VALUE_TAG]);
      // Each element of the rigid list is a pair: car is the function symbol, cdr its value. The
      // list itself is destroyed after the loop.
      TracePlugin_print_symbol(self, car(eq));
      OStream_printf(out, "\">");
      TracePlugin_print_list(self, cdr(eq));
      OStream_printf(out, "</%s>\n", kTagNames[TRACE_XML_VALUE_TAG]);
    }
    OStream_printf(out, "\t</%s>\n", kTagNames[TRACE_XML_RIGIDFUNCTIONS_TAG]);
  }
  NodeList_destroy(rigid);
  std::vector<unsigned> loops;
  TraceIter step, stop, first;
  unsigned n;
  trace_plugin_get_range(self, &step, &n, &stop);
  first = step;
  // The stop step is excluded. The transition into step n is written before the previous node is
  // closed: with steps 1 to 3, inputs 2 go into node 1, then node 1 closes and node 2 opens with
  // state 2. The last node is closed after the loop.
  for (; step != stop && step != nullptr; step = TraceIter_get_next(step), ++n) {
    // Defines are evaluated before the sections are collected, since visible_assignments reads the
    // values the step holds at that moment.
    if (defines) trace_step_evaluate_defines(trace, step);
    if (Trace_step_is_loopback(trace, step)) loops.push_back(n);
    auto comb = visible_assignments(self, step, defines ? TRACE_ITER_COMBINATORIAL : 0);
    if (!comb.empty()) write_section(self, TRACE_XML_COMB_TAG, n, comb);
    auto inputs = visible_assignments(self, step, defines ? TRACE_ITER_I_SYMBOLS : TRACE_ITER_I_VARS);
    if (!inputs.empty()) write_section(self, TRACE_XML_INPUT_TAG, n, inputs);
    if (step != first) OStream_printf(out, "\t</%s>\n", kTagNames[TRACE_XML_NODE_TAG]);
    if (n > 1) TracePlugin_print_transition(self, n);
    OStream_printf(out, "\t<%s>\n", kTagNames[TRACE_XML_NODE_TAG]);
    write_section(self, TRACE_XML_STATE_TAG, n,
                  visible_assignments(self, step, defines ? TRACE_ITER_SF_SYMBOLS : TRACE_ITER_SF_VARS));
  }
  OStream_printf(out, "\t</%s>\n", kTagNames[TRACE_XML_NODE_TAG]);
  OStream_printf(out, "\t<%s> ", kTagNames[TRACE_XML_LOOPS_TAG]);
  // Each number is followed by a space and the comma comes before the next one, so loopbacks at 2
  // and 5 print as "2 ,5 ". The element is written even with no loopback.
  for (size_t k = 0; k < loops.size(); ++k) {
    if (k > 0) OStream_printf(out, ",");
    OStream_printf(out, "%u ", loops[k]);
  }
  OStream_printf(out, "</%s>\n", kTagNames[TRACE_XML_LOOPS_TAG]);
  OStream_printf(out, "</%s>\n", kTagNames[0]);
  return 0;
}

int empty_action(const TracePlugin_ptr) { return 0; }

void plain_finalize(Object_ptr object, void*) {
  trace_plugin_deinit(TRACE_PLUGIN(object));
  MMfree(object);
}

void dumper_finalize(Object_ptr object, void*) {
  trace_xml_dumper_deinit((TraceXmlDumper_ptr)object);
  MMfree(object);
}

}  // namespace

void trace_xml_dumper_init(TraceXmlDumper_ptr self, bool embedded) {
  // The base initialisation runs first so that it cannot overwrite the function pointers set
  // below. Pointers not set here stay as trace_plugin_init leaves them.
  trace_plugin_init(self, embedded ? "TRACE XML EMBEDDED DUMP PLUGIN - an xml element"
                                   : "TRACE XML DUMP PLUGIN - an xml document");
  self->embedded = embedded;
  self->finalize = dumper_finalize;
  self->action = xml_action;
  self->print_symbol = xml_print_symbol;
  self->print_trace_info = xml_print_trace_info;
  self->print_assignment = xml_print_assignment;
}

// This releases only what the base holds; the memory of the object itself is freed in
// dumper_finalize.
void trace_xml_dumper_deinit(TraceXmlDumper_ptr self) { trace_plugin_deinit(self); }

TraceXmlDumper_ptr TraceXmlDumper_create(bool embedded) {
  TraceXmlDumper_ptr self = ALLOC(TraceXmlDumper_TAG, 1);
  trace_xml_dumper_init(self, embedded);
  return self;
}

TraceEmpty_ptr TraceEmpty_create(void) {
  TraceEmpty_ptr self = ALLOC(TraceEmpty_TAG, 1);
  trace_plugin_init(self, "Empty Trace Plugin");
  self->finalize = plain_finalize;
  self->action = empty_action;
  return self;
}

void TraceEmpty_destroy(TraceEmpty_ptr self) { TracePlugin_destroy(self); }

TraceXmlTag TraceXmlTag_from_string(const char* text) {
  const size_t len = strlen(text);
  for (int k = 0; k <= TRACE_XML_RIGIDFUNCTIONS_TAG; ++k) {
    // Counting the tag's terminator makes longer text fail: "nodes" against "node" compares five
    // characters and differs at the last one.
    const size_t n = std::min(len, strlen(kTagNames[k]) + 1);
    if (strncmp(text, kTagNames[k], n) == 0) return (TraceXmlTag)k;
  }
  return TRACE_XML_INVALID_TAG;
}

const char* TraceXmlTag_to_string(TraceXmlTag tag) {
  // The range is tested before the table is indexed, so TRACE_XML_INVALID_TAG must lie outside the
  // two bounds.
  if (tag < TRACE_XML_CNTX_TAG || tag > TRACE_XML_RIGIDFUNCTIONS_TAG) UTILS_UNREACHABLE();
  return kTagNames[tag];
}
