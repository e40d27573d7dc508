// Process figures of the SAT solver (virtual memory sizes in megabytes).
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "pid_namespace.h"
#include "sat/zsat/System.h"

namespace {

TEST(ZsatSystem, MemoryFigures) {
    const double used = Zsat::memUsed();
    EXPECT_GT(used, 0.0);
    EXPECT_GE(Zsat::memUsedPeak(), used);
}

// An address space beyond 2^31 kB and 2^31 pages (9 TB reserved, never
// touched; a sanitizer's shadow memory reserves as much) reads as it is.
TEST(ZsatSystem, MemoryFiguresBeyondThirtyTwoBits) {
    const size_t size = size_t(9) << 40;
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) GTEST_SKIP() << "no room for 9 TB of address space here";
    const double used = Zsat::memUsed(), peak = Zsat::memUsedPeak();
    munmap(p, size);
    EXPECT_GE(used, 9.0 * 1024 * 1024);
    EXPECT_GE(peak, used);
}

// The process's own figures also where its pid names another entry of
// /proc (a pid namespace whose /proc is the host's): 64 GB of address space
// reserved here, far more than the process outside with that pid has.
TEST(ZsatSystem, MemoryInsideAPidNamespaceIsTheProcesssOwn) {
    const int status = run_as_pid_one([] {
        const size_t size = size_t(64) << 30;
        void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return 77;
        return Zsat::memUsed() >= 65536 && Zsat::memUsedPeak() >= 65536 ? 0 : 1;
    });
    if (status == 77) GTEST_SKIP() << "no pid namespace or no address space to reserve here";
    EXPECT_EQ(status, 0);
}

}  // namespace
