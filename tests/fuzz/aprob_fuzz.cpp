// libFuzzer harness of the abstraction-problem reader. The first byte of an
// input picks the source (a file or a string) and batch mode; the rest is
// the text. Every input must end in a problem record or a reported error: a
// crash, hang or leak is a fault.
// Built by tests/fuzz/build.sh (clang, not part of the default build).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_env.h"
#include "kavri/core/aprob/ParserAprob.h"

namespace {
fuzz::FuzzEnv* g_fuzz = nullptr;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (g_fuzz == nullptr) g_fuzz = new fuzz::FuzzEnv(false, "zelk_aprob_fuzz", ".aprob");
  TarvoEnv_ptr env = g_fuzz->next();
  if (size == 0) return 0;
  const int selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (selector & 2) set_batch(opts);
  else unset_batch(opts);
  node_ptr problem = nullptr;
  ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (selector & 1) {
      ParserAProb_parse_from_string(env, &problem, text.c_str());
      return;
    }
    g_fuzz->write_input(text);
    struct File {
      FILE* f;
      ~File() { fclose(f); }
    } file{fopen(g_fuzz->path.c_str(), "r")};
    ParserAprob_parse_from_file(env, &problem, file.f);
  });
  g_fuzz->remove_input();
  return 0;
}
