// The parameter-synthesis driver: checks that a problem is one the engines
// handle, chooses and adjusts the engine, computes the region and stores
// it in the problem.
#include "kavri/core/psynth/psynth.h"

#include <cstdlib>

#include "kavri/core/ic3/ic3Grendal.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/bmc/TruxPropRewriter.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "kavri/core/parvend/parvend.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "kavri/core/psynth/param/paramBmc.h"
#include "kavri/core/psynth/param/paramIc3.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Messages of the driver: at level n they are logged only when
// verbose_level is at least n.
void log_at(TarvoEnv_ptr env, int level, const char* fmt, node_ptr n = nullptr)
{
  // Level 0 skips the verbosity test, so those messages are logged whatever verbose_level is; the
  // driver uses it for refusals the user has to see.
  if (level > 0 && !opt_verbose_level_ge(OptsHandler_of(env), level)) return;
  // sprint_node returns a heap string that belongs to this function. Without a node an empty
  // string is passed instead, and a format that has no %s ignores it; free accepts the null
  // pointer.
  char* text = n != nullptr ? sprint_node(printer_of(env), n) : nullptr;
  Logger_log(Logger_of(env), fmt, text != nullptr ? text : "");
  free(text);
}

// What the parameter list contains, as flags that can hold together: a real parameter sets both
// any_other and any_real. An empty list keeps the defaults and so counts as all boolean.
struct ParamKinds {
  bool all_boolean = true;
  bool any_enum = false;
  bool any_real = false;
  bool any_other = false;  // integer, real, word
};

// Collects the flags over the whole list. For a boolean b, an enumeration s and a real r the
// result is all_boolean false and any_enum, any_other and any_real true.
ParamKinds classify(TarvoEnv_ptr env, Olist_ptr params)
{
  ParamKinds k;
  SymbTable_ptr st = st_of(env);
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    // A parameter that is not a declared variable gets a null type and falls into any_other. When
    // any_other is false, every parameter is therefore a variable with a boolean or enumerative
    // type, which the enumeration branch of the resolver relies on.
    SymbType_ptr t = SymbTable_is_symbol_var(st, p) ? SymbTable_get_var_type(st, p) : nullptr;
    if (t != nullptr && SymbType_is_boolean(t)) continue;
    k.all_boolean = false;
    if (t != nullptr && SymbType_is_enum(t)) k.any_enum = true;
    else k.any_other = true;
    // Tested apart from the enum/other choice because the resolver needs to tell reals from the
    // other non-finite kinds when it refuses a mix with enumerations.
    if (t != nullptr && SymbType_is_real(t)) k.any_real = true;
  }
  return k;
}

// The region through BDDs: a formula over the given variables in negation
// normal form.
node_ptr bdd_simplification(TarvoEnv_ptr env, node_ptr region, Olist_ptr params)
{
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  // Without a BDD encoder the region comes back as it was given.
  if (enc == nullptr) return region;
  // The handle is owned here and has to be freed once the formula has been read back. The
  // parameters must have a BDD encoding, so callers keep integer, real and word parameters away.
  bdd_handle b = BddEnc_expr_to_bdd(enc, region, nullptr);
  NodeList_ptr vars = NodeList_create();
  for (Oiter it = Olist_first(params); !Oiter_is_end(it); it = Oiter_next(it)) NodeList_append(vars, Oiter_element(it));
  node_ptr wff = BddEnc_bdd_to_wff(enc, b, vars);
  NodeList_destroy(vars);
  bdd_free(BddEnc_get_dd_manager(enc), b);
  return Wff2Nnf(env, wff);
}

}  // namespace

// These defaults also apply when the resolver gets no options. They differ from those of
// Param_init_config, where bmc_enabled and layering start as false; the resolver overwrites both
// from the options.
void PSynth_init_options(PSynthOptions* o)
{
  o->engine = 0;
  o->bmc_enabled = true;
  o->atmost = -1;
  o->check_each_layer = false;
  o->layering = true;
  o->rewrite_property = true;
  o->simplify_region = false;
}

int PSynthOptions_get_engine(const PSynthOptions* opts) { return opts->engine; }

// The values are positional and must follow the field order of ParamConfig: engine, universal,
// monotonicity, bmc_enabled, atmost, check_each_layer, layering, then the two callbacks and
// user_data. A field added in the middle shifts every value after it.
void Param_init_config(ParamConfig* c)
{
  *c = ParamConfig{0, true, 0, false, -1, false, false, nullptr, nullptr, nullptr};
}

// Picks the routine by engine number. The SAT and SMT variants of the bounded engines share one
// function and differ in the boolean before the config: false for 2 and 3, true for 4 and 5. The
// IC3 routines do not receive the bound.
node_ptr Param_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, ParamConfig config)
{
  const int bound = get_bmc_pb_length(OptsHandler_of(env));
  switch (config.engine) {
    case 0: return param_ic3_compute_region(env, property, params, config);
    case 1: return param_ic3_smt_compute_region(env, property, params, config);
    case 2: return param_compute_region_bmc_ltl(env, property, params, bound, false, config);
    case 3:
      // Engine 3 has two routes: an invariant goes to the combined BMC and IC3 engine on AIGs,
      // unless a check of each layer is asked for; that request, or a property of another type,
      // leads to BMC with k-liveness.
      if (Prop_get_type(property) == Prop_Invar && !config.check_each_layer)
        return param_bmc_ic3_compute_region(env, property, params, config);
      return param_compute_region_bmc_klive_ltl(env, property, params, bound, false, config);
    case 4: return param_compute_region_bmc_ltl(env, property, params, bound, true, config);
    case 5: return param_compute_region_bmc_klive_ltl(env, property, params, bound, true, config);
    default: ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
  }
}

int PSynth_resolve_problem(PSynthProblem_ptr problem, const PSynthOptions* opts)
{
  return PSynth_resolve_problem_w_callbacks(problem, opts, nullptr);
}

// Returns 1 when no region could be computed. A 0 does not promise a region: a problem mixing real
// and enumerative parameters also returns 0 and keeps its null region, so callers have to look at
// the region itself.
int PSynth_resolve_problem_w_callbacks(PSynthProblem_ptr problem, const PSynthOptions* given,
                                       const PSynthCallbacks* callbacks)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(problem));
  node_ptr name = problem->name;
  // A stored region is final: calling again with other options does not compute it anew.
  if (problem->region != nullptr) {
    log_at(env, 1, "Parameter Synthesis: Problem named %s already solved\n", name);
    return 0;
  }
  ParamKinds kinds = classify(env, problem->params);
  if (kinds.any_real && kinds.any_enum) {
    log_at(env, 0, "Parameter Synthesis: Problem %s contains enumerative and real parameters\n", name);
    log_at(env, 0, "Parameter Synthesis: Mixed enumerative and real parameters are not supported\n");
    return 0;
  }
  // With opt_kind 2 an optimization function is ignored; with another kind its presence ends the
  // call.
  if (problem->opt_kind != 2 && problem->opt_function != nullptr) {
    // This message has no line end on purpose: the Logger_log below completes the line with the
    // function, for example MIN(f).
    log_at(env, 0, "Parameter Synthesis: Problem named %s contains optimization function ", name);
    char* f = sprint_node(printer_of(env), problem->opt_function);
    Logger_log(Logger_of(env), "%s(%s)\n", problem->opt_kind == 0 ? "MIN" : "MAX", f);
    free(f);
    log_at(env, 0, "Parameter Synthesis: Feature not yet supported\n");
    return 1;
  }
  PSynthOptions defaults;
  PSynth_init_options(&defaults);
  const PSynthOptions* o = given != nullptr ? given : &defaults;
  ParamConfig cfg;
  Param_init_config(&cfg);
  cfg.engine = o->engine;
  cfg.bmc_enabled = o->bmc_enabled;
  cfg.atmost = o->atmost;
  cfg.check_each_layer = o->check_each_layer;
  cfg.layering = o->layering;
  if (callbacks != nullptr) {
    cfg.region_callback = callbacks->region_callback;
    cfg.layer_callback = callbacks->layer_callback;
    cfg.user_data = callbacks->user_data;
  }
  if (problem->quantifier != 0 && problem->quantifier != 1)
    ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
  // Quantifier 0 is universal and 1 existential; other values were stopped just above.
  cfg.universal = problem->quantifier == 0;
  if (problem->monotonicity < 0 || problem->monotonicity > 2)
    ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
  cfg.monotonicity = problem->monotonicity;
  // Layers need a monotonicity, so without one the layering option is overridden even if the
  // caller set it.
  if (cfg.monotonicity == 0) cfg.layering = false;
  Prop_ptr prop = problem->property;
  // The property in monitor form: over the SMT encoder for the SMT
  // engines, over the BDD encoding (with the machines the environment has)
  // for the others. The rewriter lives until the region is computed.
  Prop_Rewriter_ptr rewriter = nullptr;
  TruxPropRewriter_ptr trux_rewriter = nullptr;
  // Has to run on each path after the rewriter may have been created, failures included. It passes
  // the outcome back to the original property before destroying the rewriter, and does nothing
  // when no rewriting took place.
  auto close_rewriter = [&]() {
    if (rewriter == nullptr) return;
    // Must come before the destruction, since it still reads the rewriter.
    Prop_Rewriter_update_original_property(rewriter);
    if (trux_rewriter != nullptr) TruxPropRewriter_destroy(trux_rewriter);
    else Prop_Rewriter_destroy(rewriter);
  };
  if (o->rewrite_property) {
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      auto enc = TarvoEnv_has_value(env, ENV_TRUX_ENCODER) ? (TruxEnc_ptr)TarvoEnv_get_value(env, ENV_TRUX_ENCODER)
                                                           : nullptr;
      // Without the environment's SMT encoder (no SMT model was built) the
      // monitors go through the BDD encoding, which the SMT engines read
      // through the scalar machine as well. (An SMT rewriter over the
      // missing encoder crashed: an invariant with engine 5 on a model
      // read without an SMT model.)
      if ((cfg.engine == 1 || cfg.engine == 4 || cfg.engine == 5) && enc != nullptr) {
        trux_rewriter = TruxPropRewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_LTL_2_INVAR,
                                                enc, nullptr);
        // Both pointers now name one object. A non-null trux_rewriter is what tells close_rewriter
        // which destroy function to use, so that the object is released once.
        rewriter = (Prop_Rewriter_ptr)trux_rewriter;
      } else {
        // The scalar machine is always requested; the others are added only when the environment
        // already holds them.
        PropFsmKindMask mask = PROP_FSM_SCALAR;
        if (TarvoEnv_has_value(env, ENV_BE_FSM)) mask |= PROP_FSM_BE;
        if (TarvoEnv_has_value(env, ENV_BOOL_FSM)) mask |= PROP_FSM_BOOL;
        if (TarvoEnv_has_value(env, ENV_BDD_FSM)) mask |= PROP_FSM_BDD;
        rewriter = Prop_Rewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_LTL_2_INVAR, mask,
                                        (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER));
      }
      Prop_Rewriter_make_monitor_vars_visible(rewriter);
      Prop_Rewriter_initialize_monitor_vars_to_true(rewriter);
      // From here on prop is the rewritten property, while problem->property still names the
      // original. The rewriter must stay alive as long as prop is in use.
      prop = Prop_Rewriter_rewrite(rewriter);
    });
    if (!ok) {
      close_rewriter();
      return 1;
    }
  }
  // Read after rewriting: an LTL property may have become an invariant by now, and the engine
  // choice depends on that.
  const bool invariant = Prop_get_type(prop) == Prop_Invar;
  if (o->rewrite_property) {
    // The change stays within one family, 0, 2, 3 or 1, 4, 5, so it still fits the encoder the
    // rewriter was built on. An invariant with engine 4 moves to 1; a property that stays LTL with
    // engine 0 moves to 3, while 2 and 4 are kept for it.
    int engine = cfg.engine;
    if (invariant && (engine == 2 || engine == 3)) engine = 0;
    else if (invariant && (engine == 4 || engine == 5)) engine = 1;
    else if (!invariant && engine == 0) engine = 3;
    else if (!invariant && engine == 1) engine = 5;
    if (engine != cfg.engine) {
      log_at(env, 1, "Parameter Synthesis: Problem named %s\n", name);
      log_at(env, 1, invariant ? "Parameter Synthesis: Property can be converted into a pure invariant property\n"
                               : "Parameter Synthesis: Property cannot be converted into a pure invariant property\n");
      log_at(env, 1, invariant ? "Parameter Synthesis: Forced engine to be IC3\n"
                               : "Parameter Synthesis: Forced engine to be BMC with IC3 and k-liveness\n");
      cfg.engine = engine;
    }
  }
  // Monotonicity is kept only for purely boolean parameters; one enumeration is enough to drop it.
  if (!kinds.all_boolean && cfg.monotonicity != 0) {
    log_at(env, 0, "Switching to a not monotonic problem since the parameters are NOT pure boolean\n");
    cfg.monotonicity = 0;
  }
  node_ptr region = nullptr;
  // An error raised by an engine ends this block with ok false and region null, so control still
  // reaches close_rewriter.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // The bounded engines do not take this branch: they get enumerative parameters unchanged
    // through the next one.
    if (!kinds.any_other && kinds.any_enum && (cfg.engine == 0 || cfg.engine == 1)) {
      // The IC3 engines take boolean parameters: an enumeration is
      // replaced by the bits of its boolean encoding, and the region over
      // the bits is read back over the problem's own parameters.
      auto bool_enc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
      // Booleans go in as they are and each enumeration is replaced by its bits, in list order: b
      // and s give b followed by the bits of s. The list holds nodes it does not own.
      Olist_ptr bits = Olist_create();
      for (Oiter it = Olist_first(problem->params); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto p = (node_ptr)Oiter_element(it);
        SymbType_ptr t = SymbTable_get_var_type(st_of(env), p);
        if (SymbType_is_boolean(t)) {
          Olist_append(bits, p);
          continue;
        }
        NodeList_ptr vb = BoolEnc_get_var_bits(bool_enc, p);
        NODE_LIST_FOREACH(vb, i) { Olist_append(bits, NodeList_get_elem_at(vb, i)); }
        NodeList_destroy(vb);
      }
      region = Param_compute_region(env, prop, bits, cfg);
      Olist_destroy(bits);
      // Done whatever simplify_region says, because the region is still expressed over the bits,
      // which the caller did not name as parameters.
      if (region != nullptr) region = bdd_simplification(env, region, problem->params);
    } else if (!kinds.any_other) {
      region = Param_compute_region(env, prop, problem->params, cfg);
    } else if (Prop_get_type(prop) == Prop_Invar && (cfg.engine == 0 || cfg.engine == 1)) {
      // Integer, real or word parameters: only the IC3 engines take them,
      // and only for an invariant.
      region = Param_compute_region(env, prop, problem->params, cfg);
    } else {
      // The region stays null here, so the call returns 1; the explanation appears only from
      // verbosity 1.
      log_at(env, 1, "Parameter Synthesis: Problem named %s\n", name);
      log_at(env, 1,
             "Parameter Synthesis: The property cannot be converted into a pure\n"
             "Parameter Synthesis: invariant property, and some of the parameter\n"
             "Parameter Synthesis: variables are not pure boolean variables\n"
             "Parameter Synthesis: Feature not yet supported\n");
    }
  });
  // Only now may the rewriter go, as the engines above were working on its property.
  close_rewriter();
  if (!ok || region == nullptr) return 1;
  // Parameters of the any_other kind are left out, as bdd_simplification needs finite encodings.
  if (o->simplify_region && !kinds.any_other) region = bdd_simplification(env, region, problem->params);
  PSynthProblem_set_region(problem, region);
  return 0;
}

// Checks that the region implies the property and prints the verdict. The return value is -1
// without a region and 0 otherwise, even when the region is reported WRONG.
int PSynth_validate_result(PSynthProblem_ptr problem, const PSynthOptions* opts)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(problem));
  StreamMgr_ptr streams = StreamMgr_of(env);
  MasterPrinter_ptr printer = printer_of(env);
  node_ptr region = problem->region;
  if (region == nullptr) return -1;
  // FALSE implies anything, so the check would succeed without saying anything about the region.
  if (node_get_type(region) == FALSEEXP) {
    StreamMgr_nprint_output(streams, printer, "The region for \"%N\" is FALSE, I cannot prove if it is CORRECT or WRONG\n",
                            problem->name);
    return 0;
  }
  // The implication covers every valuation in the region, which matches the universal reading
  // only.
  if (problem->quantifier == 1) {
    StreamMgr_nprint_output(streams, printer, "The quantifier for \"%N\" is existential, skipping check\n", problem->name);
    return 0;
  }
  ExprMgr_ptr em = em_of(env);
  Prop_ptr prop = problem->property;
  // An invariant p is a state formula, so it is wrapped to give region -> G p; an LTL property
  // already speaks about paths and is used directly.
  node_ptr f = Prop_get_type(prop) == Prop_Invar
                   ? ExprMgr_implies(em, region, NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR),
                                                                    OP_GLOBAL, Prop_get_expr(prop), nullptr))
                   : ExprMgr_implies(em, region, Prop_get_expr(prop));
  // A temporary property carries the check, so the status and trace land on it and not on the
  // problem's property. It starts without machines, hence the copies below.
  Prop_ptr check = Prop_create_partial(env, f, Prop_Ltl);
  Prop_set_scalar_sexp_fsm(check, Prop_get_scalar_sexp_fsm(prop));
  Prop_set_bool_sexp_fsm(check, Prop_get_bool_sexp_fsm(prop));
  Prop_set_bdd_fsm(check, Prop_get_bdd_fsm(prop));
  Prop_set_be_fsm(check, Prop_get_be_fsm(prop));
  StreamMgr_nprint_output(streams, printer, "Validating region with property: %N\n", f);
  OptsHandler_ptr handler = OptsHandler_of(env);
  const int engine = opts != nullptr ? opts->engine : 0;
  const int bound = get_bmc_pb_length(handler);
  const int loopback = Bmc_Utils_ConvertLoopFromString(get_bmc_pb_loop(handler), nullptr);
  // The result is ignored on purpose of control flow: after an error the status is read as it
  // stands, and anything but true or false prints that there is no proof.
  ErrorMgr_protect(ErrorMgr_of(env), [&] {
    switch (engine) {
      case 0:
      case 3: {
        Ic3GrendalOpts o;
        Ic3_grendal_opts_init_ltl(&o, env);
        auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
        Trace_ptr trace = Ic3_aiger_check_ltl_property_lib(env, check, &o, bdd_enc);
        // Trace numbers of a property start at 1 and 0 or less means none, while the plugin call
        // takes an index from 0: trace 1 is shown as index 0.
        if (trace != nullptr && Prop_get_trace(check) > 0) {
          auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
          TraceOpt_ptr topts = TraceOpt_create_from_env(env);
          TraceMgr_execute_plugin(traces, topts, TraceMgr_get_default_plugin(traces), Prop_get_trace(check) - 1);
          TraceOpt_destroy(topts);
        }
        break;
      }
      // Engines 2 and 4 search paths up to the configured bound, whereas the other engines share
      // the IC3 checks of their family.
      case 2: Bmc_GenSolveLtl(env, check, bound, loopback, true, true, 0, nullptr); break;
      case 4: {
        // The SMT check takes the dump format of the SMT package (no dump
        // file is named here, so nothing is written).
        const int dump_format =
            OptsHandler_is_option_registered(handler, "trux_dump_format") ? get_trux_dump_format(handler) : 0;
        Parvend_bmc_check_ltl(env, check, bound, loopback, -1, false, dump_format, nullptr);
        break;
      }
      case 1:
      case 5: {
        Ic3TruxOpts o;
        Ic3_truxic3_opts_init_ltl(&o, env);
        Ic3_smt_check_ltl_property(env, check, &o, nullptr, nullptr);
        break;
      }
      default: ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
    }
  });
  // The status has to be read before check is destroyed.
  const PropStatus status = Prop_get_status(check);
  if (status == Prop_True) StreamMgr_nprint_output(streams, printer, "The region for \"%N\" is CORRECT\n", problem->name);
  else if (status == Prop_False) StreamMgr_nprint_output(streams, printer, "The region for \"%N\" is WRONG\n", problem->name);
  else StreamMgr_nprint_output(streams, printer, "There is NO proof that the region for \"%N\" is CORRECT\n", problem->name);
  Prop_destroy(check);
  return 0;
}
