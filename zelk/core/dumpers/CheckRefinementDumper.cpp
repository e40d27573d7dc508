/*
 * Prints the progress and the verdicts of contract refinement checks as text, as an XML document,
 * or as both. Output goes from component to contract to single obligation: the early calls open
 * XML elements and start text lines, the value call completes the obligation, and the footer call
 * leaves one enclosing level. Where a call serves both formats, the XML part comes first and the
 * call returns before the text part if text is off. Verdicts are not computed here but looked up
 * in the result object, which must already hold them. Value printing and the trace plug-in
 * handling go through function pointers, so that a derived dumper can replace them and keep the
 * rest.
 */
#include "zelk/core/dumpers/CheckRefinementDumper.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/dumpers/TraceZelk.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/ZelkEnvKeys.h"

namespace {

// Only reinterprets the bytes; libxml2 expects UTF-8, so the string has to be in that encoding
// already.
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

TarvoEnv_ptr env_of_d(CheckRefinementDumper_ptr d) { return d->base.env; }
ZelkOutputMgr_ptr out_of(CheckRefinementDumper_ptr d) { return d->base.output; }
StreamMgr_ptr streams_of(CheckRefinementDumper_ptr d) { return StreamMgr_of(env_of_d(d)); }
MasterPrinter_ptr printer_of(CheckRefinementDumper_ptr d)
{
  return (MasterPrinter_ptr)TarvoEnv_get_value(env_of_d(d), ENV_WFF_PRINTER);
}
std::string text(CheckRefinementDumper_ptr d, node_ptr n)
{
  char* s = sprint_node(printer_of(d), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}
bool xml(CheckRefinementDumper_ptr d) { return ZelkOutputMgr_has_xml(out_of(d)); }
bool has_text(CheckRefinementDumper_ptr d) { return ZelkOutputMgr_has_text(out_of(d)); }
xmlTextWriterPtr writer(CheckRefinementDumper_ptr d) { return ZelkOutputMgr_get_xml_writer(out_of(d)); }
int verbose(CheckRefinementDumper_ptr d) { return get_verbose_level(OptsHandler_of(env_of_d(d))); }

// Takes the same codes as CheckRefinementDumper_verdict_text but spells them with underscores:
// code 2 is BOUND_OK here and "BOUND OK" in text. A new code has to be added to both switches.
const char* xml_value(int v)
{
  switch (v) {
    case 1: return "UNKNOWN";
    case 2: return "BOUND_OK";
    case 3: return "NOT_OK";
    case 4: return "OK";
    case 5: return "INCONSISTENT";
    default: UTILS_UNREACHABLE();
  }
}
// Kind 1 is the implementation proof; any other number is taken as the environment proof.
const char* kind_name(int kind) { return kind == 1 ? "implementation" : "environment"; }

}  // namespace

// The summary codes are a scale of their own and must not be mixed with the codes of single
// results: 3 means unknown checks here, while a single result of 3 is NOT OK. A code outside 1 to
// 5 prints no line.
void check_refinement_dumper_text_print_on_end(ZelkCheckDumper_ptr base)
{
  // The cast relies on the base being the first member of the refinement dumper.
  auto d = reinterpret_cast<CheckRefinementDumper_ptr>(base);
  const char* line = nullptr;
  switch (CheckRefinementResult_get_res_summary(d->result)) {
    case 1: line = "\nSummary: everything is OK.\n"; break;
    case 2: line = "\nSummary: everything is OK, but some checks are limited by the bound.\n"; break;
    case 3: line = "\nSummary: no checks failed found, but some checks are unknown.\n"; break;
    case 4: line = "\nSummary: no checks failed found, but some checks are postponed.\n"; break;
    case 5: line = "\nSummary: some checks failed.\n"; break;
    default: break;
  }
  if (line != nullptr) StreamMgr_print_output_text(streams_of(d), line);
}

// The base's operation: the contract changes-only plug-in (text) or the
// contract XML plug-in writing into the manager's document becomes the
// default; the previous default is saved in the dumper.
void check_refinement_dumper_set_default_trace_plugin(ZelkCheckDumper_ptr base)
{
  zelk_check_dumper_set_default_trace_plugin(base);
}

void check_refinement_dumper_restore_default_trace_plugin(ZelkCheckDumper_ptr base)
{
  // The XML plug-in is registered with the trace manager and can outlive this document, so its
  // writer is detached before the old default returns; otherwise it would keep a pointer to a
  // writer that may be gone.
  if (ZelkOutputMgr_has_xml(base->output)) {
    TraceMgr_ptr traces = TraceMgr_of(base->env);
    const int stored = (int)(intptr_t)TarvoEnv_get_value(base->env, ZELK_ENV_TRACE_XML_PLUGIN);
    TraceZelkXml_set_writer(reinterpret_cast<TraceZelkXml_ptr>(TraceMgr_get_plugin_at_index(traces, stored - 1)),
                            nullptr);
  }
  zelk_check_dumper_restore_saved_trace_plugin(base);
}

// Default value printer, reached through the print_value pointer. The CheckResult element must be
// open, from either print_proof_type or print_checking, because it is closed here. The kind
// argument is not needed for the lookup and stays unnamed.
void check_refinement_dumper_print_value(CheckRefinementDumper_ptr d, ZelkComponent_ptr k, ZelkContract_ptr c,
                                         ZelkContract_ptr s, int)
{
  CrrSingleResult_ptr r = CheckRefinementResult_get_single_result(
      d->result, ZelkComponent_get_name(k), ZelkContract_get_id(c), s != nullptr ? ZelkContract_get_id(s) : nullptr);
  if (r == nullptr) UTILS_UNREACHABLE();
  const int v = CrrSingleResult_get_value(r);
  if (xml(d)) {
    xmlTextWriterStartElement(writer(d), X("Value"));
    xmlTextWriterWriteAttribute(writer(d), X("value"), X(xml_value(v)));
    xmlTextWriterEndElement(writer(d));
    xmlTextWriterEndElement(writer(d));  // CheckResult
    if (!has_text(d)) return;
  }
  StreamMgr_ptr streams = streams_of(d);
  // Everything but a failure is a single bracketed word, so code 4 prints [OK]; only code 3 goes
  // on to deal with a trace.
  if (v != 3) {
    StreamMgr_print_output(streams, "[%s]\n", CheckRefinementDumper_verdict_text(v));
    return;
  }
  const int trace = CrrSingleResult_get_trace_index(r);
  // In text the counterexample went through the default plug-in during the
  // check; beside the XML document it is echoed here as changes only. Without
  // a recorded trace there is nothing to echo: the trace manager would take
  // its last trace, one of another check.
  if (ZelkOutputMgr_get_format(out_of(d)) == ZELK_OUTPUT_XML && opt_counter_examples(OptsHandler_of(env_of_d(d)))) {
    StreamMgr_print_output(streams, " \n");
    const int plugin = (int)(intptr_t)TarvoEnv_get_value(env_of_d(d), ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN) - 1;
    if (trace >= 0) TraceMgr_execute_plugin(TraceMgr_of(env_of_d(d)), nullptr, plugin, trace);
  }
  // Trace indices start at zero and a negative one means that none was recorded. Users see numbers
  // from one, so index 0 is shown as trace 1.
  if (trace >= 0) {
    StreamMgr_print_output(streams, "[%s, and trace %d is a ctx]\n", "NOT OK", trace + 1);
  } else {
    StreamMgr_print_output(streams, "[NOT OK]\n");
  }
}

const char* CheckRefinementDumper_verdict_text(int v)
{
  switch (v) {
    case 1: return "UNKNOWN";
    case 2: return "BOUND OK";
    case 3: return "NOT OK";
    case 4: return "OK";
    case 5: return "INCONSISTENT";
    default: UTILS_UNREACHABLE();
  }
}

// Shared by the plain and the parametric dumper. The base initialiser runs first so that the hooks
// set here stand, and a derived dumper must in turn set its own hooks after this call.
void check_refinement_dumper_init(CheckRefinementDumper_ptr self, TarvoEnv_ptr env, ZelkOutputMgr_ptr manager,
                                  CheckRefinementResult_ptr result)
{
  zelk_check_dumper_init(&self->base, env, manager);
  self->base.end_action = check_refinement_dumper_text_print_on_end;
  self->base.set_default_trace_plugin = check_refinement_dumper_set_default_trace_plugin;
  self->base.restore_default_trace_plugin = check_refinement_dumper_restore_default_trace_plugin;
  self->result = result;
  self->print_value = check_refinement_dumper_print_value;
}

// Tears down the contents but does not free the dumper, so that a derived dumper can call it
// before deleting its own larger object. The result is only forgotten, not freed.
void check_refinement_dumper_deinit(CheckRefinementDumper_ptr self)
{
  zelk_check_dumper_deinit(&self->base);
  self->result = nullptr;
}

CheckRefinementDumper_ptr CheckRefinementDumper_create(TarvoEnv_ptr env, ZelkOutputMgr_ptr manager,
                                                       CheckRefinementResult_ptr result)
{
  auto self = new CheckRefinementDumper_TAG;
  check_refinement_dumper_init(self, env, manager, result);
  return self;
}

// Accepts null. The delete pairs with the new in CheckRefinementDumper_create, so a dumper
// embedded in another one must not be passed here.
void CheckRefinementDumper_destroy(CheckRefinementDumper_ptr self)
{
  if (self == nullptr) return;
  check_refinement_dumper_deinit(self);
  delete self;
}

// No component name is passed, unlike in the implementation check: each component gets its own
// heading and element from print_component.
void CheckRefinementDumper_begin(CheckRefinementDumper_ptr self)
{
  ZelkCheckDumper_begin(&self->base, "zelk_check_refinement", nullptr);
}
void CheckRefinementDumper_end(CheckRefinementDumper_ptr self) { ZelkCheckDumper_end(&self->base); }
CheckRefinementResult_ptr CheckRefinementDumper_get_result(const CheckRefinementDumper_ptr self)
{
  return self->result;
}

void CheckRefinementDumper_print_component(CheckRefinementDumper_ptr self, ZelkComponent_ptr k)
{
  if (xml(self)) {
    // With XML on, a component without a contract refinement is skipped altogether, so it gets no
    // text heading even when text is enabled too.
    if (!ZelkComponent_has_contract_refinement(k)) return;
    xmlTextWriterStartElement(writer(self), X("Component"));
    xmlTextWriterWriteAttribute(writer(self), X("type"), X(text(self, ZelkComponent_get_name(k)).c_str()));
    if (!has_text(self)) return;
  }
  if (verbose(self) < 0) return;
  StreamMgr_ptr streams = streams_of(self);
  // Starting from zero keeps indentation left by an earlier component out of this one; the
  // contracts are then printed one step in.
  StreamMgr_reset_indent_size(streams);
  StreamMgr_print_output(streams, "\nChecking refinement of component: %s\n", text(self, ZelkComponent_get_name(k)).c_str());
  StreamMgr_inc_indent_size(streams);
}

// In XML only a refined contract opens a Contract element, so one that is not refined leaves
// nothing to close. The text part makes its own decision about such a contract.
void CheckRefinementDumper_print_refinedby(CheckRefinementDumper_ptr self, ZelkComponent_ptr k, ZelkContract_ptr c,
                                           Set_t refinement)
{
  const bool refined = ZelkComponent_is_contract_refined(k, c);
  if (xml(self)) {
    if (refined) {
      xmlTextWriterStartElement(writer(self), X("Contract"));
      xmlTextWriterWriteAttribute(writer(self), X("name"), X(text(self, ZelkContract_get_id(c)).c_str()));
    }
    if (!has_text(self)) return;
  }
  CheckRefinementDumper_print_refinedby_text(self, k, c, refinement);
}

// The text half of print_refinedby, which can also be called alone and therefore tests the format
// itself. A refined contract is announced unless the verbosity is negative; one that is not
// refined is mentioned only from level 2 on.
void CheckRefinementDumper_print_refinedby_text(CheckRefinementDumper_ptr self, ZelkComponent_ptr k, ZelkContract_ptr c,
                                                Set_t refinement)
{
  if (!has_text(self)) return;
  const bool refined = ZelkComponent_is_contract_refined(k, c);
  StreamMgr_ptr streams = streams_of(self);
  if (refined) {
    if (verbose(self) < 0) return;
    StreamMgr_print_output(streams, "Checking \"CONTRACT %s REFINEDBY ", text(self, ZelkContract_get_id(c)).c_str());
    StreamMgr_inc_indent_size(streams);
    // The separator goes in front of every member but the first. Members a and b of contract c
    // give: Checking "CONTRACT c REFINEDBY a, b;". A null or empty set leaves the list blank.
    std::string members;
    if (refinement != nullptr) {
      for (Set_Iterator_t it = Set_GetFirstIter(refinement); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        if (!members.empty()) members += ", ";
        members += text(self, (node_ptr)Set_GetMember(refinement, it));
      }
    }
    StreamMgr_print_output(streams, "%s;\"\n", members.c_str());
    StreamMgr_flush_streams(streams);
  } else if (verbose(self) >= 2) {
    StreamMgr_print_output(streams, "The contract \"%s\" is not refined\n", text(self, ZelkContract_get_id(c)).c_str());
    StreamMgr_inc_indent_size(streams);
  }
}

// Opens the CheckResult element that the value printer closes, so each call must be followed by
// CheckRefinementDumper_print_value before the next obligation starts.
void CheckRefinementDumper_print_proof_type(CheckRefinementDumper_ptr self, ZelkContract_ptr c, int kind)
{
  if (xml(self)) {
    xmlTextWriterStartElement(writer(self), X("CheckResult"));
    xmlTextWriterWriteAttribute(writer(self), X("proofType"), X(kind_name(kind)));
    xmlTextWriterWriteAttribute(writer(self), X("contractName"), X(text(self, ZelkContract_get_id(c)).c_str()));
    if (!has_text(self)) return;
  }
  CheckRefinementDumper_print_proof_type_text(self, c, kind);
}

void CheckRefinementDumper_print_proof_type_text(CheckRefinementDumper_ptr self, ZelkContract_ptr c, int kind)
{
  if (!has_text(self) || verbose(self) < 0) return;
  // Ends without a newline so that the verdict lands on the same line, as in: Checking the correct
  // environment of "c"... [OK]. The flush below shows the first half while the check is still
  // running.
  StreamMgr_print_output(streams_of(self), "Checking the correct %s of \"%s\"... ", kind_name(kind),
                         text(self, ZelkContract_get_id(c)).c_str());
  StreamMgr_flush_streams(streams_of(self));
}

// Goes through the pointer, so the same call prints a plain verdict or, for a parametric dumper,
// the parameter regions.
void CheckRefinementDumper_print_value(CheckRefinementDumper_ptr self, ZelkComponent_ptr k, ZelkContract_ptr c,
                                       ZelkContract_ptr s, int kind)
{
  self->print_value(self, k, c, s, kind);
}

// Used in place of print_refinedby and print_proof_type when a contract has one check only: it
// opens Contract and CheckResult together. The value printer closes CheckResult, which leaves
// Contract for the footer.
void CheckRefinementDumper_print_checking(CheckRefinementDumper_ptr self, ZelkContract_ptr c, ZelkComponent_ptr k)
{
  if (xml(self)) {
    xmlTextWriterStartElement(writer(self), X("Contract"));
    xmlTextWriterWriteAttribute(writer(self), X("name"), X(text(self, ZelkContract_get_id(c)).c_str()));
    xmlTextWriterStartElement(writer(self), X("CheckResult"));
    // The raw write makes libxml2 finish the start tag, and the flush then puts it into the output
    // before the check begins.
    xmlTextWriterWriteRaw(writer(self), X(""));
    xmlTextWriterFlush(writer(self));
    if (!has_text(self)) return;
  }
  StreamMgr_print_output(streams_of(self), "\nChecking refinement of contract %s.%s ... ",
                         text(self, ZelkComponent_get_name(k)).c_str(), text(self, ZelkContract_get_id(c)).c_str());
  StreamMgr_flush_streams(streams_of(self));
}

// Leaves one level only: it ends the innermost open element and takes back one indentation step.
// The contract's footer must therefore come before the component's, and after the value printer
// has closed CheckResult.
void CheckRefinementDumper_print_footer(CheckRefinementDumper_ptr self)
{
  if (xml(self)) {
    xmlTextWriterEndElement(writer(self));
    if (!has_text(self)) return;
  }
  StreamMgr_dec_indent_size(streams_of(self));
}
