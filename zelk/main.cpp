// Entry point of the zelk tool.
#include "zelk/shell/zelkMain.h"

#include <pthread.h>
#include <signal.h>

#include <cstddef>

namespace {

// Specifications and models are walked recursively, so a formula nested
// hundreds of thousands of levels deep (a long sum, a long chain of
// implications) needs far more than the default 8 MB of stack. The tool
// runs on a thread with a large stack; the pages are only touched by such
// input.
constexpr std::size_t kToolStackBytes = std::size_t(1) << 30;

struct ToolRun {
  int argc;
  char** argv;
  int status;
};

void* run_tool(void* arg) {
  auto* run = static_cast<ToolRun*>(arg);
  run->status = zelk_main(run->argc, run->argv);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  ToolRun run{argc, argv, 0};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    pthread_t tool;
    bool started = pthread_attr_setstacksize(&attr, kToolStackBytes) == 0 &&
                   pthread_create(&tool, &attr, run_tool, &run) == 0;
    pthread_attr_destroy(&attr);
    if (started) {
      // Signals (an interrupt, a CPU limit) go to the tool's thread, whose
      // handlers expect to run there.
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      pthread_join(tool, nullptr);
      return run.status;
    }
  }
  // No thread could be made (a tight address-space limit): run here.
  return zelk_main(argc, argv);
}
