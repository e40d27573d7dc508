// String interning throughput. Interns n distinct names shaped like the
// identifiers of a flattened model (m<k>.x<j>, 100 per module, and
// process<k>.state), then finds every one again, and prints one CSV line
// per phase: names,phase,seconds,ns_per_name.
//
// Usage: ustring_bench [names]   (default 200000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/utils/ustring.h"

int main(int argc, char** argv) {
  long n = argc > 1 ? atol(argv[1]) : 200000;
  if (n <= 0) {
    fprintf(stderr, "usage: ustring_bench [names]\n");
    return 2;
  }
  std::vector<std::string> names;
  names.reserve((size_t)n);
  for (long i = 0; i < n; i++) {
    if (i % 10 == 9)
      names.push_back("process" + std::to_string(i / 10) + ".state");
    else
      names.push_back("m" + std::to_string(i / 100) + ".x" + std::to_string(i % 100));
  }
  UStringMgr_ptr mgr = UStringMgr_create();
  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  std::vector<string_ptr> recs;
  recs.reserve((size_t)n);
  for (const std::string& s : names) recs.push_back(UStringMgr_find_string(mgr, s.c_str()));
  auto t1 = Clock::now();
  long same = 0;
  for (long i = 0; i < n; i++) same += UStringMgr_find_string(mgr, names[(size_t)i].c_str()) == recs[(size_t)i];
  auto t2 = Clock::now();
  if (same != n || UStringMgr_get_string_count(mgr) != n) {
    fprintf(stderr, "ustring_bench: interning lost a name\n");
    return 1;
  }
  double a = std::chrono::duration<double>(t1 - t0).count(), b = std::chrono::duration<double>(t2 - t1).count();
  printf("%ld,intern,%.4f,%.1f\n", n, a, a * 1e9 / (double)n);
  printf("%ld,find,%.4f,%.1f\n", n, b, b * 1e9 / (double)n);
  UStringMgr_destroy(mgr);
  return 0;
}
