// Readiness checks of the model construction steps and the variable
// encoding step (see compileBuild.h).
#include "tarvo/core/model/compileBuild.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// Tracks and runs the steps that turn a flattened hierarchy into machines. Progress is kept as
// flags in the global cmps, while the products (encoders, scalar, boolean and BDD machines) are
// stored in the environment, where later steps fetch them. The checks read the flags and chain
// backwards, so a caller gets the advice for the earliest step that is still open. The boolean
// machine needs the encoders and the scalar machine in place, whereas the BDD step makes the
// scalar machine itself if it is absent.
bool coi(TarvoEnv_ptr env) { return opt_cone_of_influence((OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER)); }

void advise(FILE* file, const char* text) {
  if (file != nullptr) fprintf(file, "%s", text);
}

}  // namespace

int Compile_check_if_flattening_was_built(TarvoEnv_ptr, FILE* file) {
  // The flags in cmps decide here and the environment is not consulted, which is why that
  // parameter has no name.
  if (cmp_struct_get_flatten_hrc(cmps)) return 0;
  if (cmp_struct_get_read_model(cmps)) {
    advise(file, "The hierarchy must be flattened before. Use the \"flatten_hierarchy\" command.\n");
  } else {
    advise(file, "A model must be read before. Use the \"read_model\" command.\n");
  }
  return 1;
}

int Compile_check_if_flat_model_was_built(TarvoEnv_ptr env, FILE* file, bool forced) {
  // With cone of influence on, an unbuilt flat model counts as ready unless the caller forces the
  // check.
  if (cmp_struct_get_build_flat_model(cmps) || (coi(env) && !forced)) return 0;
  // The nested check prints its own advice when it fails, so this message is added just when
  // flattening is done. The user sees one instruction, not two.
  if (Compile_check_if_flattening_was_built(env, file) == 0) {
    advise(file, "The flat model must be built before (Use the command \"build_flat_model\")\n");
  }
  return 1;
}

int Compile_check_if_encoding_was_built(TarvoEnv_ptr env, FILE* file) {
  if (cmp_struct_get_encode_variables(cmps)) return 0;
  if (Compile_check_if_flattening_was_built(env, file) == 0) {
    advise(file, "The variables must be built before. Use the \"encode_variables\" command.\n");
  }
  return 1;
}

int Compile_check_if_model_was_built(TarvoEnv_ptr env, FILE* file, bool forced) {
  if (cmp_struct_get_build_model(cmps)) return 0;
  if (Compile_check_if_encoding_was_built(env, file) != 0) return 1;
  // This test comes after the encoding check, so cone of influence excuses a delayed model but not
  // unencoded variables.
  if (coi(env) && !forced) return 0;
  if (coi(env)) {
    advise(file,
           "Model construction was delayed due to the use of Cone Of Influence.\n"
           "Use the command \"build_model -f\" to force the model construction.\n");
  } else {
    advise(file, "A model must be built before. Use the \"build_model\" command.\n");
  }
  return 1;
}

int Compile_check_if_bool_model_was_built(TarvoEnv_ptr env, FILE* file, bool forced) {
  if (cmp_struct_get_build_bool_model(cmps)) return 0;
  // The encoding flag is part of this shortcut: with variables not yet encoded, control goes on to
  // the encoding check, which prints the advice and leads to 1.
  if (cmp_struct_get_encode_variables(cmps) && coi(env) && !forced) return 0;
  if (Compile_check_if_encoding_was_built(env, file) == 0 && !cmp_struct_get_build_bool_model(cmps)) {
    advise(file, "The boolean model must be built before.\n");
    if (coi(env) && forced) {
      advise(file, "(Use the command \"build_boolean_model -f\" as Cone Of Influence is enabled.)\n");
    } else {
      advise(file, "(Use the command \"build_boolean_model\")\n");
    }
  }
  return 1;
}

int Compile_check_if_model_layer_is_in_bddenc(TarvoEnv_ptr env, FILE* file) {
  if (Compile_check_if_encoding_was_built(env, file) != 0) return 1;
  auto* enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  // The layer can be absent although encoding is flagged as done, because Compile_encode_variables
  // may skip the BDD commit.
  if (enc != nullptr && BaseEnc_layer_occurs(BASE_ENC(enc), "model")) return 0;
  advise(file, "The \"encode_variable\" must be called without the \"-n\" option to construct the BDD variables.\n");
  return 1;
}

int Compile_encode_variables(TarvoEnv_ptr env, const char* input_order_file, bool bdd_optional) {
  Enc_init_bool_encoding(env);
  auto* benc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  BaseEnc_commit_layer(BASE_ENC(benc), "model");
  Enc_init_bdd_encoding(env, input_order_file);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_get_layer(st, "model");
  // Three conditions must meet for a skip: the caller permits it, the table has no enumeration
  // variables, and the layer has no constants. A purely boolean model then leaves the BDD encoder
  // without the layer "model", and Compile_check_if_model_layer_is_in_bddenc reports 1.
  const bool skip = bdd_optional && !SymbTable_contains_enum_variables(st) && SymbLayer_get_constants_num(model) == 0;
  if (!skip) {
    BaseEnc_commit_layer(BASE_ENC((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER)), "model");
  }
  cmp_struct_set_encode_variables(cmps);
  return 0;
}

namespace {

bool verbose_above(TarvoEnv_ptr env, int level) {
  // The comparison is strict: verbose_above(env, 1) needs a level of 2 or more.
  return get_verbose_level((OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER)) > level;
}

void log(TarvoEnv_ptr env, const char* text) {
  OStream_print_text(Logger_get_ostream((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER)), text);
}

// The environment's machine builder (made here when the compile package
// has not made it yet).
FsmBuilder_ptr builder_of(TarvoEnv_ptr env) {
  auto builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
  if (builder == nullptr) {
    builder = FsmBuilder_create(env);
    TarvoEnv_set_value(env, ENV_FSM_BUILDER, builder);
  }
  return builder;
}

}  // namespace

int Compile_create_flat_model(TarvoEnv_ptr env) {
  if (verbose_above(env, 1)) log(env, "\nCreating the scalar FSM...\n");
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto* fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  SymbLayer_ptr model = SymbTable_get_layer(st, "model");
  SymbLayerIter iter;
  SymbLayer_gen_iter(model, &iter, STT_VAR);
  Set_t vars = SymbLayer_iter_to_set(model, iter);
  SexpFsm_ptr fsm = FsmBuilder_create_scalar_sexp_fsm(builder_of(env), fh, vars);
  Set_ReleaseSet(vars);
  TarvoEnv_set_value(env, ENV_SEXP_FSM, fsm);
  if (verbose_above(env, 1)) log(env, "Successfully created the scalar FSM\n");
  cmp_struct_set_build_flat_model(cmps);
  return 0;
}

int Compile_create_boolean_model(TarvoEnv_ptr env) {
  if (verbose_above(env, 1)) log(env, "\nCreating the boolean FSM...\n");
  auto* enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  int method = 0;
  // The status and method are saved because dynamic reordering is switched off during the
  // construction and must be restored with the same method on both the success and the failure
  // path.
  const bool reordering = dd_reordering_status(dd, &method) != 0;
  if (reordering) dd_autodyn_disable(dd);
  SymbLayer_ptr determ = SymbTable_create_layer(st, "determ", SYMB_LAYER_POS_BOTTOM);
  SymbTable_layer_add_to_class(st, "determ", nullptr);
  SymbTable_layer_add_to_class(st, "determ", "Artifacts Class");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  BoolSexpFsm_ptr fsm = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    fsm = BoolSexpFsm_create_from_scalar_fsm((SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM), enc, determ);
  });
  if (!ok) {
    // The clean-up precedes the jump because ErrorMgr_long_jmp passes the failure to an outer
    // handler. A "determ" layer left in the table would be in the way of the next attempt to
    // create it.
    SymbTable_remove_layer(st, determ);
    if (reordering) dd_autodyn_enable(dd, method);
    ErrorMgr_long_jmp(errors);
    return 1;
  }
  TarvoEnv_set_value(env, ENV_BOOL_FSM, fsm);
  // The layer is committed after the construction, which is what fills it with determinisation
  // variables.
  BaseEnc_commit_layer(BASE_ENC((BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER)), "determ");
  BaseEnc_commit_layer(BASE_ENC(enc), "determ");
  if (reordering) dd_autodyn_enable(dd, method);
  cmp_struct_set_build_bool_model(cmps);
  if (verbose_above(env, 1)) log(env, "Successfully created the boolean FSM\n");
  return 0;
}

int Compile_build_model(TarvoEnv_ptr env, int partition_method) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  // Set before the protected block, so a new partition method stays in the options even if the
  // build fails.
  if (partition_method != -1) set_partition_method(opts, partition_method);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool ok = ErrorMgr_protect(errors, [&] {
    // Callers need not build the flat model first; an existing scalar machine is reused.
    if (!TarvoEnv_has_value(env, ENV_SEXP_FSM)) Compile_create_flat_model(env);
    if (verbose_above(env, 1)) log(env, "\nCreating the BDD FSM...\n");
    auto* enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    BddFsm_ptr fsm = FsmBuilder_create_bdd_fsm(builder_of(env), enc, (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM),
                                               get_partition_method(opts));
    TarvoEnv_set_value(env, ENV_BDD_FSM, fsm);
    if (verbose_above(env, 1)) log(env, "Successfully created the BDD FSM\n");
    // Traces can now be executed on the BDD machine.
    if (auto* traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR)) {
      TraceMgr_register_complete_trace_executor(traces, "bdd", "BDD complete trace execution",
                                                (CompleteTraceExecutor_ptr)BDDCompleteTraceExecutor_create(fsm, enc));
      TraceMgr_register_partial_trace_executor(traces, "bdd", "BDD partial trace execution",
                                               (PartialTraceExecutor_ptr)BDDPartialTraceExecutor_create(fsm, enc));
    }
    // Set as the last protected step, so a failure in the machine or the trace executors leaves
    // the model marked as not built. The failure ends here as a return of 1, whereas the boolean
    // step passes it on.
    cmp_struct_set_build_model(cmps);
  });
  if (verbose_above(env, 0)) {
    const char* file = get_input_file(opts);
    Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER),
               ok ? "\nThe model has been built from file %s.\n"
                  : "\nSomething went wrong while building the model from file %s.\n",
               file != nullptr ? file : "(null)");
  }
  return ok ? 0 : 1;
}
