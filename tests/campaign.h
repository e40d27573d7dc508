// Sizes, seeds and random sources of the random campaigns of the test
// suite: the one place where a campaign reads the environment.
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
#include <random>
#include <vector>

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

// The random source of a campaign: a Mersenne twister seeded with
// campaign_seed(SEED), drawing with the uniform distributions (so that a
// campaign draws the same sample as with its own generator).
class CampaignRandom {
 public:
  explicit CampaignRandom(unsigned seed) : rng_(campaign_seed(seed)) {}
  // A number from LO to HI, both included.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::mt19937& engine() { return rng_; }

 private:
  std::mt19937 rng_;
};

// Clauses in DIMACS style: literal v > 0 stands for variable v true, -v for
// it false.
using Cnf = std::vector<std::vector<int>>;

// The brute-force oracle of the SAT campaigns: whether an assignment of the
// variables 1..NVARS (at most 63) satisfies every clause and every literal
// of FIXED.
inline bool brute_force_sat(int nvars, const Cnf& cnf, const std::vector<int>& fixed = {}) {
  for (unsigned long long m = 0; m < (1ull << nvars); ++m) {
    auto val = [m](int d) { return (((m >> (std::abs(d) - 1)) & 1) != 0) == (d > 0); };
    bool ok = true;
    for (int f : fixed) ok = ok && val(f);
    for (size_t i = 0; ok && i < cnf.size(); ++i) {
      bool sat = false;
      for (int d : cnf[i]) sat = sat || val(d);
      ok = sat;
    }
    if (ok) return true;
  }
  return false;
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
