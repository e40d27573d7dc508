// The k-zeno LTL check: the time variable and the time bound handed to the
// SMT IC3 library through the bridge's set-up hook.
//
// The bound is the largest numeric constant of the model (INIT, INVAR,
// TRANS) and the property, at least 1; it is kept in a fresh real state
// variable, the factor, which a constraint fixes in the initial states and
// along every transition. The factor's layer exists only during one check
// and is removed from every encoding again, also when the check fails.
#include "kavri/core/prenvo/prenvo.h"

#include <cstring>
#include <string>
#include <vector>

#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

const char* const kLayer = "_kzeno_layer_";
const char* const kArtifacts = "Artifacts Class";

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

bool is_numeric_constant(int t)
{
  return t == NUMBER || t == NUMBER_FRAC || t == NUMBER_REAL || t == NUMBER_EXP;
}

// Appends the constants of `e` to `out` (no duplicates, order of first
// occurrence): numeric constants always; with `with_frozen`, identifiers
// that are frozen variables.
void prenvo_bounds_get_consts(SymbTable_ptr st, node_ptr e, std::vector<node_ptr>& out, bool with_frozen)
{
  std::vector<node_ptr> todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    const int t = node_get_type(n);
    if (is_numeric_constant(t)) {
      bool seen = false;
      for (node_ptr c : out) seen = seen || c == n;
      if (!seen) out.push_back(n);
      continue;
    }
    switch (t) {
      case FAILURE: case TRUEEXP: case FALSEEXP: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case UWCONST:
      case SWCONST:
        continue;
      case ATOM: case DOT: case ARRAY: case BIT:
        if (with_frozen && SymbTable_is_symbol_frozen_var(st, n)) {
          bool seen = false;
          for (node_ptr c : out) seen = seen || c == n;
          if (!seen) out.push_back(n);
        }
        continue;
      default:
        // Left child first: pushed last.
        todo.push_back(cdr(n));
        todo.push_back(car(n));
    }
  }
}

}  // namespace

// The constraint that fixes the factor variable to the largest of the
// collected constants followed by 1: for each candidate e, "e >= every
// other candidate -> e = factor", built with the simplifying constructors.
// A list holding only the 1 gives the equality (1 = factor).
node_ptr prenvo_check_zeno_get_max_bounds(TarvoEnv_ptr env, SymbTable_ptr st, const std::vector<node_ptr>& consts,
                                          node_ptr factor)
{
  ExprMgr_ptr x = exprs_of(env);
  std::vector<node_ptr> all = consts;
  all.push_back(ExprMgr_number(x, 1));
  if (all.size() == 1) return ExprMgr_equal(x, all[0], factor, st);
  node_ptr r = ExprMgr_true(x);
  for (size_t i = 0; i < all.size(); ++i) {
    node_ptr premise = ExprMgr_true(x);
    for (size_t j = 0; j < all.size(); ++j) {
      if (j != i) premise = ExprMgr_and(x, premise, ExprMgr_ge(x, all[i], all[j], st));
    }
    r = ExprMgr_and(x, r, ExprMgr_implies(x, premise, ExprMgr_equal(x, all[i], factor, st)));
  }
  return r;
}

void PrenvoZenoOpts_init(PrenvoZenoOpts* opts, TarvoEnv_ptr)
{
  opts->compute_cex = false;
  opts->verbosity = 0;
  opts->bmc_max_k = -1;
  opts->use_bmc_prover = false;
  opts->callback_param.time_var = nullptr;
  opts->callback_param.k_zeno_factor_var = nullptr;
  opts->callback_param.kzeno_bound = nullptr;
  opts->callback_param.bmc_lockstep = false;
  opts->callback_param.k_zeno_max_k = -1;
}

void PrenvoZenoOpts_print(FILE* out, MasterPrinter_ptr printer, const PrenvoZenoOpts* opts)
{
  auto node = [&](node_ptr n) {
    if (n == nullptr) fputs("NULL", out);
    else print_node(printer, out, n);
  };
  const PrenvoZenoCallbackParam& p = opts->callback_param;
  fputs("PrenvoZenoOpts instance:\n", out);
  fprintf(out, "compute_cex: %s\n", opts->compute_cex ? "true" : "false");
  fprintf(out, "verbosity: %d\n", opts->verbosity);
  fprintf(out, "bmc_max_k: %d\n", opts->bmc_max_k);
  fputs("\nPrenvoZenoCallbackParam:\n", out);
  fputs("time_var: ", out);
  node(p.time_var);
  fputs("\nk_zeno_factor_var: ", out);
  node(p.k_zeno_factor_var);
  fputs("\nkzeno_bound: ", out);
  node(p.kzeno_bound);
  fprintf(out, "\nbmc_lockstep: %s\n", p.bmc_lockstep ? "true" : "false");
  fprintf(out, "k_zeno_max_k: %d\n", p.k_zeno_max_k);
}

// The engine set-up hook: time variable, the property's bound, the factor
// constraint in the initial and transition formulas, the k-liveness
// options, and the engine initialised in the mode the record asks for.
int prenvo_kzeno_init_callback(trux_ic3* ic3p, TruxEnc_ptr enc, int prop_index, void* data)
{
  auto* p = static_cast<PrenvoZenoCallbackParam*>(data);
  trux_ic3 ic3 = *ic3p;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  ExprMgr_ptr x = exprs_of(env);
  trux_env s = TruxEnc_get_environment(enc);
  trux_term tv = TruxEnc_term_from_timed_var(enc, p->time_var, 0);
  if (trux_ic3_set_kzeno_time_var(ic3, tv) == 0) {
    trux_term factor = TruxEnc_term_from_timed_var(enc, p->k_zeno_factor_var, 0);
    int r = trux_ic3_set_kzeno_bound(ic3, prop_index, factor);
    if (r != 0) return r;
    trux_term c = TruxEnc_expr_to_term(enc, ExprMgr_attime(x, p->kzeno_bound, 0, nullptr));
    trux_term c1 = TruxEnc_expr_to_term(enc, ExprMgr_attime(x, p->kzeno_bound, 1, nullptr));
    r = trux_ic3_set_init(ic3, trux_make_and(s, trux_ic3_get_init(ic3), c));
    if (r != 0) return r;
    r = trux_ic3_set_trans(ic3, trux_make_and(s, trux_make_and(s, trux_ic3_get_trans(ic3), c), c1));
    if (r != 0) return r;
  }
  trux_ic3_setopt(ic3, "live.klive_use_bmc", p->bmc_lockstep ? "true" : "false");
  char text[32];
  if (p->k_zeno_max_k >= 0) {
    snprintf(text, sizeof text, "%d", p->k_zeno_max_k);
    trux_ic3_setopt(ic3, "live.klive_max_k", text);
  }
  if (p->bmc_max_k > 0) {
    snprintf(text, sizeof text, "%d", p->bmc_max_k);
    trux_ic3_setopt(ic3, "bmc.max_k", text);
  }
  const int r = trux_ic3_init(ic3, p->use_bmc_prover ? 4 : 1);
  return r == 0 ? 255 : r;
}

namespace {

struct DivergingHookData {
  PrenvoZenoCallbackParam* param;
  hash_ptr diverging;
};

struct AddDiverging {
  TruxEnc_ptr enc;
  trux_ic3 ic3;
};

assoc_retval add_diverging(void* key, void* value, void* arg)
{
  auto* a = static_cast<AddDiverging*>(arg);
  auto var = (node_ptr)key;
  auto preds = (NodeList_ptr)value;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(a->enc));
  ExprMgr_ptr x = exprs_of(env);
  std::vector<trux_term> terms;
  if (preds != nullptr) {
    for (ListIter_ptr it = NodeList_get_first_iter(preds); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      auto pred = (node_ptr)NodeList_get_elem_at(preds, it);
      terms.push_back(TruxEnc_expr_to_term(a->enc, ExprMgr_attime(x, pred, 0, nullptr)));
    }
  }
  trux_term v = TruxEnc_expr_to_term(a->enc, ExprMgr_attime(x, var, 0, nullptr));
  trux_ic3_add_diverging_var(a->ic3, v, (unsigned)terms.size(), terms.empty() ? nullptr : terms.data());
  return ASSOC_CONTINUE;
}

}  // namespace

int prenvo_kzeno_diverging_vars_init_callback(trux_ic3* ic3, TruxEnc_ptr enc, int prop_index, void* data)
{
  auto* d = static_cast<DivergingHookData*>(data);
  if (d->diverging != nullptr) {
    AddDiverging a{enc, *ic3};
    assoc_foreach(d->diverging, add_diverging, &a);
  }
  return prenvo_kzeno_init_callback(ic3, enc, prop_index, d->param);
}

namespace {

// Steps 1-8 of the check, shared by both variants.
int check(TarvoEnv_ptr env, Prop_ptr prop, node_ptr* bound_out, hash_ptr diverging, Olist_ptr diverging_out,
          const PrenvoZenoOpts& opts, bool with_diverging)
{
  Ic3TruxOpts io;
  Ic3_truxic3_opts_init_ltl(&io, env);
  io.counterexample = opts.compute_cex;
  io.verbosity = opts.verbosity;
  io.max_frames = 0;
  io.ltl = true;

  PrenvoZenoCallbackParam param = opts.callback_param;
  param.use_bmc_prover = opts.use_bmc_prover;
  param.bmc_max_k = opts.bmc_max_k;

  // The environment's SMT encoder, its BDD encoding, the boolean encoding
  // below that and their symbol table.
  TruxEnc_ptr enc = Trux_get_trux_encoding(env);
  if (enc == nullptr) ErrorMgr_rpterr(ErrorMgr_of(env), "The SMT encoding of the model is not built.\n");
  BddEnc_ptr bdd = TruxEnc_get_bdd_enc(enc);
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd));
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(bdd));

  SymbLayer_ptr layer = SymbTable_create_layer(st, kLayer, SYMB_LAYER_POS_BOTTOM);
  if (!SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_create_layer_class(st, kArtifacts);
  SymbTable_layer_add_to_class(st, kLayer, kArtifacts);
  int result = 1;
  bool bool_done = false, bdd_done = false, trux_done = false;
  // The layer goes in every case; an error that unwinds the check goes on
  // to the caller's recovery point after it.
  auto remove_layer = [&] {
    if (trux_done) BaseEnc_remove_layer(BASE_ENC(enc), kLayer);
    if (bdd_done) BaseEnc_remove_layer(BASE_ENC(bdd), kLayer);
    if (bool_done) BaseEnc_remove_layer(BASE_ENC(benc), kLayer);
    SymbTable_layer_remove_from_class(st, kLayer, kArtifacts);
    SymbTable_remove_layer(st, layer);
  };
  try {
    node_ptr factor = SymbTable_get_fresh_symbol_name(st, "factor");
    SymbLayer_declare_state_var(layer, factor, SymbType_create(env, SYMB_TYPE_REAL, nullptr));
    BaseEnc_commit_layer(BASE_ENC(benc), kLayer);
    bool_done = true;
    BaseEnc_commit_layer(BASE_ENC(bdd), kLayer);
    bdd_done = true;
    BaseEnc_commit_layer(BASE_ENC(enc), kLayer);
    trux_done = true;
    param.k_zeno_factor_var = factor;

    SexpFsm_ptr fsm = Prop_compute_ground_sexp_fsm(env, prop);
    std::vector<node_ptr> consts;
    prenvo_bounds_get_consts(st, SexpFsm_get_init(fsm), consts, with_diverging);
    prenvo_bounds_get_consts(st, SexpFsm_get_invar(fsm), consts, with_diverging);
    prenvo_bounds_get_consts(st, SexpFsm_get_trans(fsm), consts, with_diverging);
    prenvo_bounds_get_consts(st, Prop_get_expr_core(prop), consts, with_diverging);
    node_ptr bound = prenvo_check_zeno_get_max_bounds(env, st, consts, factor);
    // Read back through the solver, which simplifies the comparisons the
    // constraint is made of.
    if (!consts.empty()) {
      bound = TruxEnc_term_to_untimed_expr(enc, TruxEnc_expr_to_term(enc, ExprMgr_attime(exprs_of(env), bound, 0, nullptr)));
    }
    if (bound_out != nullptr) {
      // The operand of the constraint that is not the factor (for an
      // equality, the largest constant).
      *bound_out = car(bound) == factor ? cdr(bound) : car(bound);
    }
    param.kzeno_bound = bound;
    if (with_diverging) {
      DivergingHookData d{&param, diverging};
      result = Ic3_smt_check_ltl_property_diverging_vars(env, prop, &io, prenvo_kzeno_diverging_vars_init_callback,
                                                          &d, diverging_out);
    } else {
      result = Ic3_smt_check_ltl_property(env, prop, &io, prenvo_kzeno_init_callback, &param);
    }
  } catch (...) {
    remove_layer();
    throw;
  }
  remove_layer();
  return result;
}

}  // namespace

int prenvo_check_ltl_property_kzeno(TarvoEnv_ptr env, Prop_ptr prop, node_ptr* bound_out, PrenvoZenoOpts opts)
{
  return check(env, prop, bound_out, nullptr, nullptr, opts, false);
}

int prenvo_check_ltl_property_kzeno_diverging_vars(TarvoEnv_ptr env, Prop_ptr prop, node_ptr* bound_out,
                                                   hash_ptr diverging, Olist_ptr diverging_out, PrenvoZenoOpts opts)
{
  return check(env, prop, bound_out, diverging, diverging_out, opts, true);
}

bool prenvo_check_time_var(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr name)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  if (!SymbTable_is_symbol_declared(st, name)) {
    StreamMgr_nprint_error(StreamMgr_of(env), printer, "Error: time variable %N is not declared.\n", name);
    return false;
  }
  if (!SymbTable_is_symbol_state_var(st, name)) {
    StreamMgr_nprint_error(StreamMgr_of(env), printer, "Error: time variable %N is not a state variable.\n", name);
    return false;
  }
  return true;
}
