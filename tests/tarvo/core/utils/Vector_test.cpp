// Growable vectors: growth policy, resize/shrink/copy, ownership transfer
// and the sort on both sides of the partitioning threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tarvo/core/utils/DoubleVector.h"
#include "tarvo/core/utils/IntVector.h"
#include "tarvo/core/utils/LLVector.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/utils/utils.h"

namespace {
// Copies size elements, not capacity. An empty vector with null storage gives an empty range.
std::vector<int> contents(IntVector_ptr v) { return std::vector<int>(v->storage, v->storage + v->size); }
// The user argument points to a counter, so the sort test can see how many comparisons were made.
int int_cmp(int a, int b, void* calls) {
  ++*(int*)calls;
  return a < b ? -1 : a > b;
}
// Puts the greater value first, so sorting with it gives descending order.
int ll_desc(int64_t a, int64_t b, void*) { return a > b ? -1 : a < b; }
int dbl_cmp(double a, double b, void*) { return a < b ? -1 : a > b; }
int ptr_cmp(void* a, void* b, void*) { return a < b ? -1 : a > b; }
}  // namespace

TEST(Vector, GrowthResizeShrinkAndCopy) {
  IntVector_ptr v = IntVector_create();
  EXPECT_EQ(v->storage, nullptr);
  IntVector_push(v, 1);
  // The first push makes room for 2 elements, and the third doubles this to 4.
  EXPECT_EQ(v->capacity, 2u);
  IntVector_push(v, 2);
  IntVector_push(v, 3);
  EXPECT_EQ(v->capacity, 4u);
  IntVector_pop(v);
  EXPECT_EQ(contents(v), (std::vector<int>{1, 2}));

  IntVector_reserve(v, 0);
  // Reserving less than the present capacity does nothing; it never shrinks the storage.
  IntVector_reserve(v, 3);
  EXPECT_EQ(v->capacity, 4u);
  // The old elements 1 and 2 stay, and only the three new places get the fill value 9.
  IntVector_resize(v, 5, 9);
  EXPECT_EQ(contents(v), (std::vector<int>{1, 2, 9, 9, 9}));
  EXPECT_EQ(v->capacity, 5u);  // exactly what resize needs
  // A smaller size drops elements but keeps the storage.
  IntVector_resize(v, 1, 0);
  EXPECT_EQ(contents(v), (std::vector<int>{1}));
  EXPECT_EQ(v->capacity, 5u);

  IntVector_push(v, 2);
  IntVector_push(v, 3);
  IntVector_shrink(v, 3);  // not below the size: nothing
  EXPECT_EQ(v->capacity, 5u);
  // Below the size, shrink also cuts elements: the 3 is lost and the capacity becomes exactly 2.
  IntVector_shrink(v, 2);
  EXPECT_EQ(contents(v), (std::vector<int>{1, 2}));
  EXPECT_EQ(v->capacity, 2u);

  IntVector_ptr w = IntVector_create();
  // Gives w more room than the copy below needs, to show that the copy keeps the capacity of 10.
  IntVector_resize(w, 10, 7);
  IntVector_push(v, 3);
  IntVector_copy(v, w);
  EXPECT_EQ(contents(w), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(w->capacity, 10u);
  IntVector_append(w, v);
  // w holds 6 elements and needs 12, more than its capacity of 10. Source and target are the same
  // vector, so its storage must grow while it is also the source.
  IntVector_append(w, w);  // appending to itself doubles the contents
  EXPECT_EQ(contents(w), (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
  IntVector_swap(v, w);
  EXPECT_EQ(v->size, 12u);
  EXPECT_EQ(contents(w), (std::vector<int>{1, 2, 3}));

  IntVector_shrink(v, 0);
  EXPECT_EQ(v->storage, nullptr);
  EXPECT_EQ(v->capacity, 0u);
  IntVector_push(w, 4);
  // Unlike a resize to a smaller size, clear gives up the storage too.
  IntVector_clear(w);
  EXPECT_EQ(w->size + w->capacity, 0u);
  IntVector_destroy(v);
  IntVector_destroy(w);
}

TEST(Vector, AcquireAndReleaseTransferOwnership) {
  Vector_ptr v = Vector_create();
  // Gives the vector storage of its own, so acquire is tried on a vector that is not empty.
  Vector_push(v, &v);
  void** array = ALLOC(void*, 3);
  array[0] = array[1] = array[2] = nullptr;
  // From here the array belongs to the vector, which takes 3 as both size and capacity.
  Vector_acquire(v, array, 3);
  EXPECT_EQ(v->size, 3u);
  EXPECT_EQ(v->capacity, 3u);
  // Hands the same array back without copying. The caller has to free it, and the vector is left
  // empty.
  void** back = Vector_release(v);
  EXPECT_EQ(back, array);
  EXPECT_EQ(v->storage, nullptr);
  EXPECT_EQ(v->size + v->capacity, 0u);
  MMfree(back);
  Vector_destroy(v);
}

TEST(Vector, SortsSmallAndLargeInputs) {
  std::mt19937 rng(3);
  for (size_t n : {0, 1, 2, 15, 16, 17, 100, 2000}) {
    SCOPED_TRACE(n);
    IntVector_ptr v = IntVector_create();
    // The small modulus forces repeats, and the -5 gives negative values: for n = 15 they run from
    // -5 to 0.
    for (size_t i = 0; i < n; ++i) IntVector_push(v, (int)(rng() % (n / 3 + 1)) - 5);
    std::vector<int> expect = contents(v);
    std::sort(expect.begin(), expect.end());
    int calls = 0;
    IntVector_sort(v, int_cmp, &calls);
    EXPECT_EQ(contents(v), expect);
    // Selection only below 16 elements: exactly n(n-1)/2 comparisons.
    if (n <= 15) {
      // For n = 15 this is 15 * 14 / 2 = 105.
      EXPECT_EQ((size_t)calls, n * (n - 1) / 2);
    }
    if (n == 16) {
      // Selection alone would take 120 comparisons for 16 elements, so another count shows that
      // the partitioning step ran.
      EXPECT_NE((size_t)calls, n * (n - 1) / 2);
    }
    IntVector_destroy(v);
  }
  // Already sorted and all-equal inputs, in the other element types.
  LLVector_ptr l = LLVector_create();
  // The values go far beyond 32 bits, so cutting them to int anywhere in the sort would break the
  // order.
  for (int64_t i = 0; i < 50; ++i) LLVector_push(l, i * 10000000000LL);
  LLVector_sort(l, ll_desc, nullptr);
  EXPECT_TRUE(std::is_sorted(l->storage, l->storage + l->size, std::greater<int64_t>()));
  LLVector_destroy(l);
  DoubleVector_ptr d = DoubleVector_create();
  DoubleVector_resize(d, 40, 0.5);
  // Forty equal values are followed by one smaller one, which has to travel from the last place to
  // the first.
  DoubleVector_push(d, -1.0);
  DoubleVector_sort(d, dbl_cmp, nullptr);
  EXPECT_EQ(d->storage[0], -1.0);
  EXPECT_EQ(d->storage[40], 0.5);
  DoubleVector_destroy(d);
  Vector_ptr p = Vector_create();
  int cells[20];
  // Pushes the addresses from high to low. The cells themselves are never read.
  for (int i = 19; i >= 0; --i) Vector_push(p, &cells[i]);
  Vector_sort(p, ptr_cmp, nullptr);
  EXPECT_TRUE(std::is_sorted(p->storage, p->storage + p->size));
  Vector_destroy(p);
}
