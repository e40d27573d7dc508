#include "smt/utils/hashtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using trux::hsh::HashMap;
using trux::hsh::HashSet;

// Keys hash to themselves, so bucket placement is predictable.
template <class T>
std::vector<T> items(const HashSet<T> &s)
{
    std::vector<T> out;
    for (auto it = s.begin(); it != s.end(); ++it) out.push_back(*it);
    return out;
}

TEST(Hashtable, GrowsAtTwentySecondEntryEvenForPresentKey)
{
    HashSet<int> s;
    EXPECT_EQ(s.bucket_count(), 31u);
    for (int i = 0; i < 22; ++i) EXPECT_TRUE(s.insert(i).second);
    EXPECT_EQ(s.bucket_count(), 31u);
    // 22 / 31 > 0.7: inserting a key that is already there still grows.
    EXPECT_FALSE(s.insert(5).second);
    EXPECT_EQ(s.bucket_count(), 73u);
    EXPECT_EQ(s.size(), 22u);
    for (int i = 0; i < 22; ++i) EXPECT_NE(s.find(i), s.end());
}

// The precomputed growth count agrees with the load rule for every table
// prime.
TEST(Hashtable, GrowthCountsMatchTheLoadRule)
{
    auto grows = [](size_t c, size_t b) {
        return static_cast<double>(static_cast<float>(c) / static_cast<float>(b)) > 0.7;
    };
    for (size_t b : trux::hsh::primes) {
        SCOPED_TRACE(b);
        size_t c = trux::hsh::grow_threshold(b);
        EXPECT_TRUE(grows(c, b));
        EXPECT_FALSE(grows(c - 1, b));
    }
    EXPECT_EQ(trux::hsh::grow_threshold(31), 22u);
}

TEST(Hashtable, ChainOrderNewestFirstAndReversedByGrowth)
{
    HashSet<long> s;
    // 1, 32 and 63 share bucket 1 of 31.
    s.insert(1);
    s.insert(32);
    s.insert(63);
    EXPECT_EQ(items(s), (std::vector<long>{63, 32, 1}));
    // 1 and 2264 share a bucket under 31 and under 73; 74 shares bucket 1
    // with them only under 73. Growth visits old buckets in index order and
    // pushes each node on the front of its new chain.
    HashSet<long> t;
    t.insert(1);
    t.insert(2264);
    t.insert(74);
    for (long k = 200; t.size() < 22; ++k) t.insert(k * 73 + 5);
    EXPECT_EQ(t.bucket_count(), 31u);
    t.insert(999);
    EXPECT_EQ(t.bucket_count(), 73u);
    std::vector<long> order = items(t);
    std::vector<long> head(order.begin(), order.begin() + 3);
    EXPECT_EQ(head, (std::vector<long>{74, 1, 2264}));
}

TEST(Hashtable, EraseFindClearAndCopy)
{
    HashSet<int> s;
    EXPECT_EQ(s.find(3), s.end());
    s.erase(3);
    EXPECT_EQ(s.size(), 0u);
    for (int i = 0; i < 100; ++i) s.insert(i * 7);
    size_t nb = s.bucket_count();
    HashSet<int> copy(s);
    EXPECT_EQ(items(copy), items(s));
    s.erase(14);
    s.erase(15);  // absent
    EXPECT_EQ(s.size(), 99u);
    EXPECT_EQ(s.find(14), s.end());
    // Erasing while walking, one entry at a time.
    for (auto it = s.begin(); it != s.end();) {
        if (*it % 2 == 0) it = s.erase(it); else ++it;
    }
    for (int v : items(s)) EXPECT_EQ(v % 2, 1);
    s.clear();
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.bucket_count(), nb);
    EXPECT_EQ(s.begin(), s.end());
    EXPECT_EQ(copy.size(), 100u);
    copy.clear(true);
    EXPECT_EQ(copy.bucket_count(), nb);
}

TEST(Hashtable, MapIndexInsertsOnceAndReferencesStayValid)
{
    HashMap<std::string, int *> m;
    int *&slot = m["a"];
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(m.size(), 1u);
    int x = 4;
    slot = &x;
    for (int i = 0; i < 1000; ++i) m[std::to_string(i)] = nullptr;
    EXPECT_EQ(m["a"], &x);
    EXPECT_EQ(&m["a"], &slot);  // nodes are relinked, never copied
    EXPECT_EQ(m.size(), 1001u);
    HashMap<std::string, int *> c(m);
    m["a"] = nullptr;
    EXPECT_EQ(c["a"], &x);
}

// A set built from a range holds each key once and grows as insertion does.
TEST(Hashtable, SetFromRange)
{
    std::vector<long> keys;
    for (long k = 0; k < 40; ++k) keys.push_back(k % 30);
    HashSet<long> s(keys.begin(), keys.end());
    EXPECT_EQ(s.size(), 30u);
    EXPECT_EQ(s.bucket_count(), 73u);
    for (long k = 0; k < 30; ++k) EXPECT_NE(s.find(k), s.end());
    HashSet<long> e(keys.end(), keys.end());
    EXPECT_TRUE(e.empty());
    EXPECT_EQ(e.bucket_count(), 31u);
}

TEST(Hashtable, StringHashIsFiveTimesPlusSignedChar)
{
    trux::hsh::hash<std::string> h;
    EXPECT_EQ(h(""), 0u);
    EXPECT_EQ(h("ab"), uint64_t('a') * 5 + 'b');
    // Bytes above 127 count as negative.
    EXPECT_EQ(h("\xff"), uint64_t(-1));
    EXPECT_EQ(trux::hsh::hash<const char *>()("ab"), h("ab"));
    EXPECT_EQ(trux::hsh::hash<int>()(-2), uint64_t(-2));
}

TEST(MemoryPool, ChunksGrowAndCellsAreReused)
{
    trux::MemoryPool<16> pool(16, 2.0f, 64);
    std::vector<void *> cells;
    for (int i = 0; i < 16; ++i) cells.push_back(pool.allocate());
    EXPECT_EQ(pool.next_chunk_cells(), 32u);
    cells.push_back(pool.allocate());
    EXPECT_EQ(pool.next_chunk_cells(), 64u);
    for (int i = 0; i < 32 + 64; ++i) pool.allocate();
    EXPECT_EQ(pool.next_chunk_cells(), 64u);  // capped
    void *c = cells.back();
    pool.release(c);
    EXPECT_EQ(pool.allocate(), c);
}

// A chunk is one link word followed by its cells, threaded in address order.
TEST(MemoryPool, CellsFollowOneLinkWordInAddressOrder)
{
    trux::MemoryPool<24> pool(4, 2.0f, 0);
    char *first = static_cast<char *>(pool.allocate());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % alignof(std::max_align_t), sizeof(void *));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(static_cast<char *>(pool.allocate()), first + 24 * i);
}

// A growth factor below 1 truncates the chunk size to 0; the pool keeps one
// cell per chunk instead of threading an empty chunk.
TEST(MemoryPool, GrowthBelowOneKeepsOneCellPerChunk)
{
    trux::MemoryPool<16> pool(1, 0.5f, 0);
    std::vector<void *> cells;
    for (int i = 0; i < 4; ++i) cells.push_back(pool.allocate());
    EXPECT_EQ(pool.next_chunk_cells(), 1u);
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(cells[i], cells[j]);
    trux::MemoryPool<16> empty(0, 2.0f, 0);
    EXPECT_NE(empty.allocate(), nullptr);
}

TEST(HashMultiSet, CountsOccurrencesAndIteratesDistinctKeys)
{
    trux::HashMultiSet<int> ms;
    EXPECT_TRUE(ms.insert(4));
    EXPECT_FALSE(ms.insert(4));
    EXPECT_TRUE(ms.insert(35));  // same bucket as 4 with 31 buckets
    EXPECT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms.count(4), 2u);
    std::vector<int> keys;
    for (auto it = ms.begin(); it != ms.end(); ++it) keys.push_back(*it);
    EXPECT_EQ(keys, (std::vector<int>{35, 4}));
    ms.erase(4);
    EXPECT_EQ(ms.count(4), 1u);
    EXPECT_EQ(ms.size(), 2u);
    ms.erase(4);
    EXPECT_EQ(ms.count(4), 0u);
    EXPECT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms.find(4), ms.end());
    ms.erase(4);  // absent: nothing happens
    ms.erase(99);
    EXPECT_EQ(ms.size(), 1u);
    // Back from zero, the key counts as new again.
    EXPECT_TRUE(ms.insert(4));
}

} // namespace
