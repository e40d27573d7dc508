// Model-checking wrappers over a translation.
#include "dravin/core/translate/DravinMcWrapper.h"

#include <utility>
#include <vector>

#include <cstdint>
#include <cstdlib>

#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/translate/DravinMcWrapper_private.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinResultUtils.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/lsList.h"

namespace {

// Checks a source property by running an engine on the translated destination model and bringing
// the outcome back. The record holds function pointers that the init functions fill with defaults,
// and the public functions at the end dispatch through them. A list call goes to the
// single-property call, which translates the property, silences the destination environment, calls
// the engine slot, restores the environment and then copies the status and trace. The trace is
// rebuilt symbol by symbol through the translation's map. The translation is shared with its owner
// and must outlive the wrapper's calls.
TraceMgr_ptr traces_of(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, ENV_TRACE_MGR) ? (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR) : nullptr;
}

// Default of the engine slot, which raises an internal error instead of returning. A concrete
// wrapper has to replace the slot before an unchecked property reaches call_mc.
[[noreturn]] int base_call_mc_dst(DravinMcWrapper_ptr self, Prop_ptr, void*, int*)
{
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                          "DravinMcWrapper_call_mc_dst: Pure virtual method not implemented\n");
}

// The trace of `dst` rebuilt over the source symbols the map knows, in the
// source environment; null when no symbol maps back.
Trace_ptr map_trace_back(DravinTranslateBase_ptr translation, Trace_ptr trace)
{
  TarvoEnv_ptr src = DravinTranslateBase_get_src_env(translation);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(translation);
  DravinTranslateMap_ptr map = DravinTranslateBase_get_map(translation);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(src, ENV_SYMB_TABLE);
  NodeList_ptr symbols = NodeList_create();
  TraceSymbolsIter sit;
  node_ptr sym;
  TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_SF_VARS | TRACE_ITER_I_VARS, sit, sym)
  {
    node_ptr s = DravinTranslateMap_get_src_symbol(map, sym);
    // Two destination symbols may map to one source symbol, so the membership test keeps the list
    // free of duplicates. Mapped symbols that are not variables, such as defines, are left out
    // because they take no value in a step.
    if (s != nullptr && SymbTable_is_symbol_var(st, s) && !NodeList_belongs_to(symbols, s)) NodeList_append(symbols, s);
  }
  // The step length and the time of a process, which the translation
  // merges into one global variable of the destination: they show the
  // global variable's values.
  std::vector<std::pair<node_ptr, node_ptr>> merged;
  // (only over the compiled network of the source environment: other
  // translations start from a module hierarchy)
  auto net = (DravinNetwork_ptr)DravinTranslateBase_get_src_model(translation);
  // The model is compared by pointer with the environment's compiled one. The presence test comes
  // first, so the value is only read when it is there.
  const bool network = TarvoEnv_has_value(src, DRAVIN_ENV_MODEL) && TarvoEnv_get_value(src, DRAVIN_ENV_MODEL) == net;
  if (network) {
    for (DravinNetworkIter it = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
         DravinNetworkIter_get_next(&it)) {
      node_ptr p = DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it));
      // A null process name stands for the destination's global variable, while the source side
      // has one variable per process p.
      const std::pair<node_ptr, node_ptr> pairs[] = {{dravin_utils_get_delta_var(src, p), dravin_utils_get_delta_var(dst, nullptr)},
                                                     {dravin_utils_get_time_var(src, p), dravin_utils_get_time_var(dst, nullptr)}};
      for (const auto& [s, d] : pairs) {
        // Skips a source variable already collected through the map, one the process does not
        // declare, and a pair whose destination variable the trace does not record, since there
        // would be no value to read later.
        if (NodeList_belongs_to(symbols, s) || !SymbTable_is_symbol_var(st, s) || !Trace_symbol_in_language(trace, d)) continue;
        merged.emplace_back(s, d);
        NodeList_append(symbols, s);
      }
    }
  }
  // With no symbol to show, the caller gets null and leaves the source property without a trace.
  if (NodeList_get_length(symbols) == 0) {
    NodeList_destroy(symbols);
    return nullptr;
  }
  Trace_ptr out = Trace_create(st, Trace_get_desc(trace), Trace_get_type(trace), symbols, false);
  NodeList_destroy(symbols);
  TraceIter step;
  bool first = true;
  TRACE_FOREACH(trace, step)
  {
    // The new trace already has its first step, so only later steps are appended: a trace of three
    // steps uses the initial iterator once and appends twice. Appending from the start would leave
    // an empty step in front.
    TraceIter dst_step = first ? Trace_first_iter(out) : Trace_append_step(out);
    first = false;
    TraceStepIter it;
    node_ptr value;
    TRACE_STEP_FOREACH(trace, step, TRACE_ITER_SF_VARS | TRACE_ITER_I_VARS, it, sym, value)
    {
      node_ptr s = DravinTranslateMap_get_src_symbol(map, sym);
      // The source symbol can exist and yet be outside the new trace's language, because
      // non-variables were filtered out above. Values are nodes of the destination environment and
      // have to be ported before they are stored.
      if (s != nullptr && Trace_symbol_in_language(out, s))
        Trace_step_put_value(out, dst_step, s, E2E_port_node(dst, src, value));
    }
    // One global value fans out to each process variable paired with it: if the global step length
    // is 3 and two processes declare one, both show 3 in this step.
    for (const auto& [s, d] : merged) {
      node_ptr v = Trace_step_get_value(trace, step, d);
      // A step may hold no value for the variable; the source step then stays without one too.
      if (v != nullptr) Trace_step_put_value(out, dst_step, s, E2E_port_node(dst, src, v));
    }
    // Loopback marks are carried over step by step, so an infinite counterexample keeps its lasso
    // shape in the source trace.
    if (Trace_step_is_loopback(trace, step)) Trace_step_force_loopback(out, dst_step);
  }
  return out;
}

// Runs in a fixed order: translate the property, silence the destination, call the engine,
// restore, then copy and print. A property that already has a verdict returns 0 at once, with
// nothing run or printed.
int base_call_mc(DravinMcWrapper_ptr self, Prop_ptr prop)
{
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  DravinTranslateBase_ptr tr = self->translation;
  Prop_ptr dst_prop = DravinTranslateBase_trans_prop(tr, prop);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(tr);
  StreamMgr_ptr streams = StreamMgr_of(dst);
  FILE* detached = StreamMgr_reset_output_stream(streams);
  TraceMgr_ptr traces = traces_of(dst);
  // The current plug-in is remembered so that both exits below can put it back; without a trace
  // manager the 0 is not used.
  const int plugin = traces != nullptr ? TraceMgr_get_default_plugin(traces) : 0;
  // The environment stores the index plus one, so a stored 3 selects plug-in 2. If the entry is
  // absent, the plug-in stays as it was.
  if (traces != nullptr && TarvoEnv_has_value(dst, "etraceemptyindex"))
    TraceMgr_set_default_plugin(traces, (int)(intptr_t)TarvoEnv_get_value(dst, "etraceemptyindex") - 1);
  int bound = 0;
  int failed = 1;
  try {
    failed = self->call_mc_dst(self, dst_prop, DravinTranslateBase_get_dst_model(tr), &bound);
  } catch (...) {
    if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
    if (traces != nullptr) TraceMgr_set_default_plugin(traces, plugin);
    throw;
  }
  // Restored before the failure test, so a failed run also leaves the stream and plug-in as they
  // were found.
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  if (traces != nullptr) TraceMgr_set_default_plugin(traces, plugin);
  // On failure the source property is not touched, so it keeps its unchecked status and can be
  // tried again.
  if (failed != 0) return 1;
  dravin_mc_wrapper_copy_result(tr, prop, dst_prop);
  dravin_utils_print_mc_result(DravinTranslateBase_get_src_env(tr), prop, bound);
  return 0;
}

// Goes through the call_mc slot, so a wrapper that replaces the single check also changes the list
// check. An empty list returns 0, and properties after a failure are not visited.
int base_call_mc_list(DravinMcWrapper_ptr self, lsList props)
{
  lsGen gen = lsStart(props);
  lsGeneric data;
  int result = 0;
  while (result == 0 && lsNext(gen, &data, nullptr) == lsStatusOk) result = self->call_mc(self, (Prop_ptr)data);
  lsFinish(gen);
  return result;
}

// Reached through Object_destroy. The translation is borrowed, so it is only forgotten here, not
// destroyed.
void wrapper_finalize(Object_ptr o, void*)
{
  auto self = (DravinMcWrapper_ptr)o;
  dravin_mc_wrapper_deinit(self);
  delete self;
}

}  // namespace

// The verdict goes back as a False of an abstraction made Unchecked; the
// trace is mapped here, not by the generic trace mapping, so
// that the step length and time a process shares with the destination's
// global variables keep their values in the source trace (through the
// generic mapping the counterexample of LumoTank.low in
// e2e/zelk/lumo_case_flow loses every delta_time of its steps).
void dravin_mc_wrapper_copy_result(DravinTranslateBase_ptr translation, Prop_ptr src, Prop_ptr dst)
{
  PropStatus status = Prop_get_status(dst);
  // A counterexample on an abstraction may not exist in the source model, so False proves nothing
  // there. Other verdicts pass through unchanged.
  if (status == Prop_False && DravinTranslateBase_is_dst_abstract(translation)) {
    status = Prop_Unchecked;
    TarvoEnv_set_or_replace_value(DravinTranslateBase_get_src_env(translation), DRAVIN_ABSTRACT_COUNTEREXAMPLE,
                                  (void*)1);
  }
  // The status is set before the trace is considered, so the verdict survives even if the mapping
  // below gives up. An abstract counterexample still has its trace mapped, although its status is
  // now Unchecked.
  Prop_set_status(src, status);
  TarvoEnv_ptr dst_env = DravinTranslateBase_get_dst_env(translation);
  TraceMgr_ptr dst_traces = traces_of(dst_env);
  TraceMgr_ptr src_traces = traces_of(DravinTranslateBase_get_src_env(translation));
  // Properties number traces from 1 and the manager indexes them from 0, so zero or less means no
  // trace. Trace 1 is read at index 0, and a mapped trace registered at index 4 is recorded as 5.
  if (Prop_get_trace(dst) <= 0 || dst_traces == nullptr || src_traces == nullptr) return;
  Trace_ptr trace = TraceMgr_get_trace_at_index(dst_traces, Prop_get_trace(dst) - 1);
  Trace_ptr mapped = trace != nullptr ? map_trace_back(translation, trace) : nullptr;
  if (mapped == nullptr) return;
  Prop_set_trace(src, TraceMgr_register_trace(src_traces, mapped) + 1);
}

// Fills each slot with its default. Concrete wrappers call this first and override slots
// afterwards; the other way round their methods would be overwritten.
void dravin_mc_wrapper_init(DravinMcWrapper_ptr self, DravinTranslateBase_ptr translation, int model_type)
{
  env_object_init(self, DravinTranslateBase_get_src_env(translation));
  self->initialized = false;
  self->translation = translation;
  self->model_type = model_type;
  self->call_mc_list = base_call_mc_list;
  self->call_mc = base_call_mc;
  self->call_mc_dst = base_call_mc_dst;
  self->finalize = wrapper_finalize;
}

void dravin_mc_wrapper_deinit(DravinMcWrapper_ptr self)
{
  self->translation = nullptr;
  env_object_deinit(self);
}

// The wrapper is usable only if the flag ends up true. When the destination has no built model an
// error is printed and the flag keeps the false set by the base, so callers have to ask
// DravinMcWrapper_is_initialized.
void dravin_mc_wrap_mono_init(DravinMcWrapper_ptr self, DravinTranslateBase_ptr translation, int model_type)
{
  dravin_mc_wrapper_init(self, translation, model_type);
  TarvoEnv_ptr dst = DravinTranslateBase_get_dst_env(translation);
  if (Parvend_check_if_model_was_built(dst, nullptr) != 0) {
    StreamMgr_print_error(StreamMgr_of(DravinTranslateBase_get_src_env(translation)),
                          "Internal parvend encoder was not built!\n");
    return;
  }
  self->initialized = true;
}

DravinMcWrapper_ptr DravinMcWrapper_create(DravinTranslateBase_ptr translation, int model_type)
{
  auto self = new DravinMcWrapper_TAG();
  dravin_mc_wrapper_init(self, translation, model_type);
  return self;
}

// Returns an object even when the destination model was not built. The engine slot still holds the
// default, which a concrete wrapper replaces.
DravinMcWrapper_ptr DravinMcWrapMono_create(DravinTranslateBase_ptr translation, int model_type)
{
  auto self = new DravinMcWrapper_TAG();
  dravin_mc_wrap_mono_init(self, translation, model_type);
  return self;
}

void DravinMcWrapper_destroy(DravinMcWrapper_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void DravinMcWrapMono_destroy(DravinMcWrapper_ptr self) { Object_destroy(OBJECT(self), nullptr); }
bool DravinMcWrapper_is_initialized(const DravinMcWrapper_ptr self) { return self->initialized; }
int DravinMcWrapper_get_model_type(const DravinMcWrapper_ptr self) { return self->model_type; }
DravinTranslateBase_ptr DravinMcWrapper_get_translation(const DravinMcWrapper_ptr self) { return self->translation; }
int DravinMcWrapper_call_mc(DravinMcWrapper_ptr self, Prop_ptr prop) { return self->call_mc(self, prop); }
int DravinMcWrapper_call_mc_list(DravinMcWrapper_ptr self, lsList props) { return self->call_mc_list(self, props); }
