// Start and stop of the hierarchy package: the environment's hierarchy is an
// empty root node from start-up until the package stops.
#include "tarvo/core/hrc/hrc.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"

// Puts two values into the environment, the root node and a table holding one dumper creator for
// each of the debug, SMV and XML formats, and takes both out again at quit to destroy them.
void Hrc_init(TarvoEnv_ptr env) {
  TarvoEnv_set_value(env, ENV_HRC_HIERARCHY, HrcNode_create(env));
  HrcDumperFactories_ptr factories = HrcDumperFactories_create();
  // The lambda captures nothing, so the environment and the stream come in as arguments when a
  // dumper is made.
  HrcDumperFactories_set_factory(factories, [](TarvoEnv_ptr e, FILE* f) { return HRC_DUMPER(HrcDumperDebug_create(e, f)); },
                                 HRC_DUMP_FORMAT_DEBUG);
  HrcDumperFactories_set_factory(factories, [](TarvoEnv_ptr e, FILE* f) { return HRC_DUMPER(HrcDumperSmv_create(e, f)); },
                                 HRC_DUMP_FORMAT_SMV);
  HrcDumperFactories_set_factory(factories, [](TarvoEnv_ptr e, FILE* f) { return HRC_DUMPER(HrcDumperXml_create(e, f)); },
                                 HRC_DUMP_FORMAT_XML);
  TarvoEnv_set_value(env, ENV_HRC_DUMPER_FACTORIES, factories);
}

void Hrc_quit(TarvoEnv_ptr env) {
  // What is destroyed is the root stored at this moment, and it leaves the environment first, so
  // the key never refers to a destroyed tree.
  auto root = (HrcNode_ptr)TarvoEnv_remove_value(env, ENV_HRC_HIERARCHY);
  if (root != nullptr) HrcNode_destroy_recur(root);
  auto factories = (HrcDumperFactories_ptr)TarvoEnv_remove_value(env, ENV_HRC_DUMPER_FACTORIES);
  if (factories != nullptr) HrcDumperFactories_destroy(factories);
}
