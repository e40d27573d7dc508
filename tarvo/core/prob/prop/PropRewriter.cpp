// The property rewriter.
#include "tarvo/core/prob/prop/PropRewriter.h"

#include <cstdio>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/compile/wff/WffRewriter.h"

namespace {

TarvoEnv_ptr env_of(const Prop_Rewriter_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

// Walks the formula on each call and depends on self->st, so it has a meaning only after
// prop_rewriter_init has resolved the symbol table.
bool needs(const Prop_Rewriter_ptr self) { return Prop_needs_rewriting(self->st, self->prop); }

// The BE encoding that receives the monitor layer: that of the original
// property's BE machine, when BE machines are wanted.
BeEnc_ptr be_encoding(const Prop_Rewriter_ptr self) {
  // Null tells the callers to skip every BE step: the layer commit, the machine and the later
  // removal. With fsm_kinds 9 (SCALAR and BE) the mask gives 8 and the original's machine decides;
  // with 5 it gives 0 and the result is null at once.
  if ((self->fsm_kinds & PROP_FSM_BE) == 0 || Prop_get_be_fsm(self->prop) == nullptr) return nullptr;
  return BeFsm_get_be_encoding(Prop_get_be_fsm(self->prop));
}

// Completes the original property before any product is built on it. A machine already present is
// kept. A missing one comes from a cone-of-influence reduction for this property when that option
// is on, otherwise from the machine registered in the environment; if none is registered, the
// property stays without it.
void prepare_original(Prop_Rewriter_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  Prop_ptr p = self->prop;
  const bool coi = opt_cone_of_influence(OptsHandler_of(env));
  // Tried whatever the mask says, because the scalar, boolean and BDD results all start from a
  // product with this scalar machine.
  if (Prop_get_scalar_sexp_fsm(p) == nullptr) {
    if (coi) Prop_apply_coi_for_scalar(env, p);
    else if (TarvoEnv_has_value(env, ENV_SEXP_FSM))
      Prop_set_scalar_sexp_fsm(p, (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM));
  }
  // A request for BE alone also enters here: 8 & (2 | 8) is 8.
  if ((self->fsm_kinds & (PROP_FSM_BOOL | PROP_FSM_BE)) != 0 && Prop_get_bool_sexp_fsm(p) == nullptr) {
    if (coi) Prop_apply_coi_for_bmc(env, p);
    else if (TarvoEnv_has_value(env, ENV_BOOL_FSM))
      Prop_set_bool_sexp_fsm(p, (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM));
  }
  if ((self->fsm_kinds & PROP_FSM_BDD) != 0 && Prop_get_bdd_fsm(p) == nullptr) {
    if (coi) Prop_apply_coi_for_bdd(env, p);
    else if (TarvoEnv_has_value(env, ENV_BDD_FSM)) Prop_set_bdd_fsm(p, (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM));
  }
  // There is no cone branch here. The null test keeps a BE machine the property already has at
  // this point from being replaced by the environment's.
  if ((self->fsm_kinds & PROP_FSM_BE) != 0 && Prop_get_be_fsm(p) == nullptr && TarvoEnv_has_value(env, ENV_BE_FSM)) {
    Prop_set_be_fsm(p, (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM));
  }
  // Read after the machines are attached, since a null table is taken to mean that the property
  // has no machine at all.
  self->st = Prop_get_symb_table(p);
  if (self->st == nullptr) {
    printf("At least one FSM built is assumed");
    UTILS_UNREACHABLE();
  }
}

// The default behind self->rewrite. The steps build on each other: the layer receives the monitor
// variables, the formula rewriting fills the layer and the hierarchy, the commits make the
// variables known to the encodings, and only then can machines over them be built. The result is
// recorded in self->rewritten, which prop_rewriter_deinit releases.
Prop_ptr default_rewrite(Prop_Rewriter_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  Prop_ptr p = self->prop;
  if (opt_verbose_level_ge(opts, 3)) {
    Logger_log(logger, "%s: ", "prop_rewriter_rewrite");
    Logger_nlog(logger, printer, "Input property\n%N\n", Prop_get_expr(p));
  }
  const int type = Prop_get_type(p);
  // Cases where a copy is enough. An invariant without need of monitors is copied under
  // PROP_REWRITE_INPUT_NEXT but goes through the rewriting under PROP_REWRITE_LTL_2_INVAR; a
  // property that is neither LTL nor invariant is copied under both kinds. No layer or hierarchy
  // is made on this path.
  if ((type != Prop_Ltl && type != Prop_Invar) || (!needs(self) && self->kind == PROP_REWRITE_INPUT_NEXT)) {
    self->rewritten = Prop_copy(p);
    Prop_set_index(self->rewritten, -1);
    return self->rewritten;
  }
  // A supplied layer is used as it stands, with its class left alone. Only a layer made here is
  // put in a class by visibility, so the visibility setting must be chosen before the rewrite.
  if (self->layer == nullptr) {
    self->layer = SymbTable_create_layer(self->st, nullptr, SYMB_LAYER_POS_BOTTOM);
    const char* cls = self->monitors_visible ? "Model Class" : "Artifacts Class";
    // The class may be left from an earlier rewriting over the same symbol table, hence the test
    // before creating it.
    if (!SymbTable_layer_class_exists(self->st, cls)) SymbTable_create_layer_class(self->st, cls);
    SymbTable_layer_add_to_class(self->st, SymbLayer_get_name(self->layer), cls);
  }
  self->monitors = FlatHierarchy_create(self->st);
  node_ptr formula = Compile_remove_ltl_bop(env, Prop_get_expr_core(p));
  MasterWffRewriter_ptr master = MasterWffRewriter_create(env);
  Pair_ptr res = MasterWffRewriter_rewrite_formula(master, self->method, self->kind, self->layer, self->monitors,
                                                   formula, PropType_to_node_type((PropType)type),
                                                   self->monitors_init_true, self->ltl2invar_negate);
  MasterWffRewriter_destroy(master);
  node_ptr new_formula = (node_ptr)Pair_get_first(res);
  // The second half of the pair is an integer carried in a pointer, not an address; it gives the
  // kind of specification the new formula has.
  const int spec = (int)(intptr_t)Pair_get_second(res);
  Pair_destroy(res);
  // The type follows the result rather than the original: an LTL property that comes back as
  // INVARSPEC becomes Prop_Invar, and anything else becomes Prop_Ltl.
  self->rewritten = Prop_create_partial(env, new_formula, spec == INVARSPEC ? Prop_Invar : Prop_Ltl);

  const char* layer_name = SymbLayer_get_name(self->layer);
  // Commits go from the boolean encoding to the BDD encoding and then to BE; prop_rewriter_deinit
  // removes the layer in the opposite order. They must come before the machine construction below,
  // which uses these encodings on the monitor variables.
  BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(self->bdd_enc))), layer_name);
  BaseEnc_commit_layer(BASE_ENC(self->bdd_enc), layer_name);

  const int kinds = self->fsm_kinds;
  BeEnc_ptr be_enc = be_encoding(self);
  if (be_enc != nullptr) BaseEnc_commit_layer(BASE_ENC(be_enc), layer_name);

  // The monitors in synchronous product with the original scalar machine.
  auto scalar_product = [&]() {
    // Each call makes a new machine that the caller must destroy. If the original has no scalar
    // machine, the result covers the monitors alone.
    SexpFsm_ptr product = SexpFsm_create(self->monitors, FlatHierarchy_get_vars(self->monitors));
    if (Prop_get_scalar_sexp_fsm(p) != nullptr) SexpFsm_apply_synchronous_product(product, Prop_get_scalar_sexp_fsm(p));
    return product;
  };
  // Kept beyond the block below so that the BE step can reuse it; released near the end of the
  // function.
  BoolSexpFsm_ptr bool_made = nullptr;
  // BE is left out of this mask: for kinds 8 the test gives 8 & 7 = 0, and the BE step makes what
  // it needs itself.
  if ((kinds & (PROP_FSM_SCALAR | PROP_FSM_BOOL | PROP_FSM_BDD)) != 0) {
    SexpFsm_ptr product = scalar_product();
    // The machines are long to build: the product goes when an interrupt
    // (or an error) unwinds their construction.
    try {
      if ((kinds & PROP_FSM_BOOL) != 0) {
        bool_made = BoolSexpFsm_create_from_scalar_fsm(product, self->bdd_enc, self->layer);
        Prop_set_bool_sexp_fsm(self->rewritten, bool_made);
      }
      if ((kinds & PROP_FSM_BDD) != 0) {
        FsmBuilder_ptr builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
        BddFsm_ptr bdd = FsmBuilder_create_bdd_fsm(builder, self->bdd_enc, product, get_partition_method(opts));
        Prop_set_bdd_fsm(self->rewritten, bdd);
        BddFsm_destroy(bdd);
      }
    } catch (...) {
      SexpFsm_destroy(product);
      // Passed on after the clean-up. The partial property is already in self->rewritten, so
      // prop_rewriter_deinit can still release it.
      throw;
    }
    // Attached for any of the three kinds, so a request for BDD alone (4) also yields a scalar
    // machine.
    Prop_set_scalar_sexp_fsm(self->rewritten, product);
    SexpFsm_destroy(product);
  }
  // Two ways to the same product. With kinds 10 (BOOL and BE) bool_made already covers monitors
  // and model and is converted directly. With 8 or 12 only the monitors are converted and then
  // multiplied with the original BE machine, which exists because be_encoding returns null without
  // it.
  if (be_enc != nullptr) {
    BeFsm_ptr be = nullptr;
    if (bool_made != nullptr) {
      be = BeFsm_create_from_sexp_fsm(be_enc, bool_made);
    } else {
      // Only the monitors are booleanised here; the original part comes
      // from the original BE machine.
      FsmBuilder_ptr builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
      BoolSexpFsm_ptr mon = FsmBuilder_create_boolean_sexp_fsm(
          builder, self->monitors, FlatHierarchy_get_vars(self->monitors), self->bdd_enc, self->layer);
      be = BeFsm_create_from_sexp_fsm(be_enc, mon);
      BeFsm_apply_synchronous_product(be, Prop_get_be_fsm(p));
      BoolSexpFsm_destroy(mon);
      // The boolean machine of the rewritten property must cover the model
      // as well, so it is made only from the full product.
      if (Prop_get_scalar_sexp_fsm(p) != nullptr) {
        // A temporary product: it serves the boolean machine only and is not attached as the
        // scalar machine of the rewritten property.
        SexpFsm_ptr product = scalar_product();
        BoolSexpFsm_ptr bfsm = BoolSexpFsm_create_from_scalar_fsm(product, self->bdd_enc, self->layer);
        Prop_set_bool_sexp_fsm(self->rewritten, bfsm);
        BoolSexpFsm_destroy(bfsm);
        SexpFsm_destroy(product);
      }
    }
    Prop_set_be_fsm(self->rewritten, be);
    BeFsm_destroy(be);
  }
  if (bool_made != nullptr) BoolSexpFsm_destroy(bool_made);
  if (!Set_IsEmpty(Prop_get_cone(p))) Prop_set_cone(self->rewritten, Set_Copy(FlatHierarchy_get_vars(self->monitors)));
  if (opt_verbose_level_ge(opts, 3)) {
    Logger_log(logger, "%s: ", "prop_rewriter_rewrite");
    Logger_nlog(logger, printer, "Output property\n%N\n", Prop_get_expr(self->rewritten));
  }
  SexpFsm_ptr rewritten_fsm = Prop_get_scalar_sexp_fsm(self->rewritten);
  // The machine is null when no scalar, boolean or BDD machine was asked for, for example with
  // kinds 8, and then there is nothing to write out.
  if (opt_verbose_level_ge(opts, 5) && rewritten_fsm != nullptr) {
    // The model layers and the monitor layer, each once.
    array_t* model = SymbTable_get_class_layer_names(self->st, nullptr);
    // Works on a duplicate because the list may be extended and is freed below, while the original
    // array comes from the symbol table.
    array_t* layers = model != nullptr ? array_dup(model) : array_alloc(const char*, 1);
    bool listed = false;
    for (int k = 0; k < array_count(layers); ++k) {
      listed = listed || strcmp(array_fetch(const char*, layers, k), layer_name) == 0;
    }
    if (!listed) array_insert_last(const char*, layers, layer_name);
    Compile_WriteFlattenFsm(env, Logger_get_stream(logger), self->st, layers, "MODULE main",
                            SexpFsm_get_hierarchy(rewritten_fsm), true);
    array_free(layers);
  }
  return self->rewritten;
}

// Installed as the finalize hook and reached through Object_destroy. prop_rewriter_deinit releases
// the contents, and only this function frees the object itself.
void rewriter_finalize(Object_ptr object, void*) {
  prop_rewriter_deinit((Prop_Rewriter_ptr)object);
  MMfree(object);
}

}  // namespace

// A PSL property is answered without a walk. For the others a temporary master rewriter examines
// the whole formula, always for the input/next kind, so the answer says nothing about a conversion
// from LTL to an invariant.
bool Prop_needs_rewriting(SymbTable_ptr st, Prop_ptr prop) {
  if (Prop_get_type(prop) == Prop_Psl) return false;
  MasterWffRewriter_ptr master = MasterWffRewriter_create(Prop_get_env(prop));
  const bool r = MasterWffRewriter_is_rewriting_needed(master, st, WFF_REWRITER_REWRITE_INPUT_NEXT, Prop_get_expr(prop),
                                                       nullptr);
  MasterWffRewriter_destroy(master);
  return r;
}

// Sets the defaults that the setters below may change before the rewrite: monitors hidden,
// initialised to true, no negation. The property is kept by pointer and must outlive the rewriter,
// which reads it again on release.
void prop_rewriter_init(Prop_Rewriter_ptr self, TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method,
                        PropRewriteKind kind, PropFsmKindMask kinds, BddEnc_ptr bdd_enc, SymbLayer_ptr layer) {
  env_object_init(ENV_OBJECT(self), env);
  self->finalize = rewriter_finalize;
  self->copy = nullptr;
  self->prop = prop;
  self->method = method;
  self->kind = kind;
  self->st = nullptr;
  self->updated = false;
  self->layer = layer;
  // Recorded separately because default_rewrite may fill self->layer later, after which a non-null
  // layer no longer tells who provided it.
  self->layer_supplied = layer != nullptr;
  self->bdd_enc = bdd_enc;
  self->fsm_kinds = kinds;
  self->monitors_visible = false;
  self->monitors_init_true = true;
  self->ltl2invar_negate = false;
  self->rewritten = nullptr;
  self->monitors = nullptr;
  self->rewrite = default_rewrite;
  // With an empty mask no machine is prepared, and the symbol table is taken from the property as
  // it is.
  if (kinds != 0) prepare_original(self);
  else self->st = Prop_get_symb_table(prop);
}

void prop_rewriter_deinit(Prop_Rewriter_ptr self) {
  // Only a rewriting makes a layer; the property is not walked again without
  // one: a walk that reported an error (a non-constant exponent) would
  // report it again here, and the rewriter would never be freed.
  const bool rewrote = self->layer != nullptr && (self->kind == PROP_REWRITE_LTL_2_INVAR ||
                                                  (self->st != nullptr && needs(self)));
  // The occurrence tests matter when a rewrite stopped early: if the formula rewriting failed, the
  // layer exists but was not yet committed, and there is nothing to remove from the encodings. The
  // boolean encoding is reached through bdd_enc, so all of this depends on that pointer.
  if (rewrote && self->layer != nullptr && self->bdd_enc != nullptr) {
    const char* name = SymbLayer_get_name(self->layer);
    BeEnc_ptr be_enc = be_encoding(self);
    if (be_enc != nullptr && BaseEnc_layer_occurs(BASE_ENC(be_enc), name)) BaseEnc_remove_layer(BASE_ENC(be_enc), name);
    if (BaseEnc_layer_occurs(BASE_ENC(self->bdd_enc), name)) BaseEnc_remove_layer(BASE_ENC(self->bdd_enc), name);
    BaseEnc_ptr bool_enc = BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(self->bdd_enc)));
    if (BaseEnc_layer_occurs(bool_enc, name)) BaseEnc_remove_layer(bool_enc, name);
  }
  // The rewritten property and the monitor hierarchy are released in every
  // case (a plain copy as well).
  if (self->rewritten != nullptr) Prop_destroy(self->rewritten);
  if (self->monitors != nullptr) FlatHierarchy_destroy(self->monitors);
  self->rewritten = nullptr;
  self->monitors = nullptr;
  // The layer leaves the symbol table last, after the encodings, the rewritten property and the
  // monitor hierarchy that refer to its variables have let go of it.
  if (rewrote && self->layer != nullptr && SymbTable_has_layer(self->st, SymbLayer_get_name(self->layer))) {
    SymbTable_remove_layer(self->st, self->layer);
  }
  self->layer = nullptr;
  env_object_deinit(ENV_OBJECT(self));
}

// Passes no layer, so default_rewrite creates one when it finds that a rewriting is due.
Prop_Rewriter_ptr Prop_Rewriter_create(TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method, PropRewriteKind kind,
                                       PropFsmKindMask kinds, BddEnc_ptr bdd_enc) {
  Prop_Rewriter_ptr self = ALLOC(Prop_Rewriter_TAG, 1);
  prop_rewriter_init(self, env, prop, method, kind, kinds, bdd_enc, nullptr);
  return self;
}

// Lets the monitors go into a layer chosen by the caller. A null layer gives the same behaviour as
// Prop_Rewriter_create.
Prop_Rewriter_ptr Prop_Rewriter_create_extended(TarvoEnv_ptr env, Prop_ptr prop, PropRewriteMethod method,
                                                PropRewriteKind kind, PropFsmKindMask kinds, BddEnc_ptr bdd_enc,
                                                SymbLayer_ptr layer) {
  Prop_Rewriter_ptr self = ALLOC(Prop_Rewriter_TAG, 1);
  prop_rewriter_init(self, env, prop, method, kind, kinds, bdd_enc, layer);
  return self;
}

void Prop_Rewriter_destroy(Prop_Rewriter_ptr self) {
  // A rewriter over a layer its creator supplied belongs to that creator.
  if (self->layer_supplied) return;
  // The verdict and trace live on the rewritten property, which is destroyed with the rewriter;
  // this check stops a caller from losing them by skipping the update.
  if (!self->updated) {
    printf("Error: You have to call Prop_Rewriter_update_original_property before destroying the Property Rewriter");
    UTILS_UNREACHABLE();
  }
  Object_destroy(OBJECT(self), nullptr);
}

// Goes through the function pointer, so a rewriter whose rewrite field was replaced after
// initialisation runs its own method.
Prop_ptr Prop_Rewriter_rewrite(Prop_Rewriter_ptr self) { return self->rewrite(self); }

void Prop_Rewriter_update_original_property(Prop_Rewriter_ptr self) {
  // A rewrite that stopped with an error made no property: the original
  // keeps its status.
  self->updated = true;
  // The flag is already set here, so a rewriter that produced no property can still be destroyed.
  if (self->rewritten == nullptr) return;
  Prop_set_trace(self->prop, Prop_get_trace(self->rewritten));
  Prop_set_status(self->prop, Prop_get_status(self->rewritten));
  self->updated = true;
}

Prop_ptr Prop_Rewriter_get_original_property(const Prop_Rewriter_ptr self) { return self->prop; }
// Null before the rewrite and after one that only copied the property. The hierarchy belongs to
// the rewriter and is gone once that is destroyed.
FlatHierarchy_ptr Prop_Rewriter_get_flat_hierarchy(const Prop_Rewriter_ptr self) { return self->monitors; }
// Read only while default_rewrite creates the layer, so it has no effect afterwards or on a
// supplied layer.
void Prop_Rewriter_make_monitor_vars_visible(Prop_Rewriter_ptr self) { self->monitors_visible = true; }
void Prop_Rewriter_make_monitor_vars_invisible(Prop_Rewriter_ptr self) { self->monitors_visible = false; }
// Handed to the master rewriter during the rewrite; a change after that does not reach monitors
// already made.
void Prop_Rewriter_initialize_monitor_vars_to_true(Prop_Rewriter_ptr self) { self->monitors_init_true = true; }
void Prop_Rewriter_initialize_monitor_vars_to_false(Prop_Rewriter_ptr self) { self->monitors_init_true = false; }
void Prop_Rewriter_ltl2invar_negate_property_to_true(Prop_Rewriter_ptr self) { self->ltl2invar_negate = true; }
void Prop_Rewriter_ltl2invar_negate_property_to_false(Prop_Rewriter_ptr self) { self->ltl2invar_negate = false; }
