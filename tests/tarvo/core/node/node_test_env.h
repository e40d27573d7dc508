// A bare environment for node-package tests: streams, interned strings, the
// core options, a logger, the error manager and the node manager. The output
// stream, the error stream and the logger write to temporary files that the
// tests can read back.
#pragma once

#include <cstdio>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"

struct NodeTestEnv {
  NodeTestEnv();
  ~NodeTestEnv();

  NodeMgr_ptr mgr() const;
  // What was written to the error stream (or output stream) so far; clears it.
  std::string take_err();
  std::string take_out();
  std::string take_log();

  TarvoEnv_ptr env = nullptr;
  FILE* out = nullptr;
  FILE* err = nullptr;
  FILE* log = nullptr;
};
