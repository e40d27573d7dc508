// Start and stop of the problem database and of its property view.
#include "tarvo/core/prob/prob.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/PropDb.h"

void ProbPkg_init(TarvoEnv_ptr env) {
  ProblemDb_ptr db = ProblemDb_create(env);
  TarvoEnv_set_value(env, ENV_PROBLEM_DB, db);
  TarvoEnv_set_value(env, ENV_PROP_DB, PropDbAccessor_create(db));
}

void ProbPkg_quit(TarvoEnv_ptr env) {
  // Both entries leave the environment before anything is destroyed, and the property view goes
  // before the database it was created over. An entry that comes back NULL is skipped.
  auto* props = (PropDbAccessor_ptr)TarvoEnv_remove_value(env, ENV_PROP_DB);
  auto* db = (ProblemDb_ptr)TarvoEnv_remove_value(env, ENV_PROBLEM_DB);
  if (props != nullptr) PropDbAccessor_destroy(props);
  if (db != nullptr) ProblemDb_destroy(db);
}
