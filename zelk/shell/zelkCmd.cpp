// Start and stop of the contract commands: their command-line switches and
// the command state they share.
#include "zelk/shell/zelkCmd.h"

#include "zelk/core/ZelkOpt.h"
#include "zelk/core/zelkPkg.h"

void Zelk_Cmd_init(TarvoEnv_ptr env)
{
  ZelkOpt_init_cmd_opt();
  ZelkPkg_state_env_init(env);
}

void Zelk_Cmd_quit(TarvoEnv_ptr env) { ZelkPkg_state_env_quit(env); }
