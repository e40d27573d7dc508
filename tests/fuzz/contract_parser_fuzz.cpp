// libFuzzer harness of the contract reader. The first byte of an input picks
// the reader (specification file, formula file, specification string,
// formula string, property ids, parameter assignments, parameter file) and
// batch mode; the rest is the text. Every input must end in a tree or a
// reported error: a crash, hang or leak is a fault.
// Built by tests/fuzz/build_contract_parser_fuzz.sh (clang, not part of the
// default build).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_env.h"
#include "zelk/core/parser/zelkParser.h"

namespace {
fuzz::FuzzEnv* g_fuzz = nullptr;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (g_fuzz == nullptr) {
    g_fuzz = new fuzz::FuzzEnv(false, "zelk_contract_fuzz", ".ctr");
    // The unterminated-comment warning goes to the standard output.
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
  }
  TarvoEnv_ptr g_env = g_fuzz->next();
  if (size == 0) return 0;
  int selector = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  OptsHandler_ptr opts = OptsHandler_of(g_env);
  if (selector & 8) set_batch(opts);
  else unset_batch(opts);

  ErrorMgr_protect(ErrorMgr_of(g_env), [&] {
    switch (selector & 7) {
    case 0:
      g_fuzz->write_input(text);
      ZelkParser_ReadJOVFromFile(g_env, g_fuzz->path.c_str(), false);
      break;
    case 1:
      g_fuzz->write_input(text);
      ZelkParser_ReadJOVFromFile(g_env, g_fuzz->path.c_str(), true);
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
      g_fuzz->write_input(text);
      ZelkParser_ReadParamAssignmentFromFile(g_env, g_fuzz->path.c_str());
      break;
    }
  });
  g_fuzz->remove_input();
  return 0;
}
