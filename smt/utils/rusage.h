// CPU time and memory figures of the process, total memory of the machine
// and local calendar time. Unreadable sources give 0, never an error.
#pragma once

#include <cstdint>
#include <ctime>

namespace trux {

double get_cpu_time_sec();
int64_t get_mem_used_bytes();
int64_t get_mem_allocated_bytes();
int64_t get_total_system_memory_bytes();
std::tm get_local_time(const long *t);

// Adds the CPU time of its scope to an accumulator.
class CpuTimer {
public:
    explicit CpuTimer(double &acc) : acc(acc), start(get_cpu_time_sec()) {}
    ~CpuTimer() { acc += get_cpu_time_sec() - start; }
    CpuTimer(const CpuTimer &) = delete;
    CpuTimer &operator=(const CpuTimer &) = delete;

private:
    double &acc;
    double start;
};

// A limit on the CPU time of the process from now on. Time limits are read
// on the process's own clock, so that a busy machine does not change where
// a search stops or what it answers.
//
// Reading that clock is a system call, and searches poll their deadline in
// their inner loops. One thread's CPU clock runs no faster than the wall
// clock, whose reading costs no system call: while less than a millisecond
// of wall time has passed since the last reading and the CPU time then plus
// the wall time since stays below the end, the deadline is still ahead, so
// the CPU clock is read at most about once a millisecond (a process with
// several busy threads stops at most a millisecond per thread late).
class CpuDeadline {
public:
    explicit CpuDeadline(double seconds = 0);
    bool passed() const;

private:
    double end;
    mutable double cpu_read, wall_read;
};

namespace rusage_detail {
// Field k of the statm text (page counts separated by single spaces): field
// 0 when there are fewer than k spaces in the first 1024 bytes.
long statm_field(const char *text, int k);
// Total memory in bytes from the first line of a meminfo file; 0 if absent.
int64_t meminfo_total(const char *path);
} // namespace rusage_detail

} // namespace trux
