// Growable arrays, AVL tables and tuples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/Triple.h"
#include "tarvo/core/utils/Tuple5.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/avl.h"
#include "tarvo/core/utils/utils.h"

namespace {
char* K(uintptr_t n) { return (char*)n; }

int int_cmp(const void* a, const void* b) {
  return *(const int*)a - *(const int*)b;
}

std::vector<int> contents(array_t* a) {
  std::vector<int> v;
  for (int i = 0; i < array_count(a); ++i) v.push_back(array_get<int>(a, i));
  return v;
}

// Checks the AVL shape: heights right, balanced, in order. Returns the height.
int check_avl(const avl_node* n, avl_compare_fun cmp, std::vector<uintptr_t>* keys) {
  if (n == nullptr) return -1;
  int hl = check_avl(n->left, cmp, keys);
  keys->push_back((uintptr_t)n->key);
  int hr = check_avl(n->right, cmp, keys);
  EXPECT_LE(std::abs(hl - hr), 1);
  EXPECT_EQ(n->height, std::max(hl, hr) + 1);
  return n->height;
}

std::vector<uintptr_t> in_order(avl_table* t) {
  std::vector<uintptr_t> keys;
  check_avl(t->root, t->compar, &keys);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ((int)keys.size(), avl_count(t));
  return keys;
}
}  // namespace

TEST(Array, AllocGrowAndZeroedGaps) {
  array_t* a = array_alloc(int, 0);
  EXPECT_EQ(a->n_size, 3);
  array_put<int>(a, 10, 7);
  EXPECT_EQ(a->n_size, 11);
  EXPECT_EQ(array_count(a), 11);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(array_get<int>(a, i), 0);
  EXPECT_EQ(array_fetch(int, a, 10), 7);
  array_insert_last(int, a, 8);  // 12 > 11: doubles to 22
  EXPECT_EQ(a->n_size, 22);
  EXPECT_EQ(array_resize(a, 30), 1);  // 30 < 44: doubles
  EXPECT_EQ(a->n_size, 44);
  EXPECT_EQ(array_resize(a, 100), 1);
  EXPECT_EQ(a->n_size, 100);
  EXPECT_EQ(array_get<int>(a, 11), 8);

  array_t* d = array_dup(a);
  EXPECT_EQ(d->n_size, array_count(a));
  EXPECT_EQ(contents(d), contents(a));
  int* data = array_data(int, a);
  EXPECT_EQ(data[10], 7);
  free(data);
  array_free(d);
  array_free(a);
  array_free(nullptr);
}

TEST(Array, AppendJoinSortUniq) {
  array_t* a = array_alloc(int, 2);
  array_t* b = array_alloc(int, 2);
  for (int x : {3, 1, 3}) array_push(a, x);
  for (int x : {2, 2, 5, 1}) array_push(b, x);
  array_t* j = array_join(a, b);
  EXPECT_EQ(j->n_size, 7);
  EXPECT_EQ(contents(j), (std::vector<int>{3, 1, 3, 2, 2, 5, 1}));
  EXPECT_EQ(array_append(a, b), 1);
  EXPECT_EQ(contents(a), contents(j));
  array_sort(a, int_cmp);
  EXPECT_EQ(contents(a), (std::vector<int>{1, 1, 2, 2, 3, 3, 5}));
  array_free(a);
  array_free(b);
  array_free(j);

  // Runs keep their last member; each dropped one goes to the free function.
  static std::vector<int> freed;
  freed.clear();
  array_t* u = array_alloc(int, 0);
  for (int x : {1, 1, 2, 2, 2, 3}) array_push(u, x);
  array_uniq(u, int_cmp, [](void* p) { freed.push_back(*(int*)p); });
  EXPECT_EQ(contents(u), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(freed, (std::vector<int>{1, 2, 2}));
  array_free(u);
}

#if defined(__SANITIZE_ADDRESS__)
#define ARRAY_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARRAY_TEST_ASAN 1
#endif
#endif

TEST(Array, FailedGrowthDropsOnlyThatWrite) {
#ifdef ARRAY_TEST_ASAN
  // ctest sets the option; a direct run of the binary may not have it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  if (asan == nullptr || std::strstr(asan, "allocator_may_return_null=1") == nullptr)
    GTEST_SKIP() << "under AddressSanitizer this needs ASAN_OPTIONS=allocator_may_return_null=1";
#endif
  struct Page {
    char bytes[4096];
  };
  static Page page;
  page.bytes[0] = 'x';
  MMoutOfMemoryHook saved = MMoutOfMemory;
  MMoutOfMemory = [](size_t) {};  // let the failure come back to the array
  array_t* a = array_alloc(Page, 1);
  array_put<Page>(a, 1 << 28, page);  // about a terabyte: the growth fails
  MMoutOfMemory = saved;
  EXPECT_EQ(a->resize_status, ARRAY_OUT_OF_MEM);
  EXPECT_EQ(array_count(a), 0);
  EXPECT_EQ(a->n_size, 3);
  array_put<Page>(a, 0, page);  // fits: stored
  EXPECT_EQ(array_count(a), 1);
  EXPECT_EQ(array_get<Page>(a, 0).bytes[0], 'x');
  array_free(a);
}

// The misuse messages go to stdout; death tests match stderr, so the child
// sends its stdout there first.
#define EXPECT_ARRAY_ABORT(stmt, regex) \
  EXPECT_EXIT({ dup2(2, 1); stmt; }, testing::ExitedWithCode(4), regex)

TEST(ArrayDeathTest, MisuseEndsTheProgram) {
  array_t* a = array_alloc(int, 4);
  array_push(a, 1);
  EXPECT_ARRAY_ABORT(array_get<int>(a, 1), "fetch index 1 not in \\[0,0\\]");
  EXPECT_ARRAY_ABORT(array_get<int>(a, -1), "fetch index -1 not in \\[0,0\\]");
  EXPECT_ARRAY_ABORT(array_push<long>(a, 5L), "object size mismatch");
  EXPECT_ARRAY_ABORT(array_put<int>(a, -2, 5), "insert of -2");
  array_t* c = array_alloc(char, 4);
  EXPECT_ARRAY_ABORT(array_append(a, c), "append undefined");
  EXPECT_ARRAY_ABORT(array_join(a, c), "join not defined");
  a->index = 0;  // as if a write were in progress
  EXPECT_ARRAY_ABORT(array_free(a), "nested insert, append, or free");
  a->index = -4;
  array_free(a);
  array_free(c);
}

TEST(Avl, DuplicatesFindOrAddAndOrder) {
  avl_table* t = avl_init_table(avl_numcmp);
  EXPECT_EQ(avl_first(t, nullptr, nullptr), 0);
  EXPECT_EQ(avl_insert(t, K(5), K(50)), 0);
  EXPECT_EQ(avl_insert(t, K(5), K(51)), 1);  // both entries kept
  EXPECT_EQ(avl_count(t), 2);
  char* v = nullptr;
  EXPECT_EQ(avl_lookup(t, K(5), &v), 1);
  EXPECT_TRUE(v == K(50) || v == K(51));

  char** slot = nullptr;
  EXPECT_EQ(avl_find_or_add(t, K(3), &slot), 0);
  EXPECT_EQ(*slot, nullptr);
  *slot = K(30);
  EXPECT_EQ(avl_find_or_add(t, K(3), &slot), 1);
  EXPECT_EQ(*slot, K(30));
  avl_insert(t, K(9), K(90));

  char* key = K(5);
  EXPECT_EQ(avl_delete(t, &key, &v), 1);
  EXPECT_EQ(avl_count(t), 3);
  EXPECT_EQ(avl_lookup(t, K(5), nullptr), 1);  // one left
  key = K(5);
  EXPECT_EQ(avl_delete(t, &key, nullptr), 1);
  key = K(5);
  EXPECT_EQ(avl_delete(t, &key, nullptr), 0);

  char *k1, *k2;
  EXPECT_EQ(avl_first(t, &k1, nullptr), 1);
  EXPECT_EQ(avl_last(t, &k2, &v), 1);
  EXPECT_EQ(k1, K(3));
  EXPECT_EQ(k2, K(9));
  EXPECT_EQ(v, K(90));

  static std::vector<uintptr_t> seen;
  seen.clear();
  avl_foreach(t, [](char* k, char*) { seen.push_back((uintptr_t)k); }, AVL_BACKWARD);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{9, 3}));
  avl_cursor* gen;
  char* k;
  seen.clear();
  avl_foreach_item(t, gen, AVL_FORWARD, &k, nullptr) seen.push_back((uintptr_t)k);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{3, 9}));
  EXPECT_EQ(t->modified, 0);
  avl_free_table(t, nullptr, nullptr);
}

// Random insertions and deletions (including nodes with two children) keep
// the AVL balance, the heights and the in-order sequence.
TEST(Avl, RandomOperationsKeepBalanceAndOrder) {
  std::mt19937 rng(42);
  avl_table* t = avl_init_table(avl_numcmp);
  std::multiset<uintptr_t> ref;
  for (int step = 0; step < 4000; ++step) {
    uintptr_t k = 1 + rng() % 300;
    if (rng() % 3 == 0) {
      char* key = K(k);
      ASSERT_EQ(avl_delete(t, &key, nullptr), ref.count(k) ? 1 : 0);
      if (ref.count(k)) {
        EXPECT_EQ(key, K(k));
        ref.erase(ref.find(k));
      }
    } else {
      ASSERT_EQ(avl_insert(t, K(k), K(k)), ref.count(k) ? 1 : 0);
      ref.insert(k);
    }
    if (step % 100 == 0) {
      ASSERT_EQ(in_order(t), std::vector<uintptr_t>(ref.begin(), ref.end()));
    }
  }
  EXPECT_EQ(in_order(t), std::vector<uintptr_t>(ref.begin(), ref.end()));
  static int freed;
  freed = 0;
  avl_free_table(t, nullptr, [](char*) { freed++; });
  EXPECT_EQ(freed, (int)ref.size());
}

TEST(Avl, StringKeysWithStrcmp) {
  avl_table* t = avl_init_table(strcmp);
  for (const char* s : {"source", "alias", "help", "quit", "echo"}) avl_insert(t, (char*)s, nullptr);
  std::vector<std::string> names;
  avl_cursor* gen;
  char* k;
  avl_foreach_item(t, gen, AVL_BACKWARD, &k, nullptr) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"source", "quit", "help", "echo", "alias"}));
  EXPECT_EQ(avl_lookup(t, "help", nullptr), 1);
  avl_free_table(t, nullptr, nullptr);
}

TEST(Tuples, CompareHashAndAccessors) {
  Pair_ptr a = Pair_create((void*)1, (void*)2);
  Pair_ptr b = Pair_create((void*)1, (void*)2);
  Pair_ptr c = Pair_create((void*)1, (void*)3);
  EXPECT_EQ(Pair_compare(a, b), 0);
  EXPECT_NE(Pair_compare(a, c), 0);
  EXPECT_EQ(Pair_hash(a, 1000), (1 + 2 * 2 + 31) % 1000);
  Pair_TAG zero;
  Pair_init(&zero, nullptr, nullptr);
  EXPECT_EQ(Pair_hash(&zero, 7), 31 % 7);
  EXPECT_FALSE(Pair_is_freezed(a));
  Pair_freeze(a);
  EXPECT_TRUE(Pair_is_freezed(a));
  Pair_set_values(c, (void*)4, (void*)5);
  EXPECT_EQ(Pair_get_first(c), (void*)4);
  EXPECT_EQ(Pair_get_second(c), (void*)5);

  Triple_ptr t1 = Triple_create((void*)1, (void*)2, (void*)3);
  Triple_TAG t2;
  Triple_init(&t2, (void*)1, (void*)2, (void*)3);
  EXPECT_EQ(Triple_compare(t1, &t2), 0);
  Triple_set_third(&t2, (void*)4);
  EXPECT_NE(Triple_compare(t1, &t2), 0);
  EXPECT_EQ(Triple_hash(t1, 1000), (1 + 4 + 12 + 31) % 1000);
  EXPECT_EQ(Triple_get_third(t1), (void*)3);

  Tuple5_ptr f1 = Tuple5_create((void*)1, (void*)1, (void*)1, (void*)1, (void*)1);
  Tuple5_TAG f2;
  Tuple5_init(&f2, (void*)1, (void*)1, (void*)1, (void*)1, (void*)1);
  EXPECT_EQ(Tuple5_compare(f1, &f2), 0);
  EXPECT_EQ(Tuple5_hash(f1, 1000), 1 + 2 + 4 + 8 + 16 + 31);
  Tuple5_set_forth(&f2, (void*)9);
  EXPECT_EQ(Tuple5_get_forth(&f2), (void*)9);
  EXPECT_NE(Tuple5_compare(f1, &f2), 0);

  Pair_destroy(a);
  Pair_destroy(b);
  Pair_destroy(c);
  Pair_destroy(nullptr);
  Triple_destroy(t1);
  Tuple5_destroy(f1);
}
