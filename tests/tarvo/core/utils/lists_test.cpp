// NodeList, Olist, Slist, DLlist and Stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tarvo/core/utils/DLlist.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/Stack.h"

namespace {
using V = std::vector<uintptr_t>;
void* K(uintptr_t n) { return (void*)n; }

V items(NodeList_ptr l) {
  V out;
  NODE_LIST_FOREACH(l, it) out.push_back((uintptr_t)NodeList_get_elem_at(l, it));
  return out;
}
V items(Olist_ptr l) {
  V out;
  OLIST_FOREACH(l, it) out.push_back((uintptr_t)Oiter_element(it));
  return out;
}
V items(Slist_ptr l) {
  V out;
  SLIST_FOREACH(l, it) out.push_back((uintptr_t)Siter_element(it));
  return out;
}
V items(DLlist_ptr l) {
  V out;
  DL_LIST_FOREACH(l, it) out.push_back((uintptr_t)DLiter_element(it));
  return out;
}
V items_backward(DLlist_ptr l) {
  V out;
  for (DLiter it = DLiter_prev(DLlist_end(l)); it != nullptr; it = DLiter_prev(it))
    out.push_back((uintptr_t)DLiter_element(it));
  return out;
}
NodeList_ptr nodelist(V v) {
  NodeList_ptr l = NodeList_create();
  for (uintptr_t x : v) NodeList_append(l, K(x));
  return l;
}
Olist_ptr olist(V v) {
  Olist_ptr l = Olist_create();
  for (uintptr_t x : v) Olist_append(l, K(x));
  return l;
}

// Sorts by the value's tens digit only, so equal keys reveal stability.
int by_tens(void* a, void* b, void*) { return (int)((uintptr_t)a / 10) - (int)((uintptr_t)b / 10); }
int nl_cmp(const void* a, const void* b) {
  uintptr_t x = *(const uintptr_t*)a, y = *(const uintptr_t*)b;
  return x < y ? -1 : x > y;
}
}  // namespace

TEST(NodeList, OccurrenceCountsTrackInsertionsAndRemovals) {
  NodeList_ptr l = NodeList_create();
  NodeList_append(l, K(1));
  NodeList_append(l, K(1));
  NodeList_prepend(l, K(2));
  EXPECT_EQ(NodeList_count_elem(l, K(1)), 2);
  NodeList_remove_elem_at(l, NodeList_search(l, nullptr, K(1)));
  EXPECT_TRUE(NodeList_belongs_to(l, K(1)));
  NodeList_remove_elem_at(l, NodeList_search(l, nullptr, K(1)));
  EXPECT_FALSE(NodeList_belongs_to(l, K(1)));
  EXPECT_EQ(NodeList_search(l, nullptr, K(1)), ListIter_get_end());
  EXPECT_EQ(items(l), (V{2}));

  ListIter_ptr first = NodeList_get_first_iter(l);
  NodeList_insert_after(l, first, K(3));
  NodeList_insert_before(l, first, K(4));
  NodeList_insert_before(l, ListIter_get_end(), K(5));  // appends
  EXPECT_EQ(items(l), (V{4, 2, 3, 5}));
  EXPECT_EQ(NodeList_get_length(l), 4);
  for (uintptr_t x : {4, 2, 3, 5}) EXPECT_EQ(NodeList_count_elem(l, K(x)), 1);
  NodeList_reverse(l);
  EXPECT_EQ(items(l), (V{5, 3, 2, 4}));
  NodeList_append(l, K(6));  // the last cell is right after a reverse
  EXPECT_EQ(items(l), (V{5, 3, 2, 4, 6}));
  NodeList_destroy(l);
}

TEST(NodeList, BulkOperations) {
  NodeList_ptr a = nodelist({1, 2, 3, 2, 4});
  NodeList_ptr b = nodelist({2, 4, 9});
  // A disposer answering false stops after the first removal.
  EXPECT_EQ(NodeList_remove_elems(a, b, [](void*, void*) { return false; }, nullptr), 1);
  EXPECT_EQ(items(a), (V{1, 3, 2, 4}));
  EXPECT_EQ(NodeList_remove_elems(a, b, nullptr, nullptr), 2);
  EXPECT_EQ(items(a), (V{1, 3}));
  NodeList_ptr empty = NodeList_create();
  EXPECT_EQ(NodeList_remove_elems(a, empty, nullptr, nullptr), 0);

  NodeList_ptr extra = nodelist({3, 5, 5, 6});
  NodeList_concat_unique(a, extra);
  NodeList_destroy(extra);
  EXPECT_EQ(items(a), (V{1, 3, 5, 6}));
  NodeList_concat(a, a);
  EXPECT_EQ(items(a), (V{1, 3, 5, 6, 1, 3, 5, 6}));

  NodeList_ptr m = NodeList_map(b, [](void* e) { return (void*)((uintptr_t)e * 2); });
  EXPECT_EQ(items(m), (V{4, 8, 18}));
  NodeList_ptr f = NodeList_filter(a, [](void* e) { return (uintptr_t)e > 3; });
  EXPECT_EQ(items(f), (V{5, 6, 5, 6}));
  ListIter_ptr it = NodeList_search(a, [](void* e, void* arg) { return e == arg; }, K(5));
  EXPECT_EQ(NodeList_get_elem_at(a, it), K(5));

  int counter = 0;
  int calls = NodeList_foreach(
      a, [](NodeList_ptr, ListIter_ptr, void* n) { return ++*(int*)n < 3; }, &counter);
  EXPECT_EQ(calls, 3);

  NodeList_ptr c = NodeList_copy(a);
  NodeList_sort(c, nl_cmp);
  EXPECT_EQ(items(c), (V{1, 1, 3, 3, 5, 5, 6, 6}));
  EXPECT_EQ(NodeList_count_elem(c, K(5)), 2);
  NodeList_ptr one = nodelist({7});
  NodeList_sort(one, nl_cmp);
  NodeList_sort(empty, nl_cmp);
  EXPECT_EQ(items(one), (V{7}));
  EXPECT_TRUE(NodeList_is_empty(empty));
  for (NodeList_ptr l : {a, b, empty, m, f, c, one}) NodeList_destroy(l);
}

TEST(NodeList, PoolIsRebuiltAfterTheLastListGoes) {
  // Cells from a previous pool must not be reused once it is freed.
  for (int round = 0; round < 3; ++round) {
    std::vector<NodeList_ptr> lists;
    for (int i = 0; i < 3; ++i) lists.push_back(nodelist(V(1500, 7)));
    for (NodeList_ptr l : lists) EXPECT_EQ(NodeList_count_elem(l, K(7)), 1500);
    for (NodeList_ptr l : lists) NodeList_destroy(l);
  }
  testing::internal::CaptureStdout();
  NodeList_test();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("BEGIN TEST 001\n", 0), 0u);
  EXPECT_NE(out.find("0 1 2 3 4 5 \n"), std::string::npos);
  EXPECT_NE(out.find("END TEST 001\n"), std::string::npos);
}

TEST(Olist, IteratorInsertAndDelete) {
  Olist_ptr l = Olist_create();
  Olist_insert_before(l, Olist_end(l), K(1));  // into an empty list
  EXPECT_EQ(Oiter_element(Olist_first(l)), K(1));
  EXPECT_EQ(Oiter_element(Olist_last(l)), K(1));
  void* out = nullptr;
  Oiter it = Olist_delete(l, Olist_first(l), &out);
  EXPECT_EQ(out, K(1));
  EXPECT_TRUE(Oiter_is_end(it));
  EXPECT_EQ(l->first, nullptr);
  EXPECT_EQ(l->last, nullptr);
  EXPECT_TRUE(Oiter_is_end(Olist_last(l)));

  for (uintptr_t x : {1, 2, 4}) Olist_append(l, K(x));
  it = Oiter_next(Olist_first(l));                // at 2
  it = Olist_insert_after(l, it, K(3));           // at 3
  EXPECT_EQ(Oiter_element(it), K(3));
  Olist_insert_before(l, Olist_end(l), K(5));     // appends
  EXPECT_EQ(items(l), (V{1, 2, 3, 4, 5}));
  EXPECT_TRUE(Olist_iter_is_first(l, Olist_first(l)));
  // Deleting the last element moves the tail back.
  Oiter last = Olist_first(l);
  while (!Olist_iter_is_last(l, last)) last = Oiter_next(last);
  Olist_delete(l, last, nullptr);
  Olist_append(l, K(6));
  EXPECT_EQ(items(l), (V{1, 2, 3, 4, 6}));
  EXPECT_EQ(Olist_get_size(l), 5);
  Oiter_set_element(Olist_first(l), K(0));
  EXPECT_EQ(Olist_delete_first(l), K(0));
  Olist_destroy(l);
}

TEST(Olist, RemoveMoveCopySort) {
  Olist_ptr l = olist({1, 7, 2, 7, 7});
  EXPECT_TRUE(Olist_remove(l, K(7)));
  EXPECT_FALSE(Olist_remove(l, K(7)));
  EXPECT_EQ(items(l), (V{1, 2}));
  Olist_append(l, K(3));  // the tail is still right

  Olist_ptr dst = Olist_create();
  Olist_move_all(l, dst);
  EXPECT_EQ(items(dst), (V{1, 2, 3}));
  EXPECT_EQ(Olist_get_size(l), 0);
  EXPECT_TRUE(Olist_is_empty(l));
  Olist_ptr mid = olist({8, 9});
  Olist_move(mid, dst, Oiter_next(Olist_first(dst)));
  EXPECT_EQ(items(dst), (V{1, 8, 9, 2, 3}));
  Olist_ptr tail = olist({4});
  Olist_move_all(tail, dst);
  Olist_append(dst, K(5));
  EXPECT_EQ(items(dst), (V{1, 8, 9, 2, 3, 4, 5}));

  Olist_ptr r = Olist_copy_reversed(dst);
  EXPECT_EQ(items(r), (V{5, 4, 3, 2, 9, 8, 1}));
  Olist_reverse(r);
  Olist_append(r, K(0));
  EXPECT_EQ(items(r), (V{1, 8, 9, 2, 3, 4, 5, 0}));
  Olist_ptr w = Olist_copy_without_element(r, K(9));
  EXPECT_EQ(items(w), (V{1, 8, 2, 3, 4, 5, 0}));
  EXPECT_TRUE(Olist_contains(w, K(8)));
  EXPECT_FALSE(Olist_contains(w, K(9)));
  Olist_concat(w, w);
  EXPECT_EQ(Olist_get_size(w), 14);

  Olist_ptr s = olist({31, 12, 35, 11, 20, 33, 13});
  Olist_sort(s, by_tens, nullptr);
  EXPECT_EQ(items(s), (V{12, 11, 13, 20, 31, 35, 33}));
  Olist_append(s, K(99));  // last updated by the sort
  EXPECT_EQ(items(s).back(), 99u);
  Olist_clean(s);
  Olist_sort(s, by_tens, nullptr);
  EXPECT_TRUE(Olist_is_empty(s));
  for (Olist_ptr x : {l, dst, mid, tail, r, w, s}) Olist_destroy(x);
}

TEST(Olist, SortMatchesStableSortOnRandomInput) {
  std::mt19937 rng(3);
  for (int n : {2, 3, 7, 64, 257}) {
    V v;
    for (int i = 0; i < n; ++i) v.push_back(rng() % 60);
    Olist_ptr l = olist(v);
    Olist_sort(l, by_tens, nullptr);
    std::stable_sort(v.begin(), v.end(), [](uintptr_t a, uintptr_t b) { return a / 10 < b / 10; });
    EXPECT_EQ(items(l), v);
    Olist_destroy(l);
  }
}

TEST(Slist, StackOperations) {
  Slist_ptr l = Slist_create();
  Slist_push(l, K(3));
  Slist_push(l, K(2));
  Slist_push(l, K(1));
  EXPECT_EQ(items(l), (V{1, 2, 3}));
  EXPECT_EQ(Slist_top(l), K(1));
  EXPECT_TRUE(Siter_is_last(Siter_next(Siter_next(Slist_first(l)))));

  Slist_ptr ab = Slist_create();
  Slist_push(ab, K(20));
  Slist_push(ab, K(10));  // [10, 20], 10 on top
  Slist_ptr c = Slist_create();
  Slist_push(c, K(30));
  Slist_append(c, ab);
  EXPECT_EQ(items(c), (V{20, 10, 30}));

  Slist_ptr cp = Slist_copy(l);
  EXPECT_TRUE(Slist_equals(cp, l));
  Slist_ptr rv = Slist_copy_reversed(l);
  EXPECT_EQ(items(rv), (V{3, 2, 1}));
  EXPECT_FALSE(Slist_equals(rv, l));
  Slist_reverse(rv);
  EXPECT_TRUE(Slist_equals(rv, l));

  Slist_push(cp, K(2));
  EXPECT_TRUE(Slist_remove(cp, K(2)));
  EXPECT_FALSE(Slist_contains(cp, K(2)));
  EXPECT_EQ(Slist_get_size(cp), 2u);
  EXPECT_EQ(Slist_find(cp, K(9)), Slist_end());
  EXPECT_EQ(Slist_pop(cp), K(1));

  Slist_ptr s = Slist_create();
  for (uintptr_t x : {13, 33, 20, 11, 35, 12, 31}) Slist_push(s, K(x));  // top: 31
  Slist_sort(s, by_tens, nullptr);
  EXPECT_EQ(items(s), (V{12, 11, 13, 20, 31, 35, 33}));
  Slist_clear(s);
  EXPECT_TRUE(Slist_is_empty(s));

  static int freed;
  freed = 0;
  Slist_destroy_and_free_elements(l, [](void*) { freed++; });
  EXPECT_EQ(freed, 3);
  for (Slist_ptr x : {ab, c, cp, rv, s}) Slist_destroy(x);
}

TEST(DLlist, SentinelAndIterators) {
  DLlist_ptr l = DLlist_create();
  EXPECT_TRUE(DLiter_is_end(DLlist_first(l)));
  EXPECT_FALSE(DLiter_is_first(DLlist_end(l)));
  DLlist_prepend(l, K(2));
  EXPECT_EQ(DLiter_prev(DLlist_end(l)), DLlist_first(l));  // first and last
  EXPECT_TRUE(DLiter_is_first(DLlist_first(l)));
  DLlist_insert_before(l, DLlist_end(l), K(4));  // appends
  DLiter it = DLlist_insert_after(l, DLlist_first(l), K(3));
  EXPECT_EQ(DLiter_element(it), K(3));
  DLlist_insert_before(l, DLlist_first(l), K(1));
  DLlist_append(l, K(5));
  EXPECT_EQ(items(l), (V{1, 2, 3, 4, 5}));
  EXPECT_EQ(items_backward(l), (V{5, 4, 3, 2, 1}));
  EXPECT_EQ(DLiter_prev(DLlist_first(l)), nullptr);

  void* out;
  it = DLlist_delete(l, DLiter_next(DLlist_first(l)), &out);
  EXPECT_EQ(out, K(2));
  EXPECT_EQ(DLiter_element(it), K(3));
  EXPECT_EQ(DLlist_delete_first(l), K(1));
  EXPECT_EQ(DLlist_delete_last(l), K(5));
  EXPECT_EQ(items(l), (V{3, 4}));
  EXPECT_EQ(items_backward(l), (V{4, 3}));

  DLlist_ptr r = DLlist_copy_reversed(l);
  EXPECT_EQ(items(r), (V{4, 3}));
  DLlist_ptr c = DLlist_copy(l);
  DLlist_append(c, K(9));
  DLlist_reverse(c);
  EXPECT_EQ(items(c), (V{9, 4, 3}));
  EXPECT_EQ(items_backward(c), (V{3, 4, 9}));
  EXPECT_EQ(DLlist_get_size(c), 3);

  DLlist_delete_last(l);
  DLlist_delete_last(l);
  EXPECT_TRUE(DLlist_is_empty(l));
  EXPECT_TRUE(DLiter_is_end(DLlist_first(l)));
  EXPECT_EQ(DLiter_prev(DLlist_end(l)), nullptr);
  DLlist_append(l, K(7));
  EXPECT_EQ(items(l), (V{7}));
  for (DLlist_ptr x : {l, r, c}) DLlist_destroy(x);
}

TEST(ListSelfTests, PrintTheirBanners) {
  testing::internal::CaptureStdout();
  olist_testing_function();
  dl_list_testing_function();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TESTING Olist class : in process ....\nTESTING Olist class : DONE\n"
            "TESTING DLlist class : in process ....\nTESTING DLlist class : DONE\n");
}

TEST(Stack, GrowthAndShrinking) {
  Stack_ptr s = Stack_create();
  for (uintptr_t i = 0; i < 300; ++i) Stack_push(s, K(i));
  EXPECT_EQ(s->allocated, 512u);
  EXPECT_EQ(Stack_top(s), K(299));
  Stack_ptr c = Stack_copy(s);
  while (Stack_get_size(s) > 1) Stack_pop(s);
  EXPECT_EQ(s->allocated, 128u);  // never below 128 by popping
  EXPECT_EQ(Stack_pop(s), K(0));
  EXPECT_TRUE(Stack_is_empty(s));
  EXPECT_EQ(Stack_pop(c), K(299));
  EXPECT_EQ(Stack_get_size(c), 299u);

  // Capacity 256 with 64 elements: the pop at 64/256 keeps it, at 63/256 halves.
  Stack_ptr h = Stack_create_with_param(256);
  for (uintptr_t i = 0; i < 64; ++i) Stack_push(h, K(i));
  Stack_pop(h);
  EXPECT_EQ(h->allocated, 256u);
  Stack_pop(h);
  EXPECT_EQ(h->allocated, 128u);

  Stack_ptr tiny = Stack_create_with_param(1);
  Stack_push(tiny, K(1));
  Stack_push(tiny, K(2));
  EXPECT_EQ(tiny->allocated, 2u);
  Stack_pop(tiny);
  EXPECT_EQ(tiny->allocated, 2u);
  for (Stack_ptr x : {s, c, h, tiny}) Stack_destroy(x);
}
