// Chained hash tables, assoc maps and bijective maps.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/st.h"

namespace {
// Turns a small integer into a key or value. The tables compare and store the pointer value and
// these tests never dereference it.
void* K(uintptr_t n) { return (void*)n; }

std::vector<std::pair<uintptr_t, uintptr_t>> generated(st_table* t) {
  std::vector<std::pair<uintptr_t, uintptr_t>> out;
  st_generator* gen;
  void *k, *v;
  // The macro sets up gen and loops, so the push_back is the loop body. The vector keeps
  // generation order, which the order tests depend on.
  st_foreach_item(t, gen, &k, &v) out.push_back({(uintptr_t)k, (uintptr_t)v});
  return out;
}
}  // namespace

TEST(StTable, InsertReplaceLookupDelete) {
  st_table* t = st_init_table(st_ptrcmp, st_ptrhash);
  // Insertion returns 0 for a new key and 1 when it replaced the value of an existing one, in
  // which case the count stays the same.
  EXPECT_EQ(st_insert(t, K(8), K(1)), 0);
  EXPECT_EQ(st_insert(t, K(8), K(2)), 1);
  EXPECT_EQ(st_count(t), 1);
  void* v = nullptr;
  EXPECT_EQ(st_lookup(t, K(8), &v), 1);
  EXPECT_EQ(v, K(2));
  int iv = 0;
  EXPECT_EQ(st_lookup_int(t, K(8), &iv), 1);
  EXPECT_EQ(iv, 2);

  void* key = K(16);
  // Preset so that the failed delete can be shown to leave both key and value untouched.
  v = K(99);
  EXPECT_EQ(st_delete(t, &key, &v), 0);  // absent: nothing written
  EXPECT_EQ(key, K(16));
  EXPECT_EQ(v, K(99));

  // st_find_or_add returns 0 for a key it had to add and hands out the address of its value,
  // initially null. Writing through slot sets the value without a second lookup.
  void** slot = nullptr;
  EXPECT_EQ(st_find_or_add(t, K(16), &slot), 0);
  EXPECT_EQ(*slot, nullptr);
  *slot = K(5);
  EXPECT_EQ(st_find(t, K(16), &slot), 1);
  EXPECT_EQ(*slot, K(5));
  EXPECT_EQ(st_find(t, K(24), &slot), 0);
  // The failed st_find just before shows that 24 is absent, so adding it directly cannot create a
  // duplicate key.
  EXPECT_EQ(st_add_direct(t, K(24), K(7)), 1);

  key = K(8);
  EXPECT_EQ(st_delete(t, &key, &v), 1);
  EXPECT_EQ(v, K(2));
  key = K(16);
  EXPECT_EQ(st_delete_int(t, &key, &iv), 1);
  EXPECT_EQ(iv, 5);
  // Keys 8, 16 and 24 went in, 8 and 16 came out again.
  EXPECT_EQ(st_count(t), 1);
  st_free_table(t);
}

TEST(StTable, GrowthPoints) {
  // A fresh assoc holds 635 entries in 127 bins; the 636th grows it to 255.
  hash_ptr m = new_assoc();
  // 635 is 127 * 5, an average of five entries per bin. One more entry makes the table grow to 127
  // * 2 = 254, made odd as 255.
  for (uintptr_t i = 1; i <= 635; ++i) insert_assoc(m, K(i), K(i));
  EXPECT_EQ(m->num_bins, 127);
  insert_assoc(m, K(636), K(636));
  EXPECT_EQ(m->num_bins, 255);
  // Growing moves entries to other bins, so each key is looked up again, including those inserted
  // before the growth.
  for (uintptr_t i = 1; i <= 636; ++i) ASSERT_EQ(find_assoc(m, K(i)), K(i));
  free_assoc(m);

  // 0 bins becomes 1; the 6th entry grows it to 3 (2, made odd).
  st_table* t = st_init_table_with_params(st_numcmp, st_numhash, 0, 5, 2.0, 0);
  EXPECT_EQ(t->num_bins, 1);
  for (uintptr_t i = 1; i <= 5; ++i) st_insert(t, K(i), K(i));
  EXPECT_EQ(t->num_bins, 1);
  st_insert(t, K(6), K(6));
  EXPECT_EQ(t->num_bins, 3);
  st_free_table(t);

  st_table* d = st_init_table(st_ptrcmp, st_ptrhash);  // 11 -> 23 -> 47
  // 11 bins hold 11 * 5 = 55 entries, so the 56th triggers the first growth to 11 * 2 + 1 = 23.
  // The keys are multiples of 8 because st_ptrhash drops the low three bits.
  for (uintptr_t i = 1; i <= 56; ++i) st_insert(d, K(i * 8), nullptr);
  EXPECT_EQ(d->num_bins, 23);
  st_free_table(d);

  // A grow factor of 1 keeps the bin count (11 stays 11, being odd); a
  // negative one keeps a single bin. Every entry is still found.
  for (double factor : {1.0, -1.0}) {
    // A density of 1 makes the table reach its limit early, at 11 entries, so growth is attempted
    // many times over 40 inserts. The chains must take the rest without losing entries.
    st_table* f = st_init_table_with_params(st_numcmp, st_numhash, 11, 1, factor, 0);
    for (uintptr_t i = 1; i <= 40; ++i) ASSERT_EQ(st_insert(f, K(i), K(i)), 0);
    EXPECT_EQ(f->num_bins, factor > 0 ? 11 : 1);
    EXPECT_EQ(f->num_entries, 40);
    for (uintptr_t i = 1; i <= 40; ++i) ASSERT_EQ(find_assoc(f, K(i)), K(i));
    st_free_table(f);
  }
}

TEST(StTable, ForeachStopsAndDeletes) {
  hash_ptr m = new_assoc();
  // The values are twice the key and so never null, which lets a null from find_assoc mean that
  // the key is gone.
  for (uintptr_t i = 1; i <= 50; ++i) insert_assoc(m, K(i), K(i * 2));
  int visits = 0;
  EXPECT_EQ(st_foreach(
                m,
                [](void*, void*, void* arg) {
                  return ++*(int*)arg == 3 ? ST_STOP : ST_CONTINUE;
                },
                &visits),
            0);
  // The counter is incremented before the comparison, so the third call answers ST_STOP. The walk
  // then returns 0, whereas one that reaches the end returns 1.
  EXPECT_EQ(visits, 3);
  // Delete the odd keys while iterating; the even ones stay.
  EXPECT_EQ(st_foreach(
                m, [](void* k, void*, void*) { return (uintptr_t)k % 2 ? ST_DELETE : ST_CONTINUE; },
                nullptr),
            1);
  EXPECT_EQ(st_count(m), 25);
  for (uintptr_t i = 1; i <= 50; ++i) EXPECT_EQ(find_assoc(m, K(i)), i % 2 ? nullptr : K(i * 2));
  // Clearing empties the table but keeps it valid, so it can still be counted and walked before it
  // is freed.
  clear_assoc(m);
  EXPECT_EQ(st_count(m), 0);
  EXPECT_TRUE(generated(m).empty());
  free_assoc(m);
}

TEST(StTable, GenerationOrderAndCopy) {
  // Bin order, each chain from its head (the newest entry of the bin first).
  st_table* t = st_init_table_with_params(st_numcmp, st_numhash, 3, 100, 2.0, 0);
  // The bin is the key modulo 3: 3 lands in bin 0, then 1, 4 and 7 in bin 1, and 2 in bin 2. New
  // entries go to the head, so bin 1 reads 7, 4, 1. The density of 100 prevents growth.
  for (uintptr_t k : {1, 4, 2, 7, 3}) st_insert(t, K(k), K(k * 10));
  using V = std::vector<std::pair<uintptr_t, uintptr_t>>;
  EXPECT_EQ(generated(t), (V{{3, 30}, {7, 70}, {4, 40}, {1, 10}, {2, 20}}));
  // The chain 7, 4, 1 is read from its head and each entry is pushed at the head of the new chain,
  // which leaves 1, 4, 7.
  st_table* c = st_copy(t);  // each chain reversed
  EXPECT_EQ(generated(c), (V{{3, 30}, {1, 10}, {4, 40}, {7, 70}, {2, 20}}));
  st_free_table(c);
  st_generator* gen = st_init_gen(t);
  void* k;
  int iv;
  int n = 0;
  while (st_gen_int(gen, &k, &iv)) {
    EXPECT_EQ((uintptr_t)iv, (uintptr_t)k * 10);
    n++;
  }
  EXPECT_EQ(n, 5);
  // An exhausted generator keeps answering 0 when asked again, and the value output may be null.
  EXPECT_EQ(st_gen(gen, &k, nullptr), 0);
  st_free_gen(gen);
  st_free_table(t);
}

TEST(StTable, ReorderFlagMovesFoundEntriesToTheFront) {
  // A single bin puts all entries into one chain, so its order is fully visible. The last argument
  // of 1 turns reordering on.
  st_table* t = st_init_table_with_params(st_numcmp, st_numhash, 1, 100, 2.0, 1);
  for (uintptr_t k : {1, 2, 3}) st_insert(t, K(k), K(k));
  using V = std::vector<std::pair<uintptr_t, uintptr_t>>;
  EXPECT_EQ(generated(t), (V{{3, 3}, {2, 2}, {1, 1}}));
  // The hit moves 1 from the tail to the head while 3 and 2 keep their relative order. A null
  // value output makes this a pure membership test.
  EXPECT_EQ(st_lookup(t, K(1), nullptr), 1);
  EXPECT_EQ(generated(t), (V{{1, 1}, {3, 3}, {2, 2}}));
  // Replacing a value counts as finding the entry, so 2 moves to the head as well.
  EXPECT_EQ(st_insert(t, K(2), K(20)), 1);
  EXPECT_EQ(generated(t), (V{{2, 20}, {1, 1}, {3, 3}}));
  void* key = K(3);
  EXPECT_EQ(st_delete(t, &key, nullptr), 1);
  EXPECT_EQ(generated(t), (V{{2, 20}, {1, 1}}));
  st_free_table(t);
}

TEST(StTable, HashFunctions) {
  EXPECT_EQ(st_strhash("", 7), 0);
  // The hash multiplies by 997 and adds the next character: 97 * 997 + 98 = 96807, which is below
  // the modulus and so unchanged.
  EXPECT_EQ(st_strhash("ab", 1000003), (97 * 997 + 98) % 1000003);
  EXPECT_EQ(assoc_string_key_hash_fun("", 13), 0);
  // The pointer is divided by 8 first, 80 / 8 = 10, and 10 % 7 gives bin 3.
  EXPECT_EQ(st_ptrhash(K(80), 7), 10 % 7);
  // A negative key must not give a negative bin: -9 yields 9 % 4 = 1.
  EXPECT_EQ(st_numhash((void*)(intptr_t)-9, 4), 1);
  // Here the low bits are not dropped: 130 % 127 = 3.
  EXPECT_EQ(assoc_hash_fun(K(130), 127), 3);
  for (int n : {1, 2, 127, 1021})
    for (const char* s : {"a", "zz", "\xff\xfe", "longer text key"}) {
      // The text with bytes 0xff and 0xfe matters where char is signed, since its characters are
      // then negative and the bin index must still lie in 0 to n - 1.
      int h = assoc_string_key_hash_fun(s, n);
      EXPECT_TRUE(h >= 0 && h < n);
      h = st_strhash(s, n);
      EXPECT_TRUE(h >= 0 && h < n);
    }
}

TEST(Assoc, ValuesKeysAndCopies) {
  hash_ptr m = new_assoc();
  insert_assoc(m, K(1), nullptr);
  // find_assoc returns null both for a stored null and for an absent key. st_lookup tells the two
  // apart by its return value.
  EXPECT_EQ(find_assoc(m, K(1)), nullptr);
  EXPECT_EQ(st_lookup(m, K(1), nullptr), 1);  // present, unlike an absent key
  EXPECT_EQ(st_lookup(m, K(2), nullptr), 0);
  insert_assoc(m, K(2), K(20));
  EXPECT_EQ(remove_assoc(m, K(2)), K(20));
  EXPECT_EQ(remove_assoc(m, K(2)), nullptr);

  insert_assoc(m, K(3), K(30));
  // The callback gets the new table as its third argument and decides what enters it. Key 1 has a
  // null value and is skipped, so one entry arrives, with 30 turned into 31.
  hash_ptr deep = assoc_deep_copy(m, [](void* k, void* v, void* copy) {
    if (v != nullptr) insert_assoc((hash_ptr)copy, k, (void*)((uintptr_t)v + 1));
    return ST_CONTINUE;
  });
  EXPECT_EQ(deep->num_bins, m->num_bins);
  EXPECT_EQ(st_count(deep), 1);
  EXPECT_EQ(find_assoc(deep, K(3)), K(31));
  hash_ptr copy = copy_assoc(m);
  // The plain copy keeps the entry with the null value, so it holds both 1 and 3.
  EXPECT_EQ(st_count(copy), 2);
  free_assoc(copy);
  free_assoc(deep);

  int freed = 0;
  // The callback runs for keys 1 and 3 and is the place to release their contents. It answers
  // ST_DELETE so that the entries leave the table.
  clear_assoc_and_free_entries_arg(
      m,
      [](void*, void*, void* arg) {
        ++*(int*)arg;
        return ST_DELETE;
      },
      &freed);
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(st_count(m), 0);
  free_assoc(m);
}

TEST(Assoc, StringAndTupleKeys) {
  hash_ptr m = new_assoc_string_key();
  // Two buffers with the same text at different addresses. A table keyed by pointer would see two
  // keys, this one must see one.
  std::string a = "same", b = "same";
  insert_assoc(m, a.data(), K(1));
  EXPECT_EQ(find_assoc(m, b.c_str()), K(1));
  EXPECT_EQ(insert_assoc(m, b.data(), K(2)), 1);
  EXPECT_EQ(st_count(m), 1);
  free_assoc(m);

  hash_ptr pm = new_assoc_with_params(Pair_compare, Pair_hash);
  Pair_ptr p1 = Pair_create(K(1), K(2));
  // The key is frozen before use because its hash comes from its two members. A later change would
  // leave it in a bin where lookups no longer search.
  Pair_freeze(p1);
  insert_assoc(pm, p1, K(12));
  // A pair on the stack finds the entry by its contents alone. Once its second member becomes 3,
  // the same object is a different key.
  Pair_TAG probe;
  Pair_init(&probe, K(1), K(2));
  EXPECT_EQ(find_assoc(pm, &probe), K(12));
  Pair_set_second(&probe, K(3));
  EXPECT_EQ(find_assoc(pm, &probe), nullptr);
  // The table does not own its keys, so the pair is destroyed separately, after the table that
  // refers to it.
  free_assoc(pm);
  Pair_destroy(p1);
}

// Random operations on a pointer-keyed assoc against std::map.
TEST(Assoc, MatchesAReferenceMap) {
  // The fixed seed makes each run perform the same sequence of operations.
  std::mt19937 rng(99);
  // Starts with very few bins, so the table has to grow repeatedly while removals are mixed in.
  hash_ptr m = new_assoc_with_size(3);
  std::map<uintptr_t, uintptr_t> ref;
  for (int step = 0; step < 20000; ++step) {
    // Keys and values start at 1, so a zero or null result can only mean that the entry is absent.
    uintptr_t k = 1 + rng() % 2000;
    if (rng() % 4 == 0) {
      void* v = remove_assoc(m, K(k));
      // The reference is read before the erase below, and ref[k] is evaluated just for keys that
      // exist, since operator[] would otherwise insert them.
      ASSERT_EQ((uintptr_t)v, ref.count(k) ? ref[k] : 0);
      ref.erase(k);
    } else {
      uintptr_t v = 1 + rng() % 100000;
      ASSERT_EQ(insert_assoc(m, K(k), K(v)), ref.count(k) ? 1 : 0);
      ref[k] = v;
    }
  }
  ASSERT_EQ((size_t)st_count(m), ref.size());
  std::map<uintptr_t, uintptr_t> seen;
  // A map drops the generation order and makes the contents comparable. It would also hide a key
  // stored twice, which the size check above catches.
  for (auto [k, v] : generated(m)) seen[k] = v;
  EXPECT_EQ(seen, ref);
  free_assoc(m);
}

TEST(BiMap, BothDirectionsAndInsertionOrder) {
  BiMap_ptr b = BiMap_create();
  EXPECT_TRUE(BiMap_is_empty(b));
  EXPECT_EQ(BiMap_get(b, K(1)), nullptr);  // a miss is looked up...
  BiMap_put(b, K(1), K(101));              // ...and does not hide a later put
  EXPECT_EQ(BiMap_get(b, K(1)), K(101));
  // A miss on one side must not make NULL look like a member on the other.
  EXPECT_EQ(BiMap_inverse_get(b, K(555)), nullptr);
  EXPECT_EQ(BiMap_get(b, nullptr), nullptr);
  const uintptr_t ds[] = {5, 3, 9, 7};
  for (uintptr_t d : ds) BiMap_put(b, K(d), K(100 + d));
  // The pair put before the loop plus the four from ds.
  EXPECT_EQ(BiMap_size(b), 5u);
  for (uintptr_t d : {1, 5, 3, 9, 7}) {
    EXPECT_EQ(BiMap_get(b, K(d)), K(100 + d));
    EXPECT_EQ(BiMap_inverse_get(b, K(100 + d)), K(d));
    EXPECT_TRUE(BiMap_domain_contains(b, K(d)));
    EXPECT_TRUE(BiMap_codomain_contains(b, K(100 + d)));
    EXPECT_FALSE(BiMap_domain_contains(b, K(100 + d)));
  }
  std::vector<uintptr_t> order;
  BiMapIter it;
  BI_MAP_FOREACH(b, it) {
    uintptr_t d = (uintptr_t)BiMap_iter_get_domain_element(b, &it);
    EXPECT_EQ((uintptr_t)BiMap_iter_get_codomain_element(b, &it), 100 + d);
    order.push_back(d);
  }
  // 1 was put first, then the elements of ds in their order. The iteration follows insertion,
  // neither key order nor hash order.
  EXPECT_EQ(order, (std::vector<uintptr_t>{1, 5, 3, 9, 7}));
  EXPECT_EQ(NodeList_get_length(BiMap_domain(b)), 5);
  // The map is backed by two hash tables, one per direction, and both must hold the pair 3 and
  // 103.
  EXPECT_EQ(find_assoc(BiMap_inverse_map(b), K(103)), K(3));
  EXPECT_EQ(find_assoc(BiMap_map(b), K(3)), K(103));

  // 7 and 107 were the last pair put, so the two lookups after the clear would expose a remembered
  // pair that survived it.
  BiMap_clear(b);
  EXPECT_TRUE(BiMap_is_empty(b));
  EXPECT_EQ(BiMap_get(b, K(7)), nullptr);  // the remembered pair is forgotten too
  EXPECT_EQ(BiMap_inverse_get(b, K(107)), nullptr);
  BiMap_destroy(b);
}
