// The few runtime services the package needs (allocation with a replaceable
// out-of-memory handler, CPU time, data-segment limit). The package ships its
// own minimal versions so that it stands alone; the runtime installs its own
// through Ddk_SetRuntime.
#include "bdd/ddkInt.h"

#include <cstdlib>
#include <ctime>
#include <sys/mman.h>
#include <sys/resource.h>

namespace {

void defaultOutOfMemory(unsigned long size) {
  fflush(stdout);
  fprintf(stderr, "\nout of memory allocating %lu bytes\n", size);
  exit(1);
}

DdkOutOfMemFn builtinHandler = defaultOutOfMemory;

void* builtinMalloc(size_t size) {
  if (size == 0) size = 8;
  void* p = malloc(size);
  if (p == nullptr) (*Ddk_OutOfMemoryHandlerSlot())((unsigned long)size);
  return p;
}

void* builtinRealloc(void* old, size_t size) {
  if (old == nullptr) return builtinMalloc(size);
  if (size == 0) size = 8;
  void* p = realloc(old, size);
  if (p == nullptr) (*Ddk_OutOfMemoryHandlerSlot())((unsigned long)size);
  return p;
}

long long builtinCpuTime() {
  struct rusage self, children;
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  long long ms = (long long)self.ru_utime.tv_sec * 1000 + self.ru_utime.tv_usec / 1000;
  ms += (long long)children.ru_utime.tv_sec * 1000 + children.ru_utime.tv_usec / 1000;
  return ms;
}

unsigned long builtinSoftDataLimit() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_DATA, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 67108864UL;
  return (unsigned long)rl.rlim_cur;
}

DdkRuntime runtime = {builtinMalloc, builtinRealloc, free, &builtinHandler, builtinCpuTime, builtinSoftDataLimit};

// Blocks from this size on are mapped from the system.
constexpr size_t kMappedBytes = (size_t)1 << 20;

void* zeroedBlock(size_t size) {
  if (size == 0) size = 8;
  void* p;
  if (size >= kMappedBytes) {
    p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) p = nullptr;
  } else {
    p = calloc(1, size);
  }
  if (p == nullptr) (*runtime.outOfMemory)((unsigned long)size);
  return p;
}

}  // namespace

void Ddk_SetRuntime(const DdkRuntime* rt) {
  if (rt == nullptr) return;
  if (rt->mmalloc) runtime.mmalloc = rt->mmalloc;
  if (rt->mmrealloc) runtime.mmrealloc = rt->mmrealloc;
  if (rt->mmfree) runtime.mmfree = rt->mmfree;
  if (rt->outOfMemory) runtime.outOfMemory = rt->outOfMemory;
  if (rt->cpuTime) runtime.cpuTime = rt->cpuTime;
  if (rt->softDataLimit) runtime.softDataLimit = rt->softDataLimit;
}

DdkOutOfMemFn* Ddk_OutOfMemoryHandlerSlot(void) { return runtime.outOfMemory; }

void Ddk_OutOfMem(unsigned long size) {
  fflush(stdout);
  fprintf(stderr, "\nunable to allocate %lu bytes\n", size);
}

void* ddkMalloc(size_t size) { return runtime.mmalloc(size); }
void* ddkRealloc(void* p, size_t size) { return runtime.mmrealloc(p, size); }
void ddkFree(void* p) {
  if (p != nullptr) runtime.mmfree(p);
}

void* ddkSoftMalloc(size_t size) {
  DdkOutOfMemFn saved = *runtime.outOfMemory;
  *runtime.outOfMemory = Ddk_OutOfMem;
  void* p = runtime.mmalloc(size);
  *runtime.outOfMemory = saved;
  return p;
}

void* ddkCalloc(size_t size) { return zeroedBlock(size); }

void* ddkSoftCalloc(size_t size) {
  DdkOutOfMemFn saved = *runtime.outOfMemory;
  *runtime.outOfMemory = Ddk_OutOfMem;
  void* p = zeroedBlock(size);
  *runtime.outOfMemory = saved;
  return p;
}

void ddkCallocFree(void* p, size_t size) {
  if (p == nullptr) return;
  if (size == 0) size = 8;
  if (size >= kMappedBytes)
    munmap(p, size);
  else
    free(p);
}

void ddkCallOutOfMemory(unsigned long size) { (*runtime.outOfMemory)(size); }
long long ddkCpuTime(void) { return runtime.cpuTime(); }
unsigned long ddkSoftDataLimit(void) { return runtime.softDataLimit(); }

void ddkAdviseHugePages(void* p, size_t size) {
#ifdef MADV_HUGEPAGE
  if (p == nullptr || size < DDK_HUGE_PAGE) return;
  uintptr_t lo = ((uintptr_t)p + DDK_HUGE_PAGE - 1) & ~(uintptr_t)(DDK_HUGE_PAGE - 1);
  uintptr_t hi = ((uintptr_t)p + size) & ~(uintptr_t)(DDK_HUGE_PAGE - 1);
  if (hi > lo) (void)madvise((void*)lo, hi - lo, MADV_HUGEPAGE);
#else
  (void)p;
  (void)size;
#endif
}
