// Contract trace plug-ins. Symbols never printed: the hybrid event symbol,
// symbols the trace options hide, and, among state ports, the events of
// the trace (they are shown as transition events).
#include "zelk/core/dumpers/TraceZelk.h"

#include <cstdlib>
#include <string>

#include "dravin/core/utils/dravinUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/ZelkEnvKeys.h"

// Objects of this type come from ALLOC and end in free, so no constructor or destructor runs: a
// new field must be plain data and must be set in trace_zelk_init.
struct TraceZelk_TAG : TracePlugin_TAG {
  bool changes_only;
};

// The writer is borrowed: it is neither opened nor closed here, and it is null until
// TraceZelkXml_set_writer supplies one. The id in last_trace is that of the trace dumped most
// recently, or -1 before the first.
struct TraceZelkXml_TAG : TracePlugin_TAG {
  xmlTextWriterPtr writer;
  int last_trace;
};

namespace {

TarvoEnv_ptr env_of_trace(Trace_ptr trace) { return EnvObject_get_environment(ENV_OBJECT(trace)); }

bool printable(TracePlugin_ptr self, node_ptr symbol)
{
  TarvoEnv_ptr env = env_of_trace(self->trace);
  if (Zelk_get_atom_from_symbol(symbol) == dravin_utils_get_event_symbol(env)) return false;
  return trace_plugin_is_visible_symbol(self, symbol);
}

struct Masks {
  TraceSectionMask transition;
  TraceSectionMask state;
};

Masks masks_of(TraceOpt_ptr opt)
{
  // Without defines each section is limited to one variable group; with them both masks change
  // together. The text and XML dumps share this choice.
  const bool defines = TraceOpt_show_defines(opt);
  return {defines ? (TraceSectionMask)2024 : TRACE_ITER_I_VARS, defines ? (TraceSectionMask)20 : TRACE_ITER_S_VARS};
}

// State of one text dump. In changes-only mode the table last maps a symbol to the value recorded
// for it most recently, and the transition and state sections share that one table.
struct TextAction {
  TraceZelk_ptr self;
  OStream_ptr out;
  hash_ptr last;
  Logger_ptr logger;
  MasterPrinter_ptr printer;
  bool log;

  void note(const char* where, node_ptr s)
  {
    if (!log) return;
    Logger_log(logger, "%s: ", where);
    Logger_nlog(logger, printer, "Considering symbol %N\n", s);
  }
  // Whether the assignment is printed (and remembered, in changes-only mode).
  bool keep(const char* where, node_ptr s, node_ptr v)
  {
    note(where, s);
    if (!printable(self, s)) {
      if (log) Logger_log(logger, "Skipped because not visible\n");
      return false;
    }
    if (self->changes_only) {
      // Values are compared as node pointers. For a symbol whose values are node A, A again, then
      // B, the second A is dropped and B replaces the entry before it is printed. Hidden symbols
      // have returned already and never enter the table.
      if ((node_ptr)find_assoc(last, s) == v) {
        if (log) Logger_log(logger, "Skipped because not changed\n");
        return false;
      }
      insert_assoc(last, s, v);
    }
    return true;
  }
};

int trace_zelk_action(const TracePlugin_ptr plugin)
{
  auto self = (TraceZelk_ptr)plugin;
  Trace_ptr trace = plugin->trace;
  TraceOpt_ptr opt = plugin->opt;
  TarvoEnv_ptr env = env_of_trace(trace);
  // A trace asked for while an engine runs with its output detached still
  // reaches the user: standard output goes on the options' stream, and on
  // the environment's while that one has none, until the trace is printed.
  OStream_ptr out = TraceOpt_output_stream(opt);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // Both facts are recorded before anything is changed, so that the end of the function undoes
  // just the redirections made here. The environment's stream is touched only if the options'
  // stream had none either.
  const bool attached = OStream_get_stream(out) == nullptr;
  const bool env_attached = attached && StreamMgr_get_output_stream(streams) == nullptr;
  if (env_attached) StreamMgr_set_output_stream(streams, stdout);
  if (attached) OStream_set_stream(out, stdout);
  const int id = Trace_get_id(trace);
  const Masks m = masks_of(opt);
  TraceIter step, stop;
  unsigned first_no;
  trace_plugin_get_range(plugin, &step, &first_no, &stop);
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  // The initialisers follow the field order of TextAction. Logging needs both a logger and
  // verbosity level 3 or more; with no logger the level is not even queried.
  TextAction a{self, out, new_assoc(), logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
               logger != nullptr && opt_verbose_level_ge(OptsHandler_of(env), 3)};

  OStream_printf(out, "\nTrace Description: %s \n", Trace_get_desc(trace));
  OStream_printf(out, "Trace Type: %s \n", TraceType_to_string(env, Trace_get_type(trace)));
  OStream_inc_indent_size(out);

  // Parameters: rigid values, then the frozen variables of the first step.
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(trace);
  bool header = false;
  // Prints the heading on first use, so a trace without parameters has none. A rigid value
  // triggers it even if that value is then hidden, while a frozen variable triggers it only when
  // printable.
  auto param_header = [&] {
    if (!header) OStream_printf(out, "-> Parameters: %d <-\n", id);
    header = true;
  };
  if (NodeList_get_length(rigid) > 0) param_header();
  NODE_LIST_FOREACH(rigid, rit)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(rigid, rit);
    // Parameters bypass keep, so they are neither filtered by change nor entered in its table.
    if (printable(plugin, car(eq))) TracePlugin_print_assignment(plugin, car(eq), cdr(eq));
  }
  NodeList_destroy(rigid);
  if (step != nullptr) {
    TraceStepIter it;
    node_ptr s, v;
    TRACE_STEP_FOREACH(trace, step, TRACE_ITER_F_VARS, it, s, v)
    {
      if (!printable(plugin, s)) continue;
      param_header();
      TracePlugin_print_assignment(plugin, s, v);
    }
  }
  OStream_printf(out, "\n");

  // Remembered because step advances in the loop; the first step shown gets no transition section,
  // as the step before it is not part of the output.
  const TraceIter first = step;
  // A start of 0 counts as 1: with from_here 3 the steps are labelled 3, 4, 5, and with 0 they are
  // labelled 1, 2, 3.
  unsigned n = TraceOpt_from_here(opt) != 0 ? TraceOpt_from_here(opt) : 1;
  for (; step != nullptr && step != stop; step = TraceIter_get_next(step), ++n) {
    // Defines have to be evaluated before the loops below walk the values of the step.
    if (TraceOpt_show_defines(opt)) trace_step_evaluate_defines(trace, step);
    if (step != first) {
      bool events = false;
      TraceStepIter it;
      node_ptr s, v;
      TRACE_STEP_FOREACH(trace, step, m.transition, it, s, v)
      {
        // The heading depends on an assignment being visited, not on its being printed, so
        // changes-only mode can leave it with no lines under it.
        if (!events) OStream_printf(out, "-> Transition Events: %d.%u <-\n", id, n);
        events = true;
        if (a.keep("trace_zelk_print_transition_section", s, v)) TracePlugin_print_assignment(plugin, s, v);
      }
      if (events) OStream_printf(out, "\n");
    }
    if (Trace_step_is_loopback(trace, step)) OStream_printf(out, "-- Loop starts here\n");
    OStream_printf(out, "-> State Ports: %d.%u <-\n", id, n);
    TraceStepIter it;
    node_ptr s, v;
    TRACE_STEP_FOREACH(trace, step, m.state, it, s, v)
    {
      // An event port is dropped before keep, so it leaves no entry in the table. Symbols that are
      // not printable skip the event test and go on to keep, which rejects them and logs why when
      // logging is on.
      if (printable(plugin, s) && ZelkEvent_is_trace_symbol_event(trace, s)) continue;
      if (a.keep("trace_zelk_print_state_section", s, v)) TracePlugin_print_assignment(plugin, s, v);
    }
    OStream_printf(out, "\n");
  }
  OStream_dec_indent_size(out);
  free_assoc(a.last);
  if (attached) OStream_set_stream(out, nullptr);
  if (env_attached) StreamMgr_reset_output_stream(streams);
  return 0;
}

void trace_zelk_finalize(Object_ptr object, void*)
{
  trace_plugin_deinit(TRACE_PLUGIN(object));
  free(object);
}

/* ------------------------------------------------------------------ XML */

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = Zelk_sprint(env, n);
  std::string out = s != nullptr ? s : "";
  free(s);
  return out;
}

void trace_zelk_xml_print_assignment(const TracePlugin_ptr plugin, node_ptr symb, node_ptr val)
{
  auto self = (TraceZelkXml_ptr)plugin;
  TarvoEnv_ptr env = env_of_trace(plugin->trace);
  auto x = [](const char* s) { return (const xmlChar*)s; };
  xmlTextWriterStartElement(self->writer, x("Assignment"));
  // Passing the printed expressions as attributes lets libxml2 escape characters such as
  // ampersands and angle brackets.
  xmlTextWriterWriteAttribute(self->writer, x("variable"), x(printed(env, symb).c_str()));
  xmlTextWriterWriteAttribute(self->writer, x("value"), x(printed(env, val).c_str()));
  xmlTextWriterEndElement(self->writer);
}

int trace_zelk_xml_action(const TracePlugin_ptr plugin)
{
  auto self = (TraceZelkXml_ptr)plugin;
  Trace_ptr trace = plugin->trace;
  TraceOpt_ptr opt = plugin->opt;
  TarvoEnv_ptr env = env_of_trace(trace);
  // The writer must have been set before the plug-in runs; the trace becomes a child of whatever
  // element is open at that moment. Unlike the text dump, this one has no changes-only mode and
  // repeats unchanged values in each state.
  xmlTextWriterPtr w = self->writer;
  auto x = [](const char* s) { return (const xmlChar*)s; };
  const Masks m = masks_of(opt);
  TraceIter step, stop;
  unsigned first_no;
  trace_plugin_get_range(plugin, &step, &first_no, &stop);

  self->last_trace = Trace_get_id(trace);
  xmlTextWriterStartElement(w, x("Trace"));
  xmlTextWriterWriteAttribute(w, x("description"), x(Trace_get_desc(trace)));
  xmlTextWriterWriteAttribute(w, x("type"), x(TraceType_to_string(env, Trace_get_type(trace))));
  xmlTextWriterWriteFormatAttribute(w, x("id"), "%d", Trace_get_id(trace));

  NodeList_ptr rigid = Trace_rigidfunctions_get_values(trace);
  bool open = false;
  auto open_params = [&] {
    if (open) return;
    xmlTextWriterStartElement(w, x("Section"));
    xmlTextWriterWriteAttribute(w, x("name"), x("Parameters"));
    open = true;
  };
  if (NodeList_get_length(rigid) > 0) open_params();
  NODE_LIST_FOREACH(rigid, rit)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(rigid, rit);
    if (printable(plugin, car(eq))) trace_zelk_xml_print_assignment(plugin, car(eq), cdr(eq));
  }
  NodeList_destroy(rigid);
  if (step != nullptr) {
    TraceStepIter it;
    node_ptr s, v;
    TRACE_STEP_FOREACH(trace, step, TRACE_ITER_F_VARS, it, s, v)
    {
      if (!printable(plugin, s)) continue;
      open_params();
      trace_zelk_xml_print_assignment(plugin, s, v);
    }
  }
  // Closing is conditional because the writer ends the innermost element: with no section opened,
  // this call would end Trace instead. The transition section below is guarded for the same
  // reason, as it would end State.
  if (open) xmlTextWriterEndElement(w);

  const TraceIter first = step;
  unsigned n = TraceOpt_from_here(opt) != 0 ? TraceOpt_from_here(opt) : 1;
  for (; step != nullptr && step != stop; step = TraceIter_get_next(step), ++n) {
    if (TraceOpt_show_defines(opt)) trace_step_evaluate_defines(trace, step);
    xmlTextWriterStartElement(w, x("State"));
    xmlTextWriterWriteFormatAttribute(w, x("id"), "%u", n);
    xmlTextWriterWriteAttribute(w, x("startLoop"), x(Trace_step_is_loopback(trace, step) ? "true" : "false"));
    if (step != first) {
      bool section = false;
      TraceStepIter it;
      node_ptr s, v;
      TRACE_STEP_FOREACH(trace, step, m.transition, it, s, v)
      {
        if (!section) {
          xmlTextWriterStartElement(w, x("Section"));
          xmlTextWriterWriteAttribute(w, x("name"), x("Transition Events"));
          section = true;
        }
        if (printable(plugin, s)) trace_zelk_xml_print_assignment(plugin, s, v);
      }
      if (section) xmlTextWriterEndElement(w);
    }
    xmlTextWriterStartElement(w, x("Section"));
    xmlTextWriterWriteAttribute(w, x("name"), x("State Ports"));
    TraceStepIter it;
    node_ptr s, v;
    TRACE_STEP_FOREACH(trace, step, m.state, it, s, v)
    {
      if (printable(plugin, s) && !ZelkEvent_is_trace_symbol_event(trace, s)) trace_zelk_xml_print_assignment(plugin, s, v);
    }
    xmlTextWriterEndElement(w);  // Section
    xmlTextWriterEndElement(w);  // State
  }
  xmlTextWriterEndElement(w);  // Trace
  return 0;
}

// Drops the writer pointer without closing the writer, whose lifetime is handled elsewhere; the
// base part is then taken down before its memory is freed.
void trace_zelk_xml_finalize(Object_ptr object, void*)
{
  ((TraceZelkXml_ptr)object)->writer = nullptr;
  trace_plugin_deinit(TRACE_PLUGIN(object));
  free(object);
}

// The base plug-in with the description, the flag and the two overridden
// operations.
void trace_zelk_init(TraceZelk_ptr self, bool changes_only)
{
  trace_plugin_init(self, changes_only ? "ZELK TRACE EXPLAINER - shows changes only"
                                       : "ZELK TRACE EXPLAINER - shows all variables");
  self->changes_only = changes_only;
  // The slots are filled after trace_plugin_init, so that the base setup cannot replace them.
  self->finalize = trace_zelk_finalize;
  self->action = trace_zelk_action;
}

}  // namespace

TraceZelk_ptr TraceZelk_create(bool changes_only)
{
  auto self = ALLOC(TraceZelk_TAG, 1);
  trace_zelk_init(self, changes_only);
  return self;
}

void TraceZelk_destroy(TraceZelk_ptr self) { Object_destroy(OBJECT(self), nullptr); }

TraceZelkXml_ptr TraceZelkXml_create(void)
{
  auto self = ALLOC(TraceZelkXml_TAG, 1);
  trace_plugin_init(self, "ZELK TRACE XML DUMP PLUGIN");
  self->writer = nullptr;
  self->last_trace = -1;
  self->finalize = trace_zelk_xml_finalize;
  self->action = trace_zelk_xml_action;
  // The action calls the same function directly; the slot makes code that prints through the
  // plug-in interface produce Assignment elements too.
  self->print_assignment = trace_zelk_xml_print_assignment;
  return self;
}

void TraceZelkXml_destroy(TraceZelkXml_ptr self) { Object_destroy(OBJECT(self), nullptr); }
// Stores the pointer without taking ownership. Null detaches the plug-in, as restore_plugin in the
// validation dumper does after a check, so a writer must be set again before the next dump.
void TraceZelkXml_set_writer(TraceZelkXml_ptr self, xmlTextWriterPtr writer) { self->writer = writer; }
xmlTextWriterPtr TraceZelkXml_get_writer(const TraceZelkXml_ptr self) { return self->writer; }
int TraceZelkXml_get_last_trace_id(const TraceZelkXml_ptr self) { return self->last_trace; }
