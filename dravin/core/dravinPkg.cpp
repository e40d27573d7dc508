// Start and stop of the hybrid front end.
#include "dravin/core/dravin.h"

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/compile/type_checking/CheckerDravin.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "dravin/core/ltl/DravinKZeno.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/utils/dravinWalkers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/nodePkg.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"

namespace {

void log(TarvoEnv_ptr env, int above, const char* text)
{
  Logger_ptr logger = Logger_of(env);
  if (logger != nullptr && opt_verbose_level_gt(OptsHandler_of(env), above)) OStream_print_text(Logger_get_ostream(logger), text);
}

void set_flag(TarvoEnv_ptr env, const char* name)
{
  if (!TarvoEnv_has_flag(env, name)) TarvoEnv_set_flag(env, name, true);
}

void remove_flag(TarvoEnv_ptr env, const char* name)
{
  if (TarvoEnv_has_flag(env, name)) TarvoEnv_remove_flag(env, name);
}

}  // namespace

// The compile package: a fresh status word on every start, then the type
// checker walker of hybrid nodes in the environment's symbol table and the
// hybrid flattener and dependency walkers. A walker that cannot be
// registered (its range collides with a registered one) shuts the node
// package down and exits.
void DravinCompile_init(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, DRAVIN_ENV_COMPILE_STRUCT))
    DravinCompileStruct_destroy((DravinCompileStruct_ptr)TarvoEnv_remove_value(env, DRAVIN_ENV_COMPILE_STRUCT));
  TarvoEnv_set_value(env, DRAVIN_ENV_COMPILE_STRUCT, DravinCompileStruct_create());
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool registered = ErrorMgr_protect(errors, [&] {
    if (TarvoEnv_has_value(env, ENV_SYMB_TABLE)) {
      auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
      if (st != nullptr) CheckerDravin_register(SymbTable_get_type_checker(st));
    }
    DravinCompile_register_walkers(env);
  });
  if (!registered) {
    node_pkg_quit(env);
    ErrorMgr_tarvo_exit(errors, 1);
  }
}

void DravinCompile_quit(TarvoEnv_ptr env)
{
  DravinCompile_free_model(env);
  if (TarvoEnv_has_value(env, DRAVIN_ENV_COMPILE_STRUCT))
    DravinCompileStruct_destroy((DravinCompileStruct_ptr)TarvoEnv_remove_value(env, DRAVIN_ENV_COMPILE_STRUCT));
  if (TarvoEnv_has_value(env, ENV_SYMB_TABLE)) {
    auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    if (st != nullptr) CheckerDravin_unregister(SymbTable_get_type_checker(st));
  }
  DravinCompile_unregister_walkers(env);
  // The parse tree's nodes do not outlive a restart: the key goes with them.
  if (TarvoEnv_has_value(env, "DRAVIN_PARSE_TREE")) TarvoEnv_remove_value(env, "DRAVIN_PARSE_TREE");
}

void DravinBmc_init(TarvoEnv_ptr env) { set_flag(env, "env_dravin_is_bmc_init"); }
void DravinBmc_quit(TarvoEnv_ptr env) { remove_flag(env, "env_dravin_is_bmc_init"); }
void DravinScenario_init(TarvoEnv_ptr env) { set_flag(env, "env_dravin_is_scen_init"); }
void DravinScenario_quit(TarvoEnv_ptr env) { remove_flag(env, "env_dravin_is_scen_init"); }
// The front end registers no shell command of its own.
void DravinCmd_init(TarvoEnv_ptr) {}
void DravinCmd_quit(TarvoEnv_ptr) {}
void DravinHrc_init(TarvoEnv_ptr) {}
void DravinHrc_quit(TarvoEnv_ptr) {}

void Dravin_init(TarvoEnv_ptr env)
{
  log(env, 0, "Initializing the Dravin package... \n");
  log(env, 4, "Dravin: Disabling the static order heuristic in the \"hybrid\" environment.\n");
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (OptsHandler_is_option_registered(opts, "bdd_static_order_heuristics"))
    OptsHandler_set_option_value(opts, "bdd_static_order_heuristics", "none");

  ErrorMgr_ptr errors = ErrorMgr_of(env);
  if (!ErrorMgr_protect(errors, [&] { Dravin_register_walkers(env); })) {
    // A walker whose range collides with a registered one: the node package
    // goes first, then the error manager's exit.
    node_pkg_quit(env);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  DravinParser_init(env);
  DravinHrc_init(env);
  DravinProp_init(env);
  DravinCompile_init(env);
  DravinTranslate_init(env);
  DravinBmc_init(env);
  DravinLtl_init(env);
  DravinScenario_init(env);
  DravinCmd_init(env);
  Hreltl_Init(env);
  Mv_init(env);
  Dravin_init_opt(env);
}

void Dravin_quit(TarvoEnv_ptr env)
{
  log(env, 0, "Quitting the Dravin package... \n");
  Dravin_unregister_walkers(env);
  Mv_quit(env);
  Hreltl_Quit(env);
  DravinCmd_quit(env);
  DravinScenario_quit(env);
  DravinLtl_quit(env);
  DravinBmc_quit(env);
  DravinTranslate_quit(env);
  DravinCompile_quit(env);
  DravinProp_quit(env);
  DravinHrc_quit(env);
  DravinParser_quit(env);
}

void Dravin_reset(TarvoEnv_ptr env)
{
  Dravin_quit(env);
  Dravin_init(env);
}
