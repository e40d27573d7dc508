// The differential test of the model checkers on a fixed sample of random
// models (xmodel.h, xrun.h): the BDD engine (with default options and with
// options drawn per model: cone of influence, no reachable states, each
// partition method, dynamic reordering, AG-only checking, forward
// Emerson-Lei, single justice), bounded model checking (an LTL and an
// invariant algorithm drawn per model) and the explicit-state oracle must
// agree on every CTL, LTL, PSL, invariant and COMPUTE property, and every
// counterexample must replay on the model and violate its property. The
// only tolerated differences are the documented ones: BMC counterexamples
// that violate compassion (BMC ignores it, and says so) and BMC finite
// paths into deadlock states (said so too); each must come with its
// warning. The long run is bench/xcheck.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "xrun.h"

namespace {

constexpr int kShards = 8;
constexpr int kModelsPerShard = 40;

struct Differential : ::testing::TestWithParam<int> {};

TEST_P(Differential, EnginesAgreeWithTheOracle) {
  xcheck::Tally t;
  xcheck::GenOptions g;
  for (int k = 0; k < kModelsPerShard; ++k) {
    const unsigned seed = 7000u + (unsigned)(GetParam() * kModelsPerShard + k);
    for (const xcheck::Finding& f : xcheck::check_seed(seed, g, t)) {
      if (f.kind == xcheck::Finding::Disagreement) ADD_FAILURE() << f.text;
    }
  }
  printf("[ xcheck  ] shard %d: %s\n", GetParam(), t.summary().c_str());
  EXPECT_EQ(t.disagreements, 0);
  // The sample exercises both verdicts and every kind of counterexample.
  EXPECT_GT(t.bdd_false, t.properties / 5);
  EXPECT_GT(t.bmc_lassos, 10);
  EXPECT_GT(t.bmc_finite, 10);
  EXPECT_GT(t.traces_replayed, t.properties / 5);
}

INSTANTIATE_TEST_SUITE_P(Sample, Differential, ::testing::Range(0, kShards));

// Models without INVAR and TRANS constraints (hence without deadlock
// states) and without compassion: no deviation of any kind is allowed.
struct DifferentialPlain : ::testing::TestWithParam<int> {};

TEST_P(DifferentialPlain, NoDeviationWithoutDeadlocksAndCompassion) {
  xcheck::Tally t;
  xcheck::GenOptions g;
  g.constraints = false;
  g.compassion = false;
  for (int k = 0; k < kModelsPerShard; ++k) {
    const unsigned seed = 9000u + (unsigned)(GetParam() * kModelsPerShard + k);
    for (const xcheck::Finding& f : xcheck::check_seed(seed, g, t)) ADD_FAILURE() << f.text;
  }
  printf("[ xcheck  ] plain shard %d: %s\n", GetParam(), t.summary().c_str());
  EXPECT_EQ(t.deadlock_models, 0);
  EXPECT_EQ(t.compassion_models, 0);
  EXPECT_EQ(t.disagreements + t.bmc_compassion + t.bmc_deadlock, 0);
  EXPECT_GT(t.bmc_finite, 10);
}

INSTANTIATE_TEST_SUITE_P(Sample, DifferentialPlain, ::testing::Range(0, 2));

// Invariants only, through every BMC invariant algorithm (falsification by
// chunks of 1 to 4 bounds among them) at a bound reaching every state: each
// violation must be found, at its depth, and each proof must be right. The
// models include deadlock states, before which violations used to be
// missed by chunks of several bounds.
struct DifferentialInvariants : ::testing::TestWithParam<int> {};

TEST_P(DifferentialInvariants, BoundedAlgorithmsFindEveryViolation) {
  constexpr int kModels = 100;
  xcheck::Tally t;
  for (int k = 0; k < kModels; ++k) {
    const unsigned seed = 500u + (unsigned)(GetParam() * kModels + k);
    for (const xcheck::Finding& f : xcheck::check_invariant_seed(seed, 48, t)) ADD_FAILURE() << f.text;
  }
  printf("[ xcheck  ] invariant shard %d: %s\n", GetParam(), t.summary().c_str());
  EXPECT_EQ(t.disagreements, 0);
  EXPECT_GT(t.deadlock_models, 5);
  EXPECT_GT(t.bmc_false, t.checks / 4);
}

INSTANTIATE_TEST_SUITE_P(Sample, DifferentialInvariants, ::testing::Range(0, 2));

}  // namespace

namespace {

// Models whose incremental SBMC check used to add determinisation
// variables to a layer the BDD encoding had committed (the booleanisation
// of the model, done again for each property, chose fresh variables), which
// overran the order arrays of the encoding.
TEST(DifferentialRegressions, IncrementalSbmcKeepsTheDeterminisation) {
  for (unsigned seed : {7u, 20u}) {
    std::mt19937 rng(seed);
    const xcheck::Model m = xcheck::generate(rng, xcheck::GenOptions{});
    const xcheck::Oracle oracle(m);
    xcheck::BmcOptions c;
    c.ltl = 3;
    c.bound = 8;
    std::vector<xcheck::Finding> found;
    xcheck::Tally t;
    xcheck::compare_bmc(m, oracle, c, xcheck::run_bmc(m, c), found, t);
    for (const xcheck::Finding& f : found) {
      if (f.kind == xcheck::Finding::Disagreement) ADD_FAILURE() << "seed " << seed << ": " << f.text;
    }
    EXPECT_GT(t.checks, 0);
  }
}

}  // namespace
