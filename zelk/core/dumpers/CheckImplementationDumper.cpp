/*
 * Reports the outcome of checking a component's contracts on its implementation, as text, as XML
 * or as both, depending on what the output manager has enabled. For each contract the calls go in
 * a fixed order: print_checking opens the Contract and CheckResult elements and starts the text
 * line, print_counterexample may add a trace inside them, and print_prop_status writes the verdict
 * and closes both. The functions in the anonymous namespace are installed as hooks of the base
 * dumper; two of them swap the default trace plug-in for the empty one and put it back.
 */
#include "zelk/core/dumpers/CheckImplementationDumper.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/dumpers/TraceZelk.h"
#include "zelk/core/ZelkEnvKeys.h"

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Copies the printed node and frees the C buffer, so nothing is left to release. Callers pass
// c_str() of the temporary result, which lives only until the end of that full expression; keep
// the string in a variable if it is needed longer.
std::string text(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

TarvoEnv_ptr env_of_d(CheckImplementationDumper_ptr d) { return d->base.env; }
ZelkOutputMgr_ptr out_of(CheckImplementationDumper_ptr d) { return d->base.output; }
xmlTextWriterPtr writer(CheckImplementationDumper_ptr d) { return ZelkOutputMgr_get_xml_writer(out_of(d)); }

// Leaves the Component element open so that the contracts nest inside it, and adds one to
// open_results to account for it. Without XML nothing is opened, so the count must stay as it is.
void begin_action(ZelkCheckDumper_ptr base, void* arg)
{
  if (!ZelkOutputMgr_has_xml(base->output)) return;
  xmlTextWriterPtr w = ZelkOutputMgr_get_xml_writer(base->output);
  xmlTextWriterStartElement(w, X("Component"));
  xmlTextWriterWriteAttribute(w, X("type"), X(text(base->env, (node_ptr)arg).c_str()));
  ++base->open_results;
}

// Engines that print counterexamples on their own print nothing while the
// check runs: the empty plug-in is the default, and the dumper prints the
// trace itself.
void set_plugin(ZelkCheckDumper_ptr base)
{
  TraceMgr_ptr traces = TraceMgr_of(base->env);
  const int empty = (int)(intptr_t)TarvoEnv_get_value(base->env, "etraceemptyindex");
  // The old default has to be read before the next line replaces it, or the restore would put the
  // empty plug-in back.
  base->saved_default_plugin = TraceMgr_get_default_plugin(traces);
  TraceMgr_set_default_plugin(traces, empty - 1);
}

void restore_plugin(ZelkCheckDumper_ptr base) { zelk_check_dumper_restore_saved_trace_plugin(base); }

// Plug-in indices are kept in the environment one higher than their real value: a stored 4 means
// plug-in 3.
int plugin_index(TarvoEnv_ptr env, const char* key) { return (int)(intptr_t)TarvoEnv_get_value(env, key) - 1; }

}  // namespace

CheckImplementationDumper_ptr CheckImplementationDumper_create(TarvoEnv_ptr env, ZelkOutputMgr_ptr output)
{
  auto self = static_cast<CheckImplementationDumper_ptr>(calloc(1, sizeof(CheckImplementationDumper_TAG)));
  zelk_check_dumper_init(&self->base, env, output);
  // The hooks are assigned after the base initialiser, so that nothing it sets can replace them.
  self->base.begin_action = begin_action;
  self->base.end_action = zelk_check_dumper_no_action_end;
  self->base.set_default_trace_plugin = set_plugin;
  self->base.restore_default_trace_plugin = restore_plugin;
  return self;
}

// The memory came from calloc, so it goes back through free, after the base inside it has been
// torn down.
void CheckImplementationDumper_destroy(CheckImplementationDumper_ptr self)
{
  zelk_check_dumper_deinit(&self->base);
  free(self);
}

void CheckImplementationDumper_begin(CheckImplementationDumper_ptr self, node_ptr component_name)
{
  ZelkCheckDumper_begin(&self->base, "zelk_check_implementation", component_name);
}

void CheckImplementationDumper_end(CheckImplementationDumper_ptr self) { ZelkCheckDumper_end(&self->base); }

// Opens two XML elements that only print_prop_status closes, so each call needs a matching one
// there, even when no counterexample is printed.
void CheckImplementationDumper_print_checking(CheckImplementationDumper_ptr self, ZelkContract_ptr contract,
                                              ZelkComponent_ptr component)
{
  TarvoEnv_ptr env = env_of_d(self);
  if (ZelkOutputMgr_has_xml(out_of(self))) {
    xmlTextWriterStartElement(writer(self), X("Contract"));
    xmlTextWriterWriteAttribute(writer(self), X("name"), X(text(env, ZelkContract_get_id(contract)).c_str()));
    xmlTextWriterStartElement(writer(self), X("CheckResult"));
    // libxml2 holds back the end of a start tag until content or an end tag follows. The raw write
    // completes the tag and the flush sends it out before any trace is written.
    xmlTextWriterWriteRaw(writer(self), X(""));
    xmlTextWriterFlush(writer(self));
  }
  if (ZelkOutputMgr_has_text(out_of(self))) {
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_output(streams, "\nChecking implementation of contract %s.%s ... ",
                           text(env, ZelkComponent_get_name(component)).c_str(),
                           text(env, ZelkContract_get_id(contract)).c_str());
    // The line has no newline yet, so it is flushed to be visible while the check runs; the
    // verdict is later added to the same line.
    StreamMgr_flush_streams(streams);
  }
}

void CheckImplementationDumper_print_counterexample(CheckImplementationDumper_ptr self, Prop_ptr prop)
{
  TarvoEnv_ptr env = env_of_d(self);
  if (!opt_counter_examples(OptsHandler_of(env)) || Prop_get_status(prop) != Prop_False) return;
  // The property numbers its traces from one: number 3 is index 2 here, and number 0 becomes -1,
  // which leads to the warning below.
  const int trace = Prop_get_trace(prop) - 1;
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (trace < 0) {
    StreamMgr_print_error(streams, "Warning: %s could not find a trace to print.\n", "zelk_check_implementation");
    return;
  }
  TraceMgr_ptr traces = TraceMgr_of(env);
  // In the document the trace goes inside the open CheckResult element: the
  // writer was flushed after its start tag, and the core's embedded XML
  // dumper writes into the same file.
  TraceOpt_ptr xml_opts = nullptr;
  if (ZelkOutputMgr_has_xml(out_of(self))) {
    xml_opts = TraceOpt_create(ZelkOutputMgr_get_stream_mgr(out_of(self)));
    TraceMgr_execute_plugin(traces, xml_opts, plugin_index(env, "env_trace_embedded_xml_dumper"), trace);
    // The trace does not pass through the XML writer, so its stream is flushed before the writer
    // goes on with the Value element and the end tags; otherwise they could reach the file in the
    // wrong order.
    OStream_flush(TraceOpt_output_stream(xml_opts));
  }
  // With both formats enabled the same trace is printed twice, once embedded in the document and
  // once as text.
  if (ZelkOutputMgr_has_text(out_of(self))) {
    StreamMgr_print_output(streams, "\nThe implementation violates the contract,\n");
    StreamMgr_print_output(streams, "as demonstrated by the following execution sequence:\n");
    TraceMgr_execute_plugin(traces, nullptr, plugin_index(env, "env_trace_explainer_changes_only"), trace);
  }
  if (xml_opts != nullptr) TraceOpt_destroy(xml_opts);
}

void CheckImplementationDumper_print_prop_status(CheckImplementationDumper_ptr self, Prop_ptr prop)
{
  const char* xml = nullptr;
  const char* line = nullptr;
  switch (Prop_get_status(prop)) {
    case Prop_True: xml = "OK", line = "[OK]\n"; break;
    case Prop_False: xml = "NOT_OK", line = "[NOT OK]\n"; break;
    // A property that is still unchecked after the run counts as holding up to the bound, not as
    // an error.
    case Prop_Unchecked: xml = "BOUND_OK", line = "[BOUNDED OK]\n"; break;
    default:
      fprintf(stdout, "Unexpected property status");
      UTILS_UNREACHABLE();
  }
  // Elements are closed innermost first. The last two ends belong to print_checking; without that
  // call they would close the enclosing elements instead.
  if (ZelkOutputMgr_has_xml(out_of(self))) {
    xmlTextWriterStartElement(writer(self), X("Value"));
    xmlTextWriterWriteAttribute(writer(self), X("value"), X(xml));
    xmlTextWriterEndElement(writer(self));
    xmlTextWriterEndElement(writer(self));  // CheckResult
    xmlTextWriterEndElement(writer(self));  // Contract
  }
  if (ZelkOutputMgr_has_text(out_of(self))) StreamMgr_print_output_text(StreamMgr_of(env_of_d(self)), line);
}
