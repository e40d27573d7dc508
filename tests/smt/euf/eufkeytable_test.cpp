#include "smt/euf/eufkeytable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

using trux::euf::KeyTable;

namespace {

// Random insertions, replacements and erasures over a small key range, so
// that the table stays small and crowded: probe runs wrap around the end of
// the slot array and erasures shift entries back across it. After every
// step the touched key, and now and then every key, must read back as in a
// reference map.
TEST(EufKeyTable, AgreesWithAReferenceMapUnderChurn)
{
    std::vector<int> values(64);
    std::mt19937_64 rng(7);
    for (unsigned range : {40u, 300u}) {
        KeyTable<int> t;
        std::unordered_map<uint64_t, int *> ref;
        auto key = [](unsigned i) { return (uint64_t(i % 17) << 32) | (i / 17); };
        for (int step = 0; step < 40000; ++step) {
            uint64_t k = key(static_cast<unsigned>(rng() % range));
            int *v = &values[rng() % values.size()];
            switch (rng() % 4) {
            case 0:
                t.set(k, v);
                ref[k] = v;
                break;
            case 1: {
                int *old = t.find_or_insert(k, v);
                auto it = ref.find(k);
                ASSERT_EQ(old, it == ref.end() ? nullptr : it->second);
                if (it == ref.end())
                    ref[k] = v;
                break;
            }
            default:
                t.erase(k);
                ref.erase(k);
                break;
            }
            auto it = ref.find(k);
            ASSERT_EQ(t.find(k), it == ref.end() ? nullptr : it->second) << "step " << step;
            ASSERT_EQ(t.size(), ref.size());
            if (step % 997 == 0) {
                for (unsigned i = 0; i < range; ++i) {
                    auto r = ref.find(key(i));
                    ASSERT_EQ(t.find(key(i)), r == ref.end() ? nullptr : r->second) << "step " << step;
                }
            }
        }
    }
}

// Entry i is current only under the key it was last filed under.
uint64_t filed_key[64];
bool filed(uint64_t k, const int *v)
{
    return filed_key[*v] == k;
}

// With a filter, growing drops the entries it rejects: 64 values filed again
// and again under new keys leave a table of bounded size in which every
// current entry reads back.
TEST(EufKeyTable, FilterDropsStaleEntriesWhenGrowing)
{
    int ids[64];
    for (int i = 0; i < 64; ++i)
        ids[i] = i;
    KeyTable<int> t;
    t.set_filter(&filed);
    for (uint64_t k = 0; k < 200000; ++k) {
        int i = static_cast<int>(k % 64);
        filed_key[i] = k * 7919;
        *t.slot(filed_key[i]) = &ids[i];
        ASSERT_LE(t.size(), 512u) << "step " << k;
    }
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(t.find(filed_key[i]), &ids[i]);
}

TEST(EufKeyTable, EmptyTableFindsAndErasesNothing)
{
    KeyTable<int> t;
    EXPECT_EQ(t.find(0), nullptr);
    t.erase(5);
    EXPECT_EQ(t.size(), 0u);
    int v = 1;
    EXPECT_EQ(t.find_or_insert(0, &v), nullptr);
    EXPECT_EQ(t.find(0), &v);
}

} // namespace
