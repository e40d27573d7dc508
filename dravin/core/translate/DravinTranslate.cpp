// The translation package: pipeline stages over the compiled model, the
// stored steps, the composites back to the source and the SMT preparation
// of a monolithic destination.
#include "kavri/core/parvend/bmc/TruxEvaluator.h"
#include "dravin/core/translate/DravinTranslate.h"

#include <initializer_list>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/network/DravinNetworkMatrix.h"
#include "dravin/core/translate/DravinAsync2Sync.h"
#include "dravin/core/translate/DravinNet2Mono.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "dravin/core/prop/DravinProp.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Drives the translation pipeline and keeps its steps in the environment of the compiled model.
// Each stage checks the status bits, builds a step over the previous step's destination, runs it
// under error protection together with the property transfer, and only then stores the step and
// sets its bit. The order is hybrid to discrete where needed, asynchronous to synchronous, then
// network to monolithic, after which the monolithic environment is prepared for the solver. The
// composite functions chain the stored steps so that results can be related to the source model.
DravinTranslateBase_ptr get(TarvoEnv_ptr env, const char* key)
{
  return TarvoEnv_has_value(env, key) ? (DravinTranslateBase_ptr)TarvoEnv_get_value(env, key) : nullptr;
}

// Reads the entry without a presence test, so the compile structure has to be in the environment
// before a stage is called.
DravinCompileStruct_ptr status_of(TarvoEnv_ptr env)
{
  return (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
}

bool has_bit(TarvoEnv_ptr env, uint32_t bit) { return (DravinCompileStruct_get_status(status_of(env)) & bit) != 0; }
// Adds the bit to the present status, so stages recorded earlier stay set.
void set_bit(TarvoEnv_ptr env, uint32_t bit)
{
  DravinCompileStruct_set_status(status_of(env), DravinCompileStruct_get_status(status_of(env)) | bit);
}

// Null means the environment has no property database; run_step then translates the model alone.
PropDbAccessor_ptr prop_db(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, ENV_PROP_DB) ? (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB) : nullptr;
}

// Translates, then moves the properties of the source database; false
// when an error unwound (the step is then destroyed by the caller).
bool run_step(DravinTranslateBase_ptr step, TarvoEnv_ptr src, PropDbAccessor_ptr src_db)
{
  return ErrorMgr_protect(ErrorMgr_of(src), [&] {
    DravinTranslateBase_translate(step);
    (void)DravinTranslateBase_get_dst_model(step);
    PropDbAccessor_ptr dst_db = prop_db(DravinTranslateBase_get_dst_env(step));
    if (src_db != nullptr && dst_db != nullptr) DravinTranslate_trans_prop_db(step, src_db, dst_db);
  });
}

}  // namespace

void DravinTranslate_init(TarvoEnv_ptr) {}

void DravinTranslate_quit(TarvoEnv_ptr env)
{
  // Destroys from the end of the pipeline backwards. The monolithic step was built over the
  // destination of the synchronous one, and that in turn over the destination of the hybrid one,
  // so a source environment must outlive the step that reads it.
  for (const char* key : {DRAVIN_ENV_TRANSLATE_NET2MONO, DRAVIN_ENV_TRANSLATE_ASYNC2STUTTER,
                          DRAVIN_ENV_TRANSLATE_ASYNC2SYNC, DRAVIN_ENV_TRANSLATE_HYB2DISC}) {
    // The entry leaves the environment before the step is destroyed, so no lookup can find a dead
    // pointer, and a second call finds nothing to do.
    if (TarvoEnv_has_value(env, key)) DravinTranslateBase_destroy((DravinTranslateBase_ptr)TarvoEnv_remove_value(env, key));
  }
}

DravinTranslateBase_ptr DravinTranslate_get_hyb2disc(TarvoEnv_ptr env) { return get(env, DRAVIN_ENV_TRANSLATE_HYB2DISC); }
DravinTranslateBase_ptr DravinTranslate_get_async2sync(TarvoEnv_ptr env)
{
  return get(env, DRAVIN_ENV_TRANSLATE_ASYNC2SYNC);
}
DravinTranslateBase_ptr DravinTranslate_get_async2stutter(TarvoEnv_ptr env)
{
  return get(env, DRAVIN_ENV_TRANSLATE_ASYNC2STUTTER);
}
DravinTranslateBase_ptr DravinTranslate_get_net2mono(TarvoEnv_ptr env) { return get(env, DRAVIN_ENV_TRANSLATE_NET2MONO); }
bool DravinTranslate_has_hyb2disc(TarvoEnv_ptr env) { return TarvoEnv_has_value(env, DRAVIN_ENV_TRANSLATE_HYB2DISC); }
bool DravinTranslate_has_async2sync(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, DRAVIN_ENV_TRANSLATE_ASYNC2SYNC);
}
bool DravinTranslate_has_async2stutter(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, DRAVIN_ENV_TRANSLATE_ASYNC2STUTTER);
}
bool DravinTranslate_has_net2mono(TarvoEnv_ptr env) { return TarvoEnv_has_value(env, DRAVIN_ENV_TRANSLATE_NET2MONO); }

// Environment holding the discrete asynchronous network: the given one for a discrete model (2),
// the destination of the stored hybrid step for a hybrid model (1), or null while that step has
// not run.
TarvoEnv_ptr dravin_translate_get_async_disc_env(TarvoEnv_ptr env)
{
  switch (DravinGetModelType(env)) {
    case 2: return env;
    case 1: {
      DravinTranslateBase_ptr h = DravinTranslate_get_hyb2disc(env);
      return h != nullptr ? DravinTranslateBase_get_dst_env(h) : nullptr;
    }
    default: UTILS_UNREACHABLE();
  }
}

// Companion of dravin_translate_get_async_disc_env and must pick the same case, since the
// network's nodes belong to the environment returned there.
DravinNetwork_ptr dravin_translate_get_async_disc_net(TarvoEnv_ptr env)
{
  switch (DravinGetModelType(env)) {
    case 2: return DravinGetModel(env);
    case 1: {
      DravinTranslateBase_ptr h = DravinTranslate_get_hyb2disc(env);
      return h != nullptr ? (DravinNetwork_ptr)DravinTranslateBase_get_dst_model(h) : nullptr;
    }
    default: UTILS_UNREACHABLE();
  }
}

// Returns 0 on success and 1 after an error. The environment gains the step and the bit only on
// success, so a failed run can be repeated.
int DravinTranslate_async2sync(TarvoEnv_ptr env, bool step_semantics, bool avoid_stuttering)
{
  if (!has_bit(env, DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK)) {
    dravin_cmd_utils_missing_step_error(env, DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK);
    return 1;
  }
  if (has_bit(env, DRAVIN_STATUS_DISCRETE_SYNC_NETWORK)) {
    dravin_cmd_utils_already_performed_step_error(env, DRAVIN_STATUS_DISCRETE_SYNC_NETWORK);
    return 1;
  }
  TarvoEnv_ptr src = dravin_translate_get_async_disc_env(env);
  DravinNetwork_ptr net = dravin_translate_get_async_disc_net(env);
  DravinAsync2SyncOpt_ptr opt = DravinAsync2SyncOpt_create(step_semantics, avoid_stuttering);
  DravinTranslateBase_ptr step = DravinAsync2Sync_create(src, net, opt);
  DravinAsync2SyncOpt_destroy(opt);
  if (!run_step(step, src, prop_db(src))) {
    // The step is not stored yet, so this function still owns it and has to release it.
    DravinTranslateBase_destroy(step);
    return 1;
  }
  // Stored before the bit is set; DravinTranslate_net2mono relies on finding the step whenever the
  // bit is there.
  TarvoEnv_set_value(env, DRAVIN_ENV_TRANSLATE_ASYNC2SYNC, step);
  set_bit(env, DRAVIN_STATUS_DISCRETE_SYNC_NETWORK);
  return 0;
}

// Uses the same two status checks as the previous stage, one position further on: the synchronous
// network must exist and the monolithic machine must not.
int DravinTranslate_net2mono(TarvoEnv_ptr env, bool disj_partitioning)
{
  if (!has_bit(env, DRAVIN_STATUS_DISCRETE_SYNC_NETWORK)) {
    dravin_cmd_utils_missing_step_error(env, DRAVIN_STATUS_DISCRETE_SYNC_NETWORK);
    return 1;
  }
  if (has_bit(env, DRAVIN_STATUS_DISCRETE_FSM)) {
    dravin_cmd_utils_already_performed_step_error(env, DRAVIN_STATUS_DISCRETE_FSM);
    return 1;
  }
  DravinTranslateBase_ptr a2s = DravinTranslate_get_async2sync(env);
  Olist_ptr vector = nullptr;
  if (disj_partitioning) {
    TarvoEnv_ptr aenv = dravin_translate_get_async_disc_env(env);
    DravinNetwork_ptr anet = dravin_translate_get_async_disc_net(env);
    StreamMgr_ptr streams = StreamMgr_of(env);
    // These tests come before anything is allocated, so the early returns have nothing to release.
    if (aenv == nullptr || anet == nullptr) {
      StreamMgr_print_error(streams, "Cannot apply the disjunctive partitioning without an asynchronous network!\n");
      return 1;
    }
    if (a2s == nullptr) {
      StreamMgr_print_error(streams,
                            "Cannot apply the disjunctive partitioning without the async2sync transformation!\n");
      return 1;
    }
    // The event alternatives are computed on the asynchronous network, then rewritten by the
    // async2sync step into terms of the synchronous network, which is the source of the step
    // created below. The untranslated list is not needed after that.
    Olist_ptr raw = DravinNetworkDiscAsync_get_disj_events(anet);
    vector = DravinAsync2Sync_translate_sync_vec(a2s, raw);
    DravinSyncVector_destroy(raw);
  }
  // The status bit of the synchronous network is set only with its step stored.
  if (a2s == nullptr) UTILS_UNREACHABLE();
  TarvoEnv_ptr sync_env = DravinTranslateBase_get_dst_env(a2s);
  auto sync_net = (DravinNetwork_ptr)DravinTranslateBase_get_dst_model(a2s);
  DravinNet2MonoOpt_ptr opt = DravinNet2MonoOpt_create(disj_partitioning);
  DravinTranslateBase_ptr step = DravinNet2Mono_create(sync_env, sync_net, opt, vector);
  // The step has its own copy of the vector, so this one is released whatever the outcome of the
  // run.
  DravinSyncVector_destroy(vector);
  DravinNet2MonoOpt_destroy(opt);
  // The properties come from the synchronous environment, where the previous stage placed their
  // translated forms.
  if (!run_step(step, sync_env, prop_db(sync_env))) {
    DravinTranslateBase_destroy(step);
    return 1;
  }
  TarvoEnv_set_value(env, DRAVIN_ENV_TRANSLATE_NET2MONO, step);
  // Prepares the destination with its own environment, compile state and machine. It runs after
  // the step is stored, so the machine it registers already has an owner.
  DravinTranslate_go_trux(DravinTranslateBase_get_dst_env(step), DravinTranslateBase_get_dst_cmps(step),
                          (SexpFsm_ptr)DravinTranslateBase_get_dst_model(step));
  set_bit(env, DRAVIN_STATUS_DISCRETE_FSM);
  return 0;
}

// Side branch next to the main pipeline. It moves no property database and sets no status bit, so
// DravinTranslate_get_src2stutter looks for the stored step instead.
int DravinTranslate_async2stutter(TarvoEnv_ptr env)
{
  if (!has_bit(env, DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK)) {
    dravin_cmd_utils_missing_step_error(env, DRAVIN_STATUS_DISCRETE_ASYNC_NETWORK);
    return 1;
  }
  TarvoEnv_ptr src = dravin_translate_get_async_disc_env(env);
  DravinAsync2SyncOpt_ptr opt = DravinAsync2SyncOpt_create(false, false);
  DravinTranslateBase_ptr step = DravinAsync2Stutter_create(src, dravin_translate_get_async_disc_net(env), opt);
  DravinAsync2SyncOpt_destroy(opt);
  DravinTranslateBase_translate(step);
  TarvoEnv_set_value(env, DRAVIN_ENV_TRANSLATE_ASYNC2STUTTER, step);
  return 0;
}

// Collects the stored steps in source-to-destination order, three for a hybrid model and two for a
// discrete one. If one is missing the result is null, because a chain with a gap could not be
// followed back to the source.
DravinTranslateComp_ptr DravinTranslate_get_src2mono(TarvoEnv_ptr env)
{
  Olist_ptr steps = Olist_create();
  bool complete = true;
  if (DravinGetModelType(env) == 1) {
    if (DravinTranslate_has_hyb2disc(env)) Olist_append(steps, DravinTranslate_get_hyb2disc(env));
    else complete = false;
  }
  for (DravinTranslateBase_ptr s : {DravinTranslate_get_async2sync(env), DravinTranslate_get_net2mono(env)}) {
    if (s != nullptr) Olist_append(steps, s);
    else complete = false;
  }
  DravinTranslateComp_ptr comp = complete ? DravinTranslateComp_create(steps) : nullptr;
  // Only the list is released; the steps in it remain owned by the environment.
  Olist_destroy(steps);
  return comp;
}

// Runs the stuttering step when it is not stored yet, so a query can change the environment. The
// hybrid step is not run on demand, and without it a hybrid model gives null.
DravinTranslateComp_ptr DravinTranslate_get_src2stutter(TarvoEnv_ptr env)
{
  const bool hybrid = DravinGetModelType(env) == 1;
  if (hybrid && !DravinTranslate_has_hyb2disc(env)) return nullptr;
  if (!DravinTranslate_has_async2stutter(env) && DravinTranslate_async2stutter(env) != 0) return nullptr;
  Olist_ptr steps = Olist_create();
  if (hybrid) Olist_append(steps, DravinTranslate_get_hyb2disc(env));
  Olist_append(steps, DravinTranslate_get_async2stutter(env));
  DravinTranslateComp_ptr comp = DravinTranslateComp_create(steps);
  Olist_destroy(steps);
  return comp;
}

void DravinTranslate_trans_prop_db(DravinTranslateBase_ptr step, PropDbAccessor_ptr src_db, PropDbAccessor_ptr dst_db)
{
  ProblemDb_ptr db = ProblemDbAccessor_get_db(PROBLEM_DB_ACCESSOR(src_db));
  ProblemDbIter iter;
  // The accessor's tag mask limits the walk, so only properties visible through the source
  // accessor are moved.
  PROBLEM_DB_FOREACH(db, ProblemDbAccessor_get_tags_mask(PROBLEM_DB_ACCESSOR(src_db)), iter)
  {
    auto prop = (Prop_ptr)ProblemDb_iter_get_problem(db, &iter);
    // Empty entries and properties without a type are skipped, so the destination database may
    // hold fewer entries than the source, and positions need not match.
    if (prop == nullptr || Prop_get_type(prop) == Prop_NoType) continue;
    PropDbAccessor_add(dst_db, DravinTranslateBase_trans_prop(step, prop));
  }
}

// Takes the destination through the usual build stages: read, flattened, flat model, encoded
// variables, solver encoder. Finished encoding work is detected and skipped. Returns 0 on success
// and 1 when the variables or the encoder could not be set up.
int DravinTranslate_go_trux(TarvoEnv_ptr env, cmp_struct_ptr cmp, SexpFsm_ptr fsm)
{
  // The compile state is a global, so the destination's one is swapped in for the calls below and
  // the caller's is put back at the end.
  cmp_struct_ptr saved = cmps;
  cmps = cmp;
  int result = 0;
  cmp_struct_set_read_model(cmps);
  if (auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR))
    if (!TraceMgr_is_layer_registered(traces, "model")) TraceMgr_register_layer(traces, "model");
  cmp_struct_set_flatten_hrc(cmps);
  // The environment gets its own copy of the hierarchy, because the original belongs to the
  // machine. A hierarchy already present is kept.
  if (!TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY))
    TarvoEnv_set_value(env, ENV_FLAT_HIERARCHY, FlatHierarchy_copy(SexpFsm_get_hierarchy(fsm)));
  // The machine itself is registered, not a copy; the monolithic step removes this entry in its
  // finalizer.
  TarvoEnv_set_or_replace_value(env, ENV_SEXP_FSM, fsm);
  cmp_struct_set_build_flat_model(cmps);
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (!cmp_struct_get_encode_variables(cmps)) {
    OptsHandler_set_option_value(opts, "bdd_static_order_heuristics", "none");
    if (Compile_encode_variables(env, get_input_order_file(opts), false) != 0) result = 1;
    // Every other non-boolean layer (reserved names, copied layers) too.
    auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    NodeList_ptr layers = SymbTable_get_layers(st);
    NODE_LIST_FOREACH(layers, it) {
      auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
      const char* name = SymbLayer_get_name(layer);
      for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER}) {
        auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
        // A layer is committed only to an encoder that lacks it, so layers handled by the encoding
        // call are not committed twice. Boolean layers are skipped.
        if (enc != nullptr && !BaseEnc_layer_occurs(enc, name) && !BoolEnc_is_bool_layer(name))
          BaseEnc_commit_layer(enc, name);
      }
    }
  }
  if (result == 0 && !TarvoEnv_has_value(env, ENV_TRUX_ENCODER)) {
    // The solver encoder is built over the encoded variables, so if these are still not marked as
    // encoded the preparation fails instead of starting it.
    if (!cmp_struct_get_encode_variables(cmps)) result = 1;
    else Trux_init_trux_encoding(env);
  }
  if (result == 0) {
    // Trace values are evaluated through the solver.
    if (auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR))
      TraceMgr_register_evaluator(traces, (BaseEvaluator_ptr)TruxEvaluator_create(
                                              (TruxEnc_ptr)TarvoEnv_get_value(env, ENV_TRUX_ENCODER)));
    // Set only after the encoder exists and the evaluator had its chance to be registered, so a
    // failed preparation does not raise the flag.
    TarvoEnv_set_flag(env, "env_trux_is_built", true);
  }
  // Failures above are collected in the result instead of returned early, so that control reaches
  // this line; an early return would leave the destination's compile state as the global one.
  cmps = saved;
  return result;
}
