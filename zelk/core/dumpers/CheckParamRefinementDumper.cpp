// Value lines of parametric refinement verdicts and the silent trace
// plug-in of the parametric checks.
#include "zelk/core/dumpers/CheckParamRefinementDumper.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ParamCheckRefinementResult.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/utils/ZelkNode.h"

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

std::string text(TarvoEnv_ptr env, node_ptr n)
{
  char* s = Zelk_sprint(env, n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// Works because the refinement dumper is the first member of the parametric one. It may be used
// only on a dumper built by CheckParamRefinementDumper_create, which is where the print_value
// below gets installed.
CheckParamRefinementDumper_ptr param_of(CheckRefinementDumper_ptr d)
{
  return reinterpret_cast<CheckParamRefinementDumper_ptr>(d);
}

// The stored result of (component, contract, refining item or none), with
// its summary word and both regions.
void print_value(CheckRefinementDumper_ptr d, ZelkComponent_ptr k, ZelkContract_ptr c, ZelkContract_ptr s, int)
{
  TarvoEnv_ptr env = d->base.env;
  ZelkOutputMgr_ptr output = d->base.output;
  // The component name is normalized for the lookup while the contract ids are passed as they are.
  // With no refining item the last key is null, which selects the entry of the contract itself.
  ParamCrrSingleResult_ptr r = ParamCheckRefinementResult_get_single_result(
      param_of(d)->result, ZelkNode_normalize(env, ZelkComponent_get_name(k)), ZelkContract_get_id(c),
      s != nullptr ? ZelkContract_get_id(s) : nullptr);
  // The result must be stored before its value is printed; a missing entry is a programming error,
  // not a verdict.
  if (r == nullptr) UTILS_UNREACHABLE();
  // Validity is tested first and the bounded case second, so whatever is neither ends up as NOT
  // OK.
  const char* word = ParamCrrSingleResult_is_valid(r)      ? "OK"
                     : ParamCrrSingleResult_is_bound_ok(r) ? "BOUND OK"
                                                            : "NOT OK";
  const std::string valid = text(env, ParamCrrSingleResult_get_valid_param_region(r));
  const std::string invalid = text(env, ParamCrrSingleResult_get_invalid_param_region(r));
  const int format = ZelkOutputMgr_get_format(output);
  if (format != ZELK_OUTPUT_TEXT && format != ZELK_OUTPUT_XML && format != ZELK_OUTPUT_XML_NO_TEXT) {
    UTILS_UNREACHABLE();
  }
  if (ZelkOutputMgr_has_xml(output)) {
    xmlTextWriterPtr w = ZelkOutputMgr_get_xml_writer(output);
    xmlTextWriterStartElement(w, X("Value"));
    xmlTextWriterWriteAttribute(w, X("Summary"), X(word));
    // The attribute name tells how strong the region is: a result with the value CRR_BOUND_OK
    // writes BoundValid in place of Valid.
    xmlTextWriterWriteAttribute(w, X(r->base.value == CRR_BOUND_OK ? "BoundValid" : "Valid"), X(valid.c_str()));
    xmlTextWriterWriteAttribute(w, X("Invalid"), X(invalid.c_str()));
    xmlTextWriterEndElement(w);
    xmlTextWriterEndElement(w);  // CheckResult
  }
  if (!ZelkOutputMgr_has_text(output)) return;
  StreamMgr_ptr streams = StreamMgr_of(env);
  // Compared as a string, since comparing the char pointers would test addresses. A positive
  // verdict gets one text line and its regions appear only in the XML; NOT OK gets three lines,
  // the verdict and then the valid and the invalid region.
  if (std::string(word) != "NOT OK") {
    StreamMgr_print_output(streams, "[%s]\n", word);
    return;
  }
  StreamMgr_print_output(streams, "[%s]\n", "NOT OK");
  StreamMgr_print_output(streams, "\t[%s with the following assumption '%s']\n", "OK", valid.c_str());
  StreamMgr_print_output(streams, "\t[%s with the following assumption '%s']\n", "NOT OK", invalid.c_str());
}

// The default trace plug-in becomes the one that prints nothing; the one
// it replaces is kept.
void set_default_trace_plugin(ZelkCheckDumper_ptr base)
{
  TraceMgr_ptr traces = TraceMgr_of(base->env);
  // Saved before the replacement below. The environment holds the index plus one, hence the
  // subtraction.
  base->saved_default_plugin = TraceMgr_get_default_plugin(traces);
  TraceMgr_set_default_plugin(traces, (int)(intptr_t)TarvoEnv_get_value(base->env, "etraceemptyindex") - 1);
}

void restore_default_trace_plugin(ZelkCheckDumper_ptr base) { zelk_check_dumper_restore_saved_trace_plugin(base); }

}  // namespace

CheckParamRefinementDumper_ptr CheckParamRefinementDumper_create(TarvoEnv_ptr env, ZelkOutputMgr_ptr manager,
                                                                 ParamCheckRefinementResult_ptr result)
{
  auto self = new CheckParamRefinementDumper_TAG;
  // The shared part sees only the plain base of the result, while the full result is kept for
  // print_value. This call installs the ordinary refinement hooks, so the overrides must follow
  // it; the end action is not overridden, and the summary line is therefore the ordinary one.
  check_refinement_dumper_init(&self->base, env, manager, &result->base);
  self->result = result;
  self->base.print_value = print_value;
  self->base.base.set_default_trace_plugin = set_default_trace_plugin;
  self->base.base.restore_default_trace_plugin = restore_default_trace_plugin;
  return self;
}

void CheckParamRefinementDumper_destroy(CheckParamRefinementDumper_ptr self)
{
  if (self == nullptr) return;
  // A check left by an error did not end: the plug-in that prints nothing
  // must not stay the default one.
  zelk_check_dumper_restore_saved_trace_plugin(&self->base.base);
  // Has to come after the restore, which still works on the base.
  check_refinement_dumper_deinit(&self->base);
  self->result = nullptr;
  delete self;
}

ParamCheckRefinementResult_ptr CheckParamRefinementDumper_get_result(const CheckParamRefinementDumper_ptr self)
{
  return self->result;
}

// Gives access to the embedded base, not to a separate object: it is valid as long as self is, and
// must be freed through CheckParamRefinementDumper_destroy, because a delete through the base type
// would not match the allocation.
CheckRefinementDumper_ptr CheckParamRefinementDumper_get_self_as_refinement_dumper(CheckParamRefinementDumper_ptr self)
{
  return &self->base;
}

void CheckParamRefinementDumper_begin(CheckParamRefinementDumper_ptr self) { CheckRefinementDumper_begin(&self->base); }

void CheckParamRefinementDumper_end(CheckParamRefinementDumper_ptr self) { ZelkCheckDumper_end(&self->base.base); }
