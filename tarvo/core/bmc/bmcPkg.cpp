// Start and stop of the bounded model checking package and the set-up of
// the model it checks. The package keeps its state in the environment: the
// initialised and set-up flags, the master boolean-expression machine, the
// loop vector of the last LTL tableau and the current simulation trace.
#include <cstdio>
#include <string_view>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcSimulate.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/bmc/SATTraceExecutor.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/OStream.h"

namespace {


// Brings the package up, builds the boolean machine that the SAT algorithms run on, and tears both
// down again. Setup runs initialisation first, then builds the master machine from the boolean FSM
// in the environment, registers SAT trace executors on it and raises the set-up flag. With cone of
// influence on and no force, it stops after initialisation. The master machine and the loop vector
// are held through the environment, and shutdown takes each out before destroying it. The check at
// the end tells a caller whether setup has gone far enough.
void log_verbose(TarvoEnv_ptr env, const char* text) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  if (opts != nullptr && logger != nullptr && opt_verbose_level_gt(opts, 0)) {
    OStream_print_text(Logger_get_ostream(logger), text);
  }
}

}  // namespace

// The two flags live in the compile status record.
bool Bmc_IsInitialized(TarvoEnv_ptr) { return cmp_struct_get_bmc_init(cmps) != 0; }
bool Bmc_IsSetUp(TarvoEnv_ptr) { return cmp_struct_get_bmc_setup(cmps) != 0; }

// A second call returns at once, so setup can call this unconditionally without losing the current
// simulation trace or the loop values.
void Bmc_Init(TarvoEnv_ptr env) {
  if (Bmc_IsInitialized(env)) return;
  log_verbose(env, "Initializing the BMC package... \n");
  Be_Init();
  // The boolean-expression encoding over every layer of the default class.
  Enc_init_be_encoding(env);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto* be_enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
  array_t* names = SymbTable_get_class_layer_names(st, nullptr);
  for (int i = 0; names != nullptr && i < array_count(names); ++i) {
    BaseEnc_commit_layer(be_enc, array_fetch(const char*, names, i));
  }
  SBmc_Init(env);
  cmp_struct_set_bmc_init(cmps);
  bmc_simulate_set_curr_sim_trace(env, nullptr, -1);
  Vector_ptr loops = (Vector_ptr)TarvoEnv_get_value(env, ENV_BMC_LOOPVAR);
  // A vector left in the environment is emptied and reused, so the key holds one vector and old
  // loop values do not survive.
  if (loops != nullptr) Vector_clear(loops);
  else TarvoEnv_set_value(env, ENV_BMC_LOOPVAR, Vector_create());
}

void Bmc_Quit(TarvoEnv_ptr env) {
  log_verbose(env, "Quitting the BMC package... \n");
  // The machine is built from boolean expressions, so it has to go before Be_Quit shuts down the
  // package they belong to.
  if (TarvoEnv_has_value(env, ENV_BE_FSM)) BeFsm_destroy((BeFsm_ptr)TarvoEnv_remove_value(env, ENV_BE_FSM));
  bmc_simulate_set_curr_sim_trace(env, nullptr, -1);
  Be_Quit();
  Bmc_QuitData();
  SBmc_Quit(env);
  log_verbose(env, "Done \n");
  cmp_struct_unset_bmc_init(cmps);
  if (TarvoEnv_has_value(env, ENV_BMC_LOOPVAR)) {
    Vector_destroy((Vector_ptr)TarvoEnv_remove_value(env, ENV_BMC_LOOPVAR));
  }
}

void Bmc_Pkg_build_master_be_fsm(TarvoEnv_ptr env) {
  log_verbose(env, "Building the BMC FSM... \n");
  auto* be_enc = (BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  if (SymbTable_get_layer(st, "inlining") != nullptr) {
    // Each layer is looked up before it is committed, so building the machine a second time does
    // not commit it twice.
    if (!BaseEnc_layer_occurs(BASE_ENC(be_enc), "determ")) BaseEnc_commit_layer(BASE_ENC(be_enc), "determ");
    if (!BaseEnc_layer_occurs(BASE_ENC(be_enc), "inlining")) BaseEnc_commit_layer(BASE_ENC(be_enc), "inlining");
  }
  BeFsm_ptr fsm =
      BeFsm_create_from_sexp_fsm(be_enc, (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM));
  // The old machine stays registered until its replacement exists, and is then taken out of the
  // environment before it is destroyed.
  if (TarvoEnv_has_value(env, ENV_BE_FSM)) BeFsm_destroy((BeFsm_ptr)TarvoEnv_remove_value(env, ENV_BE_FSM));
  TarvoEnv_set_value(env, ENV_BE_FSM, fsm);
  log_verbose(env, "Done \n");
}

int Bmc_Pkg_bmc_setup(TarvoEnv_ptr env, bool forced) {
  Bmc_Init(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  // Without cone of influence the machine is always built; with it, only when forced. The delayed
  // case also returns 0 but leaves the set-up flag alone, so Bmc_IsSetUp tells the two apart.
  if (!opt_cone_of_influence(opts) || forced) {
    Bmc_Pkg_build_master_be_fsm(env);
    // Traces can now be executed on the master machine by SAT.
    if (auto* traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR)) {
      // The executors below are created with this pointer, and a rebuild destroys the earlier
      // machine, so registration has to follow the build.
      auto* fsm = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
      BeEnc_ptr be_enc = BeFsm_get_be_encoding(fsm);
      auto* bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
      TraceMgr_register_complete_trace_executor(
          traces, "sat", "SAT complete trace execution",
          (CompleteTraceExecutor_ptr)SATCompleteTraceExecutor_create(fsm, be_enc, bdd_enc));
      TraceMgr_register_partial_trace_executor(
          traces, "sat", "SAT partial trace execution (no restart)",
          (PartialTraceExecutor_ptr)SATPartialTraceExecutor_create(fsm, be_enc, bdd_enc, false));
      TraceMgr_register_partial_trace_executor(
          traces, "sat_r", "SAT partial trace execution (restart)",
          (PartialTraceExecutor_ptr)SATPartialTraceExecutor_create(fsm, be_enc, bdd_enc, true));
    }
    cmp_struct_set_bmc_setup(cmps);
  } else {
    log_verbose(env, "Construction of BE model is delayed due to use of COI\n");
  }
  return 0;
}

int Bmc_check_if_model_was_built(TarvoEnv_ptr env, FILE* err, bool forced) {
  if (Bmc_IsSetUp(env)) return 0;
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool coi = opt_cone_of_influence(opts);
  // Under cone of influence a missing master machine is acceptable once the package is
  // initialised; only a forced check insists on it.
  if (Bmc_IsInitialized(env) && coi && !forced) return 0;
  // A null err suppresses the hint, but the result is still 1.
  if (Compile_check_if_bool_model_was_built(env, err, forced) != 0 || err == nullptr) return 1;
  // Plain "bmc_setup" would only delay the construction here, so the hint names the forced form.
  if (forced && coi) {
    std::fprintf(err, "Bmc must be setup before. Use the command \"bmc_setup -f\" as Cone Of Influence is enabled.\n");
  } else {
    std::fprintf(err, "Bmc must be setup before. Use the command \"bmc_setup\".\n");
  }
  return 1;
}
