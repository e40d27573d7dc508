// Open-addressing table and LRU cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/LRUCache.h"
#include "tarvo/core/utils/OAHash.h"

namespace {

// Checks the open-addressing table and the LRU cache that shares its size and iteration calls.
// Keys and values are mostly small integers cast to pointers, so nothing needs allocating and
// pairs passed to a free function can be compared by value. Scripted tests cover the inline
// storage, growth, deleted slots, copying and eviction order. Randomized tests then run the same
// operations on a simple reference container and compare after each step. Some tests read the
// table, mask and fill fields directly, so they depend on the internal layout as well as on the
// calls.
void* K(uintptr_t n) { return (void*)n; }

// Records every (key, value) handed to a free function.
struct FreeLog {
  std::vector<std::pair<void*, void*>> calls;
};
// The last argument is the pointer given when the table or cache was created, here the log to
// append to.
void log_free(void* k, void* v, void* arg) { ((FreeLog*)arg)->calls.push_back({k, v}); }

// With a log, the log must outlive the table, because destroying the table still reports the
// remaining pairs. Without one, no free function is set.
OAHash_ptr pointer_table(FreeLog* log = nullptr) {
  return OAHash_create(OAHash_pointer_eq_fun, OAHash_pointer_hash_fun,
                       log ? log_free : nullptr, log);
}

// Every key hashes alike: probe chains are as long as they get.
size_t constant_hash(const void*, void*) { return 7; }

}  // namespace

TEST(OAHash, SmallTablesStayInlineUntilTheSixthKey) {
  OAHash_ptr t = pointer_table();
  EXPECT_EQ(OAHash_get_size(t), 0u);
  // The end position is the slot count: mask 7 means 8 slots, so an empty table starts at 8.
  EXPECT_EQ(OAHash_get_first_iter(t), 8u);
  EXPECT_TRUE(OAHash_iter_is_end(t, OAHash_get_first_iter(t)));
  for (uintptr_t i = 1; i <= 5; ++i) OAHash_insert(t, K(i * 8), K(i));
  EXPECT_EQ(t->table, t->small_table);
  EXPECT_EQ(t->mask, 7u);
  // The used slots times 3 must stay below twice the slot count. Five keys give 15 < 16 and fit in
  // 8 slots; a sixth would give 18, so the table moves to 32 slots outside the inline array.
  OAHash_insert(t, K(48), K(6));
  EXPECT_NE(t->table, t->small_table);
  EXPECT_EQ(t->mask, 31u);
  for (uintptr_t i = 1; i <= 6; ++i) EXPECT_EQ(OAHash_lookup(t, K(i * 8)), K(i));

  OAHash_clear(t);
  EXPECT_EQ(t->table, t->small_table);
  EXPECT_EQ(t->mask, 7u);
  EXPECT_EQ(OAHash_get_size(t), 0u);
  EXPECT_EQ(OAHash_lookup(t, K(8)), nullptr);
  OAHash_destroy(t);
}

TEST(OAHash, ReplaceRemoveAndNullValues) {
  FreeLog log;
  OAHash_ptr t = pointer_table(&log);
  // Insert returns whether the key was already present: false for a new key, true for a
  // replacement.
  EXPECT_FALSE(OAHash_insert(t, K(1), K(10)));
  EXPECT_TRUE(OAHash_insert(t, K(1), K(11)));
  EXPECT_EQ(OAHash_get_size(t), 1u);
  ASSERT_EQ(log.calls.size(), 1u);
  // A replacement hands over the old value, 10, not the new one.
  EXPECT_EQ(log.calls[0], std::make_pair(K(1), K(10)));
  EXPECT_EQ(OAHash_lookup(t, K(1)), K(11));

  OAHash_insert(t, K(2), nullptr);
  EXPECT_EQ(OAHash_lookup(t, K(2)), nullptr);
  // A lookup returns null both for a stored null and for a missing key; only OAHash_has_key tells
  // them apart.
  EXPECT_TRUE(OAHash_has_key(t, K(2)));
  EXPECT_FALSE(OAHash_has_key(t, K(3)));

  EXPECT_TRUE(OAHash_remove(t, K(1)));
  EXPECT_EQ(log.calls.back(), std::make_pair(K(1), K(11)));
  EXPECT_FALSE(OAHash_remove(t, K(1)));
  EXPECT_EQ(OAHash_get_size(t), 1u);
  OAHash_destroy(t);
  EXPECT_EQ(log.calls.back(), std::make_pair(K(2), (void*)nullptr));
  // One call each for the replacement, the removal and the pair left at destruction.
  EXPECT_EQ(log.calls.size(), 3u);
}

TEST(OAHash, DeletedMarkersKeepCollidingChains) {
  OAHash_ptr t = OAHash_create(OAHash_pointer_eq_fun, constant_hash, nullptr, nullptr);
  for (uintptr_t i = 1; i <= 4; ++i) OAHash_insert(t, K(i), K(100 + i));
  EXPECT_TRUE(OAHash_remove(t, K(2)));
  // Keys 3 and 4 were placed beyond key 2 in the same probe chain. The removed slot keeps a
  // marker, since an empty one would end the search before reaching them.
  for (uintptr_t i : {1, 3, 4}) EXPECT_EQ(OAHash_lookup(t, K(i)), K(100 + i));
  // The fill counts markers too: three live entries and one deleted slot.
  EXPECT_EQ(t->fill, 4u);
  OAHash_insert(t, K(5), K(105));  // reuses the deleted slot
  EXPECT_EQ(t->fill, 4u);
  EXPECT_EQ(OAHash_get_size(t), 4u);
  for (uintptr_t i : {1, 3, 4, 5}) EXPECT_EQ(OAHash_lookup(t, K(i)), K(100 + i));
  OAHash_destroy(t);
}

TEST(OAHash, StringKeysAndCopies) {
  OAHash_ptr t = OAHash_create(OAHash_string_eq_fun, OAHash_string_hash_fun, nullptr, nullptr);
  std::vector<std::string> keys;
  for (int i = 0; i < 100; ++i) keys.push_back("key" + std::to_string(i));
  // A separate loop, because the table holds the pointers it is given. Growing the vector after an
  // insert could move the strings and leave those pointers dangling.
  for (int i = 0; i < 100; ++i) OAHash_insert(t, keys[i].c_str(), K(i + 1));
  std::string probe = "key42";
  // The probe has its own buffer, so the match is by content. Values are the index plus one, hence
  // 43 for "key42", and no stored value is null.
  EXPECT_EQ(OAHash_lookup(t, probe.c_str()), K(43));
  EXPECT_EQ(OAHash_string_hash_fun("", nullptr), 0u);
  EXPECT_NE(OAHash_string_hash_fun("ab", nullptr), OAHash_string_hash_fun("ba", nullptr));

  OAHash_ptr c = OAHash_copy(t);
  OAHash_remove(t, "key1");
  EXPECT_EQ(OAHash_lookup(c, "key1"), K(2));
  EXPECT_EQ(OAHash_get_size(c), 100u);
  OAHash_destroy(c);

  OAHash_ptr small = pointer_table();
  OAHash_insert(small, K(8), K(1));
  OAHash_ptr sc = OAHash_copy(small);
  // The copy must point at its own inline array; sharing the source's would let the next insert
  // show up in both tables.
  EXPECT_EQ(sc->table, sc->small_table);
  OAHash_insert(sc, K(16), K(2));
  EXPECT_FALSE(OAHash_has_key(small, K(16)));
  OAHash_destroy(sc);
  OAHash_destroy(small);
  OAHash_destroy(t);
}

// Random inserts and removals against std::unordered_map, checking size,
// lookups and that iteration visits exactly the live entries.
TEST(OAHash, MatchesAReferenceMap) {
  // A fixed seed makes each run repeat the same sequence.
  std::mt19937 rng(12345);
  for (size_t (*hash)(const void*, void*) : {OAHash_pointer_hash_fun, constant_hash}) {
    OAHash_ptr t = OAHash_create(OAHash_pointer_eq_fun, hash, nullptr, nullptr);
    std::unordered_map<uintptr_t, uintptr_t> ref;
    // With a constant hash each search walks one long chain, so the key range is kept to 40; 3000
    // keys make the other table grow.
    const int range = hash == constant_hash ? 40 : 3000;
    for (int step = 0; step < 20000; ++step) {
      uintptr_t k = 1 + rng() % range;
      if (rng() % 3 == 0) {
        ASSERT_EQ(OAHash_remove(t, K(k)), ref.erase(k) == 1);
      } else {
        uintptr_t v = rng();
        ASSERT_EQ(OAHash_insert(t, K(k), K(v)), ref.count(k) == 1);
        ref[k] = v;
      }
      ASSERT_EQ(OAHash_get_size(t), ref.size());
      // The empty slots are what ends a search for a missing key. Deleted markers count as used
      // here.
      ASSERT_LT(t->fill * 3, 2 * (t->mask + 1));  // a third stays empty
    }
    for (uintptr_t k = 1; k <= (uintptr_t)range; ++k)
      ASSERT_EQ(OAHash_lookup(t, K(k)), ref.count(k) ? K(ref[k]) : nullptr);
    size_t seen = 0;
    OAHASH_FOREACH(t, it) {
      void *k, *v;
      OAHash_iter_values(t, it, &k, &v);
      // at() throws if the iteration yields a key the reference does not hold.
      ASSERT_EQ(ref.at((uintptr_t)k), (uintptr_t)v);
      seen++;
    }
    EXPECT_EQ(seen, ref.size());
    OAHash_destroy(t);
  }
}

TEST(OAHashDeathTest, AllOnesKeyIsRefused) {
  OAHash_ptr t = pointer_table();
  EXPECT_EXIT(OAHash_insert(t, (void*)~(uintptr_t)0, K(1)), testing::ExitedWithCode(4),
              "reached invalid code");
  // The refused insert ran in a child process, so this table is still intact and empty.
  OAHash_destroy(t);
}

TEST(LRUCache, EvictsTheLeastRecentlyUsed) {
  FreeLog log;
  LRUCache_ptr c = LRUCache_create(2, OAHash_pointer_eq_fun, OAHash_pointer_hash_fun, log_free, &log);
  EXPECT_FALSE(LRUCache_insert(c, K(1), K(10)));  // a
  EXPECT_FALSE(LRUCache_insert(c, K(2), K(20)));  // b
  EXPECT_EQ(LRUCache_lookup(c, K(1)), K(10));     // a becomes the newest
  EXPECT_FALSE(LRUCache_insert(c, K(3), K(30)));  // evicts b
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0], std::make_pair(K(2), K(20)));
  EXPECT_EQ(LRUCache_lookup(c, K(2)), nullptr);
  EXPECT_EQ(LRUCache_lookup(c, K(1)), K(10));
  // These two lookups also set the order: 1 is now the oldest and 3 the newest.
  EXPECT_EQ(LRUCache_lookup(c, K(3)), K(30));

  // Re-inserting a cached key hands over the old pair and makes it newest.
  EXPECT_TRUE(LRUCache_insert(c, K(1), K(11)));
  EXPECT_EQ(log.calls.back(), std::make_pair(K(1), K(10)));
  LRUCache_insert(c, K(4), K(40));  // evicts 3, the oldest now
  EXPECT_EQ(log.calls.back(), std::make_pair(K(3), K(30)));
  EXPECT_EQ(LRUCache_lookup(c, K(1)), K(11));

  EXPECT_TRUE(LRUCache_remove(c, K(4)));
  EXPECT_FALSE(LRUCache_remove(c, K(4)));
  EXPECT_EQ(log.calls.back(), std::make_pair(K(4), K(40)));
  // Removing 4 left a free place, so this insert evicts nothing; the next one finds the cache
  // full.
  LRUCache_insert(c, K(5), K(50));
  LRUCache_insert(c, K(6), K(60));  // evicts 1
  EXPECT_EQ(log.calls.back(), std::make_pair(K(1), K(11)));

  size_t n = 0;
  OAHASH_FOREACH(c, it) {
    void *k, *v;
    LRUCache_iter_values(c, it, &k, &v);
    // Only 5 and 6 are left, with 50 and 60; key 1, whose value 11 breaks the pattern, has been
    // evicted.
    EXPECT_EQ((uintptr_t)v, (uintptr_t)k * 10);
    n++;
  }
  EXPECT_EQ(n, 2u);
  size_t before = log.calls.size();
  LRUCache_clear(c);
  EXPECT_EQ(log.calls.size(), before + 2);
  EXPECT_EQ(OAHash_get_size(c), 0u);
  // The cache stays usable after a clear.
  LRUCache_insert(c, K(7), K(70));
  LRUCache_destroy(c);
  EXPECT_EQ(log.calls.back(), std::make_pair(K(7), K(70)));
}

// Against a simple reference model of recency order.
TEST(LRUCache, MatchesAReferenceModel) {
  std::mt19937 rng(7);
  const size_t cap = 16;
  LRUCache_ptr c = LRUCache_create(cap, OAHash_pointer_eq_fun, OAHash_pointer_hash_fun, nullptr, nullptr);
  std::vector<uintptr_t> order;  // oldest first
  std::unordered_map<uintptr_t, uintptr_t> vals;
  // Moves a key to the newest end. The key must be in the list, so callers check for it first.
  auto touch = [&](uintptr_t k) {
    order.erase(std::find(order.begin(), order.end(), k));
    order.push_back(k);
  };
  for (int step = 0; step < 5000; ++step) {
    // 40 possible keys against a capacity of 16 keep evictions frequent.
    uintptr_t k = 1 + rng() % 40;
    int op = rng() % 3;
    if (op == 0) {
      void* got = LRUCache_lookup(c, K(k));
      ASSERT_EQ(got, vals.count(k) ? K(vals[k]) : nullptr);
      if (vals.count(k)) touch(k);
    } else if (op == 1) {
      // Values start at 1, so a null lookup can only mean a missing key.
      uintptr_t v = 1 + rng() % 1000;
      bool had = vals.count(k) == 1;
      ASSERT_EQ(LRUCache_insert(c, K(k), K(v)), had);
      if (had) {
        touch(k);
      } else {
        // Only a new key can evict; replacing a cached one leaves the count unchanged.
        if (order.size() == cap) {
          vals.erase(order.front());
          order.erase(order.begin());
        }
        order.push_back(k);
      }
      vals[k] = v;
    } else {
      bool had = vals.count(k) == 1;
      ASSERT_EQ(LRUCache_remove(c, K(k)), had);
      if (had) {
        vals.erase(k);
        order.erase(std::find(order.begin(), order.end(), k));
      }
    }
    ASSERT_EQ(OAHash_get_size(c), vals.size());
  }
  LRUCache_destroy(c);
}
