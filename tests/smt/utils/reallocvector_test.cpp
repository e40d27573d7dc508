// The realloc-grown array: its capacity schedule, order-keeping removal,
// and pushing one of its own elements while it has to grow.
#include "smt/utils/reallocvector.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using trux::ReallocVector;

namespace {
struct Pair {
    int a;
    long b;
};
} // namespace

TEST(ReallocVector, CapacityGrowsByHalfFromTwo)
{
    ReallocVector<int> v;
    std::vector<size_t> caps;
    for (int i = 0; i < 40; ++i) {
        v.push_back(i);
        if (caps.empty() || caps.back() != v.capacity()) caps.push_back(v.capacity());
    }
    // (c * 3 + 1) / 2, at least 2: 2, 3, 5, 8, 12, 18, 27, 41.
    EXPECT_EQ((std::vector<size_t>{2, 3, 5, 8, 12, 18, 27, 41}), caps);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(i, v[i]);
}

TEST(ReallocVector, EraseKeepsOrderAndCopiesAreDeep)
{
    ReallocVector<Pair> v;
    for (int i = 0; i < 6; ++i) v.push_back(Pair{i, 10L * i});
    v.erase(v.begin() + 2);
    v.erase(v.end() - 1);
    v.erase(v.begin());
    std::vector<int> left;
    for (const Pair &p : v) left.push_back(p.a);
    EXPECT_EQ((std::vector<int>{1, 3, 4}), left);

    ReallocVector<Pair> c(v);
    c[0].a = 99;
    EXPECT_EQ(1, v[0].a);
    ReallocVector<Pair> m(std::move(c));
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(99, m[0].a);
    m = v;
    EXPECT_EQ(1, m[0].a);
    m.resize(5);
    EXPECT_EQ(0, m[4].a);
    m.resize(1);
    EXPECT_EQ(1u, m.size());
}

TEST(ReallocVector, PushOfOwnElementWhileGrowing)
{
    ReallocVector<long> v;
    v.push_back(7);
    v.push_back(8);
    ASSERT_EQ(v.size(), v.capacity());
    for (int i = 0; i < 100; ++i) v.push_back(v[0]);
    EXPECT_EQ(102u, v.size());
    for (size_t i = 2; i < v.size(); ++i) ASSERT_EQ(7, v[i]);
}
