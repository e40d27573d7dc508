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

void* builtinCalloc(size_t size) {
  if (size == 0) size = 8;
  void* p = calloc(1, size);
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

DdkRuntime runtime = {builtinMalloc,   builtinRealloc,        free,         &builtinHandler,
                      builtinCpuTime,  builtinSoftDataLimit,  builtinCalloc};

}  // namespace

void Ddk_SetRuntime(const DdkRuntime* rt) {
  if (rt == nullptr) return;
  if (rt->mmalloc) runtime.mmalloc = rt->mmalloc;
  if (rt->mmrealloc) runtime.mmrealloc = rt->mmrealloc;
  if (rt->mmfree) runtime.mmfree = rt->mmfree;
  if (rt->outOfMemory) runtime.outOfMemory = rt->outOfMemory;
  if (rt->cpuTime) runtime.cpuTime = rt->cpuTime;
  if (rt->softDataLimit) runtime.softDataLimit = rt->softDataLimit;
  if (rt->mmcalloc) runtime.mmcalloc = rt->mmcalloc;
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

void* ddkCalloc(size_t size) { return runtime.mmcalloc(size); }

void* ddkSoftCalloc(size_t size) {
  DdkOutOfMemFn saved = *runtime.outOfMemory;
  *runtime.outOfMemory = Ddk_OutOfMem;
  void* p = runtime.mmcalloc(size);
  *runtime.outOfMemory = saved;
  return p;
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
