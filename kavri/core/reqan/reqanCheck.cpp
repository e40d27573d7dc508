// Requirements checks per engine: each builds the question's property,
// optionally gives it machines of its own without constraints, and runs
// one engine on it. BDDs and the SMT IC3 bridge (k-zeno included) take the
// model's compassion pairs themselves; the bounded engines know justice
// only and refuse a machine with compassion.
#include <cstring>

#include "kavri/core/reqan/reqan.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/prenvo/prenvo.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"
#include "kavri/core/reqan/reqanDiverging.h"
#include "kavri/core/reqan/reqanInt.h"
#include "kavri/core/psynth/psynth.h"
#include "kavri/core/parvend/bmc/sbmc/truxSbmcIncr.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

enum class Machines { Bdd, Sat, Sexp };

// Machines over the model's variables and an empty flat hierarchy: no
// INIT, INVAR or TRANS, so every assignment of the variables is a state
// and every pair a transition.
void attach_empty_fsms(TarvoEnv_ptr env, Prop_ptr prop, Machines kind)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto model = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  if (model == nullptr || builder == nullptr || (bdd_enc == nullptr && kind != Machines::Sexp)) {
    ErrorMgr_rpterr(ErrorMgr_of(env), "No model is built to take the variables of an unconstrained machine from.\n");
  }
  auto be_enc = (BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
  if (kind == Machines::Sat && be_enc == nullptr) {
    ErrorMgr_rpterr(ErrorMgr_of(env), "The boolean-expression encoding is not built.\n");
  }
  Set_t vars = FlatHierarchy_get_vars(model);
  FlatHierarchy_ptr empty = FlatHierarchy_create(st);
  if (kind == Machines::Sexp) {
    // The SMT engines read the scalar machine only.
    SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, empty, vars);
    FlatHierarchy_destroy(empty);
    Prop_set_scalar_sexp_fsm(prop, sexp);
    SexpFsm_destroy(sexp);
    return;
  }
  if (kind == Machines::Bdd) {
    SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, empty, vars);
    BddFsm_ptr bdd = FsmBuilder_create_bdd_fsm(builder, bdd_enc, sexp, (TransType)get_partition_method(OptsHandler_of(env)));
    FlatHierarchy_destroy(empty);
    Prop_set_scalar_sexp_fsm(prop, sexp);
    Prop_set_bdd_fsm(prop, bdd);
    SexpFsm_destroy(sexp);
    BddFsm_destroy(bdd);
    return;
  }
  BoolSexpFsm_ptr bool_fsm = FsmBuilder_create_boolean_sexp_fsm(builder, empty, vars, bdd_enc, nullptr);
  FlatHierarchy_destroy(empty);
  BeFsm_ptr be = BeFsm_create_from_sexp_fsm(be_enc, bool_fsm);
  Prop_set_bool_sexp_fsm(prop, bool_fsm);
  Prop_set_be_fsm(prop, be);
  BoolSexpFsm_destroy(bool_fsm);
  BeFsm_destroy(be);
}

// The consistency of an empty requirement set is "not TRUE", of no type.
// The BDD checker has no engine for a property without a type (verifying
// one is an impossible case that ends the program): it is asked as an LTL
// property there, so that "consistent" still needs a path. The bounded and
// SMT engines refuse it as an invalid property type.
Prop_ptr typed(TarvoEnv_ptr env, Prop_ptr prop)
{
  if (Prop_get_type(prop) != Prop_NoType) return prop;
  Prop_ptr ltl = Prop_create_partial(env, Prop_get_expr(prop), Prop_Ltl);
  Prop_destroy(prop);
  return ltl;
}

// Runs `check` on the property made for it, which goes when the check
// fails (an error or an interrupt unwinding it). Giving the property its
// unconstrained machines runs under it too: "No model is built" unwinds
// with the new property freed.
template <typename F>
Prop_ptr run_owning(TarvoEnv_ptr env, Prop_ptr prop, F&& check)
{
  if (!ErrorMgr_protect(ErrorMgr_of(env), check)) {
    Prop_destroy(prop);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return prop;
}

Prop_ptr run_bdd(TarvoEnv_ptr env, Prop_ptr prop, bool use_empty_fsm)
{
  prop = typed(env, prop);
  return run_owning(env, prop, [&] {
    if (use_empty_fsm) attach_empty_fsms(env, prop, Machines::Bdd);
    Prop_verify(prop);
  });
}

Prop_ptr run_sbmc(TarvoEnv_ptr env, Prop_ptr prop, int bound, int loop, bool use_empty_fsm)
{
  return run_owning(env, prop, [&] {
    if (use_empty_fsm) attach_empty_fsms(env, prop, Machines::Sat);
    switch (Prop_get_type(prop)) {
      case Prop_Ltl: Bmc_SBMCGenSolveLtl(env, prop, bound, loop, true, true, 0, nullptr); break;
      case Prop_Invar: Bmc_GenSolveInvarZigzag(env, prop, bound); break;
      default: ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid property type");
    }
  });
}

// SMT bounded model checking: LTL by the incremental simple-path engine
// (past operators allowed; virtual unrolling and the completeness check
// from the options), invariants by the zig-zag algorithm. The encoder is the
// caller's, or one made here over the environment's BDD encoding.
Prop_ptr run_trux(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, ReqanOptTrux opts, bool use_empty_fsm)
{
  if (use_empty_fsm) run_owning(env, prop, [&] { attach_empty_fsms(env, prop, Machines::Sexp); });
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  if (enc == nullptr && bdd_enc == nullptr) {
    Prop_destroy(prop);
    ErrorMgr_rpterr(ErrorMgr_of(env), "The encodings of the model are not built.\n");
  }
  TruxEnc_ptr own = enc == nullptr ? trux_bmc_new_encoder(bdd_enc) : nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    switch (Prop_get_type(prop)) {
      case Prop_Ltl:
        Trux_Sbmc_zigzag_incr(env, own != nullptr ? own : enc, prop, opts.bound, opts.virtual_unrolling,
                              opts.completeness_check);
        break;
      case Prop_Invar: TruxBmc_SolveInvar_ZigZag(env, prop, own != nullptr ? own : enc, opts.bound); break;
      default: ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid property type");
    }
  });
  if (own != nullptr) TruxEnc_destroy(own);
  if (!ok) {
    Prop_destroy(prop);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return prop;
}

// SMT IC3: LTL through the tableau's liveness signal, invariants directly;
// the verdict is printed. The bridge makes its own SMT encoder. Without an
// option record the defaults of the property's kind are used.
Prop_ptr run_ic3(TarvoEnv_ptr env, Prop_ptr prop, bool use_empty_fsm, Ic3TruxOpts* opts)
{
  if (use_empty_fsm) run_owning(env, prop, [&] { attach_empty_fsms(env, prop, Machines::Sexp); });
  const PropType type = Prop_get_type(prop);
  Ic3TruxOpts local;
  if (opts == nullptr) {
    if (type == Prop_Ltl) Ic3_truxic3_opts_init_ltl(&local, env);
    else Ic3_truxic3_opts_init_invar(&local, env);
    opts = &local;
  }
  int res = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    switch (type) {
      case Prop_Ltl:
        opts->ltl = true;
        res = Ic3_smt_check_ltl_property(env, prop, opts, nullptr, nullptr);
        break;
      case Prop_Invar:
        opts->ltl = false;
        res = Ic3_smt_check_invar_property(env, prop, opts, nullptr, nullptr);
        break;
      default: ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid property type");
    }
    Ic3_print_verification_result(env, prop);
  });
  // An engine that failed decided nothing, and the contract checks read an
  // Unchecked status as "no counterexample up to the bound": a failure (a
  // division by zero met while proving, say) would pass as a bounded
  // success (an integer model checked without implicit abstraction, which
  // the bridge refuses, would read so). It ends the command instead.
  if (ok && res != 0) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: the SMT IC3 engine could not check the property\n");
  }
  if (!ok || res != 0) {
    Prop_destroy(prop);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return prop;
}

// Gives the predicate TRUE to each variable of the diverging table that has
// none; whether there was one.
bool free_diverging(TarvoEnv_ptr env, hash_ptr table)
{
  struct Free {
    ExprMgr_ptr exprs;
    bool any;
  } f{(ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER), false};
  assoc_foreach(
      table,
      [](void*, void* value, void* arg) -> assoc_retval {
        auto preds = (NodeList_ptr)value;
        auto* f = static_cast<Free*>(arg);
        if (preds != nullptr && NodeList_get_length(preds) == 0) {
          NodeList_append(preds, ExprMgr_true(f->exprs));
          f->any = true;
        }
        return ASSOC_CONTINUE;
      },
      &f);
  return f.any;
}

// k-zeno: LTL only, through the k-zeno check; the bound it used is
// appended to `bound_out` when given. Without an option record the
// defaults are used (no time variable: the engine refuses the property).
Prop_ptr run_kzeno(TarvoEnv_ptr env, Prop_ptr prop, bool use_empty_fsm, Olist_ptr bound_out,
                   const PrenvoZenoOpts* opts)
{
  if (use_empty_fsm) run_owning(env, prop, [&] { attach_empty_fsms(env, prop, Machines::Sexp); });
  // The SMT IC3 bridge under the k-zeno check honours the model's
  // compassion pairs itself (each as the justice of a monitor).
  SexpFsm_ptr fsm = Prop_get_scalar_sexp_fsm(prop);
  if (fsm == nullptr) fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  PrenvoZenoOpts local;
  if (opts == nullptr) PrenvoZenoOpts_init(&local, env);
  else local = *opts;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    switch (Prop_get_type(prop)) {
      case Prop_Ltl: break;
      case Prop_Invar: ErrorMgr_internal_error(ErrorMgr_of(env), "Invar property not supported by kzeno algorithm\n");
      default: ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid property type");
    }
    node_ptr bound = nullptr;
    // Values that grow or fall for ever have no lasso: the witness may let
    // the variables that the model reads in a shift-invariant way diverge.
    // Without this a clock that grows for ever hides every counterexample:
    // a refinement whose guarantee fails at the first step (der(twice) = 1
    // with twice := 2 * x and der(x) = 1) would read as a bounded success.
    SymbTable_ptr st = fsm != nullptr ? SexpFsm_get_symb_table(fsm) : nullptr;
    node_ptr core = st != nullptr ? Compile_FlattenSexpExpandDefine(st, Prop_get_expr_core(prop), nullptr) : nullptr;
    hash_ptr diverging =
        fsm != nullptr ? Reqan_diverging_vars(env, fsm, core, local.callback_param.time_var) : nullptr;
    int res = 0;
    if (diverging == nullptr) {
      res = prenvo_check_ltl_property_kzeno(env, prop, &bound, local);
    } else {
      Olist_ptr grown = Olist_create();
      struct Release {
        Olist_ptr grown;
        hash_ptr table;
        ~Release()
        {
          Olist_destroy(grown);
          Reqan_diverging_vars_destroy(table);
        }
      } release{grown, diverging};
      res = prenvo_check_ltl_property_kzeno_diverging_vars(env, prop, &bound, diverging, grown, local);
      // A variable read only through shift-invariant relations has no
      // predicate to keep along the loop, and the engine takes a variable
      // without predicates as one that does not diverge. When the search
      // ends without an answer, it is tried again with such variables free
      // to diverge (their predicate TRUE): a run on which one of them grows
      // for ever is then found as a loop that repeats it shifted. Only
      // then, so that a question with a run that comes back keeps that run.
      if (res == 0 && Prop_get_status(prop) == Prop_Unchecked && free_diverging(env, diverging)) {
        res = prenvo_check_ltl_property_kzeno_diverging_vars(env, prop, &bound, diverging, grown, local);
      }
      if (Prop_get_status(prop) == Prop_False) {
        OLIST_FOREACH(grown, gi)
        {
          StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                                 "Note: the loop of the trace repeats with %N shifted by its change over the loop "
                                 "(its value does not come back)\n",
                                 (node_ptr)Oiter_element(gi));
        }
      }
    }
    if (bound_out != nullptr && bound != nullptr) Olist_append(bound_out, bound);
    // As for IC3: a run that failed decided nothing, and its Unchecked
    // status must not read as "no counterexample up to the bound".
    if (res != 0) {
      StreamMgr_print_error(StreamMgr_of(env), "Error: the SMT IC3 engine could not check the property\n");
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
  });
  if (!ok) {
    Prop_destroy(prop);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return prop;
}

// The region of parameter valuations under which the requirements hold:
// parameter synthesis of their plain conjunction, universal, negatively
// monotone, layer by layer. With `use_empty_fsm` the conjunction gets
// unconstrained machines: the scalar one for the SMT engines, the SAT BMC
// and then the BDD ones for the others.
node_ptr param_region(TarvoEnv_ptr env, Set_t requirements, Olist_ptr params, bool use_empty_fsm, int engine)
{
  Prop_ptr p = Reqan_get_plain_conjunction(env, requirements);
  if (use_empty_fsm) {
    run_owning(env, p, [&] {
      if (engine == 4 || engine == 5) {
        attach_empty_fsms(env, p, Machines::Sexp);
      } else {
        attach_empty_fsms(env, p, Machines::Sat);
        attach_empty_fsms(env, p, Machines::Bdd);
      }
    });
  }
  PSynthOptions opts;
  PSynth_init_options(&opts);
  opts.engine = engine;
  opts.bmc_enabled = true;
  opts.atmost = -1;
  opts.layering = true;
  opts.rewrite_property = false;
  PSynthProblem_ptr problem = PSynthProblem_create(env, nullptr, nullptr, params, 0, 2, p, 2, nullptr);
  PSynth_resolve_problem(problem, &opts);
  node_ptr region = PSynthProblem_get_region(problem);
  PSynthProblem_destroy(problem);
  Prop_destroy(p);
  return region;
}

}  // namespace

void Reqan_engine_not_available(TarvoEnv_ptr env, const char* what)
{
  StreamMgr_print_error(StreamMgr_of(env), "Error: the %s engine is not available in this version\n", what);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

/* ------------------------------------------------------------------ BDD */

Prop_ptr Reqan_check_consistency_bdd(TarvoEnv_ptr env, Set_t requirements, bool use_empty_fsm)
{
  return run_bdd(env, Reqan_get_conjunction(env, requirements), use_empty_fsm);
}

Prop_ptr Reqan_check_possibility_bdd(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula, bool use_empty_fsm)
{
  return run_bdd(env, Reqan_get_possibility(env, requirements, formula), use_empty_fsm);
}

Prop_ptr Reqan_check_assertion_bdd(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion, bool use_empty_fsm)
{
  return run_bdd(env, Reqan_get_assertion(env, requirements, assertion), use_empty_fsm);
}

/* -------------------------------------------------------------- SAT BMC */

Prop_ptr Reqan_check_consistency_sbmc(TarvoEnv_ptr env, Set_t requirements, int bound, int loop, bool use_empty_fsm)
{
  return run_sbmc(env, Reqan_get_conjunction(env, requirements), bound, loop, use_empty_fsm);
}

Prop_ptr Reqan_check_possibility_sbmc(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula, int bound, int loop,
                                      bool use_empty_fsm)
{
  return run_sbmc(env, Reqan_get_possibility(env, requirements, formula), bound, loop, use_empty_fsm);
}

Prop_ptr Reqan_check_assertion_sbmc(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion, int bound, int loop,
                                    bool use_empty_fsm)
{
  return run_sbmc(env, Reqan_get_assertion(env, requirements, assertion), bound, loop, use_empty_fsm);
}

/* -------------------------------------------------------------- SMT BMC */

Prop_ptr Reqan_check_consistency_trux(TarvoEnv_ptr env, TruxEnc_ptr enc, Set_t requirements, ReqanOptTrux opts,
                                      bool use_empty_fsm)
{
  return run_trux(env, enc, Reqan_get_conjunction(env, requirements), opts, use_empty_fsm);
}

Prop_ptr Reqan_check_possibility_trux(TarvoEnv_ptr env, TruxEnc_ptr enc, Set_t requirements, Prop_ptr formula,
                                      ReqanOptTrux opts, bool use_empty_fsm)
{
  return run_trux(env, enc, Reqan_get_possibility(env, requirements, formula), opts, use_empty_fsm);
}

Prop_ptr Reqan_check_assertion_trux(TarvoEnv_ptr env, TruxEnc_ptr enc, Set_t requirements, Prop_ptr assertion,
                                    ReqanOptTrux opts, bool use_empty_fsm)
{
  return run_trux(env, enc, Reqan_get_assertion(env, requirements, assertion), opts, use_empty_fsm);
}

/* -------------------------------------------------------------- SMT IC3 */

Prop_ptr Reqan_check_consistency_ic3_smt(TarvoEnv_ptr env, TruxEnc_ptr, Set_t requirements, bool use_empty_fsm,
                                         Ic3TruxOpts* opts)
{
  return run_ic3(env, Reqan_get_conjunction(env, requirements), use_empty_fsm, opts);
}

Prop_ptr Reqan_check_possibility_ic3_smt(TarvoEnv_ptr env, TruxEnc_ptr, Set_t requirements, Prop_ptr formula,
                                         bool use_empty_fsm, Ic3TruxOpts* opts)
{
  return run_ic3(env, Reqan_get_possibility(env, requirements, formula), use_empty_fsm, opts);
}

Prop_ptr Reqan_check_assertion_ic3_smt(TarvoEnv_ptr env, TruxEnc_ptr, Set_t requirements, Prop_ptr assertion,
                                       bool use_empty_fsm, Ic3TruxOpts* opts)
{
  return run_ic3(env, Reqan_get_assertion(env, requirements, assertion), use_empty_fsm, opts);
}

Prop_ptr Reqan_check_consistency_kzeno(TarvoEnv_ptr env, Set_t requirements, bool use_empty_fsm, Olist_ptr bound_out,
                                       const PrenvoZenoOpts* opts)
{
  return run_kzeno(env, Reqan_get_conjunction(env, requirements), use_empty_fsm, bound_out, opts);
}

Prop_ptr Reqan_check_possibility_kzeno(TarvoEnv_ptr env, Set_t requirements, Prop_ptr formula, bool use_empty_fsm,
                                       Olist_ptr bound_out, const PrenvoZenoOpts* opts)
{
  return run_kzeno(env, Reqan_get_possibility(env, requirements, formula), use_empty_fsm, bound_out, opts);
}

Prop_ptr Reqan_check_assertion_kzeno(TarvoEnv_ptr env, Set_t requirements, Prop_ptr assertion, bool use_empty_fsm,
                                     Olist_ptr bound_out, const PrenvoZenoOpts* opts)
{
  return run_kzeno(env, Reqan_get_assertion(env, requirements, assertion), use_empty_fsm, bound_out, opts);
}

node_ptr Reqan_get_param_region_klive(TarvoEnv_ptr env, Set_t requirements, Olist_ptr params, bool use_empty_fsm,
                                      bool use_smt)
{
  return param_region(env, requirements, params, use_empty_fsm, use_smt ? 5 : 3);
}

node_ptr Reqan_get_param_region_bmc(TarvoEnv_ptr env, Set_t requirements, Olist_ptr params, bool use_empty_fsm,
                                    bool use_smt)
{
  return param_region(env, requirements, params, use_empty_fsm, use_smt ? 4 : 2);
}

// Parameter regions are computed for the SAT and SMT layers alike; the
// fault-tree routes of the safety and contract layers take their cut sets
// from them.
bool Reqan_param_region_is_available(bool) { return true; }

/* -------------------------------------------------------------- helpers */

void ReqanOptTrux_init(ReqanOptTrux* opts, TarvoEnv_ptr env)
{
  OptsHandler_ptr handler = OptsHandler_of(env);
  Outcome outcome = OUTCOME_SUCCESS;
  opts->loop = Bmc_Utils_ConvertLoopFromString(get_bmc_pb_loop(handler), &outcome);
  opts->bound = get_bmc_pb_length(handler);
  opts->virtual_unrolling = true;
  opts->completeness_check = false;
}

namespace {

int show(TarvoEnv_ptr env, Prop_ptr prop, const char* unchecked, const char* holds, const char* fails)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  switch (Prop_get_status(prop)) {
    case Prop_Unchecked: StreamMgr_print_output_text(streams, unchecked); break;
    case Prop_True: StreamMgr_print_output_text(streams, holds); break;
    case Prop_False: StreamMgr_print_output(streams, fails, Prop_get_trace(prop)); break;
    default: break;
  }
  StreamMgr_flush_streams(streams);
  return 0;
}

}  // namespace

int Reqan_show_consistency_result(TarvoEnv_ptr env, Prop_ptr prop)
{
  // The property is the negated conjunction: it holds when nothing
  // satisfies all requirements.
  return show(env, prop, "ReqAn: could not find if requisites are consistent or not\n",
              "ReqAn: given requisites are NOT consistent\n", "ReqAn: given requisites are consistent\n");
}

int Reqan_show_possibility_result(TarvoEnv_ptr env, Prop_ptr prop)
{
  return show(env, prop, "ReqAn: cannot say if possibility exists\n", "ReqAn: possibility does not exist\n",
              "ReqAn: possibility exists, and trace %d is a witness\n");
}

int Reqan_show_assertion_result(TarvoEnv_ptr env, Prop_ptr prop)
{
  return show(env, prop, "ReqAn: cannot say if assertion holds\n", "ReqAn: assertion holds\n",
              "ReqAn: assertion does not hold, and trace %d is a ctx\n");
}

int Reqan_engine_from_string(const char* name)
{
  static const struct {
    const char* name;
    ReqanEngine code;
  } kEngines[] = {{"bdd", REQAN_ENGINE_BDD},
                  {"sat", REQAN_ENGINE_SAT},
                  {"ic3", REQAN_ENGINE_IC3},
                  {"trux", REQAN_ENGINE_TRUX},
                  {"kzeno", REQAN_ENGINE_KZENO}};
  if (name == nullptr) return REQAN_ENGINE_INVALID;
  for (const auto& e : kEngines) {
    if (strcmp(e.name, name) == 0) return e.code;
  }
  return REQAN_ENGINE_INVALID;
}

int Reqan_common_checks(TarvoEnv_ptr env, int engine, Set_t requirements)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  const PropType type = Reqan_common_prop_type(env, requirements);
  const bool smt_engine = engine == REQAN_ENGINE_IC3 || engine == REQAN_ENGINE_TRUX || engine == REQAN_ENGINE_KZENO;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  if (!smt_engine && st != nullptr) {
    SymbTableIter iter;
    SYMB_TABLE_FOREACH(st, iter, STT_VAR) {
      SymbType_ptr t = SymbTable_get_var_type(st, SymbTable_iter_get_symbol(st, &iter));
      if (t != nullptr && SymbType_is_infinite_precision(t)) {
        StreamMgr_print_error(streams, "Infinite domain cannot be dealt by sat or bdd engine.\n");
        return 1;
      }
    }
  }
  switch (engine) {
    case REQAN_ENGINE_BDD: return Compile_check_if_model_was_built(env, StreamMgr_get_error_stream(streams), false) != 0;
    case REQAN_ENGINE_SAT:
      if (Bmc_check_if_model_was_built(env, StreamMgr_get_error_stream(streams), false) != 0) return 1;
      return 0;
    case REQAN_ENGINE_IC3:
    case REQAN_ENGINE_TRUX:
    case REQAN_ENGINE_KZENO:
      if (Parvend_check_if_model_was_built(env, StreamMgr_get_error_stream(streams)) != 0) return 1;
      if (type == Prop_Ctl) {
        StreamMgr_print_error(streams, "CTL properties can be checked only with BDD engine\n");
        return 1;
      }
      if (engine == REQAN_ENGINE_IC3 && !Set_IsEmpty(requirements) && type != Prop_Ltl && type != Prop_Invar) {
        StreamMgr_print_error(streams, "ic3 engine only support invar and ltl properties\n");
        return 1;
      }
      if (engine == REQAN_ENGINE_KZENO && !Set_IsEmpty(requirements) && type != Prop_Ltl) {
        StreamMgr_print_error(streams, "kzeno engine only support ltl properties\n");
        return 1;
      }
      return 0;
    default: ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid engine");
  }
}
