// The interpolation engines against explicit reachability on random
// circuits: every verdict matches, every counterexample replays on the
// AIGER record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "aigic3/itp.h"
#include "aigic3/model.h"
#include "aigic3/satsolver.h"
#include "ic3_oracle.h"

using namespace ic3_test;

namespace {

struct EngineCase {
    std::vector<std::pair<const char*, const char*>> opts;
};

// Returns the number of circuits checked.
int run_engine_random(const EngineCase& ec, int count, unsigned seed, bool complete = true) {
    std::mt19937 rng(seed);
    int unsafe = 0, safe = 0, undecided = 0;
    for (int n = 0; n < count; ++n) {
        Rec r;
        // IC3_STRESS=1 in the environment draws more and larger circuits.
        bool big = getenv("IC3_STRESS") != nullptr;
        unsigned ni = rng() % 3, nl = 1 + rng() % (big ? 9 : 5), na = rng() % (big ? 30 : 12);
        random_circuit(r.r, rng, ni, nl, na, rng() % 3 == 0);
        bool bad = reachable_bad(r.r);
        Handle h;
        EXPECT_EQ(grendal_init(h.h, r.r), 0);
        for (auto& [k, v] : ec.opts) EXPECT_EQ(grendal_setopt(h.h, k, v), 0) << k;
        grendal_setopt(h.h, "-maxdepth", "100");
        int res = grendal_prove(h.h, 0);
        if (res == 2) {
            // Avy leaves models whose initial states depend on inputs (the
            // constraint is part of them) undecided.
            if (!(strcmp(ec.opts[0].second, "avy") == 0 && r.r->num_constraints > 0)) ++undecided;
            continue;
        }
        EXPECT_EQ(res, bad ? 1 : 0) << "circuit " << n << " seed " << seed << " " << grendal_last_error_message(h.h);
        if (res != (bad ? 1 : 0)) {
            if (getenv("IC3_DUMP")) aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP"));
            return n;
        }
        if (bad) {
            ++unsafe;
            int* w = grendal_witness(h.h);
            EXPECT_NE(w, nullptr);
            if (!w) continue;
            std::string why;
            EXPECT_TRUE(replay(r.r, w, &why)) << "circuit " << n << ": " << why;
            grendal_free(w);
        } else {
            ++safe;
            // Engines that give an invariant must give a valid one.
            if (strcmp(ec.opts[0].second, "avy") == 0) {
                int valid = grendal_check_witness(h.h);
                EXPECT_EQ(valid, 1) << "circuit " << n;
                if (valid != 1 && getenv("IC3_DUMP")) aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP"));
            }
        }
    }
    EXPECT_GT(unsafe, count / 10);
    EXPECT_GT(safe, count / 10);
    if (complete) EXPECT_EQ(undecided, 0) << ec.opts[0].second << " seed " << seed;
    else EXPECT_LT(undecided, count / 20) << ec.opts[0].second << " seed " << seed;
    return count;
}

TEST(ItpEngines, AgreeWithExplicitReachability) {
    const char* algos[] = {"itp", "dar", "avy"};
    int count = getenv("IC3_STRESS") ? 2000 : 200;
    unsigned seed = 11;
    for (const char* a : algos) {
        const EngineCase cases[] = {
            {{{"-a", a}}},
            {{{"-a", a}, {"-itp-bad-window", "1"}, {"-cnf-algo", "1"}}},
            {{{"-a", a}, {"-itp-bad-window", "0"}, {"-ic3-sat-reset", "3"}}},
        };
        // A window of one bad step is incomplete: with dead ends (states
        // the constraints allow no successor of) the bounds may grow
        // forever; "-maxdepth" cuts them off, and only few may remain open.
        for (const EngineCase& ec : cases) run_engine_random(ec, count, seed++, ec.opts.size() != 3 || strcmp(ec.opts[1].second, "1"));
    }
}

TEST(ItpEngines, NeedAProofProducingBackEnd) {
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    aiger_add_latch(r.r, 4, 2, nullptr);
    aiger_add_bad(r.r, 4, nullptr);
    Handle h;
    ASSERT_EQ(grendal_init(h.h, r.r), 0);
    grendal_setopt(h.h, "-a", "itp");
    grendal_setopt(h.h, "-s", "zsat-core");
    EXPECT_EQ(grendal_prove(h.h, 0), -1);
    EXPECT_STREQ(grendal_last_error_message(h.h), "no proof generation available for solver zsat-core");
}

}  // namespace

namespace {

// The Avy pass looks for states outside "frame below or interpolant" under
// the model's constraint. With the constraint as a plain unit clause of its
// solver, the bad cube here generalised to [latch 3] alone, which takes in
// initial successors that break the constraint; its blocking failed, frame
// 1 stayed empty and the run claimed a proof whose invariant was "true".
TEST(ItpEngines, AvyKeepsConstraintLiteralsInBadCubes) {
    const char* text = "aag 9 1 4 0 4 1 1\n2\n4 9\n6 14\n8 3\n10 17\n6\n11\n12 2 11\n14 5 3\n16 15 4\n18 4 2\n";
    Rec r;
    ASSERT_EQ(aiger_read_generic(r.r, &text, [](void* st) {
        const char** p = (const char**)st;
        return **p ? (int)(unsigned char)*(*p)++ : EOF;
    }), nullptr);
    ASSERT_FALSE(reachable_bad(r.r));
    Handle h;
    ASSERT_EQ(grendal_init(h.h, r.r), 0);
    grendal_setopt(h.h, "-a", "avy");
    EXPECT_EQ(grendal_prove(h.h, 0), 0);
    EXPECT_EQ(grendal_check_witness(h.h), 1);
}

}  // namespace
