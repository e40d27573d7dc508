// Start and stop of the formula package: the environment's expression
// manager lives from here to the package's quit.
#include "tarvo/core/wff/wff.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/MasterLogicRecognizer.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "tarvo/core/compile/wff/WffRewriter.h"

void WffPkg_init(TarvoEnv_ptr env) {
  TarvoEnv_set_value(env, ENV_EXPR_MANAGER, ExprMgr_create(env));
  TarvoEnv_set_value(env, ENV_MASTER_LOGIC_RECOGNIZER, MasterLogicRecognizer_create_with_default_recognizers(env));
  TarvoEnv_set_value(env, ENV_WFF_REWRITER_LIST, Slist_create());
  WffPkg_register_rewriter(env, WffRewriterCore_create);
}

void WffPkg_quit(TarvoEnv_ptr env) {
  // The normal forms refer to shared nodes: forget them first.
  clear_assoc(TarvoEnv_get_handled_hash_ptr(env, ENV_WFF_NNF_HASH));
  auto* mgr = (ExprMgr_ptr)TarvoEnv_remove_value(env, ENV_EXPR_MANAGER);
  if (mgr != nullptr) ExprMgr_destroy(mgr);
  auto* lr = (MasterLogicRecognizer_ptr)TarvoEnv_remove_value(env, ENV_MASTER_LOGIC_RECOGNIZER);
  if (lr != nullptr) MasterLogicRecognizer_destroy(lr);
  auto* rewriters = (Slist_ptr)TarvoEnv_remove_value(env, ENV_WFF_REWRITER_LIST);
  if (rewriters != nullptr) Slist_destroy(rewriters);
}
