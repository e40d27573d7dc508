// libFuzzer harness of the scenario readers. The first byte of an input
// picks the reader (file or string); the rest is the text. Every input must
// end in an item list or a reported error: a crash, hang or leak is a fault.
// A list that reads must hold only scenario items, and a second read of the
// same text must give the same verdict (the readers leave no state behind).
// Built by tests/fuzz/build.sh (clang, not part of the default build).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravin/core/dravin.h"
#include "dravin/core/scenario/scenarioParser.h"
#include "dravin/core/scenario/scenarioSymbols.h"
#include "fuzz_env.h"
#include "tarvo/core/prob/prob.h"

namespace {

fuzz::FuzzEnv* g_fuzz = nullptr;

// 0 read, 1 refused, -1 unwound.
int read_once(TarvoEnv_ptr env, const std::string& text, bool from_file)
{
  int res = -1;
  if (from_file) {
    g_fuzz->write_input(text);
    ErrorMgr_protect(ErrorMgr_of(env),
                     [&] { res = DravinScenarioParser_ReadScenarioFromFile(env, g_fuzz->path.c_str()); });
    g_fuzz->remove_input();
  } else {
    ErrorMgr_protect(ErrorMgr_of(env), [&] { res = DravinScenarioParser_ReadScenarioFromString(env, text.c_str()); });
  }
  return res;
}

// The front end works on the problem database, which starts before it.
void start_front_end(TarvoEnv_ptr env)
{
  ProbPkg_init(env);
  Dravin_init(env);
}

void stop_front_end(TarvoEnv_ptr env)
{
  Dravin_quit(env);
  ProbPkg_quit(env);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (g_fuzz == nullptr) {
    g_fuzz = new fuzz::FuzzEnv(true, "zelk_scenario_fuzz", ".scn");
    g_fuzz->start_more = start_front_end;
    g_fuzz->stop_more = stop_front_end;
  }
  TarvoEnv_ptr env = g_fuzz->next();
  if (size == 0) return 0;
  const bool from_file = (data[0] & 1) == 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The string reader stops at a NUL byte; the file reader sees it.
  if (!from_file) text = text.c_str();

  const int first = read_once(env, text, from_file);
  if (first == 0) {
    if (parsed_scenario_ast == nullptr) abort();
    for (node_ptr l = parsed_scenario_ast; l != nullptr; l = cdr(l)) {
      const int t = node_get_type(car(l));
      if (t != DRAVIN_SCENARIO_MS && t != DRAVIN_SCENARIO_MSC && t != DRAVIN_SCENARIO_EMSC &&
          t != DRAVIN_SCENARIO_ABSTRACTION)
        abort();
    }
  } else if (parsed_scenario_ast != nullptr) {
    abort();
  }
  if (read_once(env, text, from_file) != first) {
    fprintf(stderr, "second read of the same text gives another verdict\n");
    abort();
  }
  return 0;
}
