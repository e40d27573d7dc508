/*
 * Checks the sort routine and two of its internals, med and do_sort, against std::sort and
 * hand-worked answers. Each test builds its own data and shares no state with the others, so their
 * order does not matter. The random generators have fixed seeds, so a failing input comes back on
 * the next run.
 */
#include "base/Sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using trux::sortimpl::sort;

TEST(Sort, MatchesStdSortOnManyShapes)
{
    std::mt19937 rng(7);
    for (size_t n : {1u, 2u, 3u, 15u, 16u, 17u, 100u, 1000u, 5000u}) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<int> v(n);
            for (size_t i = 0; i < n; ++i) {
                // Random with repeats, ascending, descending, all equal; for n = 3 the descending
                // shape is 3, 2, 1.
                switch (shape) {
                case 0: v[i] = int(rng() % 1000); break;
                case 1: v[i] = int(i); break;
                case 2: v[i] = int(n - i); break;
                default: v[i] = 3; break;
                }
            }
            std::vector<int> want = v;
            std::sort(want.begin(), want.end());
            sort(v.data(), v.size(), [](int a, int b) { return a < b; });
            EXPECT_EQ(v, want) << "n=" << n << " shape=" << shape;
        }
    }
}

TEST(Sort, EmptyAndSingleNeverCallComparator)
{
    int calls = 0;
    auto lt = [&calls](int a, int b) { ++calls; return a < b; };
    int one = 5;
    sort(&one, 1, lt);
    // Length 0 over a real element: a comparator call here would have to read outside the range.
    sort(&one, 0, lt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(one, 5);
}

TEST(Sort, SelectionSortIsUnstableAsDocumented)
{
    // Key order b < a: a1 a2 b becomes b a2 a1.
    std::vector<std::string> v = {"a1", "a2", "b"};
    // The first scan picks b and swaps it with a1; a2 and a1 then compare equal and stay put.
    sort(v.data(), v.size(), [](const std::string &x, const std::string &y) { return x[0] > y[0]; });
    EXPECT_EQ(v, (std::vector<std::string>{"b", "a2", "a1"}));
    // A comparator that never says true leaves short inputs untouched.
    std::vector<int> w = {3, 1, 2};
    sort(w.data(), w.size(), [](int, int) { return false; });
    EXPECT_EQ(w, (std::vector<int>{3, 1, 2}));
}

TEST(Sort, StatefulComparatorAndOwningElements)
{
    struct ByMod {
        int m;
        bool operator()(const std::string &a, const std::string &b) const
        {
            // Remainder first, then value: with m = 10, 20 comes before 11, and 3 before 13.
            return std::stoi(a) % m < std::stoi(b) % m || (std::stoi(a) % m == std::stoi(b) % m && std::stoi(a) < std::stoi(b));
        }
    };
    std::vector<std::string> v;
    // 37 and 200 share no factor, so this yields each number from 0 to 199 once, in mixed order.
    for (int i = 0; i < 200; ++i) v.push_back(std::to_string((i * 37) % 200));
    sort(v.data(), v.size(), ByMod{10});
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), ByMod{10}));
}

TEST(Sort, MedianOfThreeDecisionTree)
{
    auto lt = [](int a, int b) { return a < b; };
    // Three arguments, then the expected median; the last two rows cover ties.
    int cases[][4] = {{1, 2, 3, 2}, {3, 2, 1, 2}, {2, 3, 1, 2}, {1, 3, 2, 2}, {2, 2, 2, 2}, {5, 1, 5, 5}};
    for (auto &c : cases) EXPECT_EQ(trux::sortimpl::med(c[0], c[1], c[2], lt), c[3]);
}

// With its depth spent, the partitioning stage heap-sorts the whole range;
// with depth left it leaves only runs below 16 elements out of order, each
// inside its final position range.
TEST(Sort, PartitioningStageHeapSortsWhenTheDepthIsSpent)
{
    std::mt19937 rng(11);
    auto lt = [](int a, int b) { return a < b; };
    for (int depth : {0, 32}) {
        std::vector<int> v(300);
        for (int &x : v) x = int(rng() % 50);
        std::vector<int> want = v;
        std::sort(want.begin(), want.end());
        trux::sortimpl::do_sort(v.data(), v.size(), lt, depth);
        if (depth == 0) {
            EXPECT_EQ(v, want);
            continue;
        }
        std::vector<int> got = v;
        std::sort(got.begin(), got.end());
        // Equal after sorting means the stage only moved elements and lost or doubled none.
        EXPECT_EQ(got, want);
        // Every element lies within 15 positions of a place its value holds
        // in the sorted order.
        for (size_t i = 0; i < v.size(); ++i) {
            auto lo = std::lower_bound(want.begin(), want.end(), v[i]) - want.begin();
            auto hi = std::upper_bound(want.begin(), want.end(), v[i]) - want.begin();
            // The value belongs at lo to hi - 1; with lo = 20 and hi = 23, i may run from 5 to 37.
            EXPECT_TRUE(static_cast<long>(i) + 15 >= lo && static_cast<long>(i) < hi + 15) << i;
        }
    }
}

} // namespace
