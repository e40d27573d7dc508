// k-zeno checker: the factor variable, the bound formula and the set-up
// hook handed to the SMT IC3 bridge.
#include "dravin/core/ltl/DravinKZeno.h"

#include <string>

#include "dravin/core/ltl/DravinLtlBounds.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/utils/dravinEncUtils.h"
#include "dravin/core/utils/dravinNames.h"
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
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/OStream.h"

// The environment object is the base, so the handle can be cast to Object_ptr for Object_destroy
// and cast back in kzeno_finalize.
struct DravinKZeno_TAG : EnvObject_TAG {
  TruxEnc_ptr enc;      // not owned
  node_ptr time_var;    // not owned
  SymbLayer_ptr layer;  // "kzeno_layer"
  // A fresh symbol declared as a real state variable in the layer; nothing but the bound formula
  // ties it to a value.
  node_ptr factor;
  Olist_ptr bounds;     // owned list of shared expressions
};

namespace {

const char* const kLayer = "kzeno_layer";
const char* const kLayerClass = "Artifacts Class";

// What the set-up hook needs.
struct KZenoCallbackRecord {
  // The nodes are borrowed from the checker, and the record itself lives in the frame of the
  // function that starts the bridge.
  node_ptr time_var;
  node_ptr factor;
  node_ptr bound_formula;
  int kzeno_max_k;
};

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
BaseEnc_ptr bdd_of(TruxEnc_ptr enc) { return BASE_ENC(TruxEnc_get_bdd_enc(enc)); }
BaseEnc_ptr bool_of(TruxEnc_ptr enc)
{
  return BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(TruxEnc_get_bdd_enc(enc))));
}

// Undoes DravinKZeno_create: the layer leaves the three encodings, then the symbol table, and only
// then is the object freed.
void kzeno_finalize(Object_ptr object, void*)
{
  auto self = (DravinKZeno_ptr)object;
  const char* name = SymbLayer_get_name(self->layer);
  // The order is the reverse of the commits in DravinKZeno_create, from the SMT encoding down to
  // the boolean one it rests on. An encoding that does not hold the layer is passed over. The name
  // is read from the layer, so this loop has to run while the layer still exists.
  for (BaseEnc_ptr enc : {BASE_ENC(self->enc), bdd_of(self->enc), bool_of(self->enc)})
    if (BaseEnc_layer_occurs(enc, name)) BaseEnc_remove_layer(enc, name);
  SymbTable_remove_layer(BaseEnc_get_symb_table(BASE_ENC(self->enc)), self->layer);
  Olist_destroy(self->bounds);
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

// Time variable, then the property's time bound and the bound formula in
// the initial and transition formulas, then the k-liveness limit. The first
// refusal of the library is returned at once.
unsigned long refine_decisions = 0;

// Hook run by the bridge on the IC3 instance it has prepared. It extends the initial and
// transition formulas already there instead of replacing them, so the constraints of the model
// stay in force. Zero means success.
int kzeno_setup(trux_ic3* ic3, TruxEnc_ptr enc, int prop_index, void* data)
{
  auto rec = (KZenoCallbackRecord*)data;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  ExprMgr_ptr x = exprs_of(env);
  trux_env s = TruxEnc_get_environment(enc);
  const int res = trux_ic3_set_kzeno_time_var(*ic3, TruxEnc_term_from_timed_var(enc, rec->time_var, 0));
  if (res == 0) {
    if (trux_ic3_set_kzeno_bound(*ic3, prop_index, TruxEnc_term_from_timed_var(enc, rec->factor, 0)) != 0)
      return -1;
    SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
    trux_term b0 = TruxEnc_expr_to_term(enc, rec->bound_formula);
    // The same formula over the next-state variables: (10 = factor) becomes next(10 = factor),
    // which constrains the successor's factor.
    trux_term b1 = TruxEnc_expr_to_term(enc, ExprMgr_next(x, rec->bound_formula, st));
    if (trux_ic3_set_init(*ic3, trux_make_and(s, trux_ic3_get_init(*ic3), b0)) != 0) return -1;
    // Both ends of a step are constrained. With b0 alone, the last state of a finite path could
    // give the factor any value, because no further step would restrict it; the initial formula
    // covers a path without steps.
    if (trux_ic3_set_trans(*ic3, trux_make_and(s, trux_ic3_get_trans(*ic3), trux_make_and(s, b0, b1))) != 0)
      return -1;
  }
  // Zero is passed on as a real limit; only a negative value skips the option.
  if (rec->kzeno_max_k >= 0) trux_ic3_setopt(*ic3, "live.klive_max_k", std::to_string(rec->kzeno_max_k).c_str());
  if (refine_decisions != 0 && trux_ic3_set_klive_refine_decisions(*ic3, refine_decisions) != 0) return -1;
  return res;
}

}  // namespace

// The value is shared by all checkers of the process and is read when the set-up hook runs, not
// when a checker is created.
void DravinKZeno_set_refine_decisions(unsigned long decisions) { refine_decisions = decisions; }

// Takes the environment and symbol table from the encoder, so the encoder must outlive the
// checker, which uses it again in every later call and when it is destroyed.
DravinKZeno_ptr DravinKZeno_create(TruxEnc_ptr enc, node_ptr time_var, Olist_ptr bounds)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  auto self = new DravinKZeno_TAG();
  env_object_init(ENV_OBJECT(self), env);
  OBJECT(self)->finalize = kzeno_finalize;
  self->enc = enc;
  self->time_var = time_var;
  self->bounds = Olist_copy(bounds);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  self->layer = dravin_utils_get_or_create_layer(st, kLayer, SYMB_LAYER_POS_BOTTOM, kLayerClass);
  // The name is made fresh, so a model that already has a symbol called factor does not clash with
  // it.
  self->factor = SymbTable_get_fresh_symbol_name(st, "factor");
  SymbLayer_declare_state_var(self->layer, self->factor, SymbType_create(env, SYMB_TYPE_REAL, nullptr));
  const char* name = SymbLayer_get_name(self->layer);
  // The factor is declared before this loop, so the layer already contains it when the encodings
  // take it. They go from the boolean encoding up to the SMT one, which rests on the others.
  for (BaseEnc_ptr e : {bool_of(enc), bdd_of(enc), BASE_ENC(enc)})
    if (!BaseEnc_layer_occurs(e, name)) BaseEnc_commit_layer(e, name);
  return self;
}

void DravinKZeno_destroy(DravinKZeno_ptr self) { Object_destroy(OBJECT(self), nullptr); }

node_ptr DravinKZeno_get_factor(const DravinKZeno_ptr self) { return self->factor; }

// Builds the formula anew at each call. With n candidates, n at least 2, it makes n * (n - 1)
// comparisons. For 2 and 5 it is (2 >= 5 -> 2 = f) and (5 >= 2 -> 5 = f): the first implication
// holds vacuously and the second fixes f to 5. Equal candidates do not conflict, since both
// implications then demand the same value.
node_ptr DravinKZeno_get_bound_formula(const DravinKZeno_ptr self)
{
  ExprMgr_ptr x = exprs_of(EnvObject_get_environment(ENV_OBJECT(self)));
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(self->enc));
  const int k = Olist_get_size(self->bounds);
  if (k == 0) return ExprMgr_equal(x, ExprMgr_number(x, 1), self->factor, st);
  if (k == 1) return ExprMgr_equal(x, (node_ptr)Oiter_element(Olist_first(self->bounds)), self->factor, st);
  // The factor equals the candidate that is at least every other one.
  node_ptr result = ExprMgr_true(x);
  OLIST_FOREACH(self->bounds, i)
  {
    auto bi = (node_ptr)Oiter_element(i);
    node_ptr largest = ExprMgr_true(x);
    OLIST_FOREACH(self->bounds, j)
    {
      // Skips the same list position, not an equal value; a candidate listed twice is compared
      // with its twin, which is simply true.
      if (j == i) continue;
      largest = ExprMgr_and(x, largest, ExprMgr_ge(x, bi, (node_ptr)Oiter_element(j), st));
    }
    result = ExprMgr_and(x, result, ExprMgr_implies(x, largest, ExprMgr_equal(x, bi, self->factor, st)));
  }
  // Through the solver's term and back, which simplifies it.
  return TruxEnc_term_to_untimed_expr(self->enc, TruxEnc_expr_to_term(self->enc, result));
}

int DravinKZeno_verify(DravinKZeno_ptr self, Prop_ptr prop, bool compute_cex, bool klive_use_bmc, int max_frames,
                       int kzeno_max_k, int verbosity, bool engine_mode)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  Ic3TruxOpts opts;
  // The defaults are filled in first, since the assignments below override single fields of them.
  Ic3_truxic3_opts_init_ltl(&opts, env);
  opts.counterexample = compute_cex;
  opts.klive_use_bmc = klive_use_bmc;
  opts.max_frames = max_frames;
  opts.verbosity = verbosity;
  opts.use_abstraction = engine_mode;
  // The record is a local, so the pointer given to the bridge is valid only until this call
  // returns.
  KZenoCallbackRecord rec{self->time_var, self->factor, DravinKZeno_get_bound_formula(self), kzeno_max_k};
  if (verbosity >= 6 && Prop_get_scalar_sexp_fsm(prop) != nullptr)
    dravin_utils_print_sexpfsm(Prop_get_scalar_sexp_fsm(prop), StreamMgr_get_error_stream(StreamMgr_of(env)));
  return Ic3_smt_check_ltl_property(env, prop, &opts, kzeno_setup, &rec);
}

// Uses the same hook as DravinKZeno_verify, so the dumped model carries the same factor
// constraints. The limit 0 is not negative, so the hook sets live.klive_max_k to 0 here.
int DravinKZeno_write_vmt(DravinKZeno_ptr self, Prop_ptr prop, FILE* out)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  KZenoCallbackRecord rec{self->time_var, self->factor, DravinKZeno_get_bound_formula(self), 0};
  Ic3_smt_dump_model(env, prop, out, kzeno_setup, &rec);
  return 0;
}

void DravinLtl_init(TarvoEnv_ptr env)
{
  // The flag is set only when absent, so a repeated start changes nothing; the stop likewise
  // removes it only when present.
  if (!TarvoEnv_has_flag(env, "env_dravin_is_ltl_init")) TarvoEnv_set_flag(env, "env_dravin_is_ltl_init", true);
}

void DravinLtl_quit(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_flag(env, "env_dravin_is_ltl_init")) TarvoEnv_remove_flag(env, "env_dravin_is_ltl_init");
}

namespace {
// Prints nothing without a logger or at verbosity 0.
void mv_log(TarvoEnv_ptr env, const char* text)
{
  Logger_ptr logger = Logger_of(env);
  if (logger != nullptr && opt_verbose_level_gt(OptsHandler_of(env), 0)) OStream_print_text(Logger_get_ostream(logger), text);
}
}  // namespace

void Mv_init(TarvoEnv_ptr env) { mv_log(env, "Initializing the Mv package... \n"); }
void Mv_quit(TarvoEnv_ptr env) { mv_log(env, "Quitting the Mv package... \n"); }
void Mv_reset(TarvoEnv_ptr env)
{
  Mv_quit(env);
  Mv_init(env);
}

// Asks for mode 2, which joins the weak candidates, the number 1 and the model candidates.
int DravinLtl_get_bounds(TarvoEnv_ptr env, FILE* out)
{
  DravinLtlBounds_ptr bounds = DravinLtlBounds_create(DravinTranslate_get_hyb2disc(env));
  Olist_ptr list = DravinLtlBounds_compute_bound(bounds, 2);
  // The list belongs to this function and does not depend on the bounds object, so that object can
  // go before the printing.
  DravinLtlBounds_destroy(bounds);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  fprintf(out, "List of bounds found for the models:\n");
  for (Oiter it = Olist_first(list); !Oiter_is_end(it); it = Oiter_next(it)) {
    print_node(printer, out, (node_ptr)Oiter_element(it));
    fprintf(out, "\n");
  }
  Olist_destroy(list);
  return 0;
}
