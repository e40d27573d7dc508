// libFuzzer harness of the model reader. The first byte of an input picks
// the reader (model file, formula file, command string, expression string)
// and lax parsing; the rest is the text. Every input must end in a tree or a
// reported error: a crash, hang or leak is a fault.
// Built by tests/fuzz/build_parser_fuzz.sh (clang, not part of the default build).
#include <cstdint>
#include <string>

#include "fuzz_env.h"

namespace {
fuzz::FuzzEnv* g_fuzz = nullptr;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (g_fuzz == nullptr) g_fuzz = new fuzz::FuzzEnv(true, "zelk_parser_fuzz", ".smv");
  TarvoEnv_ptr g_env = g_fuzz->next();
  if (size == 0) return 0;
  int selector = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  OptsHandler_set_bool_option_value(OptsHandler_of(g_env), "parser_is_lax", (selector & 4) != 0);

  ErrorMgr_protect(ErrorMgr_of(g_env), [&] {
    node_ptr tree = nullptr;
    switch (selector & 3) {
    case 0:
    case 1: {
      g_fuzz->write_input(text);
      if ((selector & 3) == 0) Parser_ReadSMVFromFile(g_env, g_fuzz->path.c_str());
      else Parser_ReadLtlExprFromFile(g_env, g_fuzz->path.c_str());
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
  g_fuzz->remove_input();
  return 0;
}
