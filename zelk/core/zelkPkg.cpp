// Start and stop of the contract layer: its logger, options and property
// database, and the command state of the contract commands.
#include "zelk/core/zelkPkg.h"

#include "zelk/core/parser/zelkParser.h"

#include <cstdint>
#include <cstdio>

#include "kavri/core/time/timed.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkHybridImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/recept/ZelkReceptiveness.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/recept/recept.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/walkers/ZelkWalkers.h"
#include "zelk/core/dumpers/TraceZelk.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"

namespace {

// The contract trace plug-ins, each index stored plus one (0 means absent).
void register_trace_plugins(TarvoEnv_ptr env)
{
  TraceMgr_ptr mgr = TraceMgr_of(env);
  // Without a trace manager the three keys stay unset, which readers see as absent plug-ins.
  if (mgr == nullptr) return;
  auto store = [&](const char* key, TracePlugin_ptr plugin) {
    const int index = TraceMgr_register_plugin(mgr, plugin);
    // The first plug-in, index 0, is stored as 1 and so differs from a null value. A reader has to
    // subtract one before using it as an index.
    TarvoEnv_set_or_replace_value(env, key, (void*)(intptr_t)(index + 1));
  };
  store(ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN, TRACE_PLUGIN(TraceZelk_create(true)));
  store(ZELK_ENV_TRACE_ALL_VARS_PLUGIN, TRACE_PLUGIN(TraceZelk_create(false)));
  store(ZELK_ENV_TRACE_XML_PLUGIN, TRACE_PLUGIN(TraceZelkXml_create()));
}

}  // namespace

// Installs the hooks and the logger first, then runs the steps that can fail under a recovery
// point. A failure there undoes the work through ZelkPkg_Quit and ends the tool with status 1.
void ZelkPkg_Init(TarvoEnv_ptr env)
{
  // The checks below the model builder and the hybrid check reach them
  // through these.
  static const ZelkImplementationHybridCheck hybrid_check = {
      ZelkSpec_flatten_refinement_formula,        ZelkImplementation_open_lumo_model,
      ZelkImplementation_has_lumo_model,          ZelkImplementation_release_lumo_model,
      ZelkImplementation_check_lumo_compatibility, ZelkImplementation_build_lumo_hybrid,
      ZelkImplementation_lumo_sexp_fsm,           ZelkImplementation_read_lumo_contract,
      ZelkImplementation_run_lumo_hybrid,         ZelkImplementation_lumo_contract_checked,
      ZelkImplementation_probe_lumo_divergence,   ZelkImplementation_warn_lumo_vacuity};
  // Only the address is handed over, which is why the table is static: it has to outlive this
  // call. The hooks take no environment, so they are shared by all environments of the process.
  ZelkImplementation_set_hybrid_check(&hybrid_check);
  ZelkImplementation_set_receptiveness_check(ZelkReceptiveness_check_contract);
  ZelkSat_set_problem_builder(Zelk2Hrc_build_problem_hrc);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_create(stderr);
  // Stored before the protected steps, so that ZelkPkg_Quit finds the logger and frees it when one
  // of them fails.
  TarvoEnv_set_value(env, ZELK_ENV_LOGGER, logger);
  if (opt_verbose_level_gt(opts, 100)) Logger_log(logger, "Initializing the Zelk package... \n");

  // An error in one step skips the steps after it and lands here with ok false, instead of leaving
  // with a half-started package.
  const bool ok = ErrorMgr_protect(errors, [&] {
    ZelkWalkers_register(env);
    register_trace_plugins(env);
    ZelkOpt_init_opt(env);
    Recept_init(env);
    ZelkPropPkg_init(env);
  });
  if (!ok) {
    ZelkPkg_Quit(env);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  // The timed domain is recorded for the core as continuous time; for the other domains the core's
  // entry is left as it stands.
  if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_TIMED) {
    TarvoEnv_set_or_replace_value(env, ENV_TIME_DOMAIN_TYPE, (void*)(intptr_t)TIME_DOMAIN_CONTINUOUS);
  }
}

// Also runs after a start that broke off, so it cannot assume that every part exists. The logger
// goes last, because the message at the top still needs it.
void ZelkPkg_Quit(TarvoEnv_ptr env)
{
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger != nullptr && opt_verbose_level_gt(OptsHandler_of(env), 100)) {
    Logger_log(logger, "Quitting the Zelk package... \n");
  }
  // The property database is set up by the last protected step of the start and may therefore be
  // missing.
  if (TarvoEnv_has_value(env, ZELK_ENV_PROP_DBA)) ZelkPropPkg_quit(env);
  ZelkValidationProp_release_all(env);
  Recept_quit(env);
  ZelkSat_release_kept_tables(env);
  // The last specification tree read is made of this environment's nodes.
  if (__zelk_parser_env__ == env) {
    // The tree and its owner are cleared together. A tree that was read for another environment is
    // left in place.
    zelk_parsed = nullptr;
    __zelk_parser_env__ = nullptr;
  }
  // These values are numbers, not pointers, so removing the entries is enough.
  TarvoEnv_remove_value(env, ZELK_ENV_TRACE_CHANGES_ONLY_PLUGIN);
  TarvoEnv_remove_value(env, ZELK_ENV_TRACE_ALL_VARS_PLUGIN);
  TarvoEnv_remove_value(env, ZELK_ENV_TRACE_XML_PLUGIN);
  // Taken out of the environment before it is destroyed, so no lookup can return a dead logger.
  logger = (Logger_ptr)TarvoEnv_remove_value(env, ZELK_ENV_LOGGER);
  if (logger != nullptr) Logger_destroy(logger);
}

namespace {

// Error reports of the contract commands name the specification file they
// read (they named the standard input when the option input_file was unset).
const char* specification_file(TarvoEnv_ptr env)
{
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
  // Null when there is no command state.
  return state != nullptr ? ZelkCmdState_get_jov_model(state) : nullptr;
}

}  // namespace

void ZelkPkg_state_env_init(TarvoEnv_ptr env)
{
  // The state is in place before the callback that reads it is installed.
  TarvoEnv_set_value(env, ZELK_ENV_CMD_STATE, ZelkCmdState_create());
  if (TarvoEnv_has_value(env, ENV_ERROR_MANAGER)) ErrorMgr_set_source_name_fn(ErrorMgr_of(env), specification_file);
}

void ZelkPkg_state_env_quit(TarvoEnv_ptr env)
{
  // Reverse order of the start: the callback is removed first, so no error report looks for the
  // state while it is being destroyed.
  if (TarvoEnv_has_value(env, ENV_ERROR_MANAGER)) ErrorMgr_set_source_name_fn(ErrorMgr_of(env), nullptr);
  auto state = (ZelkCmdState_ptr)TarvoEnv_remove_value(env, ZELK_ENV_CMD_STATE);
  if (state != nullptr) ZelkCmdState_destroy(state);
}

// Destroys the old state and makes a fresh one, so pointers to the old state must not be kept
// across this call.
void ZelkPkg_state_env_reset(TarvoEnv_ptr env)
{
  ZelkPkg_state_env_quit(env);
  ZelkPkg_state_env_init(env);
}
