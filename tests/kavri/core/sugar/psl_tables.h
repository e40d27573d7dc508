// The PSL package's memo tables for a test environment started without
// the extended engines: made at construction, freed (with the automata
// they hold) when the object goes, before the environment does.
#pragma once

#include "kavri/core/sugar/sugarMemo.h"
#include "tarvo/core/utils/TarvoEnv.h"

struct PslTables {
  TarvoEnv_ptr env;
  explicit PslTables(TarvoEnv_ptr e) : env(e) { SugarTarvo_Init(env); }
  ~PslTables() { SugarTarvo_Quit(env); }
  PslTables(const PslTables&) = delete;
  PslTables& operator=(const PslTables&) = delete;
};
