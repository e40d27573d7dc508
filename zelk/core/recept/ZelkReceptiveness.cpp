// Receptiveness of leaf implementations, checked on the implementation
// built in the leaf check's environment (its hierarchy, symbol table,
// encodings and scalar machine): one receptiveness problem (one total
// machine) serves every contract checked.
#include "zelk/core/recept/ZelkReceptiveness.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/recept/recept.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

namespace {

TarvoEnv_ptr env_of(ZelkSpec_ptr spec) { return EnvObject_get_environment(ENV_OBJECT(spec)); }

std::string text(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// The implementation's symbols of the layer "model" (variables, array
// defines, parameters and functions) that are input ports of the
// component, each pushed in front of the list: the list holds them in the
// reverse of the layer's order.
Slist_ptr zelk_receptiveness_get_input_variable_list(TarvoEnv_ptr env, ZelkComponent_ptr c, SymbTable_ptr st)
{
  // The implementation's names of the component's own input ports.
  std::unordered_set<node_ptr> ports;
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr s = ZelkCompSymbIter_element(it);
    if (!ZelkComponent_is_input_symbol(c, s) || ZelkComponent_is_symbol_define(c, s) ||
        ZelkComponent_is_stutter_var(c, s))
      continue;
    ports.insert(CompileFlatten_concat_contexts(env, nullptr, ZelkNode_remove_nil_context_from_expr(env, s)));
  }
  ZelkCompSymbIter_destroy(it);
  Slist_ptr inputs = Slist_create();
  SymbLayer_ptr layer = SymbTable_get_layer(st, "model");
  if (layer == nullptr) return inputs;
  constexpr SymbKindMask kMask = (SymbKindMask)(STT_VAR | STT_ARRAY_DEFINE | STT_PARAMETER | STT_FUNCTION);
  SymbLayerIter li;
  for (SymbLayer_gen_iter(layer, &li, kMask); !SymbLayer_iter_is_end(layer, &li); SymbLayer_iter_next(layer, &li)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &li);
    if (ports.count(v) != 0) Slist_push(inputs, v);
  }
  return inputs;
}

// Input ports that the implementation does not declare fail the check, and
// so does an implementation without input ports (the list is destroyed
// then).
void zelk_receptiveness_validate_input_variable_list(TarvoEnv_ptr env, ZelkComponent_ptr c, SymbTable_ptr st,
                                                     Slist_ptr inputs)
{
  std::string missing;
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr s = ZelkCompSymbIter_element(it);
    if (!ZelkComponent_is_input_symbol(c, s) || ZelkComponent_is_symbol_define(c, s) ||
        ZelkComponent_is_stutter_var(c, s))
      continue;
    node_ptr n = CompileFlatten_concat_contexts(env, nullptr, ZelkNode_remove_nil_context_from_expr(env, s));
    if (!SymbTable_is_symbol_declared(st, n)) missing += (missing.empty() ? "" : ", ") + text(env, n);
  }
  ZelkCompSymbIter_destroy(it);
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (!missing.empty()) {
    Slist_destroy(inputs);
    StreamMgr_print_error(streams, "Error: some input symbols of jov component are missing from the smv model:\n");
    StreamMgr_print_error(streams, "{%s}", missing.c_str());
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  if (Slist_is_empty(inputs)) {
    Slist_destroy(inputs);
    StreamMgr_print_error(streams, "Error: there are no input symbols\n");
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
}

// What the checks of one implementation share: the model's table, the
// uncontrollables, the problem and its total machine, and where the
// detached output stream is kept.
struct ReceptCheck {
  ZelkSpec_ptr spec;
  ZelkComponent_ptr component;
  SymbTable_ptr st;
  Slist_ptr inputs;
  Recept_problem_ptr problem;
  SexpFsm_ptr total;
  int saved_plugin;
  FILE** detached;
};

// The receptiveness with respect to one contract: one verdict line; the
// refusal found is kept as a trace of the component.
void zelk_receptiveness_check_contract_receptiveness_aux_recept(const ReceptCheck& r, ZelkContract_ptr k)
{
  TarvoEnv_ptr env = env_of(r.spec);
  StreamMgr_ptr streams = StreamMgr_of(env);
  TraceMgr_ptr traces = TraceMgr_of(env);
  StreamMgr_print_output(streams, "Checking receptiveness wrt to contract %s ... ",
                         text(env, ZelkContract_get_id(k)).c_str());
  node_ptr assumption = ZelkContract_get_assumption(k);
  // Neither the engine's messages nor the counterexample it prints are
  // shown: the verdict line is the output.
  *r.detached = StreamMgr_reset_output_stream(streams);
  const int empty = (int)(intptr_t)TarvoEnv_get_value(env, "etraceemptyindex");
  if (empty > 0) TraceMgr_set_default_plugin(traces, empty - 1);
  const int status = Recept_test_receptiveness(env, r.problem, r.total, assumption);
  TraceMgr_set_default_plugin(traces, r.saved_plugin);
  StreamMgr_set_output_stream(streams, *r.detached);
  *r.detached = nullptr;
  switch (status) {
    case 1: StreamMgr_print_output(streams, "[BOUND OK]\n"); break;
    case 2: StreamMgr_print_output(streams, "[OK]\n"); break;
    case 3: StreamMgr_print_output(streams, "[NOT OK]\n"); break;
    default:
      fputs("Unexpected property status", stdout);
      UTILS_UNREACHABLE();
  }
}

// The same for the given contract, or for every contract of the component
// in their order, over one problem and total machine.
void zelk_receptiveness_check_receptiveness_aux_recept(const ReceptCheck& r, ZelkContract_ptr contract)
{
  Olist_ptr contracts = ZelkComponent_get_contract_list(r.component);
  for (Oiter ci = Olist_first(contracts); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
    auto k = (ZelkContract_ptr)Oiter_element(ci);
    if (contract != nullptr && k != contract) continue;
    zelk_receptiveness_check_contract_receptiveness_aux_recept(r, k);
  }
}

}  // namespace

void ZelkReceptiveness_check_contract(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto hrc = TarvoEnv_has_value(env, ENV_HRC_HIERARCHY) ? (HrcNode_ptr)TarvoEnv_get_value(env, ENV_HRC_HIERARCHY) : nullptr;
  auto sexp = TarvoEnv_has_value(env, ENV_SEXP_FSM) ? (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM) : nullptr;
  if (hrc == nullptr || sexp == nullptr) {
    ErrorMgr_internal_error(errors, "%s:%d: no implementation built for the receptiveness check", __FILE__, __LINE__);
  }
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  ZelkComponent_check_implementation_compatibility(component, hrc, st);
  Slist_ptr inputs = zelk_receptiveness_get_input_variable_list(env, component, st);
  zelk_receptiveness_validate_input_variable_list(env, component, st, inputs);
  Recept_problem_ptr problem = nullptr;
  SexpFsm_ptr total = nullptr;
  TraceMgr_ptr traces = TraceMgr_of(env);
  const int saved_plugin = TraceMgr_get_default_plugin(traces);
  FILE* detached = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    problem = Recept_problem_create(env, RECEPT_KIND_AUTO, sexp, nullptr, inputs);
    total = Recept_build_total_fsm(env, problem);
    ReceptCheck check{spec, component, st, inputs, problem, total, saved_plugin, &detached};
    zelk_receptiveness_check_receptiveness_aux_recept(check, contract);
  });
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  TraceMgr_set_default_plugin(traces, saved_plugin);
  if (total != nullptr) SexpFsm_destroy(total);
  if (problem != nullptr) Recept_problem_destroy(env, problem);
  Slist_destroy(inputs);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
}

void ZelkReceptiveness_check(ZelkSpec_ptr spec, ZelkComponent_ptr component)
{
  ZelkReceptiveness_check_contract(spec, component, nullptr);
}
