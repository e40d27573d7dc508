// libFuzzer harness of the contract reader. The first byte of an input picks
// the reader (specification file, formula file, specification string,
// formula string, property ids, parameter assignments, parameter file) and
// batch mode; the rest is the text. Every input must end in a tree or a
// reported error: a crash, hang or leak is a fault.
// Built by tests/fuzz/build_contract_parser_fuzz.sh (clang, not part of the
// default build).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/cinit/cinitPackages.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/wff.h"
#include "zelk/core/parser/zelkParser.h"

namespace {

TarvoEnv_ptr g_env = nullptr;
bool g_started = false;
int g_runs = 0;
std::string g_path;

void env_up()
{
  g_env = TarvoEnv_create();
  Stream_init(g_env);
  StreamMgr_ptr streams = StreamMgr_of(g_env);
  // The stream manager closes its streams when it goes.
  StreamMgr_set_output_stream(streams, fopen("/dev/null", "w"));
  StreamMgr_set_error_stream(streams, fopen("/dev/null", "w"));
  init_string(g_env);
  Opt_Pkg_init(g_env);
  Error_init(g_env);
  node_pkg_init(g_env);
  set_pkg_init(g_env);
  WordNumber_init(g_env);
  WffPkg_init(g_env);
}

void env_down()
{
  WffPkg_quit(g_env);
  WordNumber_quit(g_env);
  set_pkg_quit(g_env);
  node_pkg_quit(g_env);
  Error_quit(g_env);
  Opt_Pkg_deinit(g_env);
  quit_string(g_env);
  Stream_quit(g_env);
  TarvoEnv_destroy(g_env);
  g_env = nullptr;
}

void write_input(const std::string& text)
{
  FILE* f = fopen(g_path.c_str(), "w");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (!g_started) {
    g_started = true;
    g_path = "/tmp/zelk_contract_fuzz_" + std::to_string(getpid()) + ".ctr";
    // The unterminated-comment warning goes to the standard output.
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
  }
  // Trees are never freed by the reader: start afresh now and then so that
  // the node pool stays small.
  if (g_env == nullptr || ++g_runs % 2000 == 0) {
    if (g_env != nullptr) env_down();
    env_up();
  }
  if (size == 0) return 0;
  int selector = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  OptsHandler_ptr opts = OptsHandler_of(g_env);
  if (selector & 8) set_batch(opts);
  else unset_batch(opts);

  ErrorMgr_protect(ErrorMgr_of(g_env), [&] {
    switch (selector & 7) {
    case 0:
      write_input(text);
      ZelkParser_ReadJOVFromFile(g_env, g_path.c_str(), false);
      break;
    case 1:
      write_input(text);
      ZelkParser_ReadJOVFromFile(g_env, g_path.c_str(), true);
      break;
    case 2:
      ZelkParser_ReadJOVFromString(g_env, text.c_str(), false);
      break;
    case 3:
      ZelkParser_ReadJOVFromString(g_env, text.c_str(), true);
      break;
    case 4:
      ZelkParser_ReadPropIdsFromString(g_env, text.c_str());
      break;
    case 5:
      ZelkParser_ReadParamAssignmentsFromString(g_env, text.c_str());
      break;
    default:
      write_input(text);
      ZelkParser_ReadParamAssignmentFromFile(g_env, g_path.c_str());
      break;
    }
  });
  return 0;
}
