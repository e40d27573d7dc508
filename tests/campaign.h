// Sizes of the random campaigns of the test suite.
//
// The default tier runs each campaign as a fixed-seed sample, small enough
// for the whole suite to stay cheap; the campaign tier (ctest -L campaign,
// scripts/test.sh --campaigns) sets ZELK_CAMPAIGN=1 and runs them at full
// size. ZELK_CAMPAIGN_ROUNDS and ZELK_CAMPAIGN_SEED override the number of
// rounds and the first seed in either tier, so a wider run is one variable
// away.
#pragma once

#include <cstdlib>
#include <cstring>

namespace zelk_test {

// True when the suite runs its campaigns at full size.
inline bool campaign_full() {
  const char* v = std::getenv("ZELK_CAMPAIGN");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// Reads a positive number from the environment variable NAME, or returns
// FALLBACK when it is unset or not a positive number.
inline long campaign_env_number(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (end != nullptr && *end == '\0' && n > 0) ? n : fallback;
}

// The number of rounds of a campaign: SAMPLE in the default tier, FULL in
// the campaign tier, ZELK_CAMPAIGN_ROUNDS in both when it is set.
inline int campaign_rounds(int sample, int full) {
  return static_cast<int>(campaign_env_number("ZELK_CAMPAIGN_ROUNDS", campaign_full() ? full : sample));
}

// The first seed of a campaign: SEED unless ZELK_CAMPAIGN_SEED is set.
inline unsigned campaign_seed(unsigned seed) {
  return static_cast<unsigned>(campaign_env_number("ZELK_CAMPAIGN_SEED", static_cast<long>(seed)));
}

}  // namespace zelk_test

namespace zelk_test {

// Whether the next item of a fixed list (public benchmark files, say) is
// read: every STRIDE-th item in the default tier, every item in the
// campaign tier. COUNTER counts the items seen so far.
inline bool campaign_pick(int& counter, int stride) {
  return campaign_full() || (counter++ % stride) == 0;
}

}  // namespace zelk_test
