// The IC3 routes of parameter synthesis (AIG and SMT): setup and result
// hooks of the IC3 bridges, and the forwarding of regions and layers.
#include "kavri/core/psynth/param/paramIc3.h"

#include "aigic3/aiger/aiger.h"
#include "aigic3/grendal.h"
#include "kavri/core/aig/Smv2Aig.h"
#include "kavri/core/ic3/ic3Grendal.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/wff/wffFormulas.h"

#include "ic3smt/truxic3.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/trux/qeTrux.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

#include <string>

namespace {

// The callback record of one region computation, the user data of the
// bridge's hooks and of the library's callbacks on both routes: the
// region stays null until the witness hook sets it; the handle and the
// converter (AIG route) or the SMT encoder (SMT route) are set by the
// setup hook.
struct ParamIc3Data {
  TarvoEnv_ptr env;
  Prop_ptr property;
  Olist_ptr params;
  ParamConfig config;
  node_ptr region = nullptr;
  trux_ic3* handle = nullptr;      // SMT route
  grendal_t* aig_handle = nullptr; // AIG route
  Smv2Aig_ptr conv = nullptr;      // AIG route
  TruxEnc_ptr enc = nullptr;       // SMT route
};

ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }

// The literals of a region split at its top-level conjunctions, left to
// right.
void split_and(node_ptr e, Olist_ptr out)
{
  if (e != nullptr && node_get_type(e) == AND) {
    split_and(car(e), out);
    split_and(cdr(e), out);
    return;
  }
  Olist_append(out, e);
}

int param_ic3_smt_region_callback(trux_term bad, void* data)
{
  auto d = (ParamIc3Data*)data;
  if (d->config.region_callback == nullptr) return 1;
  node_ptr e = qe_trux_term_to_expr(d->enc, bad, false);
  e = trux_bmc_make_nnf(BaseEnc_get_symb_table(BASE_ENC(d->enc)), e);
  Olist_ptr lits = Olist_create();
  split_and(e, lits);
  const bool go_on = d->config.region_callback(lits, d->config.user_data);
  Olist_destroy(lits);
  return go_on ? 1 : 0;
}

int param_ic3_layer_callback(int layer, void* data)
{
  auto d = (ParamIc3Data*)data;
  if (d->config.layer_callback == nullptr) return 1;
  return d->config.layer_callback(layer, d->config.user_data) ? 1 : 0;
}

// Declares the parameters and sets the engine's options; 255 when the
// engine was initialised here, -1 at the first failure (the bridge then
// initialises its own engine).
int param_ic3_smt_setup_fun(trux_ic3* handle, TruxEnc_ptr enc, int, void* data)
{
  auto d = (ParamIc3Data*)data;
  d->handle = handle;
  d->enc = enc;
  trux_ic3 ic3 = *handle;
  SymbTable_ptr st = st_of(d->env);
  bool all_boolean = true;
  for (Oiter it = Olist_first(d->params); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (node_ptr)Oiter_element(it);
    trux_term t = TruxEnc_term_from_timed_var(enc, p, 0);
    if (TRUX_ERROR_TERM(t)) t = TruxEnc_expr_to_term(enc, p);
    if (TRUX_ERROR_TERM(t) || trux_ic3_add_param(ic3, t) != 0) return -1;
    SymbType_ptr type = SymbTable_is_symbol_var(st, p) ? SymbTable_get_var_type(st, p) : nullptr;
    all_boolean = all_boolean && type != nullptr && SymbType_is_boolean(type);
  }
  const ParamConfig& c = d->config;
  if (trux_ic3_setopt(ic3, "ic3param.param_blk_ptrace", "false") != 0) return -1;
  if (trux_ic3_setopt(ic3, "ic3param.param_minreg", "false") != 0) return -1;
  if (trux_ic3_setopt(ic3, "ic3param.param_monotonic", c.monotonicity == 2 ? "true" : "false") != 0) return -1;
  if (c.atmost >= 0 && trux_ic3_setopt(ic3, "ic3param.param_monotonic_atmost", std::to_string(c.atmost).c_str()) != 0)
    return -1;
  if (trux_ic3_setopt(ic3, "ic3param.param_monotonic_layering", c.monotonicity != 0 && c.layering ? "true" : "false") != 0)
    return -1;
  if (opt_verbose_level_gt(OptsHandler_of(d->env), 1)) trux_ic3_set_verbosity(ic3, 1);
  if ((c.region_callback != nullptr || c.layer_callback != nullptr) &&
      trux_ic3_set_param_region_callbacks(ic3, param_ic3_smt_region_callback, param_ic3_layer_callback, d) != 0)
    return -1;
  if (trux_ic3_init(ic3, all_boolean ? 3 : 2) != 0) return -1;
  return 255;
}

// The engine's verdict: violated means no valuation is good; a proof's
// witness is one clause holding the good region.
int param_ic3_smt_witness_fun(trux_ic3* handle, TruxEnc_ptr enc, int status, void* data)
{
  auto d = (ParamIc3Data*)data;
  if (status == 1) {
    d->region = ExprMgr_false(em_of(d->env));
    return 0;
  }
  if (status != 0) {
    StreamMgr_print_error(StreamMgr_of(d->env), "Parameter synthesis failure: %s\n",
                          trux_ic3_last_error_message(*handle));
    return status;
  }
  trux_term* w = trux_ic3_witness(*handle);
  if (w == nullptr) {
    StreamMgr_print_error(StreamMgr_of(d->env), "Parameter synthesis failure: %s\n",
                          trux_ic3_last_error_message(*handle));
    return -1;
  }
  d->region = TRUX_ERROR_TERM(w[0]) ? ExprMgr_true(em_of(d->env))
                                                              : qe_trux_term_to_expr(enc, w[0], false);
  trux_free(w);
  return 0;
}

// ---------------------------------------------------------------------------
// AIG route

// The variable of an AIGER literal, negated when the literal is odd; the
// constant literals are FALSE and TRUE.
node_ptr aig_literal_expr(ParamIc3Data* d, unsigned lit)
{
  ExprMgr_ptr em = em_of(d->env);
  if (lit / 2 == 0) return (lit & 1) != 0 ? ExprMgr_true(em) : ExprMgr_false(em);
  const bool reencoded = aiger_is_reencoded(Smv2Aig_get_aiger_manager(d->conv)) != 0;
  node_ptr v = Smv2Aig_lit_to_var(d->conv, lit & ~1u, reencoded);
  if (v == nullptr) return nullptr;
  return (lit & 1) != 0 ? ExprMgr_not(em, v) : v;
}

int param_ic3_region_callback(const int* cube, void* data)
{
  auto d = (ParamIc3Data*)data;
  if (d->config.region_callback == nullptr) return 1;
  Olist_ptr lits = Olist_create();
  for (size_t i = 0; cube[i] != 0; ++i) {
    node_ptr l = aig_literal_expr(d, (unsigned)cube[i]);
    if (l != nullptr) Olist_append(lits, l);
  }
  const bool go_on = d->config.region_callback(lits, d->config.user_data);
  Olist_destroy(lits);
  return go_on ? 1 : 0;
}

// Names the parameters to the engine by their AIG variables and sets the
// engine's options, before the bridge loads the graph and sets its own.
void param_ic3_setup_fun(Smv2Aig_ptr conv, grendal_t* handle, int, void* data)
{
  auto d = (ParamIc3Data*)data;
  d->aig_handle = handle;
  d->conv = conv;
  grendal_t h = *handle;
  std::string list;
  for (Oiter it = Olist_first(d->params); !Oiter_is_end(it); it = Oiter_next(it)) {
    const unsigned lit = Smv2Aig_var_to_lit(conv, (node_ptr)Oiter_element(it));
    list += std::to_string(lit / 2) + " ";
  }
  grendal_setopt(h, "-paramic3-params-list", list.c_str());
  const ParamConfig& c = d->config;
  if (c.monotonicity == 2) {
    grendal_setopt(h, "-paramic3-monotonic", "1");
    grendal_setopt(h, "-paramic3-monotonic-layering", "1");
    grendal_setopt(h, "-paramic3-monotonic-atmost", std::to_string((unsigned)c.atmost).c_str());
  }
  grendal_setopt(h, "-parambmc-maxdepth", std::to_string(get_bmc_pb_length(OptsHandler_of(d->env))).c_str());
  grendal_setopt(h, "-bmc-incr-unroll", "0");
  if (c.region_callback != nullptr || c.layer_callback != nullptr)
    grendal_set_param_region_callbacks(h, param_ic3_region_callback, param_ic3_layer_callback, d);
  grendal_setopt(h, "-u", "1");
}

// Proved (0): the final invariant, clauses over the parameters, is the
// region; violated (1): no valuation is good; anything else: no region.
void param_ic3_witness_fun(Smv2Aig_ptr, grendal_t* handle, int status, void* data, int)
{
  auto d = (ParamIc3Data*)data;
  ExprMgr_ptr em = em_of(d->env);
  if (status == 1) {
    d->region = ExprMgr_false(em);
    return;
  }
  if (status != 0) return;
  int* w = grendal_witness(*handle);
  if (w == nullptr) return;
  node_ptr region = ExprMgr_true(em);
  bool ok = true;
  for (size_t i = 0; w[i] != 0;) {
    node_ptr clause = ExprMgr_false(em);
    for (; w[i] != 0; ++i) {
      node_ptr l = aig_literal_expr(d, (unsigned)w[i]);
      if (l == nullptr) ok = false;
      else clause = ExprMgr_or(em, clause, l);
    }
    ++i;
    region = ExprMgr_and(em, region, clause);
  }
  grendal_free(w);
  if (ok) d->region = region;
}

// The property whose region is computed: the given one for a universal
// problem, its negation (with the same machines) for an existential one.
Prop_ptr get_prop_tocheck(TarvoEnv_ptr env, Prop_ptr property, const ParamConfig& config)
{
  if (config.universal) return property;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  Prop_ptr p = Prop_create_partial(env, Wff_make_not(nodes, Prop_get_expr(property)), Prop_get_type(property));
  Prop_set_scalar_sexp_fsm(p, Prop_get_scalar_sexp_fsm(property));
  Prop_set_bool_sexp_fsm(p, Prop_get_bool_sexp_fsm(property));
  Prop_set_bdd_fsm(p, Prop_get_bdd_fsm(property));
  Prop_set_be_fsm(p, Prop_get_be_fsm(property));
  return p;
}

node_ptr param_ic3_do_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, const char* engine,
                                     ParamConfig config)
{
  Ic3GrendalOpts opts;
  Ic3_grendal_opts_init_invar(&opts, env);
  opts.counterexample = false;
  opts.simplification = 0;
  opts.generalisation_tweak = false;
  opts.single_trans_solver = 1;
  opts.unroll = 0;
  opts.aic3 = false;
  opts.algorithm = engine;
  opts.verbosity = opt_verbose_level_gt(OptsHandler_of(env), 1) ? 1 : 0;
  Prop_ptr check = get_prop_tocheck(env, property, config);
  ParamIc3Data data;
  data.env = env;
  data.property = check;
  data.params = params;
  data.config = config;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    Ic3_aiger_check_invar_property_lib_extended(env, check, &opts,
                                                (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER),
                                                param_ic3_setup_fun, &data,
                                                param_ic3_witness_fun, &data);
  });
  if (check != property) Prop_destroy(check);
  if (!ok || data.region == nullptr) return nullptr;
  return config.universal ? data.region : ExprMgr_not(em_of(env), data.region);
}

}  // namespace

node_ptr param_ic3_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, ParamConfig config)
{
  return param_ic3_do_compute_region(env, property, params, "paramic3", config);
}

node_ptr param_bmc_ic3_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, ParamConfig config)
{
  return param_ic3_do_compute_region(env, property, params, "parambmcic3", config);
}

node_ptr param_ic3_smt_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, ParamConfig config)
{
  Ic3TruxOpts opts;
  Ic3_truxic3_opts_init_invar(&opts, env);
  opts.counterexample = false;
  Prop_ptr check = get_prop_tocheck(env, property, config);
  ParamIc3Data data;
  data.env = env;
  data.property = check;
  data.params = params;
  data.config = config;
  const int r = Ic3_smt_check_invar_property_extended(env, check, &opts, param_ic3_smt_setup_fun, &data,
                                                      param_ic3_smt_witness_fun, &data);
  if (check != property) Prop_destroy(check);
  if (r != 0 || data.region == nullptr) return nullptr;
  return config.universal ? data.region : ExprMgr_not(em_of(env), data.region);
}
