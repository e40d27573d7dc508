// Start and stop of the core add-ons: the Veltrum package.
#include "kavri/core/addonsCore.h"

#include "kavri/core/kavriPackages.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"

// Forwards start, stop and reset of the core add-ons to the single package behind them; start and
// stop log a message at verbosity 3 before they forward.
void AddonsCore_Init(TarvoEnv_ptr env)
{
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 3, "Initializing core addons...\n");
  Veltrum_init(env);
}

void AddonsCore_Quit(TarvoEnv_ptr env)
{
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 3, "Quitting core addons...\n");
  Veltrum_quit(env);
}

void AddonsCore_Reset(TarvoEnv_ptr env) { Veltrum_reset(env); }
