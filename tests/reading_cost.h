// Growth of a reader's cost with the size of its input, for the readers'
// tests: the CPU time of the calling thread for an input of some size and
// for one four times as large, in the same process. A reader linear in its
// input takes about four times as long for the larger one, a quadratic one
// sixteen times; the check allows up to eight. Each figure is the mean over
// as many reads as take 20 ms and the least of three such figures, so that
// neither the clock's grain nor other processes on the machine decide it.
#pragma once

#include <time.h>

#include <algorithm>
#include <functional>
#include <string>

namespace reading_cost {

inline double thread_cpu_seconds()
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// n copies of s, for building inputs of a given size.
inline std::string repeat(const std::string& s, int n)
{
  std::string out;
  out.reserve(s.size() * (size_t)n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Mean CPU seconds of one call of `read`.
inline double per_read(const std::function<void()>& read)
{
  const double start = thread_cpu_seconds();
  int reads = 0;
  double spent = 0.0;
  do {
    read();
    ++reads;
    spent = thread_cpu_seconds() - start;
  } while (spent < 0.02);
  return spent / reads;
}

// cost(4n) / cost(n), where read(k) reads the input of size k times n. A
// larger input found cheap enough at once is not measured again, so a slow
// reader costs few runs of the large input.
inline double growth(const std::function<void(int)>& read)
{
  read(1);  // warm-up: first allocations, page faults
  double small = per_read([&] { read(1); });
  for (int i = 0; i < 2; ++i) small = std::min(small, per_read([&] { read(1); }));
  double large = per_read([&] { read(4); });
  for (int i = 0; i < 2 && large >= 8 * small; ++i) large = std::min(large, per_read([&] { read(4); }));
  return large / small;
}

}  // namespace reading_cost
