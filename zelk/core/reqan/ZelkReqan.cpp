// Requests of the contract layer to the requirements-analysis front: the
// engine choice by algorithm code and time model, the log of the request,
// and the hand-over to the proxy.
#include "zelk/core/reqan/ZelkReqan.h"

#include <memory>

#include "base/ScopeGuard.h"
#include "dravin/core/hrc/DravinHrcFlattener.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/Slist.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "kavri/core/prenvo/prenvo.h"
#include "tarvo/core/bmc/bmc.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

// Timed time: the variables the component marks non-continuous are marked
// so in the problem's table too (there under the component's module
// instance), so that the timed engines and traces treat them as such.
void mark_noncontinuous(TarvoEnv_ptr env, ReqanProxy_ptr proxy, ZelkComponent_ptr component)
{
  SymbTable_ptr own = ZelkComponent_get_symb_table(component);
  SymbTable_ptr problem = ReqanProxy_get_symb_table(proxy);
  if (own == nullptr || problem == nullptr) return;
  node_ptr ctx = opt_zelk_old_smv_format(env) ? nullptr
                                              : CompileFlatten_concat_contexts(
                                                    env, nullptr, ZelkImplementation_get_module_instance_name(env, component));
  SymbTableIter it;
  SYMB_TABLE_FOREACH(own, it, STT_VAR)
  {
    node_ptr v = SymbTable_iter_get_symbol(own, &it);
    if (!SymbTable_is_var_non_continuous(own, v)) continue;
    node_ptr there = ctx != nullptr ? CompileFlatten_concat_contexts(env, ctx, v) : v;
    if (SymbTable_is_symbol_var(problem, there)) SymbTable_mark_var_as_non_continuous(problem, there);
  }
}

// Whether the proxy's hierarchy is a problem of the component: its first
// child is the component's module instance. A network of the hybrid
// language (the system itself as main, the leaves' processes as children)
// is not: its requirements come over its flat names.
bool is_problem_of(TarvoEnv_ptr env, ReqanProxy_ptr proxy, ZelkComponent_ptr component)
{
  auto hrc = (HrcNode_ptr)ReqanProxy_get_language(proxy);
  if (hrc == nullptr || component == nullptr) return false;
  Slist_ptr children = HrcNode_get_child_hrc_nodes(hrc);
  if (Slist_is_empty(children)) return false;
  node_ptr name = HrcNode_get_instance_name((HrcNode_ptr)Slist_top(children));
  return name != nullptr &&
         ZelkNode_symbol_names_equal(name, ZelkImplementation_get_module_instance_name(env, component));
}

// Hybrid time: the proxy's problem hierarchy declared in a fresh contract
// symbol table through the hybrid flattener (one unnamed layer), the table
// attached to the hierarchy, and the requirements and the assertion or
// possibility rebuilt as HRELTL properties over their formulas flattened
// in the component's instance, the hierarchy's first child.
struct HybridRequest {
  HrcNode_ptr hrc = nullptr;
  SymbTable_ptr st = nullptr;
  Set_t requirements = nullptr;
  Prop_ptr prop = nullptr;

  HybridRequest(TarvoEnv_ptr env, ReqanProxy_ptr proxy, Set_t given, Prop_ptr given_prop)
  {
    hrc = (HrcNode_ptr)ReqanProxy_get_language(proxy);
    if (hrc == nullptr) UTILS_UNREACHABLE();
    st = ZelkSymbTable_create(env);
    SymbLayer_ptr layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_DEFAULT);
    DravinHrcFlattener_ptr flattener = DravinHrcFlattener_create(env, false, DRAVIN_HRC_NODE(hrc), st, layer);
    ScopeGuard release{[&] { DravinHrcFlattener_destroy(flattener); }};
    DravinHrcFlattener_populate_symbol_table(flattener);
    release.run();
    // (a problem of the component: its first child is there)
    node_ptr context = HrcNode_get_flattened_instance_name((HrcNode_ptr)Slist_top(HrcNode_get_child_hrc_nodes(hrc)));
    HrcNode_set_symbol_table(hrc, st);
    auto rebuilt = [&](Prop_ptr p) {
      node_ptr flat = Compile_FlattenSexp(st, Prop_get_expr_core(p), context);
      return (Prop_ptr)DravinProp_create_partial(env, flat, Prop_Hreltl);
    };
    requirements = Set_MakeEmpty();
    for (Set_Iterator_t it = Set_GetFirstIter(given); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      requirements = Set_AddMember(requirements, rebuilt((Prop_ptr)Set_GetMember(given, it)));
    }
    if (given_prop != nullptr) prop = rebuilt(given_prop);
  }
  ~HybridRequest()
  {
    if (requirements != nullptr) {
      for (Set_Iterator_t it = Set_GetFirstIter(requirements); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        Prop_destroy((Prop_ptr)Set_GetMember(requirements, it));
      }
      Set_ReleaseSet(requirements);
    }
    if (prop != nullptr) Prop_destroy(prop);
    // The check's answer and traces are over the analysis's own tables.
    if (hrc != nullptr && HrcNode_get_symbol_table(hrc) == st) HrcNode_set_symbol_table(hrc, nullptr);
    if (st != nullptr) ZelkSymbTable_destroy(st);
  }
  HybridRequest(const HybridRequest&) = delete;
  HybridRequest& operator=(const HybridRequest&) = delete;
};

enum ReqanKind { REQAN_CONSISTENCY = 0, REQAN_ASSERTION = 1, REQAN_POSSIBILITY = 2 };

const char* kind_name(int kind)
{
  switch (kind) {
    case REQAN_CONSISTENCY: return "consistency";
    case REQAN_ASSERTION: return "assertion";
    case REQAN_POSSIBILITY: return "possibility";
    default: UTILS_UNREACHABLE();
  }
}

void log_prop(OStream_ptr log, Prop_ptr p)
{
  Prop_print(p, log, PROP_PRINT_FMT_FORMULA);
  OStream_printf(log, "\n");
}

Prop_ptr zelk_reqan_check(ReqanProxy_ptr proxy, Set_t requirements, Prop_ptr prop, int algorithm,
                          const PrenvoZenoOpts* opts, ZelkSpec_ptr spec, ZelkComponent_ptr component, int kind)
{
  TarvoEnv_ptr env = env_of(spec);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  // The engine's proxy code: the SMT one when the specification needs the
  // SMT solver or time is not discrete (asked only of an engine whose two
  // codes differ).
  const ZelkEngine* engine = ZelkEngine_of(algorithm);
  if (engine == nullptr || engine->check_sat == 0) UTILS_UNREACHABLE();
  const bool smt = engine->check_sat != engine->check_smt &&
                   (ZelkSpec_is_parvend_required(spec) || time != ZELK_TIME_DISCRETE);
  const int proxy_alg = smt ? engine->check_smt : engine->check_sat;
  std::unique_ptr<HybridRequest> hybrid;
  if (time == ZELK_TIME_HYBRID && is_problem_of(env, proxy, component)) {
    hybrid = std::make_unique<HybridRequest>(env, proxy, requirements, prop);
    requirements = hybrid->requirements;
    prop = hybrid->prop;
  }
  if (time == ZELK_TIME_TIMED && component != nullptr) mark_noncontinuous(env, proxy, component);
  const int layer = ReqanProxyAlg_row(proxy_alg)->layer;
  ReqanProxy_set_up(proxy, layer);

  // The k-zeno options: the defaults with the specification's time port,
  // resolved in the problem's symbol table (or, failing that, its name in
  // the context of the component's instance); they replace the caller's.
  PrenvoZenoOpts kzeno;
  if (algorithm == ZELK_ALG_KZENO) {
    PrenvoZenoOpts_init(&kzeno, env);
    node_ptr port = ZelkSpec_get_time_port(spec);
    if (port != nullptr) {
      auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
      node_ptr t = SymbTable_is_symbol_declared(st, port) ? port : nullptr;
      if (t == nullptr && component != nullptr && node_get_type(port) == DOT) {
        node_ptr ctx = CompileFlatten_concat_contexts(env, nullptr,
                                                      ZelkImplementation_get_module_instance_name(env, component));
        node_ptr in_ctx = CompileFlatten_concat_contexts(env, ctx, cdr(port));
        if (SymbTable_is_symbol_declared(st, in_ctx)) t = in_ctx;
      }
      kzeno.callback_param.time_var = t;
    }
    // No bound on either search. Violations are found by bounded model
    // checking run in lockstep beside k-liveness, which alone only proves
    // (without it a violated contract keeps the check running for ever),
    // and the engine keeps the witness a NOT OK verdict leaves as the
    // newest trace.
    kzeno.bmc_max_k = 0;
    kzeno.callback_param.k_zeno_max_k = 0;
    kzeno.callback_param.bmc_lockstep = true;
    kzeno.compute_cex = true;
    opts = &kzeno;
    if (opt_verbose_level_ge(OptsHandler_of(env), 2)) {
      Logger_ptr logger = Zelk_logger(env);
      OStream_printf(Logger_get_ostream(logger), "KZeno options:\n");
      OStream_flush(Logger_get_ostream(logger));
      PrenvoZenoOpts_print(Logger_get_stream(logger), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                           &kzeno);
    }
  }

  OptsHandler_ptr handler = OptsHandler_of(env);
  if (opt_verbose_level_ge(handler, 2)) {
    Logger_ptr logger = Zelk_logger(env);
    OStream_ptr log = Logger_get_ostream(logger);
    OStream_flush(log);
    ReqanProxy_print(proxy, Logger_get_stream(logger));
    OStream_printf(log, "Begin performing reqan %s check\n", kind_name(kind));
    OStream_printf(log, "Requirements:\n");
    for (Set_Iterator_t it = Set_GetFirstIter(requirements); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      log_prop(log, (Prop_ptr)Set_GetMember(requirements, it));
    }
    if (kind != REQAN_CONSISTENCY) {
      OStream_printf(log, kind == REQAN_ASSERTION ? "Assertion:\n" : "Possibility:\n");
      log_prop(log, prop);
    }
    OStream_printf(log, "\nAlgorithm: %s\n", ReqanProxyAlg_to_string(proxy_alg));
    OStream_printf(log, "End performing reqan %s check\n", kind_name(kind));
    OStream_flush(log);
  }

  switch (kind) {
    case REQAN_CONSISTENCY: return ReqanProxy_check_consistency(proxy, requirements, proxy_alg, opts);
    case REQAN_ASSERTION: return ReqanProxy_check_assertion(proxy, requirements, prop, proxy_alg, opts);
    case REQAN_POSSIBILITY: return ReqanProxy_check_possibility(proxy, requirements, prop, proxy_alg, opts);
    default: UTILS_UNREACHABLE();
  }
}

}  // namespace

Prop_ptr ZelkReqan_check_consistency(ReqanProxy_ptr proxy, Set_t requirements, int algorithm,
                                     const PrenvoZenoOpts* opts, ZelkSpec_ptr spec, ZelkComponent_ptr component)
{
  return zelk_reqan_check(proxy, requirements, nullptr, algorithm, opts, spec, component, REQAN_CONSISTENCY);
}

Prop_ptr ZelkReqan_check_assertion(ReqanProxy_ptr proxy, Set_t requirements, Prop_ptr assertion, int algorithm,
                                   const PrenvoZenoOpts* opts, ZelkSpec_ptr spec, ZelkComponent_ptr component)
{
  return zelk_reqan_check(proxy, requirements, assertion, algorithm, opts, spec, component, REQAN_ASSERTION);
}

Prop_ptr ZelkReqan_check_possibility(ReqanProxy_ptr proxy, Set_t requirements, Prop_ptr possibility, int algorithm,
                                     const PrenvoZenoOpts* opts, ZelkSpec_ptr spec, ZelkComponent_ptr component)
{
  return zelk_reqan_check(proxy, requirements, possibility, algorithm, opts, spec, component, REQAN_POSSIBILITY);
}

int ZelkReqan_get_language_fragment(ZelkSpec_ptr spec)
{
  if (!ZelkSpec_is_bdd_algo_supported(spec)) return REQAN_LANGUAGE_HRELTL;
  return ZelkSpec_does_language_require_parvend(spec) ? REQAN_LANGUAGE_SMT_LTL : REQAN_LANGUAGE_LTL;
}
