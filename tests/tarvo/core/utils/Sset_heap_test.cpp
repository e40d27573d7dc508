// Ordered set (AVL tree with parent links) and the max-heap.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "tarvo/core/utils/Sset.h"
#include "tarvo/core/utils/heap.h"

namespace {
// Packs a small integer into the pointer-sized key or element; no memory stands behind it.
Sset_key K(intptr_t n) { return (Sset_key)n; }
// Takes the low 32 bits and extends their sign, so K(-1) reads back as -1. Keys outside the 32-bit
// range would not survive this.
intptr_t key_of(Ssiter it) { return (intptr_t)(int32_t)(uintptr_t)Ssiter_key(it); }

std::vector<intptr_t> keys_forward(Sset_ptr s) {
  std::vector<intptr_t> out;
  SSET_FOREACH(s, it) out.push_back(key_of(it));
  return out;
}
std::vector<intptr_t> keys_backward(Sset_ptr s) {
  std::vector<intptr_t> out;
  // Stepping back from the first element gives an invalid iterator, which ends the loop.
  for (Ssiter it = Sset_last(s); Ssiter_is_valid(it); it = Ssiter_prev(it)) out.push_back(key_of(it));
  return out;
}
// Reverse order of unsigned words, to show the comparison is used.
int reverse_cmp(Sset_key a, Sset_key b) {
  uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
  // Returns -1 when x is the greater one, so greater words come first. Equal words give 0.
  return x > y ? -1 : x < y;
}
// Adds arg to the element, so a mapped copy can be told from a plain one.
void* tag_copy(void* e, void* arg) { return (void*)((uintptr_t)e + (uintptr_t)arg); }
}  // namespace

TEST(Sset, InsertFindAndNeighbours) {
  Sset_ptr s = Sset_create();
  EXPECT_TRUE(Sset_is_empty(s));
  EXPECT_FALSE(Ssiter_is_valid(Sset_first(s)));
  EXPECT_FALSE(Ssiter_is_valid(Sset_find_le(s, K(1))));
  EXPECT_TRUE(Sset_insert(s, K(20), K(2)));
  EXPECT_TRUE(Sset_insert(s, K(10), K(1)));
  EXPECT_TRUE(Sset_insert(s, K(30), K(3)));
  // A key that is present is refused and its element stays: the lookup below still finds 2, not
  // 99.
  EXPECT_FALSE(Sset_insert(s, K(20), K(99)));
  EXPECT_EQ(Sset_get_size(s), 3u);
  EXPECT_EQ(Ssiter_element(Sset_find(s, K(20))), K(2));
  EXPECT_FALSE(Ssiter_is_valid(Sset_find(s, K(25))));

  // Each case gives a key and its expected neighbours, with -1 for none. 25 lies between 20 and
  // 30, 5 lies below all keys, and a present key is its own neighbour on both sides.
  struct { intptr_t key; intptr_t le; intptr_t ge; } cases[] = {
      {25, 20, 30}, {5, -1, 10}, {35, 30, -1}, {20, 20, 20}, {10, 10, 10}, {30, 30, 30}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.key);
    Ssiter le = Sset_find_le(s, K(c.key)), ge = Sset_find_ge(s, K(c.key));
    EXPECT_EQ(Ssiter_is_valid(le) ? key_of(le) : -1, c.le);
    EXPECT_EQ(Ssiter_is_valid(ge) ? key_of(ge) : -1, c.ge);
  }

  bool found = true;
  // A missing key is inserted with a null element, and the iterator lets the caller fill it in
  // without a second search.
  Ssiter it = Sset_find_insert(s, K(15), &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(Ssiter_element(it), nullptr);
  Ssiter_set_element(it, K(5));
  EXPECT_EQ(Sset_find_insert(s, K(15), &found), it);
  EXPECT_TRUE(found);
  EXPECT_EQ(Sset_delete(s, K(15), &found), K(5));
  EXPECT_TRUE(found);
  // A null result alone could also mean a stored null element; found tells the two apart.
  EXPECT_EQ(Sset_delete(s, K(15), &found), nullptr);
  EXPECT_FALSE(found);
  EXPECT_EQ(Sset_get_size(s), 3u);
  Sset_destroy(s);
}

TEST(Sset, KeyOrders) {
  // Default order: signed 32-bit integers of the low word bits.
  Sset_ptr s = Sset_create();
  for (intptr_t k : {0, -1, 5, INT32_MIN, INT32_MAX}) Sset_insert(s, K(k), nullptr);
  // The negative keys come first, so the words are compared as signed numbers. As unsigned words
  // -1 would sort after 5.
  EXPECT_EQ(keys_forward(s), (std::vector<intptr_t>{INT32_MIN, -1, 0, 5, INT32_MAX}));
  EXPECT_EQ(keys_backward(s), (std::vector<intptr_t>{INT32_MAX, 5, 0, -1, INT32_MIN}));
  Sset_destroy(s);

  s = Sset_create_with_param(reverse_cmp);
  for (intptr_t k : {1, 3, 2}) Sset_insert(s, K(k), nullptr);
  EXPECT_EQ(keys_forward(s), (std::vector<intptr_t>{3, 2, 1}));
  // The order here is 3, 2, 1, so 0 would come after them all, and the last key before it is 1.
  EXPECT_EQ(key_of(Sset_find_le(s, K(0))), 1);  // "not above" in the set's order
  Sset_destroy(s);
}

TEST(Sset, StaysBalancedUnderSequentialAndRandomUpdates) {
  Sset_ptr s = Sset_create();
  // Ascending keys are the worst case for a search tree without balancing, which would become a
  // chain of 1000 nodes.
  for (intptr_t k = 1; k <= 1000; ++k) Sset_insert(s, K(k), K(k));
  EXPECT_TRUE(Sset_check_invariants(s));
  EXPECT_EQ(Sset_get_size(s), 1000u);
  for (intptr_t k = 1; k <= 1000; ++k) {
    bool found;
    ASSERT_EQ(Sset_delete(s, K(k), &found), K(k));
    ASSERT_TRUE(found);
    // The full check runs only at 97, 194 and so on up to 970, ten times in all, to keep the loop
    // quick.
    if (k % 97 == 0) {
      ASSERT_TRUE(Sset_check_invariants(s));
    }
  }
  EXPECT_TRUE(Sset_is_empty(s));
  EXPECT_FALSE(Ssiter_is_valid(Sset_first(s)));

  // Random inserts and deletes against std::map, covering every deletion
  // shape (successor deep in the right subtree, right child, leaf).
  std::mt19937 rng(7);
  std::map<intptr_t, intptr_t> model;
  for (int step = 0; step < 20000; ++step) {
    // Keys run from -200 to 199, so 20000 steps hit present and absent keys often. The cast comes
    // before the subtraction, which would otherwise wrap around as unsigned.
    intptr_t k = (intptr_t)(rng() % 400) - 200;
    // About two steps in three insert; the others are split between deletion by key and deletion
    // by iterator.
    if (rng() % 3 != 0) {
      // emplace keeps the old value when the key exists, just as the set does, so the elements
      // stay comparable.
      bool fresh = model.emplace(k, step).second;
      ASSERT_EQ(Sset_insert(s, K(k), K(step)), fresh);
    } else if (rng() % 2 == 0) {
      bool found;
      void* e = Sset_delete(s, K(k), &found);
      auto m = model.find(k);
      ASSERT_EQ(found, m != model.end());
      if (found) {
        ASSERT_EQ(e, K(m->second));
        model.erase(m);
      }
    } else if (Ssiter it = Sset_find_ge(s, K(k)); Ssiter_is_valid(it)) {
      // lower_bound finds the first key not below k, the same neighbour as Sset_find_ge.
      auto m = model.lower_bound(k);
      ASSERT_EQ(key_of(it), m->first);
      Sset_delete_iter(s, it);
      // The model must lose the same key, or the two would drift apart in later steps.
      model.erase(m);
    }
    if (step % 1000 == 0) {
      ASSERT_TRUE(Sset_check_invariants(s));
    }
  }
  ASSERT_TRUE(Sset_check_invariants(s));
  std::vector<intptr_t> expect;
  for (auto& [k, v] : model) expect.push_back(k);
  EXPECT_EQ(keys_forward(s), expect);
  EXPECT_EQ(Sset_get_size(s), model.size());

  // Copies keep the shape and the keys; the function maps the elements.
  Sset_ptr shared = Sset_copy_func(s, nullptr, nullptr);
  // Without a function the elements are taken over as they are; with tag_copy each becomes its old
  // value plus 1000000.
  Sset_ptr mapped = Sset_copy_func(s, tag_copy, (void*)1000000);
  EXPECT_TRUE(Sset_check_invariants(mapped));
  EXPECT_EQ(keys_forward(mapped), expect);
  Ssiter a = Sset_first(s), b = Sset_first(shared), c = Sset_first(mapped);
  EXPECT_EQ(Ssiter_element(b), Ssiter_element(a));
  EXPECT_EQ((uintptr_t)Ssiter_element(c), (uintptr_t)Ssiter_element(a) + 1000000);
  // Each copy has its own nodes, so all three sets are destroyed separately.
  Sset_destroy(shared);
  Sset_destroy(mapped);
  Sset_destroy(s);
}

TEST(Heap, GrowsAndYieldsGreatestFirst) {
  heap h = heap_create();
  EXPECT_TRUE(heap_isempty(h));
  EXPECT_EQ(heap_capacity(h), 31);
  // The 32nd item exceeds the capacity of 31, which then grows to 2 * 31 + 1 = 63.
  for (int i = 0; i < 32; ++i) heap_add(h, (void*)(uintptr_t)(i + 1), (float)(i % 5));
  EXPECT_EQ(heap_capacity(h), 63);
  float last = 1e9f;
  int n = 0;
  while (!heap_isempty(h)) {
    uintptr_t d = (uintptr_t)heap_getmax(h);
    // Recovers the key from the data: item 8 was added with i = 7 and key 2, and (8 - 1) % 5 is 2
    // again.
    float k = (float)((d - 1) % 5);
    EXPECT_LE(k, last);
    last = k;
    ++n;
  }
  EXPECT_EQ(n, 32);

  struct { float key; uintptr_t data; } items[] = {{1.0f, 1}, {3.0f, 2}, {2.0f, 3}, {3.0f, 4}};
  for (auto& it : items) heap_add(h, (void*)it.data, it.key);
  uintptr_t first = (uintptr_t)heap_getmax(h), second = (uintptr_t)heap_getmax(h);
  // The order among equal keys is left open. Of the data 1 to 4, only 2 and 4 are two different
  // numbers with the sum 6.
  EXPECT_EQ(first + second, 6u);  // the two 3.0 items, 2 and 4
  EXPECT_NE(first, second);
  EXPECT_EQ((uintptr_t)heap_getmax(h), 3u);
  EXPECT_EQ((uintptr_t)heap_getmax(h), 1u);
  EXPECT_TRUE(heap_isempty(h));
  heap_destroy(h);
}
