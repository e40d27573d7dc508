// Builds the stand-alone trace checker of a model and runs it on XML text.
#pragma once

#include <string>

#include "../time/timed_env.h"

struct CheckerRun {
  int status = -1;
  std::string out;
};

struct GeneratedChecker {
  // Generates, compiles; `ok` false with the reason in `error`.
  GeneratedChecker(TimedModel& m, bool completeness);
  // The checker of the flat model of `env`.
  GeneratedChecker(TarvoEnv_ptr env, bool completeness);
  ~GeneratedChecker();
  GeneratedChecker(const GeneratedChecker&) = delete;
  GeneratedChecker& operator=(const GeneratedChecker&) = delete;

  // Runs on `xml` given as a file (or on standard input with `use_stdin`).
  CheckerRun run(const std::string& xml, const std::string& options = "", bool use_stdin = false) const;
  CheckerRun run_args(const std::string& args) const;

  bool ok = false;
  std::string error;
  std::string source;  // the generated text
  std::string dir;
};

// Whether the machine can compile checkers (compiler, core libraries, expat).
bool checkers_available();
