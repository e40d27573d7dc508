// libFuzzer harness of the model reader. The first byte of an input picks
// the reader (model file, formula file, command string, expression string)
// and lax parsing; the rest is the text. Every input must end in a tree or a
// reported error: a crash, hang or leak is a fault.
// Built by tests/fuzz/build_parser_fuzz.sh (clang, not part of the default build).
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
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/wff.h"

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
  Parser_Init(g_env);
  unset_batch(OptsHandler_of(g_env));
}

void env_down()
{
  Parser_Quit(g_env);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (!g_started) {
    g_started = true;
    g_path = "/tmp/zelk_parser_fuzz_" + std::to_string(getpid()) + ".smv";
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
  OptsHandler_set_bool_option_value(OptsHandler_of(g_env), "parser_is_lax", (selector & 4) != 0);

  ErrorMgr_protect(ErrorMgr_of(g_env), [&] {
    node_ptr tree = nullptr;
    switch (selector & 3) {
    case 0:
    case 1: {
      FILE* f = fopen(g_path.c_str(), "w");
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
      if ((selector & 3) == 0) Parser_ReadSMVFromFile(g_env, g_path.c_str());
      else Parser_ReadLtlExprFromFile(g_env, g_path.c_str());
      break;
    }
    case 2: {
      const char* argv[] = {"cmd", text.c_str()};
      Parser_ReadCmdFromString(g_env, 2, argv, "", "", &tree);
      break;
    }
    default:
      Parser_ReadSimpExprFromString(g_env, text.c_str(), &tree);
      break;
    }
  });
  return 0;
}
