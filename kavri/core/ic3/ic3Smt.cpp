// The SMT IC3 bridge: model and property to the library's transition
// system, options, the prover run and its verdict, witnesses back to
// traces, the list drivers and the VMT dump. Every check makes its own SMT
// encoder (frozen variables keep one constant per step, so that they can be
// state variables with a next copy) and destroys it before returning; a
// layer of monitor or tableau variables made for a check is removed again.
#include "kavri/core/ic3/ic3Smt.h"

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavri/core/compile/compileTheory.h"
#include "kavri/core/ic3/ic3Portfolio.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/ltl/ltl2smv.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "tarvo/shell/cmd/cmd.h"

namespace {

const char* const kArtifacts = "Artifacts Class";
const char* const kNoTrace = "error computing counterexample trace";

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
OStream_ptr out_of(TarvoEnv_ptr env) { return StreamMgr_get_output_ostream(StreamMgr_of(env)); }
TarvoEnv_ptr env_of(TruxEnc_ptr e) { return EnvObject_get_environment(ENV_OBJECT(e)); }
BoolEnc_ptr bool_of(TruxEnc_ptr e) { return BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(e)); }
PropPrintFormat print_format(TarvoEnv_ptr env) { return (PropPrintFormat)get_prop_print_method(OptsHandler_of(env)); }

const char* text(bool b) { return b ? "true" : "false"; }

void setopt(trux_ic3 ic3, const char* name, const char* value) { trux_ic3_setopt(ic3, name, value); }
void setopt(trux_ic3 ic3, const char* name, int value) { setopt(ic3, name, std::to_string(value).c_str()); }

int search_bound_cb(int bound, void* data)
{
  auto env = (TarvoEnv_ptr)data;
  OStream_ptr out = out_of(env);
  OStream_printf(out, "-- no proof or counterexample found with bound %d\n", bound);
  OStream_flush(out);
  return 1;  // go on searching
}

// The model variable behind one of the encoder's variables (a bit's
// scalar variable).
node_ptr owner_of(TruxEnc_ptr enc, node_ptr v)
{
  BoolEnc_ptr benc = bool_of(enc);
  return BoolEnc_is_var_bit(benc, v) ? BoolEnc_get_scalar_var_from_bit(benc, v) : v;
}

// The three formulas of a property's transition system, as timed
// expressions of the encoder.
struct SystemFormulas {
  node_ptr init;
  node_ptr trans;
  node_ptr prop;
};

SystemFormulas ic3_smt_get_prop_fsm(TruxEnc_ptr enc, SexpFsm_ptr fsm, node_ptr property)
{
  ExprMgr_ptr x = exprs_of(env_of(enc));
  SystemFormulas f;
  f.init = TruxBmc_Model_GetInit0(enc, fsm);
  node_ptr trans = TruxBmc_Model_GetInvarAtTime(enc, fsm, 0);
  trans = ExprMgr_and(x, trans, TruxBmc_Model_GetInvarAtTime(enc, fsm, 1));
  trans = ExprMgr_and(x, trans, ExprMgr_attime(x, trux_bmc_model_generate_bitmasks_trans(enc, fsm), 0, nullptr));
  // A frozen variable keeps its value along every transition. The
  // encoder's variables are the ones it encodes: a word it maps to a native
  // bit-vector is one variable, not its bits.
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  NodeList_ptr vars = TruxEnc_get_vars(enc);
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    if (!SymbTable_is_symbol_frozen_var(st, owner_of(enc, v))) continue;
    node_ptr next = ExprMgr_next(x, v, st);
    node_ptr same = SymbTable_is_symbol_bool_var(st, v) || BoolEnc_is_var_bit(bool_of(enc), v)
                        ? ExprMgr_iff(x, v, next)
                        : ExprMgr_equal(x, v, next, st);
    trans = ExprMgr_and(x, trans, ExprMgr_attime(x, same, 0, nullptr));
  }
  trans = ExprMgr_and(x, trans, TruxBmc_Model_GetTransAtTime(enc, fsm, 0));
  f.trans = trans;
  f.prop = ExprMgr_attime(x, property, 0, nullptr);
  return f;
}

// Creates the engine on the encoder's solver environment with the system
// of the formulas and the property of the given kind (1 invariant, 2
// liveness). Null, after a message, when the library refuses the system.
trux_ic3 ic3_smt_setup_solver(TarvoEnv_ptr env, TruxEnc_ptr enc, const SystemFormulas& f, int kind, int* prop_index)
{
  trux_env s = TruxEnc_get_environment(enc);
  TruxEnc_allocates_vars_upto_time(enc, 1);
  trux_term init = TruxEnc_expr_to_term(enc, f.init);
  trux_term trans = TruxEnc_expr_to_term(enc, f.trans);
  trux_term prop = TruxEnc_expr_to_term(enc, f.prop);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  std::vector<std::pair<trux_term, trux_term>> state_vars;
  // The state and frozen variables the encoder has, each with its terms at
  // steps 0 and 1. Inputs are not state variables: an input that a
  // property reads at the next step is a monitor of the property rewriter.
  NodeList_ptr vars = TruxEnc_get_vars(enc);
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    node_ptr o = owner_of(enc, v);
    if (!SymbTable_is_symbol_frozen_var(st, o) && !SymbTable_is_symbol_state_var(st, o)) continue;
    trux_term cur = TruxEnc_term_from_timed_var(enc, v, 0), next = TruxEnc_term_from_timed_var(enc, v, 1);
    if (TRUX_ERROR_TERM(cur) || TRUX_ERROR_TERM(next)) continue;
    state_vars.emplace_back(cur, next);
  }
  trux_ic3 ic3 = trux_create_ic3(s);
  if (ic3 == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "The SMT IC3 engine could not be created\n");
    return nullptr;
  }
  bool ok = true;
  for (auto& [cur, next] : state_vars) ok = ok && trux_ic3_add_state_var(ic3, cur, next) == 0;
  ok = ok && trux_ic3_set_init(ic3, init) == 0 && trux_ic3_set_trans(ic3, trans) == 0;
  *prop_index = ok ? trux_ic3_add_property(ic3, prop, kind) : -1;
  if (!ok || *prop_index < 0) {
    StreamMgr_print_error(StreamMgr_of(env), "The SMT IC3 engine refused the model: %s\n",
                          trux_ic3_last_error_message(ic3));
    trux_destroy_ic3(ic3);
    return nullptr;
  }
  trux_ic3_set_search_bound_callback(ic3, search_bound_cb, env);
  return ic3;
}

void set_verbosity(trux_ic3 ic3, const Ic3TruxOpts* opts)
{
  if (opts->verbosity > 0) trux_ic3_set_verbosity(ic3, opts->verbosity - 1);
}

void set_vexil_options(trux_ic3 ic3, const Ic3TruxOpts* opts)
{
  setopt(ic3, "vexil.abstract_bool_vars", text(opts->abstract_bool_vars));
  setopt(ic3, "vexil.add_initial_reset", text(opts->add_initial_reset));
  setopt(ic3, "vexil.make_simple_property", text(opts->make_simple_property));
}

void print_stats(TarvoEnv_ptr env, trux_ic3 ic3, const Ic3TruxOpts* opts)
{
  if (opts->verbosity <= 0) return;
  char** stats = trux_ic3_stats(ic3);
  if (stats == nullptr) return;
  OStream_ptr out = out_of(env);
  OStream_printf(out, "IC3 statistics:\n");
  for (size_t i = 0; stats[i] != nullptr && stats[i + 1] != nullptr; i += 2) {
    OStream_printf(out, "%s = %s\n", stats[i], stats[i + 1]);
  }
  for (size_t i = 0; stats[i] != nullptr; ++i) trux_free(stats[i]);
  trux_free(stats);
  OStream_flush(out);
}

// The monitor rewriting of a property for the SMT flow: inputs and next()
// in the property become monitor state variables of a new layer, committed
// to the boolean, BDD and SMT encodings; the layer is removed from the SMT
// encoder before the core rewriter removes it from the others.
struct TruxPropRewriter {
  TruxEnc_ptr enc;
  Prop_Rewriter_ptr rw;
  std::string committed;

  TruxPropRewriter(TarvoEnv_ptr env, Prop_ptr prop, PropRewriteKind kind, TruxEnc_ptr e)
      : enc(e),
        rw(Prop_Rewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, kind, PROP_FSM_SCALAR,
                                TruxEnc_get_bdd_enc(e)))
  {
  }
  Prop_ptr rewrite()
  {
    Prop_ptr p = Prop_Rewriter_rewrite(rw);
    if (rw->layer != nullptr && !rw->layer_supplied) {
      const char* name = SymbLayer_get_name(rw->layer);
      if (!BaseEnc_layer_occurs(BASE_ENC(enc), name)) {
        BaseEnc_commit_layer(BASE_ENC(enc), name);
        committed = name;
      }
    }
    return p;
  }
  void update() { Prop_Rewriter_update_original_property(rw); }
  ~TruxPropRewriter()
  {
    if (!committed.empty() && BaseEnc_layer_occurs(BASE_ENC(enc), committed.c_str())) {
      BaseEnc_remove_layer(BASE_ENC(enc), committed.c_str());
    }
    // A check that failed before its verdict still hands back the
    // (unchanged) status, as the rewriter's life cycle requires.
    if (rw->rewritten != nullptr && !rw->updated) Prop_Rewriter_update_original_property(rw);
    Prop_Rewriter_destroy(rw);
  }
};

SexpFsm_ptr machine_of(TarvoEnv_ptr env, Prop_ptr p)
{
  SexpFsm_ptr m = Prop_get_scalar_sexp_fsm(p);
  if (m == nullptr && TarvoEnv_has_value(env, ENV_SEXP_FSM)) m = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  return m;
}

SymbTable_ptr table_of(TarvoEnv_ptr env, Prop_ptr p)
{
  SymbTable_ptr st = Prop_get_symb_table(p);
  return st != nullptr ? st : (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
}

// Registers the trace of the engine's witness in the property; false when
// there is no witness (after the message for a known library failure).
enum class Cex { Done, NotAvailable, Failed };

Cex take_counterexample(TarvoEnv_ptr env, trux_ic3 ic3, TruxEnc_ptr enc, Prop_ptr p, int loopback,
                        Olist_ptr diverging)
{
  trux_term* w = trux_ic3_witness(ic3);
  if (w == nullptr) {
    const char* msg = trux_ic3_last_error_message(ic3);
    if (msg != nullptr && strcmp(msg, kNoTrace) == 0) {
      OStream_printf(out_of(env), "-- counterexample trace not available\n");
      return Cex::NotAvailable;
    }
    return Cex::Failed;
  }
  if (loopback == -2) loopback = trux_ic3_witness_loopback(ic3);
  Trace_ptr trace = ic3_smt_create_trace(w, enc, loopback, exprs_of(env));
  trux_free(w);
  TraceMgr_register_trace(TraceMgr_of(env), trace);
  Prop_set_trace(p, Trace_get_id(trace));
  // The variables the witness lets grow over its loop, by name.
  if (diverging != nullptr) {
    trux_term* d = trux_ic3_witness_diverging_vars(ic3);
    for (trux_term* t = d; t != nullptr && !TRUX_ERROR_TERM(*t); ++t) {
      node_ptr v = nullptr;
      int step = 0;
      TruxEnc_timed_var_from_term(enc, *t, &v, &step);
      if (v != nullptr && !Olist_contains(diverging, v)) Olist_append(diverging, v);
    }
    if (d != nullptr) trux_free(d);
  }
  return Cex::Done;
}

const char* const kRefinementFailures = "ic3_smt_refinement_failures";

int refinement_failures_all = 0;
int undecided_results_all = 0;

void count_refinement_failure(TarvoEnv_ptr env)
{
  ++refinement_failures_all;
  const auto n = reinterpret_cast<intptr_t>(TarvoEnv_has_value(env, kRefinementFailures)
                                                ? TarvoEnv_get_value(env, kRefinementFailures)
                                                : nullptr);
  TarvoEnv_set_value(env, kRefinementFailures, reinterpret_cast<void*>(n + 1));
}

// The verdict of a prover result in the property, with the messages of the
// result table; the check's result.
int map_result(TarvoEnv_ptr env, trux_ic3 ic3, TruxEnc_ptr enc, Prop_ptr p, int res, const Ic3TruxOpts* opts,
               bool ltl, Olist_ptr diverging, bool* internal_failure)
{
  OStream_ptr out = out_of(env);
  *internal_failure = false;
  switch (res) {
    case 0: Prop_set_status(p, Prop_True); return 0;
    case 1:
      Prop_set_status(p, Prop_False);
      if (opts->counterexample) {
        if (take_counterexample(env, ic3, enc, p, ltl ? -2 : -1, diverging) == Cex::Failed) *internal_failure = true;
      }
      return 0;
    case -1:
      OStream_printf(out, "The algorithm replied issuing a generic error\n");
      OStream_printf(out, "The algorithm message is: \"%s\"\n", trux_ic3_last_error_message(ic3));
      return 1;
    case -2: OStream_printf(out, "Invalid property index\n"); return 1;
    case -3: OStream_printf(out, "Invalid ic3 state (solver not initialized)\n"); return 1;
    case -4:
      ++undecided_results_all;
      Prop_set_status(p, Prop_Unchecked);
      OStream_printf(out, "Maximum bound reached\n");
      return 0;
    case -5:
      Prop_set_status(p, Prop_Unchecked);
      OStream_printf(out, "Failure in abstraction refinement\n");
      count_refinement_failure(env);
      return 0;
    default: return 0;
  }
}

bool fail_refinements = false;
bool force_undecided = false;

// Proves the property under a recovery point. A run that an error unwound
// decided nothing: `unwound` is set, and the check fails (result 1) with
// the status untouched after its usual clean-up; an interrupt, which stops
// the engine's solver part way, then ends the command.
int prove(TarvoEnv_ptr env, trux_ic3 ic3, int index, const Ic3TruxOpts* opts, bool* unwound)
{
  *unwound = false;
  if (fail_refinements) return -5;
  if (force_undecided) return -4;
  int res = 0;
  *unwound = !ErrorMgr_protect(ErrorMgr_of(env), [&] { res = trux_ic3_prove(ic3, index); });
  print_stats(env, ic3, opts);
  return res;
}

[[noreturn]] void no_counterexample(TarvoEnv_ptr env)
{
  ErrorMgr_internal_error(ErrorMgr_of(env),
                          "ic3_smt: Property is unsafe.\nic3_smt: There was a failure in computing counterexample");
}

/* ------------------------------------------------------- LTL to liveness */

void ic3_smt_remove_ltl_layer(TruxEnc_ptr enc, SymbTable_ptr st, SymbLayer_ptr layer)
{
  TarvoEnv_ptr env = env_of(enc);
  const std::string name = SymbLayer_get_name(layer);
  const bool log = opt_verbose_level_gt(OptsHandler_of(env), 4);
  if (log) Logger_log(Logger_of(env), "[ic3_smt_remove_ltl_layer] removing %s from 3 layers.\n", name.c_str());
  BaseEnc_ptr encs[] = {BASE_ENC(enc), BASE_ENC(TruxEnc_get_bdd_enc(enc)), BASE_ENC(bool_of(enc))};
  for (BaseEnc_ptr e : encs) {
    if (BaseEnc_layer_occurs(e, name.c_str())) BaseEnc_remove_layer(e, name.c_str());
  }
  if (SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_layer_remove_from_class(st, name.c_str(), kArtifacts);
  SymbTable_remove_layer(st, layer);
  if (log) Logger_log(Logger_of(env), "[ic3_smt_remove_ltl_layer] removed %s from 3 layers.\n", name.c_str());
}

// The property of the liveness problem: the product of the tableau with
// the model, and the signal that must hold from some point on (the
// negated justice of the tableau: a path on which the justice holds
// infinitely often violates the original property).
Prop_ptr livesignal2prop(TruxEnc_ptr enc, SexpFsm_ptr model, FlatHierarchy_ptr h)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  SexpFsm_ptr local = SexpFsm_create(h, FlatHierarchy_get_vars(h));
  SexpFsm_apply_synchronous_product(local, model);
  node_ptr justice = FlatHierarchy_get_justice(h);
  node_ptr signal = ExprMgr_false(x);
  if (justice != nullptr) {
    node_ptr j = car(justice);
    if (j != nullptr && node_get_type(j) == CONTEXT) j = cdr(j);
    signal = ExprMgr_not(x, j);
  }
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) {
    Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "The live signal is:\n%N\n",
                signal);
  }
  Prop_ptr p = Prop_create_partial(env, signal, Prop_Invar);
  Prop_set_scalar_sexp_fsm(p, local);
  SexpFsm_destroy(local);
  return p;
}

bool setopt_checked(TarvoEnv_ptr env, trux_ic3 ic3, const char* name, int value)
{
  if (trux_ic3_setopt(ic3, name, std::to_string(value).c_str()) == 0) return true;
  StreamMgr_print_error(StreamMgr_of(env), "%s\n", trux_ic3_last_error_message(ic3));
  return false;
}

}  // namespace

/* ---------------------------------------------------------------- options */

void Ic3_truxic3_opts_init_invar(Ic3TruxOpts* opts, TarvoEnv_ptr env)
{
  *opts = Ic3TruxOpts{};
  opts->counterexample = opt_counter_examples(OptsHandler_of(env));
  opts->verbosity = 0;
  opts->max_frames = 0;
  opts->klive_max_k = 0;
  opts->bmc_max_k = 0;
  opts->use_bmc = false;
  opts->use_abstraction = true;
  opts->ltl = false;
  opts->klive_use_bmc = false;
  opts->portfolio = false;
  opts->abstract_bool_vars = false;
  opts->add_initial_reset = false;
  opts->make_simple_property = true;
  opts->use_l2s = false;
}

void Ic3_truxic3_opts_init_ltl(Ic3TruxOpts* opts, TarvoEnv_ptr env)
{
  Ic3_truxic3_opts_init_invar(opts, env);
  opts->ltl = true;
  opts->klive_use_bmc = true;
}

int Ic3_smt_refinement_failures(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, kRefinementFailures)) return 0;
  return static_cast<int>(reinterpret_cast<intptr_t>(TarvoEnv_get_value(env, kRefinementFailures)));
}

int Ic3_smt_refinement_failures_all() { return refinement_failures_all; }

void Ic3_smt_fail_refinements(bool fail) { fail_refinements = fail; }

int Ic3_smt_undecided_results_all() { return undecided_results_all; }

void Ic3_smt_force_undecided(bool on) { force_undecided = on; }

/* ----------------------------------------------------------- theory check */

bool Ic3_smt_check_theory_fsm_constraints(TarvoEnv_ptr env, SexpFsm_ptr fsm, const Ic3TruxOpts* opts, bool report)
{
  if (opts->use_abstraction) return true;
  const int mask = KAVRI_THEORY_BOOL | KAVRI_THEORY_LRA;
  if (report) return Kavri_compile_check_theory_fsm_constraints_report(env, fsm, mask) == 0;
  return Kavri_compile_check_theory_fsm_constraints(env, fsm, mask) == 0;
}

/* ---------------------------------------------------------------- encoder */

TruxEnc_ptr Ic3_smt_create_mencoder_extended(TarvoEnv_ptr env, TruxEnc_ptr base)
{
  if (base != nullptr) ErrorMgr_internal_error(ErrorMgr_of(env), "ic3_smt: a base encoder is not supported");
  // The encoder follows the environment's SMT encoder: its BDD encoding and
  // the layers committed in it. A model encoded for BDDs only (finite
  // models checked through this bridge) gives the BDD encoding and the
  // layers of its boolean encoding.
  TruxEnc_ptr model_enc = TarvoEnv_has_value(env, ENV_TRUX_ENCODER) ? Trux_get_trux_encoding(env) : nullptr;
  BddEnc_ptr bdd_enc = model_enc != nullptr ? TruxEnc_get_bdd_enc(model_enc) : nullptr;
  if (bdd_enc == nullptr) model_enc = nullptr;
  if (bdd_enc == nullptr && TarvoEnv_has_value(env, ENV_BDD_ENCODER)) {
    bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  }
  if (bdd_enc == nullptr) ErrorMgr_rpterr(ErrorMgr_of(env), "The encodings of the model are not built.\n");
  // No frozen-variable optimisation: a frozen variable is a state variable
  // of the transition system with distinct current and next constants.
  TruxEnc_ptr enc = TruxEnc_create_ext(bdd_enc, false, false, nullptr);
  BaseEnc_ptr source =
      model_enc != nullptr ? BASE_ENC(model_enc) : BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd_enc)));
  array_t* names = BaseEnc_get_committed_layer_names(source);
  std::vector<std::string> layers;
  for (int i = 0; names != nullptr && i < array_count(names); ++i) layers.emplace_back(array_fetch(const char*, names, i));
  for (const std::string& name : layers) {
    if (!BoolEnc_is_bool_layer(name.c_str())) BaseEnc_commit_layer(BASE_ENC(enc), name.c_str());
  }
  return enc;
}

/* ------------------------------------------------------------- invariants */

int Ic3_smt_check_invar_property(TarvoEnv_ptr env, Prop_ptr prop, Ic3TruxOpts* opts, Ic3SmtSetupHook setup,
                                 void* setup_data)
{
  return Ic3_smt_check_invar_property_extended(env, prop, opts, setup, setup_data, nullptr, nullptr);
}

int Ic3_smt_check_invar_property_extended(TarvoEnv_ptr env, Prop_ptr prop, Ic3TruxOpts* opts, Ic3SmtSetupHook setup,
                                          void* setup_data, Ic3SmtResultHook result_hook, void* result_data)
{
  SexpFsm_ptr ground = Prop_compute_ground_sexp_fsm(env, prop);
  if (ground == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "No model is built to check the property with SMT IC3.\n");
    return 1;
  }
  if (!Ic3_smt_check_theory_fsm_constraints(env, ground, opts, true)) return 1;
  TruxEnc_ptr enc = Ic3_smt_create_mencoder_extended(env, nullptr);
  auto* rw = new TruxPropRewriter(env, prop, PROP_REWRITE_INPUT_NEXT, enc);
  trux_ic3 ic3 = nullptr;
  int result = 1;
  bool internal_failure = false;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    Prop_ptr p = rw->rewrite();
    SexpFsm_ptr m = machine_of(env, p);
    SystemFormulas f = ic3_smt_get_prop_fsm(enc, m, Prop_get_flattened_expr(p, table_of(env, p)));
    int index = -1;
    ic3 = ic3_smt_setup_solver(env, enc, f, 1, &index);
    if (ic3 == nullptr) return;
    set_verbosity(ic3, opts);
    setopt(ic3, "ic3core.max_frames", opts->max_frames);
    set_vexil_options(ic3, opts);
    const int hook = setup != nullptr ? setup(&ic3, enc, index, setup_data) : 0;
    if (hook != 255 && trux_ic3_init(ic3, opts->use_abstraction ? 1 : 0) != 0) {
      StreamMgr_print_error(StreamMgr_of(env), "The SMT IC3 engine could not be initialised: %s\n",
                            trux_ic3_last_error_message(ic3));
      return;
    }
    bool unwound = false;
    const int res = prove(env, ic3, index, opts, &unwound);
    if (unwound) result = 1;
    else if (result_hook != nullptr) result = result_hook(&ic3, enc, res, result_data);
    else result = map_result(env, ic3, enc, p, res, opts, false, nullptr, &internal_failure);
    rw->update();
  });
  if (ic3 != nullptr) trux_destroy_ic3(ic3);
  delete rw;
  TruxEnc_destroy(enc);
  // An interrupted run decided nothing: the command ends as interrupted.
  Cmd_poll_interrupt(env);
  if (internal_failure) no_counterexample(env);
  return ok ? result : 1;
}

/* -------------------------------------------------------------------- LTL */

void Ic3_smt_ltl2livesignal(TruxEnc_ptr enc, Prop_ptr prop, FlatHierarchy_ptr* hierarchy, SymbLayer_ptr* layer_out)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr x = exprs_of(env);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  SymbTable_ptr st = table_of(env, prop);
  SymbLayer_ptr layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_BOTTOM);
  if (!SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_create_layer_class(st, kArtifacts);
  SymbTable_layer_add_to_class(st, SymbLayer_get_name(layer), kArtifacts);
  *layer_out = layer;

  node_ptr formula = Compile_FlattenSexpExpandDefine(st, Prop_get_expr_core(prop), nullptr);
  node_ptr context = nullptr;
  if (formula != nullptr && node_get_type(formula) == CONTEXT) {
    context = car(formula);
    formula = cdr(formula);
  }
  FlatHierarchy_ptr h = FlatHierarchy_create(st);
  // Fair paths only: the model's justice constraints become assumptions,
  // and so do its compassion constraints, each as the justice of a monitor
  // of the layer (the engine reads the transition system alone).
  SexpFsm_ptr m = machine_of(env, prop);
  node_ptr compassion = m != nullptr ? SexpFsm_get_compassion(m) : nullptr;
  node_ptr monitored = Ltl_compassion_monitors(env, layer, h, compassion, "__ic3_smt_compassion_monitor_");
  for (node_ptr list : {m != nullptr ? SexpFsm_get_justice(m) : nullptr, monitored}) {
    for (node_ptr j = list; j != nullptr; j = cdr(j)) {
      node_ptr c = car(j);
      formula = Wff_make_implies(nodes, Wff_make_globally(nodes, Wff_make_eventually(nodes, c)), formula);
    }
  }
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) {
    Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                "The new LTL formula is:\n%N\n", formula);
  }
  if (context != nullptr) formula = NodeMgr_find_node(nodes, CONTEXT, context, formula);

  // Inputs and next() under temporal operators become monitor variables of
  // the layer; the tableau of the negation goes into the same hierarchy. A
  // failure here ends the program with status 1 through the error manager
  // (that is, at the innermost recovery point).
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  MasterWffRewriter_ptr master = MasterWffRewriter_create(env);
  const bool built = ErrorMgr_protect(errors, [&] {
    Pair_ptr res = MasterWffRewriter_rewrite_formula(master, WFF_REWRITE_METHOD_DEADLOCK_FREE,
                                                     WFF_REWRITER_REWRITE_INPUT_NEXT, layer, h, formula, LTLSPEC, true,
                                                     false);
    node_ptr rewritten = (node_ptr)Pair_get_first(res);
    Pair_destroy(res);
    node_ptr ctx = nullptr;
    if (rewritten != nullptr && node_get_type(rewritten) == CONTEXT) {
      ctx = car(rewritten);
      rewritten = cdr(rewritten);
    }
    Ltl_spec_to_hierarchy(env, ExprMgr_not(x, rewritten), ctx, ltl2smv_single_justice, layer, h);
  });
  MasterWffRewriter_destroy(master);
  if (!built) {
    FlatHierarchy_destroy(h);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  SymbLayerIter it;
  for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
    FlatHierarchy_add_var(h, SymbLayer_iter_get_symbol(layer, &it));
  }
  *hierarchy = h;
  const char* name = SymbLayer_get_name(layer);
  BaseEnc_commit_layer(BASE_ENC(bool_of(enc)), name);
  BaseEnc_commit_layer(BASE_ENC(TruxEnc_get_bdd_enc(enc)), name);
  BaseEnc_commit_layer(BASE_ENC(enc), name);
}

int Ic3_smt_check_ltl_property(TarvoEnv_ptr env, Prop_ptr prop, Ic3TruxOpts* opts, Ic3SmtSetupHook setup,
                               void* setup_data)
{
  return Ic3_smt_check_ltl_property_diverging_vars(env, prop, opts, setup, setup_data, nullptr);
}

int Ic3_smt_check_ltl_property_diverging_vars(TarvoEnv_ptr env, Prop_ptr prop, Ic3TruxOpts* opts,
                                              Ic3SmtSetupHook setup, void* setup_data, Olist_ptr diverging)
{
  SexpFsm_ptr ground = Prop_compute_ground_sexp_fsm(env, prop);
  if (ground == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "No model is built to check the property with SMT IC3.\n");
    return 1;
  }
  if (!Ic3_smt_check_theory_fsm_constraints(env, ground, opts, true)) return 1;
  TruxEnc_ptr enc = Ic3_smt_create_mencoder_extended(env, nullptr);
  SymbTable_ptr st = table_of(env, prop);
  SymbLayer_ptr layer = nullptr;
  FlatHierarchy_ptr h = nullptr;
  Prop_ptr live = nullptr;
  trux_ic3 ic3 = nullptr;
  int index = -1;
  auto cleanup = [&] {
    if (ic3 != nullptr) trux_destroy_ic3(ic3);
    if (live != nullptr) Prop_destroy(live);
    if (h != nullptr) FlatHierarchy_destroy(h);
    if (layer != nullptr) ic3_smt_remove_ltl_layer(enc, st, layer);
    TruxEnc_destroy(enc);
  };

  // 1. The liveness problem.
  bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    Ic3_smt_ltl2livesignal(enc, prop, &h, &layer);
    live = livesignal2prop(enc, ground, h);
    FlatHierarchy_destroy(h);
    h = nullptr;
    SystemFormulas f = ic3_smt_get_prop_fsm(enc, Prop_get_scalar_sexp_fsm(live), Prop_get_expr(live));
    ic3 = ic3_smt_setup_solver(env, enc, f, 2, &index);
  });
  if (!ok || ic3 == nullptr) {
    cleanup();
    Cmd_poll_interrupt(env);
    return 2;
  }
  set_verbosity(ic3, opts);
  setopt(ic3, "ic3core.max_frames", opts->max_frames);
  setopt(ic3, "live.klive_max_k", opts->klive_max_k);
  setopt_checked(env, ic3, "bmc.max_k", opts->bmc_max_k);
  setopt(ic3, "live.mode", opts->use_l2s ? "1" : "2");
  setopt(ic3, "live.klive_use_bmc", text(opts->klive_use_bmc));
  set_vexil_options(ic3, opts);
  setopt(ic3, "ic3smt.preimage_use_vts", "false");
  const int hook = setup != nullptr ? setup(&ic3, enc, index, setup_data) : 0;
  if (hook != 255) {
    const int mode = opts->use_bmc ? 4 : opts->use_abstraction ? 1 : 0;
    if (trux_ic3_init(ic3, mode) != 0) {
      StreamMgr_print_error(StreamMgr_of(env), "The SMT IC3 engine could not be initialised: %s\n",
                            trux_ic3_last_error_message(ic3));
      cleanup();
      return 1;
    }
  }

  // 2. The run.
  int result = 1;
  bool internal_failure = false;
  ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    bool unwound = false;
    const int res = prove(env, ic3, index, opts, &unwound);
    result = unwound ? 1 : map_result(env, ic3, enc, prop, res, opts, true, diverging, &internal_failure);
  });
  // 3. Done. A counterexample that could not be computed is an internal
  // error, raised before anything is destroyed: what the run made goes
  // while the error unwinds to the recovery point. An interrupted run
  // decided nothing: the command ends as interrupted.
  if (internal_failure) {
    struct AtUnwind {
      decltype(cleanup)& done;
      ~AtUnwind() { done(); }
    } at_unwind{cleanup};
    no_counterexample(env);
  }
  cleanup();
  Cmd_poll_interrupt(env);
  return ok ? result : 1;
}

/* ---------------------------------------------------------------- drivers */

/* -------------------------------------------------------------- portfolio */

namespace {

// One exchange with the external portfolio: the model sent, the verdict
// and counterexample read back.
struct TruxIc3Exchange {
  TarvoEnv_ptr env = nullptr;
  Prop_ptr prop = nullptr;      // the property asked about
  TruxEnc_ptr enc = nullptr;    // made by the callback, kept for the trace
  Prop_ptr checked = nullptr;   // the live or rewritten property
  Prop_ptr live = nullptr;      // owned when the property is LTL
  SymbLayer_ptr layer = nullptr;
  TruxPropRewriter* rw = nullptr;
  Ic3ParBoundMap_ptr bounds = nullptr;
  std::string engine;
  int result = -1;
  std::vector<trux_term> witness;  // each step's terms, a null, and one more null
  bool have_witness = false;
};

// The transition system of the property, written as VMT on the child's
// input: an LTL property as the live property of its tableau, an
// invariant after the monitor rewriting. False when it cannot be built.
bool write_portfolio_model(TruxIc3Exchange* x, FILE* in)
{
  TarvoEnv_ptr env = x->env;
  bool written = false;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    x->enc = Ic3_smt_create_mencoder_extended(env, nullptr);
    SexpFsm_ptr ground = Prop_compute_ground_sexp_fsm(env, x->prop);
    SystemFormulas f;
    int kind = 1;
    if (Prop_get_type(x->prop) == Prop_Ltl) {
      FlatHierarchy_ptr h = nullptr;
      Ic3_smt_ltl2livesignal(x->enc, x->prop, &h, &x->layer);
      x->live = livesignal2prop(x->enc, ground, h);
      FlatHierarchy_destroy(h);
      x->checked = x->live;
      f = ic3_smt_get_prop_fsm(x->enc, Prop_get_scalar_sexp_fsm(x->live), Prop_get_expr(x->live));
      kind = 2;
    } else if (Prop_get_type(x->prop) == Prop_Invar) {
      // Over the encoder that writes the model, so that the monitor layer
      // is committed where the model's variables are looked up.
      x->rw = new TruxPropRewriter(env, x->prop, PROP_REWRITE_INPUT_NEXT, x->enc);
      x->checked = x->rw->rewrite();
      f = ic3_smt_get_prop_fsm(x->enc, machine_of(env, x->checked),
                               Prop_get_flattened_expr(x->checked, table_of(env, x->checked)));
    } else {
      UTILS_UNREACHABLE();
    }
    int index = -1;
    trux_ic3 ic3 = ic3_smt_setup_solver(env, x->enc, f, kind, &index);
    if (ic3 == nullptr) return;
    written = trux_ic3_to_vmtlib_file(ic3, in) == 0;
    trux_destroy_ic3(ic3);
  });
  return ok && written;
}

// Reads the progress lines up to the winner's, then the result and the
// counterexample: 1 success, 0 the error stream ended without a result,
// -1 failure.
int trux_ic3_dialogue(FILE* out, FILE* err, TruxIc3Exchange* x)
{
  int status = ic3_par_read_progress(err, x->env, x->bounds, &x->engine, true);
  if (status != 1) return status;
  char* line = nullptr;
  size_t size = 0;
  // The result code on a line of its own.
  status = 1;
  if (!ic3_par_getline(out, &line, &size)) {
    status = -1;
  } else {
    char* end = nullptr;
    const long code = strtol(line, &end, 10);
    while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
    if (end == line || *end != '\0') status = -1;
    else x->result = (int)code;
  }
  // The counterexample of a violation: one term per line, ";" ends a step,
  // two in a row end it. A stream that ends before its first line leaves
  // the verdict without a trace; one that ends inside it is a failure.
  if (status == 1 && x->result == 1) {
    trux_env solver = TruxEnc_get_environment(x->enc);
    std::vector<trux_term> w;
    bool first_line = true;
    while (true) {
      if (!ic3_par_getline(out, &line, &size)) {
        if (!first_line) status = -1;
        break;
      }
      first_line = false;
      if (line[0] == ';') {
        w.push_back(trux_term{nullptr});
        if (w.size() >= 2 && TRUX_ERROR_TERM(w[w.size() - 2])) {
          x->witness = w;
          x->have_witness = true;
          break;
        }
        continue;
      }
      trux_term t = trux_from_string(solver, line);
      if (TRUX_ERROR_TERM(t)) {
        status = -1;
        break;
      }
      w.push_back(t);
    }
  }
  free(line);
  return status;
}

}  // namespace

int trux_ic3_subprocess_communicate(int in_fd, int out_fd, int err_fd, void* data)
{
  auto x = (TruxIc3Exchange*)data;
  FILE* in = trux_open_fd(in_fd, "w");
  FILE* out = trux_open_fd(out_fd, "r");
  FILE* err = trux_open_fd(err_fd, "r");
  int res = -1;
  if (in != nullptr && out != nullptr && err != nullptr) {
    // A child that stops reading must not end this process.
    void (*old)(int) = signal(SIGPIPE, SIG_IGN);
    try {
      const bool sent = write_portfolio_model(x, in);
      fflush(in);
      fclose(in);
      in = nullptr;
      res = sent ? trux_ic3_dialogue(out, err, x) : -1;
    } catch (...) {
      res = -1;
    }
    signal(SIGPIPE, old);
  }
  if (in != nullptr) fclose(in);
  if (out != nullptr) fclose(out);
  if (err != nullptr) fclose(err);
  return res;
}

int Ic3_smt_check_property_portfolio(TarvoEnv_ptr env, Prop_ptr prop, Ic3TruxOpts* opts)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  OptsHandler_ptr handler = OptsHandler_of(env);
  const char* exe = OptsHandler_is_option_registered(handler, "ic3.portfolio_exe")
                        ? OptsHandler_get_string_option_value(handler, "ic3.portfolio_exe")
                        : nullptr;
  if (exe == nullptr || exe[0] == '\0') ErrorMgr_rpterr(errors, "trux_ic3 portfolio executable not set\n");
  if (!Utils_exe_file_exists(exe)) ErrorMgr_rpterr(errors, "trux_ic3 portfolio executable '%s' not found\n", exe);
  TruxIc3Exchange x;
  x.env = env;
  x.prop = prop;
  x.bounds = ic3_par_boundmap_create();
  const bool ok = ErrorMgr_protect(errors, [&] {
    std::vector<char*> argv{const_cast<char*>(exe), const_cast<char*>("--smt"), const_cast<char*>("-c"),
                            const_cast<char*>(Prop_get_type(prop) == Prop_Ltl ? "live" : "single"), nullptr};
    const int res = trux_subprocess_popen(exe, argv.data(), trux_ic3_subprocess_communicate, &x, 7, nullptr);
    if (res != 1) ErrorMgr_rpterr(errors, "error %d while executing trux_ic3\n", res);
    if (x.checked == nullptr) return;
    if (x.result == 1) {
      Prop_set_status(x.checked, Prop_False);
      if (opts->counterexample && x.have_witness) {
        Trace_ptr trace = ic3_smt_create_trace(x.witness.data(), x.enc, -1, exprs_of(env));
        std::string desc = x.engine;
        for (char& c : desc) c = (char)toupper((unsigned char)c);
        desc += " counterexample";
        Trace_set_desc(trace, desc.c_str());
        TraceMgr_register_trace(TraceMgr_of(env), trace);
        Prop_set_trace(x.checked, Trace_get_id(trace));
      }
    } else if (x.result == 0) {
      Prop_set_status(x.checked, Prop_True);
    }
  });
  // Clean up: the bound table, the tableau layer, then the rewriter (which
  // hands status and trace back) or the live property's verdict copied to
  // the given one, and last the encoder.
  ic3_par_boundmap_destroy(x.bounds);
  if (x.layer != nullptr) ic3_smt_remove_ltl_layer(x.enc, table_of(env, prop), x.layer);
  if (x.rw != nullptr) {
    x.rw->update();
    delete x.rw;
  } else if (x.live != nullptr) {
    Prop_set_status(prop, Prop_get_status(x.live));
    Prop_set_trace(prop, Prop_get_trace(x.live));
  }
  if (x.live != nullptr) Prop_destroy(x.live);
  if (x.enc != nullptr) TruxEnc_destroy(x.enc);
  if (!ok) ErrorMgr_rpterr(errors, nullptr);
  return 0;
}

namespace {

// The list drivers' check of one property: the external portfolio when
// the record asks for it, else the library.
int check_one(TarvoEnv_ptr env, Prop_ptr p, Ic3TruxOpts* opts, bool ltl)
{
  if (opts->portfolio) return Ic3_smt_check_property_portfolio(env, p, opts);
  return ltl ? Ic3_smt_check_ltl_property(env, p, opts, nullptr, nullptr)
             : Ic3_smt_check_invar_property(env, p, opts, nullptr, nullptr);
}

}  // namespace

int Ic3_smt_check_invar_properties(TarvoEnv_ptr env, Olist_ptr props, Ic3TruxOpts* opts)
{
  for (Oiter it = Olist_first(props); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (Prop_ptr)Oiter_element(it);
    if (Prop_get_status(p) != Prop_Unchecked) continue;
    const int r = check_one(env, p, opts, false);
    if (r != 0) return r;
  }
  return 0;
}

int Ic3_smt_check_ltl_properties(TarvoEnv_ptr env, Olist_ptr props, Ic3TruxOpts* opts)
{
  for (Oiter it = Olist_first(props); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (Prop_ptr)Oiter_element(it);
    if (Prop_get_status(p) != Prop_Unchecked) continue;
    const int r = check_one(env, p, opts, true);
    if (r != 0) return r;
  }
  return 0;
}

int Ic3_smt_check_properties_as_invar(TarvoEnv_ptr env, Olist_ptr props, Ic3TruxOpts* opts)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto skip = [&](Prop_ptr p, const char* ending) {
    StreamMgr_print_error(streams, "The property \"");
    Prop_print(p, StreamMgr_get_error_ostream(streams), PROP_PRINT_FMT_FORMULA);
    StreamMgr_print_error_text(streams, ending);
  };
  for (Oiter it = Olist_first(props); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (Prop_ptr)Oiter_element(it);
    if (Prop_get_status(p) != Prop_Unchecked) continue;
    int r = 0;
    if (Prop_get_type(p) == Prop_Invar) {
      r = check_one(env, p, opts, false);
    } else if (Prop_get_type(p) == Prop_Ltl) {
      Prop_compute_ground_sexp_fsm(env, p);
      // The environment's encoder when the SMT model is built; a model
      // encoded for BDDs only gets one of its own for the rewriting.
      const bool own = !TarvoEnv_has_value(env, ENV_TRUX_ENCODER);
      TruxEnc_ptr enc = own ? Ic3_smt_create_mencoder_extended(env, nullptr) : Trux_get_trux_encoding(env);
      {
        TruxPropRewriter rw(env, p, PROP_REWRITE_LTL_2_INVAR, enc);
        Prop_ptr inv = rw.rewrite();
        if (Prop_get_type(inv) == Prop_Invar) {
          r = check_one(env, inv, opts, false);
        } else {
          skip(p, "\" cannot be converted into INVARSPEC. Skipping it.\n");
        }
        rw.update();
      }
      if (own) TruxEnc_destroy(enc);
    } else {
      skip(p, "\" is neither LTL nor INVARSPEC. Skipping it.\n");
    }
    if (r != 0) return r;
  }
  return 0;
}

/* --------------------------------------------------------------- printing */

int Ic3_print_verification_result(TarvoEnv_ptr env, Prop_ptr prop)
{
  OStream_ptr out = out_of(env);
  OStream_printf(out, "-- ");
  switch (Prop_get_type(prop)) {
    case Prop_Ltl: print_ltlspec(out, prop, print_format(env)); break;
    case Prop_Invar: print_invar(out, prop, print_format(env)); break;
    default:
      StreamMgr_print_error(StreamMgr_of(env), "Unsupported property type in %s\n", "Ic3_print_verification_result");
      return 1;
  }
  switch (Prop_get_status(prop)) {
    case Prop_False:
      OStream_printf(out, " is false\n");
      OStream_flush(out);
      if (Prop_get_trace(prop) > 0) {
        OStream_printf(out, "-- as demonstrated by the following execution sequence\n");
        OStream_flush(out);
        TraceMgr_execute_plugin(TraceMgr_of(env), nullptr, -1, Prop_get_trace(prop) - 1);
      } else {
        OStream_printf(out, "-- (trace generation was suppressed)\n");
      }
      break;
    case Prop_True: OStream_printf(out, " is true\n"); break;
    default: OStream_printf(out, "  is unknown\n"); break;
  }
  OStream_flush(out);
  StreamMgr_flush_streams(StreamMgr_of(env));
  return 0;
}

/* ------------------------------------------------------------------ dumps */

void Ic3_smt_dump_model(TarvoEnv_ptr env, Prop_ptr prop, FILE* out, Ic3SmtSetupHook setup, void* setup_data)
{
  Prop_ptr own = nullptr;
  if (prop == nullptr) {
    own = Prop_create_partial(env, ExprMgr_true(exprs_of(env)), Prop_Invar);
    prop = own;
  }
  SexpFsm_ptr ground = Prop_compute_ground_sexp_fsm(env, prop);
  TruxEnc_ptr enc = Ic3_smt_create_mencoder_extended(env, nullptr);
  SymbTable_ptr st = table_of(env, prop);
  SymbLayer_ptr layer = nullptr;
  FlatHierarchy_ptr h = nullptr;
  Prop_ptr live = nullptr;
  TruxPropRewriter* rw = nullptr;
  trux_ic3 ic3 = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    SystemFormulas f;
    int kind = 1;
    if (Prop_get_type(prop) == Prop_Ltl) {
      Ic3_smt_ltl2livesignal(enc, prop, &h, &layer);
      live = livesignal2prop(enc, ground, h);
      f = ic3_smt_get_prop_fsm(enc, Prop_get_scalar_sexp_fsm(live), Prop_get_expr(live));
      kind = 2;
    } else if (Prop_get_type(prop) == Prop_Invar) {
      rw = new TruxPropRewriter(env, prop, PROP_REWRITE_INPUT_NEXT, enc);
      Prop_ptr p = rw->rewrite();
      f = ic3_smt_get_prop_fsm(enc, machine_of(env, p), Prop_get_flattened_expr(p, table_of(env, p)));
    } else {
      UTILS_UNREACHABLE();
    }
    int index = -1;
    ic3 = ic3_smt_setup_solver(env, enc, f, kind, &index);
    if (ic3 == nullptr) return;
    if (setup != nullptr) setup(&ic3, enc, index, setup_data);
    trux_ic3_to_vmtlib_file(ic3, out);
  });
  if (ic3 != nullptr) trux_destroy_ic3(ic3);
  if (h != nullptr) FlatHierarchy_destroy(h);
  if (layer != nullptr) ic3_smt_remove_ltl_layer(enc, st, layer);
  if (rw != nullptr) {
    rw->update();
    delete rw;
  }
  if (live != nullptr) Prop_destroy(live);
  if (own != nullptr) Prop_destroy(own);
  TruxEnc_destroy(enc);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

void Ic3_smt_dump_model_deprecated(TarvoEnv_ptr env, Prop_ptr prop, FILE* out)
{
  SexpFsm_ptr ground = Prop_compute_ground_sexp_fsm(env, prop);
  TruxEnc_ptr enc = Ic3_smt_create_mencoder_extended(env, nullptr);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    SystemFormulas f = ic3_smt_get_prop_fsm(enc, ground, Prop_get_flattened_expr(prop, table_of(env, prop)));
    std::vector<std::string> names = {"init", "trans", "property"};
    std::vector<node_ptr> formulas = {f.init, f.trans, f.prop};
    SymbTable_ptr st = table_of(env, prop);
    SymbTableIter it;
    unsigned long n = 0;
    SYMB_TABLE_FOREACH(st, it, STT_FROZEN_VAR)
    {
      char name[32];
      snprintf(name, sizeof name, "param%lu", ++n);
      names.emplace_back(name);
      formulas.push_back(SymbTable_iter_get_symbol(st, &it));
    }
    std::vector<const char*> labels;
    for (const std::string& name : names) labels.push_back(name.c_str());
    TruxEnc_write_smt_formulas(enc, (int)formulas.size(), formulas.data(), labels.data(), out);
  });
  TruxEnc_destroy(enc);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}
