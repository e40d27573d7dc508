// Invariant reduction: on random circuits whose property holds, the reduced
// invariant is a subset of IC3's, still passes the certificate checker, and
// is never longer; the reducer's own failure paths keep the list intact.
#include <gtest/gtest.h>

#include <random>

#include "aigic3/ic3.h"
#include "aigic3/invreduce.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/proof.h"
#include "ic3_oracle.h"

using namespace ic3_test;
using namespace grendal;

namespace {

int count_words(const int* w) {
    int n = 0;
    for (; w[0] != 0; ++n) {
        while (*w != 0) ++w;
        ++w;
    }
    return n;
}

TEST(InvReduce, ReducedInvariantsStayCertified) {
    std::mt19937 rng(7);
    int safe = 0, shrunk = 0, orig_total = 0, red_total = 0, join_before = 0, join_after = 0;
    for (int n = 0; n < 400; ++n) {
        Rec r;
        unsigned ni = rng() % 3, nl = 2 + rng() % 8, na = rng() % 30;
        random_circuit(r.r, rng, ni, nl, na, rng() % 3 == 0);
        if (reachable_bad(r.r)) continue;
        ++safe;
        // The same proof with and without reduction: the reduced list is no
        // longer and is certified.
        int sizes[2];
        for (int red = 0; red < 2; ++red) {
            Handle h;
            ASSERT_EQ(grendal_init(h.h, r.r), 0);
            ASSERT_EQ(grendal_setopt(h.h, "-reduce-inv", red ? "1" : "0"), 0);
            if (n % 2) {
                ASSERT_EQ(grendal_setopt(h.h, "-ic3-unroll", "0"), 0);
            }
            if (n % 3 == 0) {
                ASSERT_EQ(grendal_setopt(h.h, "-ic3-indgen-core", "0"), 0);
            }
            ASSERT_EQ(grendal_prove(h.h, 0), 0) << "circuit " << n;
            int* w = grendal_witness(h.h);
            ASSERT_NE(w, nullptr) << grendal_last_error_message(h.h);
            sizes[red] = count_words(w);
            // A false invariant is written as two opposite unit clauses,
            // whatever number of clauses the reduction kept.
            const bool false_inv = sizes[red] == 2 && w[1] == 0 && w[3] == 0 && (w[0] ^ w[2]) == 1;
            grendal_free(w);
            EXPECT_EQ(grendal_check_witness(h.h), 1) << "circuit " << n << " reduce " << red;
            if (red) {
                char** st = grendal_stats(h.h);
                bool seen = false;
                for (char** p = st; *p; p += 2) {
                    if (std::string(p[0]) == "invariant_reduced_size") {
                        seen = true;
                        if (!false_inv) {
                            EXPECT_EQ(std::atoi(p[1]), sizes[1]);
                        }
                    }
                    grendal_free(p[0]);
                    grendal_free(p[1]);
                }
                grendal_free(st);
                EXPECT_TRUE(seen);
            }
        }
        EXPECT_LE(sizes[1], sizes[0]) << "circuit " << n;
        // Two invariants of different settings joined: inductive, and
        // redundant; the reduction must keep a certified subset.
        Options o;
        Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        std::vector<std::vector<Aig>> both, inv;
        Options o2(o);
        o2.ic3_indgen_core = false;
        o2.ic3_unroll = 0;
        o2.seed = (int)n;
        for (const Options* oo : {&o, &o2}) {
            IC3 e(*oo, &m, 0);
            ASSERT_EQ(e.prove(), 1);
            ASSERT_TRUE(e.get_final_invariant(&inv));
            both.insert(both.end(), inv.begin(), inv.end());
        }
        size_t before = both.size();
        InvariantReducer red(o, &m, nullptr);
        ASSERT_TRUE(red.reduce(0, both)) << "circuit " << n;
        EXPECT_LE(both.size(), before);
        join_before += (int)before;
        join_after += (int)both.size();
        InvarProofChecker chk(nullptr);
        EXPECT_NO_THROW(chk.check(o, m, 0, both)) << "circuit " << n;
        orig_total += sizes[0];
        red_total += sizes[1];
        if (sizes[1] < sizes[0]) ++shrunk;
    }
    EXPECT_GT(safe, 50);
    EXPECT_GT(shrunk, 0) << orig_total << " " << red_total;
    EXPECT_LT(join_after, join_before);
    RecordProperty("joined_before", join_before);
    RecordProperty("joined_after", join_after);
    RecordProperty("safe", safe);
    RecordProperty("shrunk", shrunk);
    RecordProperty("clauses_before", orig_total);
    RecordProperty("clauses_after", red_total);
}

// A two-latch model: a latch x stuck at 0 and a free latch y; property
// "not x". Invariant candidates over x and y.
struct Tiny {
    Options o;
    Model m{&o};
    Aig x = 0, y = 0;
    Tiny() {
        AigManager& A = m.aigmgr();
        m.next_var_index = 1;  // variable 0 is the constant
        x = m.new_var();
        y = m.new_var();
        Aig i = m.new_var();
        m.add_aiger_input(i);
        m.add_aiger_latch(x, A.aig_false(), x);
        m.add_aiger_latch(y, A.aig_false(), i);
        m.add_aiger_property(AigManager::aig_not(x), Property::INVARIANT);
    }
};

TEST(InvReduce, RedundantClausesGoAndBadListsAreRefused) {
    {
        Tiny t;
        // (not x) is all that is needed; (not x or not y) and (x or y or not y)
        // are redundant.
        std::vector<std::vector<Aig>> inv = {{t.x ^ 1, t.y ^ 1}, {t.x ^ 1}, {t.x, t.y, t.y ^ 1}};
        InvariantReducer red(t.o, &t.m, nullptr);
        ASSERT_TRUE(red.reduce(0, inv));
        ASSERT_EQ(inv.size(), 1u);
        EXPECT_EQ(inv[0], std::vector<Aig>({t.x ^ 1}));
        Stats s = red.get_stats();
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(s[1].second, "3");
        EXPECT_EQ(s[2].second, "1");
        InvarProofChecker chk(nullptr);
        EXPECT_NO_THROW(chk.check(t.o, t.m, 0, inv));
    }
    {
        // Does not imply the property: refused, list unchanged.
        Tiny t;
        std::vector<std::vector<Aig>> inv = {{t.y ^ 1}};
        InvariantReducer red(t.o, &t.m, nullptr);
        EXPECT_FALSE(red.reduce(0, inv));
        EXPECT_EQ(inv.size(), 1u);
        EXPECT_EQ(red.get_stats()[2].second, "0");
    }
    {
        // Implies the property but is not inductive: (not x) and (not y),
        // y is free. Refused.
        Tiny t;
        std::vector<std::vector<Aig>> inv = {{t.x ^ 1}, {t.y ^ 1}};
        ASSERT_EQ(inv.size(), 2u);
        Aig p = t.m.properties()[0].aig;
        t.m.properties()[0].aig = t.m.aigmgr().aig_and(p, AigManager::aig_not(t.y));
        InvariantReducer red(t.o, &t.m, nullptr);
        t.o.verb = 1;
        InvariantReducer loud(t.o, &t.m, nullptr);
        testing::internal::CaptureStdout();
        bool r = loud.reduce(0, inv);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(r);
        EXPECT_NE(out.find("ERROR: no necessary clause found!"), std::string::npos) << out;
        EXPECT_EQ(inv.size(), 2u);
    }
    {
        // A liveness property without repeated-reachability data: untouched,
        // before the back end is even looked at.
        Tiny t;
        t.m.properties()[0].kind = Property::LIVENESS;
        t.o.solver = "no-such-solver";
        std::vector<std::vector<Aig>> inv = {{t.x ^ 1, t.y ^ 1}};
        InvariantReducer red(t.o, &t.m, nullptr);
        EXPECT_FALSE(red.reduce(0, inv));
        EXPECT_EQ(inv.size(), 1u);
        // An empty list for a valid property reduces to itself.
        Tiny v;
        v.m.properties()[0].aig = v.m.aigmgr().aig_true();
        std::vector<std::vector<Aig>> none;
        InvariantReducer r2(v.o, &v.m, nullptr);
        EXPECT_TRUE(r2.reduce(0, none));
        EXPECT_TRUE(none.empty());
    }
}

// A constrained model: the invariant has to imply the property only where
// the constraint holds, as the certificate checker reads it. Here the
// constraint alone gives the property, so every clause goes.
TEST(InvReduce, PropertyIsNeededOnlyUnderTheConstraint) {
    Tiny t;
    t.m.properties()[0].aig = AigManager::aig_not(t.y);
    t.m.set_aiger_constraint(AigManager::aig_not(t.y));
    std::vector<std::vector<Aig>> inv = {{t.x ^ 1}};
    InvariantReducer red(t.o, &t.m, nullptr);
    ASSERT_TRUE(red.reduce(0, inv));
    EXPECT_TRUE(inv.empty());
    InvarProofChecker chk(nullptr);
    EXPECT_NO_THROW(chk.check(t.o, t.m, 0, inv));
}

// The progress lines: four summary lines at verbosity 1; at 2 also the
// property line, the necessity pass and one "found:" line per clause kept
// by the initial and necessity passes.
TEST(InvReduce, ProgressLinesByVerbosity) {
    for (int verb : {1, 2}) {
        Tiny t;
        t.o.verb = verb;
        std::vector<std::vector<Aig>> inv = {{t.x ^ 1, t.y ^ 1}, {t.x ^ 1}};
        InvariantReducer red(t.o, &t.m, nullptr);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(red.reduce(0, inv));
        std::string out = testing::internal::GetCapturedStdout();
        std::string lines = "trying to reduce inductive invariant with 2 clauses\n";
        if (verb > 1) lines += "discovering initial necessary clauses from prop: (not v1)\nfound: (not v1)\n";
        lines += "found 1 initial necessary clauses\n";
        if (verb > 1) lines += "applying NEC\n";
        lines += "found 1 necessary clauses\nreduced to 1 clauses\n";
        EXPECT_EQ(out, lines) << "verbosity " << verb;
    }
}

}  // namespace
