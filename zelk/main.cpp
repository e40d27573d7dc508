// Entry point of the zelk tool.
#include "zelk/shell/zelkMain.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sat/zsat/OutOfMemory.h"
#include "tarvo/core/utils/utils.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZELK_ASAN)
#define ZELK_ASAN 1
#endif

namespace {

// Specifications and models are walked recursively, so a formula nested
// hundreds of thousands of levels deep (a long sum, a long chain of
// implications) needs far more than the default 8 MB of stack. The tool
// runs on a thread with a large stack; the pages are only touched by such
// input. Under AddressSanitizer every frame carries red zones and takes
// several times its size, so the thread gets four times the stack.
#if defined(ZELK_ASAN)
constexpr std::size_t kToolStackBytes = std::size_t(1) << 32;
#else
constexpr std::size_t kToolStackBytes = std::size_t(1) << 30;
#endif

struct ToolRun {
  int argc;
  char** argv;
  int status;
};

// Standard output that could not be written (a full disk, a closed pipe)
// has lost results: reported on the error stream, and the process ends
// with a failure status.
int check_standard_output(int status) {
  errno = 0;
  const bool flushed = fflush(stdout) == 0;
  int err = flushed ? 0 : errno;
  if (flushed && !ferror(stdout)) return status;
  // A write that failed earlier left no reason behind; a write of nothing
  // finds it again on a device that refuses every write (/dev/full) or a
  // closed descriptor.
  if (err == 0 && write(STDOUT_FILENO, "", 0) < 0) err = errno;
  if (err != 0) {
    fprintf(stderr, "Error: could not write the standard output: %s\n", strerror(err));
  } else {
    fprintf(stderr, "Error: could not write the standard output\n");
  }
  return status != 0 ? status : 1;
}

// Memory exhaustion ends the tool with the out-of-memory report and status
// 1, wherever it happens (the command dispatcher reports it for the
// commands); a library that catches the exception itself (the SMT solver
// does at its interface) goes on as it chooses.
int guarded_main(int argc, char** argv) {
  try {
    return check_standard_output(zelk_main(argc, argv));
  } catch (const std::bad_alloc&) {
    MMoutOfMemory(MMfailed_request);
  } catch (const Zsat::OutOfMemoryException& e) {
    MMoutOfMemory(e.bytes);
  }
  return 1;
}

void* run_tool(void* arg) {
  auto* run = static_cast<ToolRun*>(arg);
  run->status = guarded_main(run->argc, run->argv);
  return nullptr;
}

}  // namespace

#if !defined(ZELK_ASAN)
// The global allocation function, replaced only to remember the size of a
// request that fails for the report above; otherwise it is the standard one.
void* operator new(std::size_t size) {
  for (;;) {
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      MMfailed_request = size;
      throw std::bad_alloc();
    }
    handler();
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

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
  return guarded_main(argc, argv);
}
