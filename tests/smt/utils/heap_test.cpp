// The indexed heap: keys come out in comparator order, positions follow the
// keys, and a raised score moves a key up.
#include "smt/utils/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Holding a pointer rather than a copy lets the heap and the final sort see scores changed after
// construction. Equal scores fall back to the smaller key, so no two keys tie and the two orders
// can be compared exactly.
struct ByScore {
    const std::vector<double> *score;
    bool operator()(int a, int b) const { return (*score)[a] > (*score)[b] || ((*score)[a] == (*score)[b] && a < b); }
};

void expect_positions(const trux::Heap<ByScore> &h, size_t keys)
{
    // The array and the position index must be inverse to each other, and the count below catches
    // a key marked present but absent from the array.
    for (size_t i = 0; i < h.size(); ++i) ASSERT_EQ(i, h.position(h[i]));
    size_t present = 0;
    for (size_t k = 0; k < keys; ++k) present += h.in_heap(static_cast<int>(k));
    ASSERT_EQ(h.size(), present);
}

} // namespace

TEST(Heap, KeysComeOutInOrderAfterScoreIncreases)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 50; ++round) {
        const int n = 1 + static_cast<int>(rng() % 60);
        std::vector<double> score(n);
        for (double &s : score) s = static_cast<double>(rng() % 20);
        trux::Heap<ByScore> h(ByScore{&score});
        EXPECT_EQ(trux::Heap<ByScore>::NO_IDX, h.position(0));
        for (int k = n - 1; k >= 0; --k) h.insert(k);
        expect_positions(h, n);
        for (int bump = 0; bump < n / 2; ++bump) {
            int k = static_cast<int>(rng() % n);
            // The score has to change before increase is called. The added amount may be 0, so an
            // unchanged key is covered too.
            score[k] += static_cast<double>(rng() % 10);
            h.increase(k);
        }
        expect_positions(h, n);
        std::vector<int> want(n);
        for (int k = 0; k < n; ++k) want[k] = k;
        std::sort(want.begin(), want.end(), ByScore{&score});
        std::vector<int> got;
        while (!h.empty()) {
            got.push_back(h.remove_top());
            ASSERT_FALSE(h.in_heap(got.back()));
        }
        ASSERT_EQ(want, got) << "round " << round;
    }
}

TEST(Heap, ClearAndReinsert)
{
    std::vector<double> score{3, 1, 2};
    trux::Heap<ByScore> h(ByScore{&score});
    h.insert(1);
    h.insert(2);
    h.clear();
    EXPECT_TRUE(h.empty());
    EXPECT_FALSE(h.in_heap(1));
    // Key 2 was present before clear, so this works only if its old position was forgotten. With
    // scores 3 and 2, key 0 leaves before key 2.
    h.insert(2);
    h.insert(0);
    EXPECT_EQ(0, h.remove_top());
    EXPECT_EQ(2, h.remove_top());
}
