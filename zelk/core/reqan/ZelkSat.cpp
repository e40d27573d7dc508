#include "zelk/core/reqan/ZelkSat.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/ScopeGuard.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/shell/cmd/cmd.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/reqan/ZelkReqan.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/node/Set.h"

using namespace zelk_int;

namespace {

ZelkSatProblemBuilder problem_builder = nullptr;

// Tables of finished checks: traces keep pointing into them, so they live
// as long as the environment.
const char* const kKeptTables = "ezelksattables";

}  // namespace

void ZelkSat_set_problem_builder(ZelkSatProblemBuilder builder) { problem_builder = builder; }

ZelkSatCheckSettings::ZelkSatCheckSettings(TarvoEnv_ptr env)
    : env_(env),
      tag_was_on_(ErrorMgr_is_tag_enabled(ErrorMgr_of(env), "fsm_init_empty")),
      had_cex_(opt_counter_examples(OptsHandler_of(env))),
      saved_plugin_(-1)
{
  ErrorMgr_disable_tag(ErrorMgr_of(env), "fsm_init_empty");
  set_counter_examples(OptsHandler_of(env));
  // The engines keep their counterexample for the verdict; one the user
  // asked not to see goes through the plug-in that prints nothing.
  const int empty =
      TarvoEnv_has_value(env, "etraceemptyindex") ? (int)(intptr_t)TarvoEnv_get_value(env, "etraceemptyindex") : 0;
  if (!had_cex_ && empty > 0) {
    saved_plugin_ = TraceMgr_get_default_plugin(TraceMgr_of(env));
    TraceMgr_set_default_plugin(TraceMgr_of(env), empty - 1);
  }
}

void ZelkSatCheckSettings::restore()
{
  if (tag_was_on_) ErrorMgr_enable_tag(ErrorMgr_of(env_), "fsm_init_empty");
  if (!had_cex_) unset_counter_examples(OptsHandler_of(env_));
  if (saved_plugin_ >= 0) TraceMgr_set_default_plugin(TraceMgr_of(env_), saved_plugin_);
  saved_plugin_ = -1;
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

int ZelkSat_resolve_algorithm(ZelkSpec_ptr spec, int algorithm)
{
  // Hybrid time: the k-zeno check; timed time: SMT IC3; discrete time:
  // BDD, or SMT IC3 when the specification needs the SMT solver.
  return algorithm == ZELK_ALG_AUTO ? ZelkSpec_get_default_algorithm(spec) : algorithm;
}

void ZelkSat_warn_undecided(TarvoEnv_ptr env)
{
  if (ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_HYBRID) return;
  // The witnesses and counterexamples of these checks are lassos: a trace
  // that must keep a value growing (as time-driven levels without reset)
  // has none, so neither a larger bound nor the k-zeno proof answers it.
  Zelk_warning_or_error_message(
      env, true,
      "Warning: no answer up to the bound: the engines look for a trace that ends in a loop back to an earlier "
      "state,\nand a trace on which a value grows for ever (as a level that rises at a constant rate and is never "
      "reset)\nhas no such loop, whatever the bound\n");
}

void ZelkSat_check_engine_available(ZelkSpec_ptr spec, int algorithm)
{
  TarvoEnv_ptr env = env_of(spec);
  algorithm = ZelkSat_resolve_algorithm(spec, algorithm);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  const ZelkEngine* engine = ZelkEngine_of(algorithm);
  if (engine == nullptr || algorithm == ZELK_ALG_AUTO) UTILS_UNREACHABLE();
  if (time == ZELK_TIME_HYBRID && engine->finite_only && !ZelkSpec_is_bdd_algo_supported(spec)) {
    StreamMgr_print_error(StreamMgr_of(env),
                          "Error: BDD engines cannot check continuous variables, derivatives or event clocks "
                          "in hybrid time; choose -a ic3 or -a bmc\n");
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
}

int ZelkSat_check_satisfiability(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula, int algorithm,
                                 int kind)
{
  return ZelkSat_check_satisfiability_limited(spec, component, formula, algorithm, kind, ZelkSatLimits{0, 0});
}

int ZelkSat_check_satisfiability_limited(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula,
                                         int algorithm, int kind, const ZelkSatLimits& limits)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  // An engine that cannot read the problem (BDDs over continuous
  // variables in hybrid time) is refused by the analysis the proxy runs,
  // and the check fails through the error manager.
  algorithm = ZelkSat_resolve_algorithm(spec, algorithm);
  node_ptr asked = formula;
  const int failures_before = Ic3_smt_refinement_failures(env);
  const int undecided_before = Ic3_smt_undecided_results_all();
  // Engines run with the output stream detached: only the dumpers print.
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* detached = StreamMgr_reset_output_stream(streams);
  ScopeGuard attach{[&] {
    if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  }};
  if (kind == ZELK_SAT_REFINEMENT_PROBLEM) formula = ZelkAsync_add_gf_not_stutter(component, formula);
  ZelkSatCheckSettings settings(env);
  ScopeGuard settle{[&] { settings.restore(); }};

  HrcNode_ptr hrc = nullptr;
  // A hybrid architecture is a network whose main is the system component
  // itself: its names carry no instance of the system.
  bool network = false;
  if (problem_builder == nullptr) UTILS_UNREACHABLE();  // set when the zelk package starts
  const bool built = problem_builder(spec, component, kind, &hrc, &network);
  if (!built) ErrorMgr_tarvo_exit(errors, 1);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  if (time != ZELK_TIME_DISCRETE && time != ZELK_TIME_TIMED && time != ZELK_TIME_HYBRID) UTILS_UNREACHABLE();

  SymbTable_ptr st = ZelkSymbTable_create(env);
  const int traces_before = TraceMgr_get_size(TraceMgr_of(env));
  FlatHierarchy_ptr fh = nullptr;
  ReqanProxy_ptr proxy = nullptr;
  Set_t requirements = nullptr;
  int verdict = -1;
  const bool ok = ErrorMgr_protect(errors, [&] {
    // The discrete and timed checks run their BDDs with dynamic reordering
    // (left on afterwards); a hybrid check keeps the user's setting.
    if (time == ZELK_TIME_HYBRID) {
      // The problem's hierarchy of hybrid nodes goes to the hybrid analysis
      // as it is, the formula as an HRELTL property in the component's name
      // space: the request flattens both through the hybrid flattener. A
      // network is not flattened so (its processes are the leaves' own,
      // which declare the event values each): the formula is given over
      // its flat names, those of the system, which the network's main is.
      node_ptr f = ZelkNode_remove_nil_context_from_expr(env, formula);
      if (network) {
        fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
        f = Compile_FlattenSexp(st, f, nullptr);
        FlatHierarchy_destroy(fh);
        fh = nullptr;
      }
      requirements = Set_MakeSingleton((Prop_ptr)DravinProp_create_partial(env, f, Prop_Hreltl));
      proxy = ReqanProxy_create(env, hrc, REQAN_PROXY_HYBRID, ZelkReqan_get_language_fragment(spec), false);
    } else {
      set_dynamic_reorder(opts);
      fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
      ZelkFlatHierarchy_drop_empty_sections(env, fh);
      node_ptr context = opt_zelk_old_smv_format(env) || network
                             ? nullptr
                             : CompileFlatten_concat_contexts(
                                   env, nullptr, ZelkImplementation_get_module_instance_name(env, component));
      node_ptr flat = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, formula), context);
      requirements = Set_MakeSingleton(Prop_create_partial(env, flat, Prop_Ltl));
      proxy = ReqanProxy_create(env, fh, time == ZELK_TIME_TIMED ? REQAN_PROXY_TIMED : REQAN_PROXY_DISCRETE,
                                REQAN_LANGUAGE_DEFAULT, false);
    }
    ReqanProxy_set_ic3_limits(proxy, limits.max_frames, limits.max_k);
    Prop_ptr result = ZelkReqan_check_consistency(proxy, requirements, algorithm, nullptr, spec, component);
    const PropStatus status = Prop_get_status(result);
    // The result's machines hold BDDs of the proxy: gone before its reset.
    Prop_destroy(result);
    switch (status) {
      case Prop_True: verdict = ZELK_SAT_NO_MODEL; break;
      case Prop_False: verdict = ZELK_SAT_MODEL; break;
      case Prop_Unchecked: verdict = ZELK_SAT_NO_MODEL_UP_TO_BOUND; break;
      default:
        Zelk_warning_or_error_message(env, true, "Error in %s\n", "zelk_sat_check");
        verdict = -1;
    }
  });
  attach.run();
  settle.run();
  ZelkSat_release_problem(proxy, fh);
  if (requirements != nullptr) {
    Prop_destroy((Prop_ptr)Set_GetMember(requirements, Set_GetFirstIter(requirements)));
    Set_ReleaseSet(requirements);
  }
  HrcNode_destroy_recur(hrc);
  // Only a trace of the check points into its table: a check that finished
  // without one leaves nothing that needs it (refinement checks of large
  // architectures run hundreds of checks, each with a table of the whole
  // architecture).
  if (ok && TraceMgr_get_size(TraceMgr_of(env)) == traces_before) {
    ZelkSymbTable_destroy(st);
  } else {
    ZelkSat_keep_table(env, st);
  }
  if (!ok || verdict < 0) ErrorMgr_tarvo_exit(errors, 1);
  // An engine that ended without a verdict because a refinement of its
  // abstraction failed (no interpolant, no new predicate) searched up to no
  // bound: the k-zeno check's bounded search beside it stopped with it, and
  // SMT IC3 on a discrete problem runs without a bound at all. "No model up
  // to the bound" would then report a violated contract as holding: the
  // bounded search decides instead, up to bmc_length, a model it finds being
  // the witness.
  const bool unbounded_ic3 = algorithm == ZELK_ALG_IC3 && time == ZELK_TIME_DISCRETE;
  // Without limits of the caller's, an engine run that ended undecided
  // (-4) reached no bound either: the k-zeno engine of a hybrid problem
  // gives up so, its bounded search beside it stopped at some depth.
  const bool engine_failed = Ic3_smt_refinement_failures(env) != failures_before ||
                             (algorithm != ZELK_ALG_BMC && Ic3_smt_undecided_results_all() != undecided_before);
  if (verdict == ZELK_SAT_NO_MODEL_UP_TO_BOUND && (engine_failed || unbounded_ic3) && limits.max_frames == 0 &&
      limits.max_k == 0) {
    if (opt_verbose_level_gt(opts, 0)) {
      Logger_log(Zelk_logger(env), "zelk_sat_check: no verdict from the engine, bounded search up to %d\n",
                 get_bmc_pb_length(opts));
    }
    return ZelkSat_check_satisfiability_limited(spec, component, asked, ZELK_ALG_BMC, kind, limits);
  }
  return verdict;
}

bool ZelkSat_problem_compiles(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr formula, int kind)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  if (kind == ZELK_SAT_REFINEMENT_PROBLEM) formula = ZelkAsync_add_gf_not_stutter(component, formula);
  HrcNode_ptr hrc = nullptr;
  bool network = false;
  if (problem_builder == nullptr) UTILS_UNREACHABLE();  // set when the zelk package starts
  bool built = problem_builder(spec, component, kind, &hrc, &network);
  if (!built) return false;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ZelkFlatHierarchy_drop_empty_sections(env, fh);
    node_ptr context = opt_zelk_old_smv_format(env) || network
                           ? nullptr
                           : CompileFlatten_concat_contexts(env, nullptr,
                                                            ZelkImplementation_get_module_instance_name(env, component));
    Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, formula), context);
  });
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  HrcNode_destroy_recur(hrc);
  ZelkSat_keep_table(env, st);
  return ok;
}
