// Time, memory and statistics helpers shared by the engines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "aigic3/aig.h"

namespace grendal {

typedef std::vector<std::pair<std::string, std::string>> Stats;

double get_cpu_time_sec();
// Seconds on the monotonic clock: a read costs no system call, unlike one
// of the CPU time. For the timers of scopes entered at every SAT query.
double get_elapsed_sec();
uint64_t get_mem_used_bytes();
int32_t read_mem_stat(int field);
std::string aiglist2str(const std::vector<Aig>& lits);

void add_stat(Stats& stats, const std::string& name, double value);
void add_stat(Stats& stats, const std::string& name, int value);
void add_stat(Stats& stats, const std::string& name, uint64_t value);

// Adds the CPU time of its scope to a counter of seconds, on every way out.
class TimeKeeper {
public:
    explicit TimeKeeper(double& counter);
    ~TimeKeeper();
    TimeKeeper(const TimeKeeper&) = delete;
    TimeKeeper& operator=(const TimeKeeper&) = delete;

private:
    double* target;
    double start;
    double stop;
};

// Adds the elapsed time of its scope (monotonic clock) to a counter of
// seconds, on every way out: the timer of the per-query scopes, where two
// CPU-time reads a query would take a tenth of a run. Outside contention
// it measures what TimeKeeper would.
class ElapsedKeeper {
public:
    explicit ElapsedKeeper(double& counter) : target(&counter), start(get_elapsed_sec()) {}
    ~ElapsedKeeper() {
        const double elapsed = get_elapsed_sec() - start;
        if (elapsed > 0) *target += elapsed;
    }
    ElapsedKeeper(const ElapsedKeeper&) = delete;
    ElapsedKeeper& operator=(const ElapsedKeeper&) = delete;

private:
    double* target;
    double start;
};

}  // namespace grendal
