// Start and stop of the core add-ons. No add-on package is linked yet.
#include "kavri/core/addonsCore.h"

#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/Logger.h"

void AddonsCore_Init(TarvoEnv_ptr env) {
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 3, "Initializing core addons...\n");
}

void AddonsCore_Quit(TarvoEnv_ptr env) {
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 3, "Quitting core addons...\n");
}
