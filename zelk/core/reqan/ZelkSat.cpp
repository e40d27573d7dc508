#include "zelk/core/reqan/ZelkSat.h"


#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/reqan/ZelkReqan.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/utils/Set.h"

using namespace zelk_int;

namespace {

// Tables of finished checks: traces keep pointing into them, so they live
// as long as the environment.
const char* const kKeptTables = "ezelksattables";

[[noreturn]] void not_available(TarvoEnv_ptr env, const char* engine)
{
  StreamMgr_print_error(StreamMgr_of(env), "Error: the %s engine is not available in this version\n", engine);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

}  // namespace

ZelkSatCheckSettings::ZelkSatCheckSettings(TarvoEnv_ptr env)
    : env_(env),
      tag_was_on_(ErrorMgr_is_tag_enabled(ErrorMgr_of(env), "fsm_init_empty")),
      had_cex_(opt_counter_examples(OptsHandler_of(env)))
{
  ErrorMgr_disable_tag(ErrorMgr_of(env), "fsm_init_empty");
  set_counter_examples(OptsHandler_of(env));
}

void ZelkSatCheckSettings::restore()
{
  if (tag_was_on_) ErrorMgr_enable_tag(ErrorMgr_of(env_), "fsm_init_empty");
  if (!had_cex_) unset_counter_examples(OptsHandler_of(env_));
}

void ZelkSat_release_problem(ReqanProxy_ptr proxy, FlatHierarchy_ptr fh)
{
  // The proxy owns the flat problem once it was set up.
  const bool proxy_owns_problem = proxy != nullptr && (ReqanProxy_get_layers(proxy) & REQAN_PROXY_LAYER_BASE) != 0;
  if (proxy != nullptr) {
    ReqanProxy_reset(proxy);
    ReqanProxy_destroy(proxy);
  }
  if (fh != nullptr && !proxy_owns_problem) FlatHierarchy_destroy(fh);
}

void ZelkSat_keep_table(TarvoEnv_ptr env, SymbTable_ptr st)
{
  auto kept = (Olist_ptr)TarvoEnv_get_value(env, kKeptTables);
  if (kept == nullptr) {
    kept = Olist_create();
    TarvoEnv_set_value(env, kKeptTables, kept);
  }
  Olist_append(kept, st);
}

void ZelkSat_release_kept_tables(TarvoEnv_ptr env)
{
  auto kept = (Olist_ptr)TarvoEnv_remove_value(env, kKeptTables);
  if (kept == nullptr) return;
  for (Oiter it = Olist_first(kept); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkSymbTable_destroy((SymbTable_ptr)Oiter_element(it));
  }
  Olist_destroy(kept);
}

void ZelkSat_check_engine_available(ZelkSpec_ptr spec, int algorithm)
{
  TarvoEnv_ptr env = env_of(spec);
  if (algorithm == ZELK_ALG_AUTO) algorithm = ZelkSpec_get_default_algorithm(spec);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  if (time == ZELK_TIME_HYBRID) not_available(env, algorithm == ZELK_ALG_IC3 ? "IC3" : "k-zeno");
  if (time == ZELK_TIME_TIMED) not_available(env, "timed");
  switch (algorithm) {
    case ZELK_ALG_BDD: return;
    case ZELK_ALG_BMC:
      if (ZelkSpec_is_parvend_required(spec)) not_available(env, "SMT bounded model checking");
      return;
    case ZELK_ALG_IC3: not_available(env, "IC3");
    case ZELK_ALG_KZENO: not_available(env, "k-zeno");
    default: UTILS_UNREACHABLE();
  }
}

int ZelkSat_check_satisfiability(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula, int algorithm,
                                 int kind)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  ZelkSat_check_engine_available(spec, algorithm);
  if (algorithm == ZELK_ALG_AUTO) algorithm = ZelkSpec_get_default_algorithm(spec);
  if (kind == ZELK_SAT_REFINEMENT_PROBLEM) formula = ZelkAsync_add_gf_not_stutter(component, formula);

  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(component));
  HrcNode_ptr hrc = nullptr;
  const bool built = ErrorMgr_protect(errors, [&] {
    switch (kind) {
      case ZELK_SAT_REFINEMENT_PROBLEM: hrc = Zelk2Hrc_build_refinement_problem_hrc(tr); break;
      case ZELK_SAT_ARCHITECTURE_PROBLEM: hrc = Zelk2Hrc_get_hrc_node(tr, false); break;
      case ZELK_SAT_INTERFACE_PROBLEM: hrc = Zelk2Hrc_build_interface_problem_hrc(tr); break;
      default: UTILS_UNREACHABLE();
    }
  });
  Zelk2Hrc_destroy(tr);
  if (!built) ErrorMgr_tarvo_exit(errors, 1);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  if (time != ZELK_TIME_DISCRETE && time != ZELK_TIME_TIMED && time != ZELK_TIME_HYBRID) UTILS_UNREACHABLE();

  // Engines run with the output stream detached: only the dumpers print.
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* detached = StreamMgr_reset_output_stream(streams);
  ZelkSatCheckSettings settings(env);
  SymbTable_ptr st = ZelkSymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  ReqanProxy_ptr proxy = nullptr;
  Set_t requirements = nullptr;
  int verdict = -1;
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (time == ZELK_TIME_HYBRID) {
      // The hybrid problem would go to the proxy as it is; its analysis is
      // not part of this version.
      proxy = ReqanProxy_create(env, hrc, REQAN_PROXY_HYBRID, ZelkReqan_get_language_fragment(spec), false);
      Reqan_engine_not_available(env, "hybrid");
    }
    set_dynamic_reorder(opts);
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ZelkFlatHierarchy_drop_empty_sections(env, fh);
    node_ptr context = opt_zelk_old_smv_format(env)
                           ? nullptr
                           : CompileFlatten_concat_contexts(env, nullptr,
                                                            ZelkImplementation_get_module_instance_name(env, component));
    node_ptr flat = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, formula), context);
    requirements = Set_MakeSingleton(Prop_create_partial(env, flat, Prop_Ltl));
    proxy = ReqanProxy_create(env, fh, time == ZELK_TIME_TIMED ? REQAN_PROXY_TIMED : REQAN_PROXY_DISCRETE,
                              REQAN_LANGUAGE_DEFAULT, false);
    Prop_ptr result = ZelkReqan_check_consistency(proxy, requirements, algorithm, nullptr, spec, component);
    const PropStatus status = Prop_get_status(result);
    // The result's machines hold BDDs of the proxy: gone before its reset.
    Prop_destroy(result);
    switch (status) {
      case Prop_True: verdict = 4; break;
      case Prop_False: verdict = 3; break;
      case Prop_Unchecked: verdict = 2; break;
      default:
        Zelk_warning_or_error_message(env, true, "Error in %s\n", "zelk_sat_check");
        verdict = -1;
    }
  });
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  settings.restore();
  ZelkSat_release_problem(proxy, fh);
  if (requirements != nullptr) {
    Prop_destroy((Prop_ptr)Set_GetMember(requirements, Set_GetFirstIter(requirements)));
    Set_ReleaseSet(requirements);
  }
  HrcNode_destroy_recur(hrc);
  ZelkSat_keep_table(env, st);
  if (!ok) StreamMgr_print_error(streams, "Error in %s\n", "zelk_sat_check");
  if (!ok || verdict < 0) ErrorMgr_tarvo_exit(errors, 1);
  return verdict;
}
