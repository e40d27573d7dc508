// The SMT IC3 route of parameter synthesis: setup and result hooks of the
// IC3 bridge, and the forwarding of regions and layers.
#include "kavri/core/psynth/param/paramIc3.h"

#include "ic3smt/truxic3.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/trux/qeTrux.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

#include <string>

namespace {

struct Ic3SmtParamData {
  TarvoEnv_ptr env;
  Prop_ptr property;
  Olist_ptr params;
  ParamConfig config;
  node_ptr region = nullptr;
  trux_ic3* handle = nullptr;
  TruxEnc_ptr enc = nullptr;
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
  auto d = (Ic3SmtParamData*)data;
  if (d->config.region_callback == nullptr) return 1;
  node_ptr e = qe_trux_term_to_expr(d->enc, bad, false);
  e = trux_bmc_make_nnf(d->env, e);
  Olist_ptr lits = Olist_create();
  split_and(e, lits);
  const bool go_on = d->config.region_callback(lits, d->config.user_data);
  Olist_destroy(lits);
  return go_on ? 1 : 0;
}

int param_ic3_layer_callback(int layer, void* data)
{
  auto d = (Ic3SmtParamData*)data;
  if (d->config.layer_callback == nullptr) return 1;
  return d->config.layer_callback(layer, d->config.user_data) ? 1 : 0;
}

// Declares the parameters and sets the engine's options; 255 when the
// engine was initialised here, -1 at the first failure (the bridge then
// initialises its own engine).
int param_ic3_smt_setup_fun(trux_ic3* handle, TruxEnc_ptr enc, int, void* data)
{
  auto d = (Ic3SmtParamData*)data;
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
  auto d = (Ic3SmtParamData*)data;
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

}  // namespace

node_ptr param_ic3_smt_compute_region(TarvoEnv_ptr env, Prop_ptr property, Olist_ptr params, ParamConfig config)
{
  Ic3TruxOpts opts;
  Ic3_truxic3_opts_init_invar(&opts, env);
  opts.counterexample = false;
  Ic3SmtParamData data;
  data.env = env;
  data.property = property;
  data.params = params;
  data.config = config;
  const int r = Ic3_smt_check_invar_property_extended(env, property, &opts, param_ic3_smt_setup_fun, &data,
                                                      param_ic3_smt_witness_fun, &data);
  if (r != 0) return nullptr;
  return data.region;
}
