#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <vector>
#include <sstream>

#include "aig_eval.h"
#include "pid_namespace.h"
#include "aigic3/aig.h"
#include "aigic3/miscutils.h"

using namespace grendal;
using grendal_test::eval_word;
using grendal_test::enum_word;

namespace {

struct AigFix : ::testing::Test {
    AigManager m;
    Aig x = m.aig_var(1), y = m.aig_var(2), z = m.aig_var(3);
    static Aig N(Aig a) { return AigManager::aig_not(a); }
};

TEST_F(AigFix, OneLevelRulesInBothOrders) {
    for (auto [a, b] : {std::pair{x, N(x)}, std::pair{N(x), x}}) EXPECT_EQ(m.aig_and(a, b), m.aig_false());
    EXPECT_EQ(m.aig_and(x, x), x);
    EXPECT_EQ(m.aig_and(x, m.aig_true()), x);
    EXPECT_EQ(m.aig_and(m.aig_true(), x), x);
    EXPECT_EQ(m.aig_and(m.aig_false(), x), m.aig_false());
    EXPECT_EQ(m.aig_and(x, y), m.aig_and(y, x));
    EXPECT_EQ(m.aig_var(0), m.aig_true());
    EXPECT_EQ(m.get_next_id(), 6u);  // constant, three variables, x and y
}

TEST_F(AigFix, TwoLevelRules) {
    Aig xy = m.aig_and(x, y), xny = m.aig_and(x, N(y));
    // Resolution: not(x and y) and not(x and not y) is not x.
    EXPECT_EQ(m.aig_and(N(xy), N(xny)), N(x));
    // Substitution: x and not(x and y) becomes x and not y, a new node.
    uint64_t before = m.get_next_id();
    EXPECT_EQ(m.aig_and(x, N(xy)), xny);
    EXPECT_EQ(m.get_next_id(), before);
    // Not reduced: not x and not(x and y).
    Aig r = m.aig_and(N(x), N(xy));
    EXPECT_TRUE(AigManager::is_and(r));
    EXPECT_EQ(m.get_next_id(), before + 1);
    // Contradiction and subsumption.
    EXPECT_EQ(m.aig_and(xy, N(x)), m.aig_false());
    EXPECT_EQ(m.aig_and(xy, xny), m.aig_false());
    EXPECT_EQ(m.aig_and(xy, x), xy);
    EXPECT_EQ(m.aig_and(xy, N(m.aig_and(N(x), z))), xy);
}

// Every rewrite must keep the meaning: random conjunctions built with and
// without simplification agree on all assignments of five variables.
TEST(AigMeaning, SimplificationKeepsMeaning) {
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        AigManager m;
        std::vector<Aig> pool, raw;
        for (int i = 1; i <= 5; ++i) pool.push_back(m.aig_var(i));
        raw = pool;
        for (int k = 0; k < 60; ++k) {
            size_t i = rng() % pool.size(), j = rng() % pool.size();
            bool ni = rng() & 1, nj = rng() & 1;
            pool.push_back(m.aig_and(pool[i] ^ ni, pool[j] ^ nj));
            raw.push_back(m.aig_nosimpl_and(raw[i] ^ ni, raw[j] ^ nj));
        }
        auto var = [](int32_t i) { return enum_word(i, 0); };
        for (size_t k = 0; k < pool.size(); ++k)
            ASSERT_EQ(eval_word(pool[k], var) & 0xFFFFFFFFull, eval_word(raw[k], var) & 0xFFFFFFFFull);
        // Substitution with an empty map rebuilds the raw graph simplified,
        // and the copy into another store keeps the meaning.
        AigManager other;
        AigMap copy_map;
        for (size_t k = 0; k < raw.size(); ++k) {
            AigMap map;
            Aig s = m.apply_subst(raw[k], map);
            Aig c = other.import(raw[k], &m, &copy_map);
            ASSERT_EQ(eval_word(s, var) & 0xFFFFFFFFull, eval_word(raw[k], var) & 0xFFFFFFFFull);
            ASSERT_EQ(eval_word(c, var) & 0xFFFFFFFFull, eval_word(raw[k], var) & 0xFFFFFFFFull);
        }
        for (Aig p : pool) {
            AigMap map;
            ASSERT_EQ(m.apply_subst(p, map), p);
        }
    }
}

TEST_F(AigFix, SubstitutionAndImport) {
    Aig f = m.aig_and(x, N(y));
    AigMap map{{AigManager::node(y), N(z)}};
    EXPECT_EQ(m.apply_subst(f, map), m.aig_and(x, z));
    EXPECT_EQ(m.import(f, &m), f);
    EXPECT_EQ(m.import(0, nullptr), 0u);
    AigManager other;
    EXPECT_EQ(other.import(m.aig_false(), &m), other.aig_false());
    EXPECT_EQ(other.import(m.aig_true(), &m), other.aig_true());
    Aig g = other.import(N(f), &m);
    EXPECT_EQ(g, N(other.aig_and(other.aig_var(1), N(other.aig_var(2)))));
}

TEST_F(AigFix, TextForms) {
    EXPECT_EQ(m.aig2str(N(m.aig_and(x, N(y)))), "(not (and v1 (not v2)))");
    EXPECT_EQ(m.aig2str(m.aig_false()), "(not v0)");
    struct Case {
        Aig a;
        bool keep;
        const char* text;
    } cases[] = {
        {m.aig_var(7), true, "aag 7 1 0 1 0\n14\n14\n"},
        {m.aig_var(7), false, "aag 1 1 0 1 0\n2\n2\n"},
        {m.aig_true(), false, "aag 0 0 0 1 0\n1\n"},
        {N(m.aig_and(x, N(y))), false, "aag 3 2 0 1 1\n2\n4\n7\n6 4 3\n"},
        {N(m.aig_and(x, N(y))), true, "aag 3 2 0 1 1\n4\n2\n7\n6 2 5\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        m.aig2aiger(c.a, out, c.keep);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(AigMisc, StatsAndListText) {
    Stats s;
    add_stat(s, "a", 1.5);
    add_stat(s, "b", 7);
    add_stat(s, "c", 0.0);
    add_stat(s, "d", (uint64_t)12);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].second, "1.500");
    EXPECT_EQ(s[1].second, "7");
    EXPECT_EQ(s[2].second, "0.000");
    EXPECT_EQ(s[3].second, "12");
    AigManager m;
    Aig a = m.aig_and(m.aig_var(1), m.aig_var(2));
    EXPECT_EQ(aiglist2str({}), "[ ]");
    EXPECT_EQ(aiglist2str({AigManager::aig_not(m.aig_var(3)), 0, a}),
              "[ ~v3 <ERR>{" + std::to_string(AigManager::id(a)) + "} ]");
    EXPECT_GT(get_mem_used_bytes(), 0u);
}

// The process's own resident size also where its pid names another entry
// of /proc (a pid namespace whose /proc is the host's): 128 MB touched here,
// far more than what the process outside with that pid holds.
TEST(AigMisc, MemoryUsedInsideAPidNamespaceIsTheProcesssOwn) {
    const int status = run_as_pid_one([] {
        std::vector<char> block(size_t(128) << 20);
        // Volatile stores: a block only filled and freed may be elided.
        volatile char* touch = block.data();
        for (size_t i = 0; i < block.size(); i += 4096) touch[i] = 1;
        return get_mem_used_bytes() >= block.size() ? 0 : 1;
    });
    if (status == 77) GTEST_SKIP() << "no pid namespace can be made here";
    EXPECT_EQ(status, 0);
}

// The counter grows by the CPU time of the scope: never below what it was
// (an empty scope often spans no measurable time, where adding the stop
// time and then subtracting the start time rounded the counter down), and
// never above the time measured around the scope, also on a loaded
// machine; leaving by an exception counts too.
TEST(AigMisc, TimeKeeperAddsTheScopesCpuTime) {
    for (int i = 0; i < 2000; ++i) {
        double counter = 2.0;
        const double before = get_cpu_time_sec();
        { TimeKeeper t(counter); }
        const double after = get_cpu_time_sec();
        ASSERT_GE(counter, 2.0) << "round " << i << ", CPU time " << before;
        ASSERT_LE(counter - 2.0, after - before + 1e-9) << "round " << i;
    }
    double busy = 0.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    try {
        TimeKeeper t(busy);
        const double t0 = get_cpu_time_sec();
        while (get_cpu_time_sec() - t0 < 0.01 && std::chrono::steady_clock::now() < deadline) {
        }
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_GE(busy, 0.01 - 1e-9);
    // A sum below zero leaves the counter at zero.
    double negative = -1.0;
    { TimeKeeper t(negative); }
    EXPECT_EQ(negative, 0.0);
}

}  // namespace
