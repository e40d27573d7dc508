// The few runtime services the package needs (allocation with a replaceable
// out-of-memory handler, CPU time, data-segment limit). The package ships its
// own minimal versions so that it stands alone; the runtime installs its own
// through Ddk_SetRuntime.
#include "bdd/ddkInt.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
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

// Blocks that a manager holds from its creation to its end (the computed
// table as created, the death row), kept when it ends for the next manager
// asking the same size: a process that makes a manager per check for small
// problems would otherwise get fresh pages from the system for each, and
// pay a fault and the zeroing of a page for every page it first writes
// (the first writes into a computed table land all over it). A few blocks
// of bounded size are kept; the rest is given back as before.
constexpr int kKeptBlocks = 4;
constexpr int kKeptOfOneSize = 2;
constexpr size_t kKeptBytes = (size_t)32 << 20;
// Blocks from the allocator's heap smaller than this are left to it.
constexpr size_t kKeptHeapBytes = (size_t)64 << 10;

struct KeptBlock {
  void* p;
  size_t size;
  bool mapped;  // a zero-filled mapping (else from the runtime's allocator)
};

struct KeptPool {
  std::mutex lock;
  KeptBlock blocks[kKeptBlocks];
  int count = 0;
  size_t bytes = 0;
};

KeptPool& keptPool() {
  static KeptPool pool;
  return pool;
}

// A kept block of exactly this size and kind, taken out of the pool; null
// when there is none.
void* takeKept(size_t size, bool mapped) {
  KeptPool& pool = keptPool();
  std::lock_guard<std::mutex> guard(pool.lock);
  for (int i = 0; i < pool.count; i++) {
    if (pool.blocks[i].size != size || pool.blocks[i].mapped != mapped) continue;
    void* p = pool.blocks[i].p;
    pool.bytes -= size;
    pool.blocks[i] = pool.blocks[--pool.count];
    return p;
  }
  return nullptr;
}

bool keep(void* p, size_t size, bool mapped) {
  KeptPool& pool = keptPool();
  std::lock_guard<std::mutex> guard(pool.lock);
  if (pool.count == kKeptBlocks || pool.bytes + size > kKeptBytes) return false;
  int same = 0;
  for (int i = 0; i < pool.count; i++) same += pool.blocks[i].size == size && pool.blocks[i].mapped == mapped;
  if (same == kKeptOfOneSize) return false;
  pool.blocks[pool.count++] = {p, size, mapped};
  pool.bytes += size;
  return true;
}

// Gives the kept blocks of the runtime's allocator back to it (before the
// allocator is replaced).
void releaseKeptHeapBlocks() {
  KeptPool& pool = keptPool();
  std::lock_guard<std::mutex> guard(pool.lock);
  for (int i = 0; i < pool.count;) {
    if (pool.blocks[i].mapped) {
      i++;
      continue;
    }
    runtime.mmfree(pool.blocks[i].p);
    pool.bytes -= pool.blocks[i].size;
    pool.blocks[i] = pool.blocks[--pool.count];
  }
}

}  // namespace

void Ddk_SetRuntime(const DdkRuntime* rt) {
  if (rt == nullptr) return;
  if (rt->mmalloc || rt->mmrealloc || rt->mmfree) releaseKeptHeapBlocks();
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

void ddkCallocClear(void* p, size_t size) {
  if (p == nullptr) return;
  if (size == 0) size = 8;
  memset(p, 0, size);
}

void* ddkCallocKept(size_t size) {
  if (size >= kMappedBytes) {
    if (void* p = takeKept(size, true)) {
      memset(p, 0, size);
      return p;
    }
  }
  return zeroedBlock(size);
}

void ddkCallocFreeKept(void* p, size_t size) {
  if (p == nullptr) return;
  if (size >= kMappedBytes && keep(p, size, true)) return;
  ddkCallocFree(p, size);
}

void* ddkMallocKept(size_t size) {
  if (size >= kKeptHeapBytes) {
    if (void* p = takeKept(size, false)) return p;
  }
  return ddkMalloc(size);
}

void* ddkReallocKept(void* p, size_t oldSize, size_t size) {
  if (p == nullptr || oldSize < kKeptHeapBytes || size >= oldSize) return ddkRealloc(p, size);
  void* q = ddkMalloc(size);
  if (q == nullptr) return nullptr;
  memcpy(q, p, size);
  ddkFreeKept(p, oldSize);
  return q;
}

void ddkFreeKept(void* p, size_t size) {
  if (p == nullptr) return;
  if (size >= kKeptHeapBytes && keep(p, size, false)) return;
  ddkFree(p);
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
