// Process utilities: /proc-based memory figures (Linux), resource limits,
// signal installation and the x87 double-precision switch.
#include "sat/zsat/System.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Zsat {

namespace {

// Figures of a large address space (a sanitizer's shadow memory reserves
// terabytes) exceed 32 bits, in pages and in kB alike: read them as 64-bit.
long long memReadStat(int field) {
    // /proc/self, not /proc/<pid>: inside a pid namespace whose /proc is the
    // host's, getpid() names another process or none.
    FILE* in = std::fopen("/proc/self/statm", "rb");
    if (in == nullptr) return 0;
    long long value = 0;
    for (; field >= 0; field--) {
        if (std::fscanf(in, "%lld", &value) != 1) {
            std::printf("ERROR! Failed to parse memory statistics from \"/proc\".\n");
            std::exit(1);
        }
    }
    std::fclose(in);
    return value;
}

long long memReadPeak() {
    FILE* in = std::fopen("/proc/self/status", "rb");
    if (in == nullptr) return 0;

    // Scan "VmPeak: %lld kB" at the start of each line.
    long long peak_kb = 0;
    char line[512];
    while (std::fgets(line, sizeof(line), in) != nullptr) {
        if (std::sscanf(line, "VmPeak: %lld kB", &peak_kb) == 1) break;
        peak_kb = 0;
        // Skip the rest of an overlong line.
        while (std::strchr(line, '\n') == nullptr && std::fgets(line, sizeof(line), in) != nullptr) {}
    }
    std::fclose(in);
    return peak_kb;
}

}  // namespace

double memUsed() {
    return (double)memReadStat(0) * (double)getpagesize() / (1024 * 1024);
}

double memUsedPeak(bool strictlyPeak) {
    double peak = memReadPeak() / (double)1024;
    return peak == 0 && !strictlyPeak ? memUsed() : peak;
}

void limitMemory(uint64_t max_mem_mb) {
    if (max_mem_mb == 0) return;
    rlim_t new_mem_lim = (rlim_t)max_mem_mb * 1024 * 1024;
    rlimit rl;
    getrlimit(RLIMIT_AS, &rl);
    if (rl.rlim_max == RLIM_INFINITY || new_mem_lim < rl.rlim_max) {
        rl.rlim_cur = new_mem_lim;
        if (setrlimit(RLIMIT_AS, &rl) == -1) std::printf("WARNING! Could not set resource limit: Virtual memory.\n");
    }
}

void limitTime(uint32_t max_cpu_time) {
    if (max_cpu_time == 0) return;
    rlimit rl;
    getrlimit(RLIMIT_CPU, &rl);
    if (rl.rlim_max == RLIM_INFINITY || (rlim_t)max_cpu_time < rl.rlim_max) {
        rl.rlim_cur = max_cpu_time;
        if (setrlimit(RLIMIT_CPU, &rl) == -1) std::printf("WARNING! Could not set resource limit: CPU-time.\n");
    }
}

void sigTerm(void handler(int)) {
    signal(SIGINT, handler);
    signal(SIGTERM, handler);
#ifdef SIGXCPU
    signal(SIGXCPU, handler);
#endif
}

void setX86FPUPrecision() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned short oldcw, newcw;
    __asm__ volatile("fnstcw %0" : "=m"(oldcw));
    newcw = (unsigned short)((oldcw & ~0x300) | 0x200);
    __asm__ volatile("fldcw %0" : : "m"(newcw));
    std::printf("WARNING: for repeatability, setting FPU to use double precision\n");
#endif
}

}  // namespace Zsat
