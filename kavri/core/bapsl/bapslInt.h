// Helpers shared by the files of the Boolean-abstraction checker.
#pragma once

#include "kavri/core/bapsl/bapsl.h"

// Writes the entering trace line now and the exiting one at scope end.
struct BaPslTrace {
  TarvoEnv_ptr env;
  const char* name;
  int is_private;
  BaPslTrace(TarvoEnv_ptr e, const char* n, int p) : env(e), name(n), is_private(p)
  {
    BaPsl_Log_entryexit(env, name, 0, is_private);
  }
  ~BaPslTrace() { BaPsl_Log_entryexit(env, name, 1, is_private); }
  BaPslTrace(const BaPslTrace&) = delete;
  BaPslTrace& operator=(const BaPslTrace&) = delete;
};

constexpr const char* kBaPslBaLayer = "__BAPSL_BA_BA_LAYER";
