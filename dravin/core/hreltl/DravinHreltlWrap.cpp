/*
 * Runs one of four engines on an HRELTL property of a network that a composite translation has
 * turned into a discrete model. Creation stores the engine code and the options in a wrapper whose
 * call_mc and finalize point at the functions here. A call translates the property, either with
 * the composite translation itself (BDD) or through an extra LTL step built on it, commits the
 * problem layer, and builds an inner wrapper that is handed the original property. The layer is
 * taken out of the destination environment once the inner wrapper has had its turn.
 */
#include "dravin/core/hreltl/DravinHreltlWrap.h"

#include "dravin/core/hreltl/DravinHreltl2Ltl.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/ltl/DravinLtlWrap.h"
#include "dravin/core/translate/DravinMcWrapper.h"
#include "dravin/core/translate/DravinMcWrapper_private.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/utils.h"

namespace {

constexpr const char* kProblemLayer = "___HE_RELTL_LAYER_PROBLEM__";

struct HreltlWrap : DravinMcWrapper_TAG {
  int engine = 0;
  DravinHreltlWrapAlgOpts_ptr opts = nullptr;
};

// Not every translation makes the layer, so a missing one is passed over.
void remove_layer_named(TarvoEnv_ptr env, const char* name)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_get_layer(st, name);
  if (layer != nullptr) hreltl_remove_layer(env, layer);
}

// Only a translation that made the problem layer has one to commit.
void commit_layer_named(TarvoEnv_ptr env, const char* name)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  if (SymbTable_get_layer(st, name) != nullptr) hreltl_commit_layer_named(env, name);
}

// A property that already has a verdict returns 0 at once, so a second call does not run an engine
// again. Otherwise the result is the inner wrapper's own, or 1 when go_trux fails or the inner
// wrapper is not initialised.
int wrap_call_mc(DravinMcWrapper_ptr base, Prop_ptr prop)
{
  auto self = (HreltlWrap*)base;
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  // The translation step and the inner wrapper go on every way out, also
  // when an error unwinds the call (a discretisation that fails, say).
  struct Owned {
    DravinTranslateBase_ptr step = nullptr;
    DravinMcWrapper_ptr inner = nullptr;
    ~Owned()
    {
      // The inner wrapper was built over the step, so it is destroyed first. In the BDD case step
      // stays null, and the composite translation, which the call only borrows, is left alone.
      if (inner != nullptr) DravinMcWrapper_destroy(inner);
      if (step != nullptr) DravinHreltl2Ltl_destroy(step);
    }
  } own;
  TarvoEnv_ptr dst = nullptr;
  if (self->engine == DRAVIN_HRELTL_WRAP_BDD) {
    DravinTranslateBase_ptr tr = self->translation;
    // The BDD path needs no LTL step: destination property, environment and model all come
    // straight from the composite translation.
    Prop_ptr dst_prop = DravinTranslateBase_trans_prop(tr, prop);
    dst = DravinTranslateBase_get_dst_env(tr);
    commit_layer_named(dst, kProblemLayer);
    // The BDD machine of the destination model, built over the current
    // encoding (the property keeps a copy).
    auto model = (SexpFsm_ptr)DravinTranslateBase_get_dst_model(tr);
    auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(dst, ENV_FSM_BUILDER);
    auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(dst, ENV_BDD_ENCODER);
    auto st = (SymbTable_ptr)TarvoEnv_get_value(dst, ENV_SYMB_TABLE);
    // A flat hierarchy over the destination table for the BDD engines that
    // read one from the environment; each BDD check stores its own.
    FlatHierarchy_ptr fh = FlatHierarchy_create(st);
    auto old = TarvoEnv_has_value(dst, ENV_FLAT_HIERARCHY) ? (FlatHierarchy_ptr)TarvoEnv_remove_value(dst, ENV_FLAT_HIERARCHY)
                                                           : nullptr;
    TarvoEnv_set_value(dst, ENV_FLAT_HIERARCHY, fh);
    if (old != nullptr) FlatHierarchy_destroy(old);
    BddFsm_ptr bdd = FsmBuilder_create_bdd_fsm(builder, bdd_enc, model,
                                               (TransType)get_partition_method(OptsHandler_of(dst)));
    // Both machines are attached to the destination property; the engine call further down is
    // still given prop, the source one.
    Prop_set_scalar_sexp_fsm(dst_prop, model);
    Prop_set_bdd_fsm(dst_prop, bdd);
    BddFsm_destroy(bdd);
    CompileFlatten_init_flattener(dst);
    own.inner = DravinLtlBddWrap_create_from_hreltl(tr, self->model_type);
  } else {
    // Only this branch reads the options. All three engines here take bound, while candidate_mode
    // and limit reach k-zeno alone.
    const int candidates = self->opts->candidate_mode, bound = self->opts->bound, limit = self->opts->limit;
    own.step = DravinHreltl2Ltl_create(self->translation);
    DravinTranslateBase_ptr step = own.step;
    DravinTranslateBase_trans_prop(step, prop);
    dst = DravinTranslateBase_get_dst_env(step);
    // A non-zero answer ends the call before an inner wrapper exists; own still destroys the step.
    if (DravinTranslate_go_trux(dst, DravinTranslateBase_get_dst_cmps(step),
                                (SexpFsm_ptr)DravinTranslateBase_get_dst_model(step)) != 0) {
      return 1;
    }
    commit_layer_named(dst, kProblemLayer);
    switch (self->engine) {
      // The two bounded engines share one wrapper and differ only in the last argument, 1 or 2.
      case DRAVIN_HRELTL_WRAP_BMC: own.inner = DravinLtlBmcWrap_create_from_hreltl(step, self->model_type, bound, 1); break;
      case DRAVIN_HRELTL_WRAP_SBMC: own.inner = DravinLtlBmcWrap_create_from_hreltl(step, self->model_type, bound, 2); break;
      case DRAVIN_HRELTL_WRAP_KZENO:
        own.inner =
            DravinKZenoWrap_create_from_hreltl(step, self->model_type, candidates, true, true, bound, limit, 0, true);
        break;
      // An engine code outside the enum, such as 0, is caught only here, after the property has
      // been translated.
      default: UTILS_UNREACHABLE();
    }
  }
  // A wrapper whose preconditions failed does not reach an engine.
  int result = 1;
  if (DravinMcWrapper_is_initialized(own.inner)) result = DravinMcWrapper_call_mc(own.inner, prop);
  // dst was obtained from the step in the non-BDD case, so the layer has to go before own destroys
  // that step on return.
  remove_layer_named(dst, kProblemLayer);
  return result;
}

// The options belong to this struct and go first, then the base part is torn down, and the memory
// made with new is released last.
void wrap_finalize(Object_ptr o, void*)
{
  auto self = (HreltlWrap*)o;
  delete self->opts;
  self->opts = nullptr;
  dravin_mc_wrapper_deinit(self);
  delete self;
}

}  // namespace

void DravinHreltlWrapAlgOpts_init(DravinHreltlWrapAlgOpts_ptr self) { *self = DravinHreltlWrapAlgOpts{0, 0, 0}; }

DravinMcWrapper_ptr DravinHreltlWrap_create(DravinTranslateBase_ptr translation, int model_type, int engine,
                                            DravinHreltlWrapAlgOpts_ptr opts)
{
  auto self = new HreltlWrap();
  dravin_mc_wrap_mono_init(self, translation, model_type);
  self->engine = engine;
  // With null options the record is all zeros, so a bounded engine is then asked for bound 0.
  if (opts == nullptr) {
    opts = new DravinHreltlWrapAlgOpts;
    DravinHreltlWrapAlgOpts_init(opts);
  }
  self->opts = opts;
  self->call_mc = wrap_call_mc;
  self->finalize = wrap_finalize;
  return self;
}

void DravinHreltlWrap_destroy(DravinMcWrapper_ptr self) { DravinMcWrapper_destroy(self); }
// The cast is unchecked: this and the next getter may only be given a wrapper made by
// DravinHreltlWrap_create.
int DravinHreltlWrap_get_engine(DravinMcWrapper_ptr self) { return ((HreltlWrap*)self)->engine; }
const DravinHreltlWrapAlgOpts* DravinHreltlWrap_get_opts(DravinMcWrapper_ptr self) { return ((HreltlWrap*)self)->opts; }
