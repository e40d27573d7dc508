// Process utilities of the SAT solver: memory use read from /proc, CPU-time
// and virtual-memory limits, a termination-signal installer and the x87
// precision switch.
#pragma once

#include <cstdint>

namespace Zsat {

double memUsed();
double memUsedPeak(bool strictlyPeak = false);
void limitMemory(uint64_t max_mem_mb);
void limitTime(uint32_t max_cpu_time);
void sigTerm(void handler(int));
void setX86FPUPrecision();

}  // namespace Zsat
