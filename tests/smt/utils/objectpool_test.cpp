// The record pool: address-ordered chunks, last-freed-first reuse, the
// chunk-size schedule, and value-initialised records (the delta-number
// records come out as 0, 0 with count 1).
#include "smt/utils/objectpool.h"

#include "smt/la/deltanumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

using trux::ObjectPool;

namespace {

struct Counted {
    static int live;
    long a = 7;
    Counted() { ++live; }
    ~Counted() { --live; }
};
int Counted::live = 0;

} // namespace

TEST(ObjectPool, ChunkRecordsComeInAddressOrderAndFreedOnesFirst)
{
    ObjectPool<long> pool(4, 1.0f, 0);
    std::vector<long *> got;
    for (int i = 0; i < 4; ++i) got.push_back(pool.alloc());
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(got[0]) + i * sizeof(long), reinterpret_cast<uintptr_t>(got[i]));
    }
    pool.free(got[1]);
    pool.free(got[3]);
    EXPECT_EQ(got[3], pool.alloc());
    EXPECT_EQ(got[1], pool.alloc());
    // The free list is empty again: the next record comes from a new chunk.
    long *fresh = pool.alloc();
    for (long *p : got) EXPECT_NE(p, fresh);
}

TEST(ObjectPool, ChunkSizeGrowsByTheFactorUpToTheCap)
{
    struct Case {
        size_t first;
        float growth;
        size_t cap;
        std::vector<size_t> sizes; // records of the chunks, in order
    };
    const Case cases[] = {
        {16, 2.0f, 8192, {16, 32, 64, 128}},
        {3, 1.5f, 0, {3, 4, 6, 9}},
        {4, 2.0f, 6, {4, 6, 6, 6}},
        {3, 0.2f, 0, {3, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        ObjectPool<int> pool(c.first, c.growth, c.cap);
        EXPECT_EQ(c.first, pool.next_chunk_count());
        size_t total = 0;
        for (size_t k = 0; k + 1 < c.sizes.size(); ++k) {
            // Opening chunk k sets the size of chunk k + 1; filling chunk k
            // opens nothing more.
            pool.alloc();
            ++total;
            EXPECT_EQ(c.sizes[k + 1], pool.next_chunk_count()) << c.first << " " << c.growth << " chunk " << k;
            for (; total < std::accumulate(c.sizes.begin(), c.sizes.begin() + k + 1, size_t(0)); ++total) {
                pool.alloc();
            }
            EXPECT_EQ(c.sizes[k + 1], pool.next_chunk_count()) << c.first << " " << c.growth << " chunk " << k;
        }
    }
}

TEST(ObjectPool, RecordsAreValueInitialisedAndDestroyedOnFree)
{
    {
        ObjectPool<Counted> pool(2, 2.0f, 0);
        Counted *a = pool.alloc();
        Counted *b = pool.alloc();
        EXPECT_EQ(2, Counted::live);
        EXPECT_EQ(7, a->a);
        pool.free(a);
        EXPECT_EQ(1, Counted::live);
        pool.free(b);
    }
    EXPECT_EQ(0, Counted::live);

    ObjectPool<trux::la::DNumber::num_repr> reprs(4, 1.0f, 0);
    trux::la::DNumber::num_repr *r = reprs.alloc();
    EXPECT_TRUE(r->value.is_zero());
    EXPECT_TRUE(r->delta.is_zero());
    EXPECT_EQ(1, r->refcount);
    r->value = trux::QNumber(5L);
    reprs.free(r);
    // A reused record is initialised again.
    r = reprs.alloc();
    EXPECT_TRUE(r->value.is_zero());
    reprs.free(r);
}

// Objects come default-constructed, a released cell is reused, and the chunk
// size follows the growth factor up to the cap.
TEST(ObjectPool, AllocConstructsAndReleaseRecycles)
{
    struct Rec {
        long a = 7;
        double b = 0.5;
        int *counter = nullptr;
        ~Rec()
        {
            if (counter) ++*counter;
        }
    };
    trux::ObjectPool<Rec> pool(2, 3.0f, 4);
    int destroyed = 0;
    std::vector<Rec *> recs;
    for (int i = 0; i < 6; ++i) {
        Rec *r = pool.alloc();
        EXPECT_EQ(r->a, 7);
        EXPECT_EQ(r->b, 0.5);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(Rec), 0u);
        r->a = i;
        r->counter = &destroyed;
        recs.push_back(r);
    }
    EXPECT_EQ(pool.next_chunk_count(), 4u);  // 2, then 6 capped at 4
    for (int i = 0; i < 6; ++i) EXPECT_EQ(recs[i]->a, i);  // no object overlaps another
    pool.free(recs[3]);
    EXPECT_EQ(destroyed, 1);
    Rec *again = pool.alloc();
    EXPECT_EQ(again, recs[3]);
    EXPECT_EQ(again->a, 7);
    for (Rec *r : recs) pool.free(r);
    EXPECT_EQ(destroyed, 6);  // the reused cell holds a fresh object without a counter
}

