/*
 * Reports verdicts on validation properties as text lines, as elements of an XML document, or as
 * both, depending on the output format. In XML, CheckValidationPropDumper_print_property opens
 * ValidationProp and CheckResult, CheckValidationPropDumper_print_result closes the inner one
 * after the verdict, and CheckValidationPropDumper_end_result closes the outer one, so the three
 * must run in that order; unsat core elements belong between the last two. Elements stay open
 * across calls, which makes the nesting of the shared writer part of the state. Two functions
 * stored in the base dumper's slots switch the default trace plug-in and put the saved one back.
 */
#include "zelk/core/dumpers/CheckValidationPropDumper.h"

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
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/dumpers/TraceZelk.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/ZelkEnvKeys.h"

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

using Dumper = CheckValidationPropDumper_ptr;

TarvoEnv_ptr env_of_d(Dumper d) { return d->base.env; }
ZelkOutputMgr_ptr out_of(Dumper d) { return d->base.output; }
StreamMgr_ptr streams_of(Dumper d) { return StreamMgr_of(env_of_d(d)); }
xmlTextWriterPtr writer(Dumper d) { return ZelkOutputMgr_get_xml_writer(out_of(d)); }
int format_of(Dumper d)
{
  const int f = ZelkOutputMgr_get_format(out_of(d));
  if (f != ZELK_OUTPUT_TEXT && f != ZELK_OUTPUT_XML && f != ZELK_OUTPUT_XML_NO_TEXT) UTILS_UNREACHABLE();
  return f;
}
// True for both XML formats, including the one that prints text as well, so a true result does not
// rule out text output.
bool xml(Dumper d) { return format_of(d) != ZELK_OUTPUT_TEXT; }

std::string text(Dumper d, node_ptr n)
{
  // The printed string is copied and then freed, and a null one becomes an empty string, so
  // callers have nothing to release.
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env_of_d(d), ENV_WFF_PRINTER);
  char* s = sprint_node(printer, n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// The environment holds an index plus one, which keeps index 0 distinct from a null value: a
// stored 3 gives 2, and null gives -1.
int plugin_index(TarvoEnv_ptr env, const char* key) { return (int)(intptr_t)TarvoEnv_get_value(env, key) - 1; }

TraceZelkXml_ptr xml_plugin(TarvoEnv_ptr env)
{
  return reinterpret_cast<TraceZelkXml_ptr>(
      TraceMgr_get_plugin_at_index(TraceMgr_of(env), plugin_index(env, ZELK_ENV_TRACE_XML_PLUGIN)));
}

void set_plugin(ZelkCheckDumper_ptr base)
{
  auto d = reinterpret_cast<Dumper>(base);
  TarvoEnv_ptr env = base->env;
  TraceMgr_ptr traces = TraceMgr_of(env);
  // The current default must be saved before it is replaced below, since restore_plugin relies on
  // it.
  base->saved_default_plugin = TraceMgr_get_default_plugin(traces);
  int index;
  if (!xml(d)) {
    index = plugin_index(env, ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN);
  } else if (!d->whole_arch) {
    // The engine's traces go through this plug-in into the open CheckResult element, so it needs
    // the document's writer before it becomes the default.
    TraceZelkXml_set_writer(xml_plugin(env), writer(d));
    index = plugin_index(env, ZELK_ENV_TRACE_XML_PLUGIN);
  } else {
    index = plugin_index(env, "etraceemptyindex");
  }
  TraceMgr_set_default_plugin(traces, index);
}

void restore_plugin(ZelkCheckDumper_ptr base)
{
  auto d = reinterpret_cast<Dumper>(base);
  // Mirrors the condition in set_plugin: whole_arch and the format must not change between the two
  // calls, or the XML plug-in would keep its writer after the check.
  if (xml(d) && !d->whole_arch) TraceZelkXml_set_writer(xml_plugin(base->env), nullptr);
  zelk_check_dumper_restore_saved_trace_plugin(base);
  base->saved_default_plugin = -1;
}

const char* type_name(int kind)
{
  switch (kind) {
    case ZELK_VALIDATION_CONSISTENCY: return "Consistency";
    case ZELK_VALIDATION_POSSIBILITY: return "Possibility";
    case ZELK_VALIDATION_ENTAILMENT: return "Entailment";
    default: UTILS_UNREACHABLE();
  }
}

const char* xml_value(int kind, int code)
{
  // The unknown code is taken first because it means the same for all three kinds. After that 0
  // reads differently: it gives OK for consistency and entailment but NOT_OK for possibility,
  // while a possibility code of 5 gives OK and an entailment code of 5 gives NOT_OK.
  if (code == -1) return "UNKNOWN";
  switch (kind) {
    case ZELK_VALIDATION_CONSISTENCY: return code == 0 ? "OK" : "NOT_OK";
    case ZELK_VALIDATION_POSSIBILITY: return code == 0 ? "NOT_OK" : "OK";
    case ZELK_VALIDATION_ENTAILMENT: return code == 0 ? "OK" : "NOT_OK";
    default: UTILS_UNREACHABLE();
  }
}

// The core property stored for the validation property: that of the newest
// property of its name, the one its check records on (see
// ZelkSpec_update_property); none when it was never entered.
Prop_ptr stored_prop(TarvoEnv_ptr env, ZelkValidationProp_ptr vprop)
{
  ZelkPropDbAccessor_ptr dba = ZelkPropDb_of(env);
  if (dba == nullptr) return nullptr;
  node_ptr name = ZelkNode_concat_contexts(env, nullptr, ZelkValidationProp_get_global_id(vprop, env));
  ZelkProp_ptr p = ZelkPropDbAccessor_get_last_by_name(dba, name);
  return p != nullptr ? ZelkProp_get_prop(p) : nullptr;
}

}  // namespace

CheckValidationPropDumper_ptr CheckValidationPropDumper_create(TarvoEnv_ptr env, ZelkOutputMgr_ptr manager,
                                                               bool unsat_cores, bool whole_arch)
{
  auto self = new CheckValidationPropDumper_TAG{};
  zelk_check_dumper_init(&self->base, env, manager);
  // The slots are assigned after zelk_check_dumper_init, so that the base setup cannot overwrite
  // them.
  self->base.set_default_trace_plugin = set_plugin;
  self->base.restore_default_trace_plugin = restore_plugin;
  self->unsat_cores = unsat_cores;
  self->whole_arch = whole_arch;
  return self;
}

void CheckValidationPropDumper_destroy(CheckValidationPropDumper_ptr self)
{
  zelk_check_dumper_deinit(&self->base);
  delete self;
}

void CheckValidationPropDumper_begin(CheckValidationPropDumper_ptr self)
{
  ZelkCheckDumper_begin(&self->base, "zelk_check_validation_prop", nullptr);
  self->has_begun = true;
}

void CheckValidationPropDumper_end(CheckValidationPropDumper_ptr self)
{
  ZelkCheckDumper_end(&self->base);
  self->has_begun = false;
}

bool CheckValidationPropDumper_has_begun(const CheckValidationPropDumper_ptr self) { return self->has_begun; }
void CheckValidationPropDumper_set_check_whole_arch(CheckValidationPropDumper_ptr self) { self->whole_arch = true; }
void CheckValidationPropDumper_unset_check_whole_arch(CheckValidationPropDumper_ptr self) { self->whole_arch = false; }
void CheckValidationPropDumper_set_comp_consistency_check(CheckValidationPropDumper_ptr self)
{
  self->comp_consistency = true;
}

void CheckValidationPropDumper_print_property(CheckValidationPropDumper_ptr self, node_ptr name,
                                              ZelkValidationProp_ptr vprop)
{
  if (!xml(self)) return;
  xmlTextWriterPtr w = writer(self);
  xmlTextWriterStartElement(w, X("ValidationProp"));
  // The temporary string lives until the end of the full expression, so the pointer from c_str
  // stays valid for the whole call.
  xmlTextWriterWriteAttribute(w, X("name"), X(text(self, name).c_str()));
  xmlTextWriterWriteAttribute(w, X("type"), X(type_name(ZelkValidationProp_get_validation_type(vprop))));
  xmlTextWriterStartElement(w, X("CheckResult"));
  // Closes the start tag, so that trace elements written by the engine's
  // plug-in land inside it.
  xmlTextWriterWriteRaw(w, X(""));
  xmlTextWriterFlush(w);
}

void CheckValidationPropDumper_print_result(CheckValidationPropDumper_ptr self, int code, node_ptr name,
                                            ZelkValidationProp_ptr vprop)
{
  TarvoEnv_ptr env = env_of_d(self);
  const int kind = ZelkValidationProp_get_validation_type(vprop);
  const int format = format_of(self);
  Prop_ptr stored = stored_prop(env, vprop);
  // A consistency code carries no trace number, so the number comes from the stored property, with
  // 0 standing for none.
  const int stored_trace = stored != nullptr ? Prop_get_trace(stored) : 0;
  // Cleared for each result, so that a flag left from an earlier one cannot make
  // CheckValidationPropDumper_end_result close one element too many.
  self->unsat_cores_open = false;
  // Number of the trace to echo, or 0 for none: consistency with code 0 and stored trace 4 gives
  // 4, possibility with code 7 gives 7, entailment with code 0 or -1 gives 0.
  const int shown = kind == ZELK_VALIDATION_CONSISTENCY ? (code == 0 ? stored_trace : 0) : (code > 0 ? code : 0);
  if (format != ZELK_OUTPUT_TEXT) {
    xmlTextWriterPtr w = writer(self);
    const bool answered = (kind == ZELK_VALIDATION_CONSISTENCY && code == 0) ||
                          (kind != ZELK_VALIDATION_CONSISTENCY && code > 0);
    if (self->whole_arch) {
      // The engine printed nothing during an architecture-context check:
      // the witness or counterexample goes in before the verdict, written by
      // the core's embedded XML dumper into the document's file (the writer
      // was flushed when the check result was opened).
      if (answered) {
        TraceOpt_ptr opts = TraceOpt_create(ZelkOutputMgr_get_stream_mgr(out_of(self)));
        // Trace numbers start at 1 while this call takes an index from 0, so trace 4 is passed as
        // 3.
        TraceMgr_execute_plugin(TraceMgr_of(env), opts, plugin_index(env, "env_trace_embedded_xml_dumper"),
                                stored_trace - 1);
        // Two paths lead to the same file here, so the trace has to leave this stream before the
        // writer adds the Value element.
        OStream_flush(TraceOpt_output_stream(opts));
        TraceOpt_destroy(opts);
      }
    }
    const char* value = xml_value(kind, code);
    xmlTextWriterStartElement(w, X("Value"));
    xmlTextWriterWriteAttribute(w, X("value"), X(value));
    xmlTextWriterEndElement(w);
    xmlTextWriterEndElement(w);  // CheckResult
    // Despite its name this marks the outcomes without a trace, not the bad verdicts: entailment
    // with code 0 is reported as OK and still gets an UnsatCores element when cores are wanted.
    const bool failed = (kind == ZELK_VALIDATION_CONSISTENCY && code == 1) ||
                        (kind != ZELK_VALIDATION_CONSISTENCY && code == 0);
    if (self->unsat_cores && failed) {
      // Stays open so that UC elements can follow; the flag tells
      // CheckValidationPropDumper_end_result to close it.
      xmlTextWriterStartElement(w, X("UnsatCores"));
      self->unsat_cores_open = true;
    }
    if (format == ZELK_OUTPUT_XML_NO_TEXT) return;
  }
  // In text the witness or counterexample went through the default plug-in
  // during the check; beside the XML document it is echoed here as changes
  // only. The trace explainer of an architecture-context check prints
  // nothing while the engine keeps the output detached: its trace is shown
  // here.
  if (shown > 0 && opt_counter_examples(OptsHandler_of(env))) {
    const int plugin = TraceMgr_get_default_plugin(TraceMgr_of(env));
    if (format == ZELK_OUTPUT_XML) {
      StreamMgr_print_output(streams_of(self), " \n");
      TraceMgr_execute_plugin(TraceMgr_of(env), nullptr, plugin_index(env, ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN),
                              shown - 1);
    } else if (plugin != plugin_index(env, "etraceemptyindex") &&
               plugin != plugin_index(env, ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN) &&
               plugin != plugin_index(env, ZELK_ENV_TRACE_ALL_VARS_PLUGIN)) {
      StreamMgr_print_output(streams_of(self), " \n");
      TraceMgr_execute_plugin(TraceMgr_of(env), nullptr, -1, shown - 1);
    }
  }
  StreamMgr_ptr streams = streams_of(self);
  const std::string n = text(self, name);
  switch (kind) {
    case ZELK_VALIDATION_CONSISTENCY:
      StreamMgr_print_output(streams, self->comp_consistency ? "Consistency of component %s:" : "Consistency %s:",
                             n.c_str());
      if (code == 0) {
        StreamMgr_print_output(streams, " OK, and trace %d is a witness \n", stored_trace);
      } else if (code == 1) {
        StreamMgr_print_output(streams, " NOT OK \n");
      } else {
        StreamMgr_print_output(streams, " UNKNOWN \n");
      }
      break;
    case ZELK_VALIDATION_POSSIBILITY:
      if (code == 0) {
        StreamMgr_print_output(streams, "Possibility %s: NOT OK \n", n.c_str());
      } else if (code == -1) {
        // The -1 has to be caught before the last branch, which prints the code as a trace number.
        StreamMgr_print_output(streams, "Unknown result found for Possibility %s \n", n.c_str());
      } else {
        StreamMgr_print_output(streams, "Possibility %s: OK, and trace %d is a witness \n", n.c_str(), code);
      }
      break;
    case ZELK_VALIDATION_ENTAILMENT:
      if (code == 0) {
        StreamMgr_print_output(streams, "Entailment %s: OK \n", n.c_str());
      } else if (code == -1) {
        StreamMgr_print_output(streams, "Unknown result found for Entailment %s \n", n.c_str());
      } else {
        StreamMgr_print_output(streams, "Entailment %s: NOT OK, and trace %d is a ctx \n", n.c_str(), code);
      }
      break;
    default: UTILS_UNREACHABLE();
  }
}

void CheckValidationPropDumper_end_result(CheckValidationPropDumper_ptr self)
{
  if (!xml(self)) return;
  // The writer closes the innermost open element, so UnsatCores must be closed before
  // ValidationProp.
  if (self->unsat_cores && self->unsat_cores_open) {
    xmlTextWriterEndElement(writer(self));
    self->unsat_cores_open = false;
  }
  xmlTextWriterEndElement(writer(self));  // ValidationProp
}

void CheckValidationPropDumper_start_print_unsat_core(CheckValidationPropDumper_ptr self, int number,
                                                      node_ptr formula)
{
  if (!xml(self)) return;
  // UC stays open after this call, so that sub-formulas can be nested in it until
  // CheckValidationPropDumper_end_print_unsat_core closes it; a start needs exactly one matching
  // end.
  xmlTextWriterStartElement(writer(self), X("UC"));
  xmlTextWriterWriteAttribute(writer(self), X("id"), X(std::to_string(number).c_str()));
  xmlTextWriterWriteAttribute(writer(self), X("formula"), X(text(self, formula).c_str()));
}

void CheckValidationPropDumper_end_print_unsat_core(CheckValidationPropDumper_ptr self)
{
  if (!xml(self)) return;
  xmlTextWriterEndElement(writer(self));
}

void CheckValidationPropDumper_print_sub_formula(CheckValidationPropDumper_ptr self, node_ptr formula_id,
                                                 node_ptr formula)
{
  if (!xml(self)) return;
  // Opened and closed within this call, so the nesting left by the caller is unchanged.
  xmlTextWriterStartElement(writer(self), X("Subformula"));
  xmlTextWriterWriteAttribute(writer(self), X("Subformula_id"), X(text(self, formula_id).c_str()));
  xmlTextWriterWriteAttribute(writer(self), X("formula"), X(text(self, formula).c_str()));
  xmlTextWriterEndElement(writer(self));
}
