// What the core benchmark drivers share: a wall-clock timer and an
// environment with the core packages up (node, string, option, error,
// word-number, expression and symbol-table packages; with `parser`, the
// model reader too, in non-batch mode), torn down in reverse order.
// Drivers derive from BenchEnv to add packages of their own: a derived
// constructor runs after, and a derived destructor before, the shared ones.
#pragma once

#include <chrono>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/wff.h"

using BenchClock = std::chrono::steady_clock;

// Seconds elapsed since t0.
inline double bench_since(BenchClock::time_point t0) {
  return std::chrono::duration<double>(BenchClock::now() - t0).count();
}

struct BenchEnv {
  TarvoEnv_ptr env = TarvoEnv_create();
  bool parser;

  explicit BenchEnv(bool with_parser = false) : parser(with_parser) {
    Stream_init(env);
    Logger_init(env);
    init_string(env);
    Opt_Pkg_init(env);
    Error_init(env);
    node_pkg_init(env);
    set_pkg_init(env);
    WordNumber_init(env);
    WffPkg_init(env);
    SymbTablePkg_init(env);
    if (parser) {
      Parser_Init(env);
      unset_batch(OptsHandler_of(env));
    }
  }
  ~BenchEnv() {
    if (parser) Parser_Quit(env);
    SymbTablePkg_quit(env);
    WffPkg_quit(env);
    WordNumber_quit(env);
    set_pkg_quit(env);
    node_pkg_quit(env);
    Error_quit(env);
    Opt_Pkg_deinit(env);
    quit_string(env);
    Logger_quit(env);
    Stream_quit(env);
    TarvoEnv_destroy(env);
  }
  BenchEnv(const BenchEnv&) = delete;
  BenchEnv& operator=(const BenchEnv&) = delete;
};
