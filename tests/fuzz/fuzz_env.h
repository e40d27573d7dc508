// What the reader fuzz harnesses share: an environment with the core
// packages up and both streams sent to /dev/null (with `with_parser`, the
// model reader too, in non-batch mode), rebuilt every 2000 runs because the
// readers never free their trees, and a per-process scratch input file that
// each run removes again.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinitPackages.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/wff.h"

namespace fuzz {

// A scratch file name of this process: /tmp/<name>_<pid><suffix>.
inline std::string scratch_path(const char* name, const char* suffix) {
  return std::string("/tmp/") + name + "_" + std::to_string(getpid()) + suffix;
}

inline void write_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr) abort();
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

struct FuzzEnv {
  TarvoEnv_ptr env = nullptr;
  bool with_parser;
  int runs = 0;
  std::string path;
  // Packages started on each new environment after the core ones, and
  // stopped before it goes (null: none).
  void (*start_more)(TarvoEnv_ptr) = nullptr;
  void (*stop_more)(TarvoEnv_ptr) = nullptr;

  // suffix: the scratch file's ending, e.g. ".smv".
  FuzzEnv(bool parser, const char* name, const char* suffix)
      : with_parser(parser), path(scratch_path(name, suffix)) {}

  // The environment for the next input, fresh every 2000 runs.
  TarvoEnv_ptr next() {
    if (env == nullptr || ++runs % 2000 == 0) {
      if (env != nullptr) down();
      up();
    }
    return env;
  }

  void write_input(const std::string& text) const { write_file(path, text); }
  // Called at the end of every run: no scratch file outlives the process.
  void remove_input() const { unlink(path.c_str()); }

 private:
  void up() {
    env = TarvoEnv_create();
    Stream_init(env);
    StreamMgr_ptr streams = StreamMgr_of(env);
    // The stream manager closes its streams when it goes.
    StreamMgr_set_output_stream(streams, fopen("/dev/null", "w"));
    StreamMgr_set_error_stream(streams, fopen("/dev/null", "w"));
    init_string(env);
    Opt_Pkg_init(env);
    Error_init(env);
    node_pkg_init(env);
    set_pkg_init(env);
    WordNumber_init(env);
    WffPkg_init(env);
    if (with_parser) {
      Parser_Init(env);
      unset_batch(OptsHandler_of(env));
    }
    if (start_more != nullptr) start_more(env);
  }

  void down() {
    if (stop_more != nullptr) stop_more(env);
    if (with_parser) Parser_Quit(env);
    WffPkg_quit(env);
    WordNumber_quit(env);
    set_pkg_quit(env);
    node_pkg_quit(env);
    Error_quit(env);
    Opt_Pkg_deinit(env);
    quit_string(env);
    Stream_quit(env);
    TarvoEnv_destroy(env);
    env = nullptr;
  }
};

}  // namespace fuzz
