// Running the built tool (or another program) from a test and collecting
// what it prints.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "test_limits.h"

namespace zelk_test {

// Everything the shell command writes to its standard output.
inline std::string command_output(const std::string& cmd)
{
  std::string text;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  pclose(p);
  return text;
}

// Writes `script` to dir/script.cmd and runs it with the built tool in
// `dir` (also its HOME); both output streams together.
inline std::string run_script(const std::string& dir, const std::string& script)
{
  std::ofstream(dir + "/script.cmd") << script;
  return command_output("cd " + dir + " && HOME=" + dir + " " ZELK_BINARY_DIR
                        "/zelk -quiet -source script.cmd </dev/null 2>&1");
}

// run_script, stopped after `seconds` of CPU time (what it printed until
// then is returned). CPU time, not wall time, so that a loaded machine does
// not stop a check that is making progress; a wall-time limit of ten times
// as much stops a run that waits on nothing. The limit is scaled for the
// build under test (test_limits.h).
inline std::string run_script_within(const std::string& dir, const std::string& script, int seconds)
{
  seconds = scaled_limit(seconds);
  std::ofstream(dir + "/script.cmd") << script;
  return command_output("cd " + dir + " && HOME=" + dir + " timeout " + std::to_string(10 * seconds) +
                        " prlimit --cpu=" + std::to_string(seconds) + " " ZELK_BINARY_DIR
                        "/zelk -quiet -source script.cmd </dev/null 2>&1");
}

}  // namespace zelk_test
