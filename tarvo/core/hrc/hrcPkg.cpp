// Start and stop of the hierarchy package: the environment's hierarchy is an
// empty root node from start-up until the package stops.
#include "tarvo/core/hrc/hrc.h"

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"

void Hrc_init(TarvoEnv_ptr env) {
  TarvoEnv_set_value(env, ENV_HRC_HIERARCHY, HrcNode_create(env));
}

void Hrc_quit(TarvoEnv_ptr env) {
  auto root = (HrcNode_ptr)TarvoEnv_remove_value(env, ENV_HRC_HIERARCHY);
  if (root != nullptr) HrcNode_destroy_recur(root);
}
