// Copy-on-write literal sets: set algebra against std::set, and the
// sharing rules (copies share, a change copies a shared set first, lookups
// and no-op changes never copy).
#include "smt/dpll/prooflitset.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace trux {
namespace proof {
namespace {

// Literals go in one at a time in the order given, so {9, 2, 5} also exercises inserts ahead of
// existing elements.
ProofLitSet make(std::initializer_list<dpll::Lit> ls)
{
    ProofLitSet s;
    for (dpll::Lit l : ls) s.insert(l);
    return s;
}

// Copies in iteration order without sorting, so comparing with an ascending vector checks the
// set's order as well as its contents.
std::vector<dpll::Lit> lits(const ProofLitSet &s) { return std::vector<dpll::Lit>(s.begin(), s.end()); }

TEST(ProofLitSet, UnionAndIntersection)
{
    ProofLitSet a = make({9, 2, 5}), b = make({3, 5, 10});
    a.insert(b);
    EXPECT_EQ(lits(a), (std::vector<dpll::Lit>{2, 3, 5, 9, 10}));
    struct Row {
        std::initializer_list<dpll::Lit> set, other;
        // A literal that survives the intersection even if the other set lacks it, but is not
        // added when the set itself lacks it. In the first row 5 is common, 9 is kept and 2 goes;
        // in the fourth the empty set stays empty although 1 is also in the other set.
        dpll::Lit keep;
        std::vector<dpll::Lit> want;
    } rows[] = {
        {{2, 5, 9}, {5}, 9, {5, 9}},
        {{2, 5, 9}, {3, 4}, 2, {2}},
        {{7, 8}, {}, 7, {7}},
        {{}, {1, 2}, 1, {}},
        {{1, 4, 6, 8}, {0, 4, 5, 8, 9}, 1, {1, 4, 8}},
    };
    for (const Row &r : rows) {
        ProofLitSet s = make(r.set);
        s.intersect(make(r.other), r.keep);
        EXPECT_EQ(lits(s), r.want);
    }
}

TEST(ProofLitSet, SharingIsCopyOnWrite)
{
    ProofLitSet a = make({2, 5});
    ProofLitSet b(a);
    EXPECT_TRUE(a.shares_with(b));
    b.insert(5); // already present: stays shared
    b.erase(7);  // absent: stays shared
    EXPECT_TRUE(a.shares_with(b));
    b.insert(6);
    EXPECT_FALSE(a.shares_with(b));
    EXPECT_EQ(lits(a), (std::vector<dpll::Lit>{2, 5}));
    EXPECT_EQ(lits(b), (std::vector<dpll::Lit>{2, 5, 6}));

    ProofLitSet e;
    e.insert(a); // union into an empty set shares
    EXPECT_TRUE(e.shares_with(a));
    // e still shares with a here, so the erase has to detach e first or a would lose 2 as well.
    e.erase(2);
    EXPECT_EQ(lits(a), (std::vector<dpll::Lit>{2, 5}));
    EXPECT_EQ(lits(e), (std::vector<dpll::Lit>{5}));

    ProofLitSet c = a;
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(lits(a), (std::vector<dpll::Lit>{2, 5}));

    ProofLitSet d;
    EXPECT_FALSE(d.find(3));
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.begin(), nullptr);
    d.swap(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(lits(d), (std::vector<dpll::Lit>{2, 5}));
}

TEST(ProofLitSet, RandomOperationsMatchStdSet)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        ProofLitSet s, t;
        std::set<dpll::Lit> rs, rt;
        for (int i = 0; i < 30; ++i) {
            // Thirty steps over only 24 literals make repeated inserts, erases of absent literals
            // and overlapping sets common.
            dpll::Lit l = static_cast<dpll::Lit>(rng() % 24);
            switch (rng() % 5) {
            case 0: s.insert(l); rs.insert(l); break;
            case 1: s.erase(l); rs.erase(l); break;
            case 2: t.insert(l); rt.insert(l); break;
            case 3: {
                ProofLitSet keep_copy = s; // a shared copy must not change
                std::vector<dpll::Lit> before = lits(keep_copy);
                // If s is empty this makes it share with t, so a later insert into t must not show
                // up in s; the comparison after each step would catch it.
                s.insert(t);
                rs.insert(rt.begin(), rt.end());
                EXPECT_EQ(lits(keep_copy), before);
                break;
            }
            default: {
                std::set<dpll::Lit> r;
                // The model keeps l only if rs already holds it, matching the rule for the kept
                // literal.
                for (dpll::Lit x : rs)
                    if (rt.count(x) || x == l) r.insert(x);
                s.intersect(t, l);
                rs = r;
            }
            }
            ASSERT_EQ(lits(s), std::vector<dpll::Lit>(rs.begin(), rs.end()));
            // Looks up the whole literal range, so absent literals are tested along with present
            // ones.
            for (dpll::Lit x = 0; x < 24; ++x) ASSERT_EQ(s.find(x), rs.count(x) != 0);
        }
    }
}

} // namespace
} // namespace proof
} // namespace trux
