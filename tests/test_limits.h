// The time limits of the tests. The sanitizer build runs the code several
// times slower than the optimised build: every limit a test sets goes
// through scaled_limit(), so that the limit still catches a search that runs
// away there and not the sanitizer's cost. The factor is the one
// tests/CMakeLists.txt gives the script tests (ZELK_TEST_TIME_FACTOR, which
// overrides it here too when set).
#pragma once

#include <cstdlib>

namespace zelk_test {

inline int time_factor() {
  static const int factor = [] {
    const char* v = std::getenv("ZELK_TEST_TIME_FACTOR");
    const int n = v != nullptr ? std::atoi(v) : 0;
    if (n > 0) return n;
#if defined(__SANITIZE_ADDRESS__)
    return 5;
#else
    return 1;
#endif
  }();
  return factor;
}

// LIMIT (seconds, milliseconds: any unit) as the build under test needs it.
template <class T>
T scaled_limit(T limit) {
  return limit * time_factor();
}

}  // namespace zelk_test
