// The SMT flow's property rewriter: the base rewriter over the scalar
// machine, with the monitor layer also committed to the SMT encoders.
#include "kavri/core/parvend/bmc/TruxPropRewriter.h"

#include <initializer_list>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

// Turns an LTL or invariant property into one over monitor variables and keeps the layer of those
// variables in step across the encodings. Initialisation installs the rewrite and finalize
// operations over the base rewriter's; rewriting fills the layer, commits it and builds the
// product machine. Destruction goes through finalize, which takes the layer out of the encodings
// before the base part is torn down. The open and close functions wrap this sequence for a single
// check, and the result must be copied back before the rewriter is destroyed.
struct TruxPropRewriter_TAG : Prop_Rewriter_TAG {
  // Borrowed, like enc2: deinit clears both pointers and destroys neither encoder.
  TruxEnc_ptr enc;
  TruxEnc_ptr enc2;
};

namespace {

// The property over the monitor variables of a new layer, which goes to
// the boolean and BDD encodings and to the SMT encoders; only the scalar
// machine (the monitors in product with the property's machine) is made.
Prop_ptr trux_prop_rewriter_rewrite(Prop_Rewriter_ptr base)
{
  // Has two outcomes: a plain copy when there is nothing to rewrite, or a new property over
  // monitors with its own scalar machine. Either way the result is stored in self->rewritten as
  // well as returned.
  auto self = (TruxPropRewriter_ptr)base;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  Prop_ptr p = self->prop;
  if (opt_verbose_level_ge(opts, 3)) {
    Logger_log(logger, "%s: ", "trux_prop_rewriter_rewrite");
    Logger_nlog(logger, printer, "Input property\n%N\n", Prop_get_expr(p));
  }
  const int type = Prop_get_type(p);
  // Other property types are copied whatever the kind. For PROP_REWRITE_INPUT_NEXT, an LTL or
  // invariant property that needs no rewriting is copied too; for other kinds it is rewritten
  // regardless. This path returns before any layer is created or committed.
  if ((type != Prop_Ltl && type != Prop_Invar) ||
      (self->kind == PROP_REWRITE_INPUT_NEXT && !Prop_needs_rewriting(self->st, p))) {
    self->rewritten = Prop_copy(p);
    Prop_set_index(self->rewritten, -1);
    return self->rewritten;
  }
  // A layer that is already set is reused. A new one is created without a given name, so its name
  // is read back from the layer wherever it is needed.
  if (self->layer == nullptr) {
    self->layer = SymbTable_create_layer(self->st, nullptr, SYMB_LAYER_POS_BOTTOM);
    const char* cls = self->monitors_visible ? "Model Class" : "Artifacts Class";
    if (!SymbTable_layer_class_exists(self->st, cls)) SymbTable_create_layer_class(self->st, cls);
    SymbTable_layer_add_to_class(self->st, SymbLayer_get_name(self->layer), cls);
  }
  self->monitors = FlatHierarchy_create(self->st);
  MasterWffRewriter_ptr master = MasterWffRewriter_create(env);
  // Declares the monitors in the layer and collects their machine in self->monitors. The returned
  // pair holds the new formula and, stored as a pointer, the integer kind of specification it now
  // is.
  Pair_ptr res = MasterWffRewriter_rewrite_formula(master, self->method, self->kind, self->layer, self->monitors,
                                                   Prop_get_expr_core(p),
                                                   PropType_to_node_type((PropType)type), self->monitors_init_true,
                                                   self->ltl2invar_negate);
  MasterWffRewriter_destroy(master);
  node_ptr formula = (node_ptr)Pair_get_first(res);
  const int spec = (int)(intptr_t)Pair_get_second(res);
  Pair_destroy(res);
  // The kind comes from the rewriter and not from the input: an LTL property that comes back as
  // INVARSPEC becomes an invariant here.
  self->rewritten = Prop_create_partial(env, formula, spec == INVARSPEC ? Prop_Invar : Prop_Ltl);

  const char* name = SymbLayer_get_name(self->layer);
  // The commits wait until the rewriting has put the monitor variables into the layer. The boolean
  // encoding goes first because the BDD encoding is its client and relies on it for the layer's
  // variables.
  BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(self->bdd_enc))), name);
  BaseEnc_commit_layer(BASE_ENC(self->bdd_enc), name);
  BaseEnc_commit_layer(BASE_ENC(self->enc), name);
  if (self->enc2 != nullptr) BaseEnc_commit_layer(BASE_ENC(self->enc2), name);

  // The machine starts as the monitors alone, and the property's own machine is multiplied in when
  // there is one. Without the product, the monitors would run detached from the model they
  // observe.
  SexpFsm_ptr product = SexpFsm_create(self->monitors, FlatHierarchy_get_vars(self->monitors));
  if (Prop_get_scalar_sexp_fsm(p) != nullptr) SexpFsm_apply_synchronous_product(product, Prop_get_scalar_sexp_fsm(p));
  Prop_set_scalar_sexp_fsm(self->rewritten, product);
  SexpFsm_destroy(product);
  // An empty cone is left empty; a cone that was set is replaced by the monitor hierarchy's
  // variables, since the new formula is over those.
  if (!Set_IsEmpty(Prop_get_cone(p))) Prop_set_cone(self->rewritten, Set_Copy(FlatHierarchy_get_vars(self->monitors)));

  if (opt_verbose_level_ge(opts, 3)) {
    Logger_log(logger, "%s: ", "trux_prop_rewriter_rewrite");
    Logger_nlog(logger, printer, "Output property\n%N\n", Prop_get_expr(self->rewritten));
  }
  if (opt_verbose_level_ge(opts, 5)) {
    array_t* layers = array_alloc(const char*, 2);
    if (SymbTable_has_layer(self->st, "model")) array_insert_last(const char*, layers, "model");
    array_insert_last(const char*, layers, name);
    Compile_WriteFlattenFsm(env, Logger_get_stream(logger), self->st, layers, "MODULE main",
                            SexpFsm_get_hierarchy(Prop_get_scalar_sexp_fsm(self->rewritten)), true);
    array_free(layers);
  }
  return self->rewritten;
}

// The layer leaves every encoding it may have reached: the two SMT
// encoders, the BDD encoding, the boolean encoding of the SMT encoder (its
// commit also commits there, and it need not be the BDD encoding's one) and
// the boolean encoding of the BDD encoding, each only where it occurs.
void remove_layer_if_occurs(BaseEnc_ptr enc, const char* name)
{
  if (enc != nullptr && BaseEnc_layer_occurs(enc, name)) BaseEnc_remove_layer(enc, name);
}

void trux_prop_rewriter_deinit(TruxPropRewriter_ptr self)
{
  // Nothing was committed if no layer was made, and a layer already gone from the symbol table
  // needs no removal here.
  if (self->layer != nullptr && SymbTable_has_layer(self->st, SymbLayer_get_name(self->layer))) {
    const char* name = SymbLayer_get_name(self->layer);
    // Clients are cleared before the boolean encodings they use, the reverse of the commit order.
    for (TruxEnc_ptr e : {self->enc, self->enc2}) {
      if (e != nullptr) remove_layer_if_occurs(BASE_ENC(e), name);
    }
    if (self->bdd_enc != nullptr) remove_layer_if_occurs(BASE_ENC(self->bdd_enc), name);
    if (self->enc != nullptr) remove_layer_if_occurs(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(self->enc))), name);
    if (self->bdd_enc != nullptr) {
      remove_layer_if_occurs(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(self->bdd_enc))), name);
    }
  }
  self->enc = nullptr;
  self->enc2 = nullptr;
  // Comes last because the steps above still read the symbol table, the layer and the BDD encoding
  // from the base part.
  prop_rewriter_deinit(self);
}

void trux_prop_rewriter_finalize(Object_ptr object, void*)
{
  trux_prop_rewriter_deinit((TruxPropRewriter_ptr)object);
  // Matches the ALLOC in TruxPropRewriter_create; the record is not made with new, so it must not
  // be deleted.
  MMfree(object);
}

}  // namespace

void trux_prop_rewriter_init(TruxPropRewriter_ptr self, TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method,
                             PropRewriteKind kind, TruxEnc_ptr enc, TruxEnc_ptr enc2)
{
  // The BDD encoding is taken from the first encoder, so enc must not be null, while enc2 may be.
  prop_rewriter_init(self, env, prop, method, kind, PROP_FSM_SCALAR, TruxEnc_get_bdd_enc(enc), nullptr);
  self->enc = enc;
  self->enc2 = enc2;
  // Set after the base initialisation so that these operations replace the base ones.
  self->rewrite = trux_prop_rewriter_rewrite;
  self->finalize = trux_prop_rewriter_finalize;
}

TruxPropRewriter_ptr TruxPropRewriter_create(TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method,
                                             PropRewriteKind kind, TruxEnc_ptr enc, TruxEnc_ptr enc2)
{
  TruxPropRewriter_ptr self = ALLOC(TruxPropRewriter_TAG, 1);
  trux_prop_rewriter_init(self, env, prop, method, kind, enc, enc2);
  return self;
}

void TruxPropRewriter_destroy(TruxPropRewriter_ptr self) { Prop_Rewriter_destroy(self); }

TruxPropRewriter_ptr TruxPropRewriter_open_check(TarvoEnv_ptr env, Prop_ptr prop, TruxEnc_ptr enc, TruxEnc_ptr enc2,
                                                     Prop_ptr* rewritten, node_ptr* formula)
{
  TruxPropRewriter_ptr rw =
      TruxPropRewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT, enc, enc2);
  try {
    *rewritten = Prop_Rewriter_rewrite((Prop_Rewriter_ptr)rw);
  } catch (...) {
    // The caller does not receive the pointer when an error passes through, so the rewriter has to
    // be closed here.
    TruxPropRewriter_close(rw);
    throw;
  }
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  *formula = Prop_get_flattened_expr(*rewritten, st);
  return rw;
}

void TruxPropRewriter_close(TruxPropRewriter_ptr self)
{
  if (self == nullptr) return;
  // Has to precede the destruction: the status and trace are read from the rewritten property,
  // which is reached through the rewriter.
  Prop_Rewriter_update_original_property((Prop_Rewriter_ptr)self);
  TruxPropRewriter_destroy(self);
}
