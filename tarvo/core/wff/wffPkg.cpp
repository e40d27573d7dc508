// Start and stop of the formula package: the environment's expression
// manager lives from here to the package's quit.
#include "tarvo/core/wff/wff.h"

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/wff/ExprMgr.h"

void WffPkg_init(TarvoEnv_ptr env) {
  TarvoEnv_set_value(env, ENV_EXPR_MANAGER, ExprMgr_create(env));
}

void WffPkg_quit(TarvoEnv_ptr env) {
  auto* mgr = (ExprMgr_ptr)TarvoEnv_remove_value(env, ENV_EXPR_MANAGER);
  if (mgr != nullptr) ExprMgr_destroy(mgr);
}
