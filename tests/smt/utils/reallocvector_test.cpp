// The realloc-grown array: its capacity schedule, order-keeping removal,
// and pushing one of its own elements while it has to grow.
#include "smt/utils/reallocvector.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using trux::ReallocVector;

namespace {
// Plain data without constructors or owned memory, so its bytes can be moved when a block is
// reallocated.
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
        // Only changes of capacity are recorded, so the list shows the growth steps and not one
        // entry per push.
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
    // The values go from 0 1 2 3 4 5 to 0 1 3 4 5, then 0 1 3 4, then 1 3 4: the middle, last and
    // first positions each lose an element.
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
    // The test requires the moved-from array to be empty, not merely valid.
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(99, m[0].a);
    m = v;
    EXPECT_EQ(1, m[0].a);
    // The copy of v has three elements, so growing to five adds indices 3 and 4, which must be
    // zeroed.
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
    // With both slots taken, the next push must grow the block while its argument still refers
    // into the old one.
    ASSERT_EQ(v.size(), v.capacity());
    for (int i = 0; i < 100; ++i) v.push_back(v[0]);
    EXPECT_EQ(102u, v.size());
    for (size_t i = 2; i < v.size(); ++i) ASSERT_EQ(7, v[i]);
}

// The vector operations the solver's arrays use, each checked against
// std::vector doing the same, including a fill with one of the array's own
// elements while it grows.
TEST(ReallocVector, VectorOperationsAgreeWithStdVector)
{
    ReallocVector<int> r;
    std::vector<int> s;
    auto same = [&](const char *step) {
        EXPECT_TRUE(r == s) << step;
        EXPECT_EQ(std::vector<int>(r), s) << step;
    };
    r.resize(3, 4);
    s.resize(3, 4);
    same("resize with a value");
    // r[0] is a reference into the storage that this call has to replace, and the 37 new elements
    // must still read 4.
    r.resize(40, r[0]);
    s.resize(40, s[0]);
    same("resize with an own element");
    // The fill value 9 must not appear, because the array gets shorter.
    r.resize(5, 9);
    s.resize(5, 9);
    same("shrink");
    r.assign(7, -1);
    s.assign(7, -1);
    same("assign n copies");
    const int more[] = {1, 2, 3};
    r.insert(r.begin() + 2, std::begin(more), std::end(more));
    s.insert(s.begin() + 2, std::begin(more), std::end(more));
    same("insert in the middle");
    r.insert(r.end(), std::begin(more), std::end(more));
    s.insert(s.end(), std::begin(more), std::end(more));
    same("insert at the end");
    r.erase(r.begin() + 1, r.begin() + 4);
    s.erase(s.begin() + 1, s.begin() + 4);
    same("erase a range");
    r.emplace_back(11);
    s.emplace_back(11);
    same("emplace");
    EXPECT_EQ(r.front(), s.front());
    EXPECT_EQ(r.back(), s.back());
    r = std::vector<int>{5, 6};
    s = {5, 6};
    same("assign from a vector");
    ReallocVector<int> o;
    // Reversed input makes o hold 6 5, so the two checks after the swap can tell the arrays apart.
    o.assign(s.rbegin(), s.rend());
    o.swap(r);
    EXPECT_TRUE(o == s);
    EXPECT_TRUE(r == (std::vector<int>{6, 5}));
    r.reserve(100);
    EXPECT_GE(r.capacity(), 100u);
    EXPECT_TRUE(r == (std::vector<int>{6, 5}));
}
