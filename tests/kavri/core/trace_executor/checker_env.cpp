/*
 * Turns a model into a stand-alone checker program and runs it on traces. A constructor writes C++
 * source for the flat hierarchy stored in the environment, compiles it inside a new temporary
 * folder and sets `ok` only at the very end, so `run` and `run_args` need `ok` to be true.
 * Compiler, checker and clean-up commands all go through `shell`, which hands back exit status and
 * output. The folder lives as long as the object and is removed by the destructor.
 */
#include "checker_env.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "kavri/core/trace_executor/TraceExecutor.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

CheckerRun shell(const std::string& cmd)
{
  CheckerRun r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  // The status is still -1 here, so a command that could not start never looks like a success.
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  // A process ended by a signal has no exit code and is reported as -1, apart from a checker's own
  // 0 or 1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string slurp(const std::string& path)
{
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

bool checkers_available()
{
#ifdef ZELK_CHECKER_CXX
  return true;
#else
  return false;
#endif
}

GeneratedChecker::GeneratedChecker(TimedModel& m, bool completeness) : GeneratedChecker(m.env, completeness)
{
  // The delegated constructor leaves `error` ending in "generation failed: "; the model's own
  // messages complete it.
  if (!ok) error += m.take_err();
}

GeneratedChecker::GeneratedChecker(TarvoEnv_ptr env, bool completeness)
{
#ifdef ZELK_CHECKER_CXX
  char tmpl[] = "/tmp/zelk_checker_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    error = "no temporary folder";
    return;
  }
  dir = tmpl;
  const std::string src = dir + "/checker.cpp", exe = dir + "/checker";
  FlatHierarchy_ptr h = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  SexpFsm_ptr fsm = SexpFsm_create(h, FlatHierarchy_get_vars(h));
  const bool generated = ErrorMgr_protect(ErrorMgr_of(env), [&] { Trace_executor_dump_c(env, fsm, src.c_str(), completeness); });
  // Released before the outcome is looked at, so the failure path does not leak it.
  SexpFsm_destroy(fsm);
  if (!generated) {
    error = "generation failed: ";
    return;
  }
  // Read before compiling, so the text can be inspected even when the compiler rejects it.
  source = slurp(src);
  // The value reader switches over the kinds of the model only, so the
  // kinds a model lacks have no case label.
  const std::string cmd = std::string(ZELK_CHECKER_CXX) + " -std=c++20 -O0 -Wall -Wextra -Wno-switch -x c++ " + src + " -x none -I" +
                          ZELK_SOURCE_DIR + " -I" + ZELK_BINARY_DIR + "/generated -o " + exe +
                          " -fuse-ld=lld -Wl,--start-group " + ZELK_CHECKER_LIBS + " -Wl,--end-group " + ZELK_CHECKER_SYS;
  CheckerRun c = shell(cmd);
  // A warning fails the build even with exit status 0.
  if (c.status != 0 || c.out.find("warning") != std::string::npos) {
    error = "compilation: " + c.out;
    return;
  }
  ok = true;
#else
  (void)env;
  (void)completeness;
  error = "no checker build settings";
#endif
}

GeneratedChecker::~GeneratedChecker()
{
  // The name is empty when no folder was made, and then there is nothing to remove.
  if (!dir.empty()) shell("rm -rf " + dir);
}

CheckerRun GeneratedChecker::run(const std::string& xml, const std::string& options, bool use_stdin) const
{
  // Each run overwrites the same file, so runs of one checker must follow one another.
  const std::string path = dir + "/trace.xml";
  {
    std::ofstream f(path);
    f << xml;
  }
  if (use_stdin) return shell(dir + "/checker " + options + " < " + path);
  return shell(dir + "/checker " + options + " " + path);
}

CheckerRun GeneratedChecker::run_args(const std::string& args) const { return shell(dir + "/checker " + args); }
