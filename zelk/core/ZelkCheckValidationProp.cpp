#include "zelk/core/ZelkCheckValidationProp.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkUnsatCores.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/ZelkValidationPropResolve.h"
#include "zelk/core/dumpers/CheckValidationPropDumper.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/reqan/ZelkReqan.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/walkers/MasterTransWff.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

const char* const kCurrentComponent = "ezelkcurrentcomponent";
constexpr int kValidationCheck = 1;

void set_current(TarvoEnv_ptr env, node_ptr name)
{
  TarvoEnv_set_or_replace_value(env, kCurrentComponent, name);
}
void unset_current(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, kCurrentComponent)) TarvoEnv_remove_value(env, kCurrentComponent);
}

int empty_plugin(TarvoEnv_ptr env) { return (int)(intptr_t)TarvoEnv_get_value(env, "etraceemptyindex") - 1; }

// Summary mode: the engines' traces go to the plug-in that prints nothing
// and the output stream is detached, except around the result lines.
struct Summary {
  TarvoEnv_ptr env;
  bool on;
  int saved_plugin;
  FILE* file = nullptr;
  bool unsat_cores = false;  // requested and not in summary mode

  // Starts the mode when `summary` is on; finish() ends it.
  Summary(TarvoEnv_ptr e, bool summary, bool cores)
      : env(e), on(summary), saved_plugin(TraceMgr_get_default_plugin(TraceMgr_of(e))), unsat_cores(cores && !summary)
  {
    start();
  }
  void start()
  {
    if (!on) return;
    TraceMgr_set_default_plugin(TraceMgr_of(env), empty_plugin(env));
    detach();
  }
  void detach()
  {
    if (on && file == nullptr) file = StreamMgr_reset_output_stream(StreamMgr_of(env));
  }
  void attach()
  {
    if (file != nullptr) StreamMgr_set_output_stream(StreamMgr_of(env), file);
    file = nullptr;
  }
  void finish()
  {
    if (!on) return;
    attach();
    TraceMgr_set_default_plugin(TraceMgr_of(env), saved_plugin);
  }
};

node_ptr global_name(TarvoEnv_ptr env, ZelkValidationProp_ptr vprop)
{
  return ZelkNode_concat_contexts(env, nullptr, ZelkValidationProp_get_global_id(vprop, env));
}

// The newest property of the name, the one its check records on (see
// ZelkSpec_update_property).
ZelkProp_ptr stored_prop(TarvoEnv_ptr env, ZelkValidationProp_ptr vprop)
{
  ZelkPropDbAccessor_ptr dba = ZelkPropDb_of(env);
  return dba != nullptr ? ZelkPropDbAccessor_get_last_by_name(dba, global_name(env, vprop)) : nullptr;
}

// Reprints a stored verdict; false when there is none. A verdict found in
// the other context answers another question (a component's formulas that
// are inconsistent alone may be consistent in the architecture, and the
// reverse): it is checked again. Reprinted, the entailment e of
// specs/arch_entail.jov, not entailed by Sub alone, was reported NOT OK in
// the whole architecture, where it is entailed (e2e zelk/validation_question).
bool is_validation_prop_checked(TarvoEnv_ptr env, ZelkValidationProp_ptr vprop, CheckValidationPropDumper_ptr dumper,
                                bool whole_arch)
{
  ZelkProp_ptr p = stored_prop(env, vprop);
  if (p == nullptr) return false;
  const int status = ZelkProp_get_status(p);
  if (status == ZELK_PROP_NA) return false;
  if (ZelkProp_get_context_type(p) != (whole_arch ? ZELK_PROP_CTX_ARCH : ZELK_PROP_CTX_COMP)) return false;
  const int kind = ZelkValidationProp_get_validation_type(vprop);
  int code;
  if (status == ZELK_PROP_UNKNOWN) {
    code = -1;
  } else if (kind == ZELK_VALIDATION_CONSISTENCY) {
    code = status == ZELK_PROP_OK ? 0 : 1;
  } else {
    code = std::max(0, Prop_get_trace(ZelkProp_get_prop(p)));
  }
  node_ptr id = ZelkValidationProp_get_prop_id(vprop);
  CheckValidationPropDumper_print_property(dumper, id, vprop);
  CheckValidationPropDumper_print_result(dumper, code, id, vprop);
  CheckValidationPropDumper_end_result(dumper);
  return true;
}

void destroy_props(Set_t set)
{
  if (set == nullptr) return;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    Prop_destroy((Prop_ptr)Set_GetMember(set, it));
  }
  Set_ReleaseSet(set);
}

// The set given to the engine: the stuttered possibility (asynchronous
// components only), the component's constraint, then the formulas, each
// flattened in the component's module instance.
// In architecture context the formulas come over the whole architecture's
// names: the assertion already flat in the instance, the formulas flat in it
// or still to be flattened in the top context, and the component's
// constraint is put in the instance.
struct ArchContexts {
  node_ptr formulas;    // null: already flat
  node_ptr constraint;  // the instance
};

Set_t zelk_check_validation_prop_translate(ZelkSpec_ptr spec, ZelkComponent_ptr component, SymbTable_ptr st,
                                           Set_t formulas, Prop_ptr* assertion, bool possibility,
                                           const ArchContexts* arch = nullptr)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr ctx = opt_zelk_old_smv_format(env)
                     ? nullptr
                     : CompileFlatten_concat_contexts(env, nullptr,
                                                      ZelkImplementation_get_module_instance_name(env, component));
  node_ptr assertion_ctx = arch != nullptr ? nullptr : ctx;
  node_ptr constraint_ctx = arch != nullptr ? arch->constraint : ctx;
  node_ptr formulas_ctx = arch != nullptr ? arch->formulas : ctx;
  // Every formula also passes the translation walkers (none are registered
  // by the validation checks themselves).
  MasterTransWff_ptr translator = MasterTransWff_create(env, nullptr, st, false);
  struct Release {
    MasterTransWff_ptr t;
    ~Release() { MasterTransWff_destroy(t); }
  } release{translator};
  auto flat_in = [&](node_ptr e, node_ptr in) {
    return MasterTransWff_translate(translator,
                                    Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, e), in));
  };
  Set_t out = Set_MakeEmpty();
  if (*assertion != nullptr) {
    node_ptr e = Prop_get_expr(*assertion);
    // A possibility of an asynchronous component must also hold in its
    // stuttered reading; an entailment never gets its own conclusion among
    // its premises. With the stuttered conclusion among them, the
    // entailment of "always (req -> a.o)" by a.copy.GUARANTEE in
    // specs/async_copy.jov came out entailed (bdd) and unknown (bmc),
    // though it has a counterexample (e2e case zelk/validation_async).
    if (ZelkComponent_is_async(component) && possibility) {
      node_ptr stuttered = flat_in(ZelkAsync_apply_stuttering(spec, component, e), assertion_ctx);
      out = Set_AddMember(out, Prop_create_partial(env, stuttered, Prop_Ltl));
    }
    Prop_ptr a = Prop_create_partial(env, flat_in(e, assertion_ctx), Prop_get_type(*assertion));
    Prop_destroy(*assertion);
    *assertion = a;
  }
  node_ptr constraint = ZelkComponent_get_constraint(component);
  if (constraint != nullptr) {
    node_ptr connected = flat_in(ZelkComponent_apply_connection(component, constraint), constraint_ctx);
    out = Set_AddMember(out, Prop_create_partial(env, connected, Prop_Ltl));
  }
  for (Set_Iterator_t it = Set_GetFirstIter(formulas); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto p = (Prop_ptr)Set_GetMember(formulas, it);
    node_ptr e = Prop_get_expr(p);
    if (e == nullptr) {
      destroy_props(out);
      StreamMgr_print_error(StreamMgr_of(env), "Error: a formula id of the validation property names nothing\n");
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    out = Set_AddMember(out, Prop_create_partial(env, flat_in(e, formulas_ctx), Prop_get_type(p)));
  }
  return out;
}

int zelk_check_validation_perform_verification(ZelkSpec_ptr spec, ZelkComponent_ptr component, ReqanProxy_ptr proxy,
                                               Set_t formulas, Prop_ptr assertion, ZelkValidationProp_ptr vprop,
                                               int algorithm, bool arch_context)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr G = ZelkValidationProp_get_global_id(vprop, env);
  TraceMgr_ptr traces = TraceMgr_of(env);
  auto last_trace = [&] { return TraceMgr_get_size(traces); };
  auto relate = [&] { ZelkSpec_add_rel_trace_comp(spec, last_trace() - 1, component, kValidationCheck); };
  auto store = [&](int status, int trace) { ZelkSpec_update_property(spec, G, status, trace, arch_context); };
  const int kind = ZelkValidationProp_get_validation_type(vprop);
  Prop_ptr result = nullptr;
  switch (kind) {
    case ZELK_VALIDATION_CONSISTENCY:
      result = ZelkReqan_check_consistency(proxy, formulas, algorithm, nullptr, spec, component);
      break;
    case ZELK_VALIDATION_POSSIBILITY:
      result = ZelkReqan_check_possibility(proxy, formulas, assertion, algorithm, nullptr, spec, component);
      break;
    case ZELK_VALIDATION_ENTAILMENT:
      result = ZelkReqan_check_assertion(proxy, formulas, assertion, algorithm, nullptr, spec, component);
      break;
    default: UTILS_UNREACHABLE();
  }
  const PropStatus status = Prop_get_status(result);
  const int n = Prop_get_trace(result);
  // The result's machines hold BDDs of the proxy: gone before its reset.
  Prop_destroy(result);
  if (kind == ZELK_VALIDATION_CONSISTENCY) {
    if (status == Prop_True) {
      store(ZELK_PROP_NOT_OK, -1);
      return 1;
    }
    if (status == Prop_False) {
      relate();
      store(ZELK_PROP_OK, last_trace());
      return 0;
    }
    // Undecided: no verdict is stored, a later check asks again.
    return -1;
  }
  // Possibility: True means impossible; entailment: True means entailed.
  const bool possibility = kind == ZELK_VALIDATION_POSSIBILITY;
  if (status == Prop_True) {
    store(possibility ? ZELK_PROP_NOT_OK : ZELK_PROP_OK, -1);
    return 0;
  }
  if (status == Prop_False) {
    if (n > 0) {
      relate();
      store(possibility ? ZELK_PROP_OK : ZELK_PROP_NOT_OK, last_trace());
      return n;
    }
    if (n == 0) {
      store(possibility ? ZELK_PROP_NOT_OK : ZELK_PROP_OK, -1);
      return 0;
    }
    if (n == -1) {
      store(ZELK_PROP_UNKNOWN, -1);
      return -1;
    }
    return n;
  }
  if (status == Prop_Unchecked) {
    store(ZELK_PROP_UNKNOWN, -1);
    return -1;
  }
  return -2;
}

int check_validation_comp_context(ZelkSpec_ptr spec, ZelkComponent_ptr component, int algorithm,
                                  ZelkValidationProp_ptr vprop, Summary& summary,
                                  CheckValidationPropDumper_ptr dumper)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  if (time != ZELK_TIME_DISCRETE && time != ZELK_TIME_TIMED && time != ZELK_TIME_HYBRID) UTILS_UNREACHABLE();
  ZelkSat_check_engine_available(spec, algorithm);
  set_dynamic_reorder(opts);

  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(component));
  HrcNode_ptr hrc = nullptr;
  const bool built = ErrorMgr_protect(errors, [&] { hrc = Zelk2Hrc_build_refinement_problem_hrc(tr); });
  Zelk2Hrc_destroy(tr);
  if (!built) ErrorMgr_tarvo_exit(errors, 1);

  Set_t F0 = ZelkValidationProp_get_props_as_prop(env, vprop);
  Prop_ptr A = ZelkValidationProp_get_assertion_prop(env, vprop);
  ZelkSatCheckSettings settings(env);
  SymbTable_ptr st = ZelkSymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  ReqanProxy_ptr proxy = nullptr;
  Set_t F = nullptr;
  int r = -1;
  FILE* detached = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ZelkFlatHierarchy_drop_empty_sections(env, fh);
    F = zelk_check_validation_prop_translate(spec, component, st, F0, &A,
                  ZelkValidationProp_get_validation_type(vprop) == ZELK_VALIDATION_POSSIBILITY);
    // The engine gets a fresh flattening of the problem, with whatever the
    // translation added to it.
    FlatHierarchy_destroy(fh);
    fh = nullptr;
    ZelkSymbTable_destroy(st);
    st = ZelkSymbTable_create(env);
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ZelkFlatHierarchy_drop_empty_sections(env, fh);
    if (time == ZELK_TIME_HYBRID) {
      // The hybrid analysis reads the problem itself (contracts with
      // continuous ports, derivatives and event clocks), to the names the
      // flat model gave the formulas.
      FlatHierarchy_destroy(fh);
      fh = nullptr;
      proxy = ReqanProxy_create(env, hrc, REQAN_PROXY_HYBRID, ZelkReqan_get_language_fragment(spec), false);
    } else {
      proxy = ReqanProxy_create(env, fh, time == ZELK_TIME_TIMED ? REQAN_PROXY_TIMED : REQAN_PROXY_DISCRETE,
                                REQAN_LANGUAGE_DEFAULT, false);
    }
    CheckValidationPropDumper_print_property(dumper, ZelkValidationProp_get_prop_id(vprop), vprop);
    // Engines run with the output stream detached: only the dumper prints.
    detached = StreamMgr_reset_output_stream(streams);
    r = zelk_check_validation_perform_verification(spec, component, proxy, F, A, vprop, algorithm, false);
  });
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  settings.restore();
  ZelkSat_release_problem(proxy, fh);
  destroy_props(F);
  destroy_props(F0);
  if (A != nullptr) Prop_destroy(A);
  HrcNode_destroy_recur(hrc);
  ZelkSat_keep_table(env, st);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  summary.attach();
  CheckValidationPropDumper_print_result(dumper, r, ZelkValidationProp_get_prop_id(vprop), vprop);
  summary.detach();
  const int kind = ZelkValidationProp_get_validation_type(vprop);
  const bool failed = kind == ZELK_VALIDATION_CONSISTENCY ? r == 1 : r == 0;
  if (summary.unsat_cores && failed) {
    ZelkComputeUnsatCore_on_validation_prop(spec, component, nullptr, nullptr, vprop, dumper, algorithm);
  }
  if (time != ZELK_TIME_HYBRID) OptsHandler_set_bool_option_value(opts, ZELK_OLD_SMV_FORMAT, false);
  return r;
}

// Whether the hierarchy holds the system component as an instance named by
// its module instance name.
bool has_instance(HrcNode_ptr H, node_ptr name)
{
  SLIST_FOREACH(HrcNode_get_child_hrc_nodes(H), ci)
  {
    node_ptr n = HrcNode_get_instance_name(HRC_NODE(Siter_element(ci)));
    if (n != nullptr && ZelkNode_symbol_names_equal(n, name)) return true;
  }
  return false;
}

// The outermost name of a formula id (its first context, or the name itself).
node_ptr outermost_name(TarvoEnv_ptr env, node_ptr id)
{
  node_ptr t = id;
  for (node_ptr c = ZelkNode_pop_context(env, t); c != nullptr; c = ZelkNode_pop_context(env, t)) t = c;
  if (t != nullptr && node_get_type(t) == DOT && car(t) == nullptr) t = cdr(t);
  return t;
}

// The formula ids of the property put in the instance context `y`: an id
// rooted at a component type has that type replaced by the instance, an id
// rooted at a contract, an interface assertion or a subcomponent of the
// component is prefixed by the instance.
Olist_ptr contextualized_ids(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkValidationProp_ptr vprop, node_ptr y)
{
  TarvoEnv_ptr env = env_of(spec);
  Olist_ptr out = Olist_create();
  for (Oiter it = Olist_first(ZelkValidationProp_get_props(vprop)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto id = (node_ptr)Oiter_element(it);
    node_ptr t = outermost_name(env, id);
    if (ZelkSpec_get_component(spec, t) != nullptr) {
      Olist_append(out, ZelkNode_substitute(Zelk_nodes(env), id, t, y));
    } else if (ZelkComponent_get_contract(component, t) != nullptr ||
               ZelkComponent_get_assertion(component, t, false) != nullptr ||
               ZelkSpec_get_subcomponent(spec, component, t) != nullptr) {
      Olist_append(out, ZelkNode_concat_contexts(env, y, id));
    } else {
      Olist_destroy(out);
      UTILS_UNREACHABLE();
    }
  }
  return out;
}

// Architecture context: the question over the whole architecture H, once
// for every instance of the component. Each instance's verdict is stored
// under a property of the system component named by the identifier, " IN "
// and the instance, over the property's formula ids put in the instance.
int check_validation_arch_context(ZelkSpec_ptr spec, HrcNode_ptr H, ZelkComponent_ptr component, int algorithm,
                                  ZelkValidationProp_ptr vprop, Summary& summary,
                                  CheckValidationPropDumper_ptr dumper)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  NodeMgr_ptr nodes = Zelk_nodes(env);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  if (time != ZELK_TIME_DISCRETE && time != ZELK_TIME_TIMED && time != ZELK_TIME_HYBRID) UTILS_UNREACHABLE();
  ZelkSat_check_engine_available(spec, algorithm);
  ZelkComponent_ptr S = ZelkSpec_get_system_component(spec);
  // The command builds the whole architecture; a caller without one gets it
  // built here, and released at the end.
  Zelk2Hrc_ptr own_tr = nullptr;
  if (H == nullptr) {
    own_tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
    Zelk2Hrc_set_process_contracts(own_tr);
    const bool built = ErrorMgr_protect(errors, [&] { H = Zelk2Hrc_get_hrc_node(own_tr, false); });
    if (!built) {
      Zelk2Hrc_destroy(own_tr);
      ErrorMgr_tarvo_exit(errors, 1);
    }
  }
  set_dynamic_reorder(opts);
  SymbTable_ptr T = ZelkSymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  ReqanProxy_ptr proxy = nullptr;
  Set_t F = nullptr;
  Prop_ptr A = nullptr;
  Olist_ptr E = nullptr;
  size_t taken = 0;  // entries of E whose question has been taken over
  FILE* detached = nullptr;
  int r = -1;
  auto release_entry = [&] {
    if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
    detached = nullptr;
    ZelkSat_release_problem(proxy, fh);
    proxy = nullptr;
    fh = nullptr;
    destroy_props(F);
    F = nullptr;
    if (A != nullptr) Prop_destroy(A);
    A = nullptr;
  };
  const bool ok = ErrorMgr_protect(errors, [&] {
    fh = HrcToFlatHierarchy(env, T, H, nullptr);
    FlatHierarchy_destroy(fh);
    fh = nullptr;
    HrcNode_set_symbol_table(H, T);
    // The traces of the whole architecture are shown by the trace
    // explainer, every value of every step (the summary shows none).
    const int explainer = (int)(intptr_t)TarvoEnv_get_value(env, "env_trace_explainer") - 1;
    if (!summary.on && explainer >= 0) TraceMgr_set_default_plugin(TraceMgr_of(env), explainer);
    // A network of the hybrid language has the system component as its
    // main: its names carry no instance of the system, and neither may the
    // contexts the formulas are put in ("Track.d.pos" undefined otherwise).
    const bool top_instance = has_instance(H, ZelkImplementation_get_module_instance_name(env, S));
    E = ZelkValidationProp_get_formulas_arch_ctx_in(env, vprop, T, top_instance);
    const bool flat_entries = ZelkValidationProp_arch_ctx_formulas_are_flat(env, vprop);
    const int kind = ZelkValidationProp_get_validation_type(vprop);
    for (Oiter it = Olist_first(E); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto entry = (Pair_ptr)Oiter_element(it);
      auto question = (Pair_ptr)Pair_get_first(entry);
      auto X = (node_ptr)Pair_get_second(entry);
      F = (Set_t)Pair_get_first(question);
      A = (Prop_ptr)Pair_get_second(question);
      Pair_destroy(question);
      ++taken;
      node_ptr name = ZelkValidationProp_get_prop_id(vprop);
      if (X != nullptr) {
        char* id = Zelk_sprint(env, name);
        char* where = Zelk_sprint(env, X);
        name = Zelk_atom(env, (std::string(id) + " IN " + where).c_str());
        free(id);
        free(where);
      }
      CheckValidationPropDumper_print_property(dumper, name, vprop);
      Set_t entry_set = F;
      // The translation flattens in the component's own module instance,
      // which names nothing in the whole architecture ("System.System.a.x.o"
      // undefined): the formulas are put in the instance instead.
      const ArchContexts where{flat_entries ? nullptr : ZelkNode_remove_nil_context_from_expr(env, X),
                               ZelkNode_remove_nil_context_from_expr(env, X)};
      F = zelk_check_validation_prop_translate(spec, component, T, entry_set, &A, kind == ZELK_VALIDATION_POSSIBILITY,
                                               &where);
      destroy_props(entry_set);
      node_ptr Y = ZelkValidationProp_instance_path(env, X);
      Olist_ptr ids = contextualized_ids(spec, component, vprop, Y);
      node_ptr assertion = ZelkNode_contextualize_expr(env, ZelkValidationProp_get_assertion(vprop), Y, nullptr);
      // Every instance is checked as a property of the system component of
      // its own (for the system of a network, without a context, it has the
      // property's name and takes its place in the system component).
      ZelkValidationProp_ptr instance_prop =
          ZelkValidationProp_create(env, name, ZelkComponent_get_name(S), ids, assertion, kind);
      node_ptr node = Utils_olist_to_nodelist(nodes, ids);
      if (kind != ZELK_VALIDATION_CONSISTENCY) node = NodeMgr_cons(nodes, assertion, node);
      ZelkComponent_add_validation_prop(S, instance_prop);
      ZelkSpec_add_validation_property(spec, instance_prop, node, S, kind);
      // A fresh flattening of the architecture for the engine.
      ZelkSat_keep_table(env, T);
      T = ZelkSymbTable_create(env);
      fh = HrcToFlatHierarchy(env, T, H, nullptr);
      ZelkFlatHierarchy_drop_empty_sections(env, fh);
      HrcNode_set_symbol_table(H, T);
      if (time == ZELK_TIME_HYBRID) {
        FlatHierarchy_destroy(fh);
        fh = nullptr;
        proxy = ReqanProxy_create(env, H, REQAN_PROXY_HYBRID, ZelkReqan_get_language_fragment(spec), false);
      } else {
        proxy = ReqanProxy_create(env, fh, time == ZELK_TIME_TIMED ? REQAN_PROXY_TIMED : REQAN_PROXY_DISCRETE,
                                  REQAN_LANGUAGE_DEFAULT, false);
      }
      {
        ZelkSatCheckSettings settings(env);
        // Engines run with the output stream detached: only the dumper prints.
        detached = StreamMgr_reset_output_stream(streams);
        r = zelk_check_validation_perform_verification(spec, S, proxy, F, A, instance_prop, algorithm, true);
        StreamMgr_set_output_stream(streams, detached);
        detached = nullptr;
        settings.restore();
      }
      // The line cites the trace stored with this instance's verdict.
      summary.attach();
      CheckValidationPropDumper_print_result(dumper, r, name, instance_prop);
      summary.detach();
      release_entry();
      // The unsat cores of a failing instance belong to its own result: the
      // dumper writes them into the element of the result it shows last.
      // Computed once for all failing instances after the loop, the core of
      // "c IN System.a" landed, outside its UnsatCores element, in the XML
      // element of "c IN System.b" (e2e case zelk/validation_cores_arch).
      const bool failed = kind == ZELK_VALIDATION_CONSISTENCY ? r == 1 : r == 0;
      if (summary.unsat_cores && failed) {
        Olist_ptr one = Olist_create();
        Olist_append(one, X);
        struct Release {
          Olist_ptr l;
          ~Release() { Olist_destroy(l); }
        } release_one{one};
        ZelkComputeUnsatCore_on_validation_prop(spec, component, H, one, vprop, dumper, algorithm);
      }
      if (Oiter_is_end(Oiter_next(it))) break;
      // Each instance's result is a document element of its own.
      CheckValidationPropDumper_end_result(dumper);
    }
  });
  release_entry();
  if (E != nullptr) {
    size_t i = 0;
    for (Oiter it = Olist_first(E); !Oiter_is_end(it); it = Oiter_next(it), ++i) {
      auto entry = (Pair_ptr)Oiter_element(it);
      if (i >= taken) {  // left by a failure
        auto question = (Pair_ptr)Pair_get_first(entry);
        destroy_props((Set_t)Pair_get_first(question));
        if (Pair_get_second(question) != nullptr) Prop_destroy((Prop_ptr)Pair_get_second(question));
        Pair_destroy(question);
      }
      Pair_destroy(entry);
    }
    Olist_destroy(E);
  }
  HrcNode_set_symbol_table(H, nullptr);
  ZelkSat_keep_table(env, T);
  if (!ok) {
    if (own_tr != nullptr) {
      HrcNode_destroy_recur(H);
      Zelk2Hrc_destroy(own_tr);
    }
    ErrorMgr_tarvo_exit(errors, 1);
  }
  if (own_tr != nullptr) {
    HrcNode_destroy_recur(H);
    Zelk2Hrc_destroy(own_tr);
  }
  return r;
}

int check_one(ZelkSpec_ptr spec, HrcNode_ptr hrc, int algorithm, ZelkValidationProp_ptr vprop,
              ZelkComponent_ptr component, bool whole_arch, Summary& summary, CheckValidationPropDumper_ptr dumper)
{
  if (whole_arch) return check_validation_arch_context(spec, hrc, component, algorithm, vprop, summary, dumper);
  return check_validation_comp_context(spec, component, algorithm, vprop, summary, dumper);
}

// The declared properties of a component, by identifier: the component's
// table keeps no declaration order, and hash order would change from run
// to run (in table order, checking all of specs/cores.jov printed its four
// results in a different order from one run of the same script to the
// next; e2e zelk/validation_declared_order).
std::vector<ZelkValidationProp_ptr> declared_props(TarvoEnv_ptr env, ZelkComponent_ptr c)
{
  std::vector<std::pair<std::string, ZelkValidationProp_ptr>> keyed;
  for (auto& [k, v] : entries(ZelkComponent_get_validation_props_assoc(c))) {
    auto p = (ZelkValidationProp_ptr)v;
    char* name = Zelk_sprint(env, ZelkValidationProp_get_prop_id(p));
    keyed.emplace_back(name, p);
    free(name);
  }
  std::sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<ZelkValidationProp_ptr> out;
  for (auto& [n, p] : keyed) out.push_back(p);
  return out;
}

int resolve_algorithm(ZelkSpec_ptr spec, int algorithm)
{
  return algorithm == ZELK_ALG_AUTO ? ZelkSpec_get_default_algorithm(spec) : algorithm;
}

// One check with its summary, with `current` as the component being checked.
int check_single(ZelkSpec_ptr spec, HrcNode_ptr hrc, int algorithm, ZelkValidationProp_ptr vprop,
                 ZelkComponent_ptr component, node_ptr current, bool whole_arch, bool unsat_cores, bool summary,
                 CheckValidationPropDumper_ptr dumper)
{
  TarvoEnv_ptr env = env_of(spec);
  Summary s(env, summary, unsat_cores);
  set_current(env, current);
  int r = -1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    r = check_one(spec, hrc, algorithm, vprop, component, whole_arch, s, dumper);
  });
  CheckValidationPropDumper_end_result(dumper);
  unset_current(env);
  s.finish();
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  return r;
}

}  // namespace

int Zelk_CheckValidationProp_check_validation_prop(ZelkSpec_ptr spec, HrcNode_ptr hrc, int algorithm,
                                                   ZelkValidationProp_ptr vprop, bool whole_arch, bool unsat_cores,
                                                   bool summary, CheckValidationPropDumper_ptr dumper)
{
  TarvoEnv_ptr env = env_of(spec);
  algorithm = resolve_algorithm(spec, algorithm);
  if (is_validation_prop_checked(env, vprop, dumper, whole_arch)) return 0;
  ZelkComponent_ptr component = ZelkSpec_get_component(spec, ZelkValidationProp_get_comp_id(vprop));
  if (component == nullptr) UTILS_UNREACHABLE();
  return check_single(spec, hrc, algorithm, vprop, component, ZelkValidationProp_get_comp_id(vprop), whole_arch,
                      unsat_cores, summary, dumper);
}

int Zelk_CheckValidationProp_check_input_validation_prop(ZelkSpec_ptr spec, HrcNode_ptr hrc, int algorithm,
                                                         ZelkValidationProp_ptr vprop, ZelkComponent_ptr component,
                                                         bool whole_arch, bool unsat_cores, bool summary,
                                                         CheckValidationPropDumper_ptr dumper)
{
  return check_single(spec, hrc, resolve_algorithm(spec, algorithm), vprop, component,
                      ZelkComponent_get_name(component), whole_arch, unsat_cores, summary, dumper);
}

int Zelk_CheckValidationProp_check_all_validation_prop(ZelkSpec_ptr spec, HrcNode_ptr hrc, int algorithm,
                                                       bool whole_arch, bool unsat_cores, bool summary,
                                                       CheckValidationPropDumper_ptr dumper)
{
  TarvoEnv_ptr env = env_of(spec);
  algorithm = resolve_algorithm(spec, algorithm);
  Summary s(env, summary, unsat_cores);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    for (Oiter ci = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
      auto c = (ZelkComponent_ptr)Oiter_element(ci);
      set_current(env, ZelkComponent_get_name(c));
      for (ZelkValidationProp_ptr p : declared_props(env, c)) {
        s.attach();
        const bool stored = is_validation_prop_checked(env, p, dumper, whole_arch);
        s.detach();
        if (stored) continue;
        check_one(spec, hrc, algorithm, p, c, whole_arch, s, dumper);
        CheckValidationPropDumper_end_result(dumper);
      }
      unset_current(env);
    }
  });
  unset_current(env);
  s.finish();
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  StreamMgr_print_output(StreamMgr_of(env), "\nAll validation properties have been checked. \n");
  return 0;
}

int Zelk_CheckValidationProp_check_all_comps_consistency(ZelkSpec_ptr spec, HrcNode_ptr hrc, int algorithm,
                                                         bool whole_arch, bool unsat_cores, bool summary,
                                                         CheckValidationPropDumper_ptr dumper)
{
  TarvoEnv_ptr env = env_of(spec);
  algorithm = resolve_algorithm(spec, algorithm);
  Summary s(env, summary, unsat_cores);
  bool any_failed = false;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    for (Oiter ci = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
      auto c = (ZelkComponent_ptr)Oiter_element(ci);
      node_ptr cname = ZelkComponent_get_name(c);
      set_current(env, cname);
      char* ids_text = ZelkComponent_get_contract_and_ltlspec_ids_as_string(c);
      const std::string ids_str = ids_text;
      free(ids_text);
      char* cname_text = Zelk_sprint(env, cname);
      const std::string cname_str = cname_text;
      free(cname_text);
      if (ids_str.empty()) {
        unset_current(env);
        s.attach();
        Zelk_warning_or_error_message(env, true, "Warning: component %s neither contains contracts nor assertions.\n",
                                      cname_str.c_str());
        s.detach();
        continue;
      }
      Olist_ptr ids = Olist_create();
      if (ZelkParser_ReadPropIdsFromString(env, ids_str.c_str()) == 0) {
        for (node_ptr l = zelk_parsed; l != nullptr; l = cdr(l)) {
          Olist_append(ids, ZelkNode_normalize(env, car(l)));
        }
      }
      node_ptr name = Zelk_atom(env, (cname_str + ".all").c_str());
      ZelkValidationProp_ptr vprop =
          ZelkValidationProp_create(env, name, cname, ids, nullptr, ZELK_VALIDATION_CONSISTENCY);
      ZelkComponent_add_validation_prop(c, vprop);
      ZelkSpec_add_validation_property(spec, vprop, Zelk_atom(env, ids_str.c_str()), c, ZELK_PROP_CONSISTENCY);
      const int r = check_one(spec, hrc, algorithm, vprop, c, whole_arch, s, dumper);
      CheckValidationPropDumper_end_result(dumper);
      unset_current(env);
      if (r != 0) any_failed = true;
    }
  });
  unset_current(env);
  s.finish();
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  if (!any_failed) StreamMgr_print_output(StreamMgr_of(env), "Success: all contracts of all components are consistent\n");
  return 0;
}
