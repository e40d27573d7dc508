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

}  // namespace grendal
