// Parameter regions from counterexample traces: the violation condition,
// with each configuration's values put in, is checked on the trace over the
// encodings of the component's refinement problem.
#include "zelk/core/param/ZelkGetParamRegion.h"

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/ltlmc/ltlmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

using namespace zelk_int;

namespace {

bool has_past_or_hybrid(node_ptr e)
{
  return ZelkNode_contains_node_types(e, 9, OP_PREC, OP_NOTPRECNOT, OP_HISTORICAL, OP_ONCE, TRIGGERED, SINCE,
                                      (int)HRELTL_TIME_UNTIL, (int)HRELTL_TIME_SINCE, (int)HRELTL_DER);
}

// A new contract symbol table over the component's refinement problem.
SymbTable_ptr refinement_table(ZelkSpec_ptr spec, ZelkComponent_ptr component)
{
  TarvoEnv_ptr env = env_of(spec);
  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(component));
  HrcNode_ptr hrc = nullptr;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    hrc = Zelk2Hrc_build_refinement_problem_hrc(tr);
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
  });
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  if (hrc != nullptr) HrcNode_destroy_recur(hrc);
  Zelk2Hrc_destroy(tr);
  if (!ok) {
    ZelkSymbTable_destroy(st);
    return nullptr;
  }
  return st;
}

}  // namespace

bool ZelkGetParamRegion_uses_trace_check(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr f,
                                         Trace_ptr trace)
{
  TarvoEnv_ptr env = env_of(spec);
  if (trace == nullptr || !Trace_has_loopback(trace)) return false;
  if (has_past_or_hybrid(f)) return false;
  if (ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_DISCRETE) return false;
  // The trace keeps the values of its own configuration; another
  // configuration may use them only when nothing of the model but the
  // violation condition reads the parameters.
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr constraint = ZelkComponent_get_constraint(component);
  if (constraint != nullptr && !ExprMgr_is_true(exprs, constraint)) return false;
  if (ZelkComponent_has_behaviour(component) || ZelkComponent_is_async(component)) return false;
  for (Oiter it = Olist_first(ZelkComponent_get_connection_list(component)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (node_ptr)Oiter_element(it);
    if (ZelkComponent_expr_contains_symbol_param(component, cdr(k))) return false;
  }
  return true;
}

int ZelkGetParamRegion_find_region(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                   const std::vector<std::vector<std::pair<node_ptr, node_ptr>>>& assignments,
                                   Trace_ptr trace, node_ptr f, std::vector<size_t>* taken)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  SymbTable_ptr st = refinement_table(spec, component);
  if (st == nullptr) return 2;
  if (!SymbTable_is_included(st, Trace_get_symb_table(trace))) {
    ZelkSymbTable_destroy(st);
    return 2;
  }
  const int loopback = Trace_get_first_loopback_from(trace, nullptr);
  const bool smt = ZelkSpec_is_parvend_required(spec);
  node_ptr ctx = opt_zelk_old_smv_format(env)
                     ? nullptr
                     : CompileFlatten_concat_contexts(env, nullptr,
                                                      ZelkImplementation_get_module_instance_name(env, component));
  // The check stays silent. Sinks take the place of the streams, not
  // detached streams: some reports (those of the error manager among them)
  // write to the stream's file itself.
  FILE* saved = StreamMgr_silence_output_stream(streams);
  ReqanProxy_ptr proxy = nullptr;
  FlatHierarchy_ptr fh = nullptr;
  bool failed = false;
  set_dynamic_reorder(OptsHandler_of(env));
  // Encodings that cannot be built leave the first state to decide.
  FILE* saved_errors = StreamMgr_silence_error_stream(streams);
  const bool set_up = ErrorMgr_protect(errors, [&] {
    fh = zs_create_flat_hierarchy_with_language(env, st);
    proxy = ReqanProxy_create(env, fh, REQAN_PROXY_DISCRETE, REQAN_LANGUAGE_DEFAULT, false);
    if (ReqanProxy_set_up(proxy, smt ? REQAN_PROXY_LAYER_SMT : REQAN_PROXY_LAYER_SAT) != 0) {
      ErrorMgr_tarvo_exit(errors, 1);
    }
  });
  StreamMgr_set_error_stream(streams, saved_errors);
  const bool ok = set_up && ErrorMgr_protect(errors, [&] {
    node_ptr base = ZelkNode_normalize(env, f);
    for (size_t i = 0; i < assignments.size() && !failed; ++i) {
      node_ptr g = base;
      for (const auto& [name, value] : assignments[i]) {
        node_ptr n = ZelkNode_normalize(env, ZelkNode_remove_nil_context_from_expr(env, name));
        g = ZelkNode_substitute(nodes, g, n, ZelkNode_normalize(env, value));
      }
      node_ptr flat = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, g), ctx);
      Prop_ptr p = Prop_create_partial(env, flat, Prop_Ltl);
      const int r = Ltlmc_check_ltlspec_on_trace(env, p, trace, loopback, smt);
      Prop_destroy(p);
      if (r == 0) {
        taken->push_back(i);
      } else if (r != 1) {
        failed = true;
      }
    }
  });
  const bool proxy_owns = proxy != nullptr && (ReqanProxy_get_layers(proxy) & REQAN_PROXY_LAYER_BASE) != 0;
  if (proxy != nullptr) {
    ReqanProxy_reset(proxy);
    ReqanProxy_destroy(proxy);
  }
  if (fh != nullptr && !proxy_owns) FlatHierarchy_destroy(fh);
  ZelkSymbTable_destroy(st);
  StreamMgr_set_output_stream(streams, saved);
  if (!set_up) return 2;
  return ok && !failed ? 0 : 1;
}
