// IntVector: growable array of 32-bit signed integers. Elements are read and written in
// place through `storage` at positions below `size`. Pushing doubles the
// capacity (2, 4, 8, ...); other operations reserve exactly what they need.
#pragma once

#include <cstddef>
#include <cstdint>

struct IntVector_TAG {
  int32_t* storage;     // NULL while the capacity is 0
  size_t size;
  size_t capacity;
};
typedef IntVector_TAG IntVector;
typedef IntVector* IntVector_ptr;

// Answers negative when a goes first, 0 when equal, positive otherwise.
typedef int (*IntVector_compare)(int32_t a, int32_t b, void* user_data);

IntVector_ptr IntVector_create(void);
void IntVector_destroy(IntVector_ptr self);
void IntVector_push(IntVector_ptr self, int32_t element);
// Drops the last element (read it first).
void IntVector_pop(IntVector_ptr self);
// Grows the storage to exactly n when n is not 0 and above the capacity.
void IntVector_reserve(IntVector_ptr self, size_t n);
void IntVector_append(IntVector_ptr self, const IntVector_ptr other);
// Sets the size to n; new positions receive `fill`. The capacity never drops.
void IntVector_resize(IntVector_ptr self, size_t n, int32_t fill);
// Frees the storage: size and capacity 0.
void IntVector_clear(IntVector_ptr self);
// Truncates the storage to n elements when n is below the size (0: clear).
void IntVector_shrink(IntVector_ptr self, size_t n);
// Makes `dest` hold the source's elements.
void IntVector_copy(const IntVector_ptr source, IntVector_ptr dest);
void IntVector_swap(IntVector_ptr a, IntVector_ptr b);
// Unstable in-place sort.
void IntVector_sort(IntVector_ptr self, IntVector_compare compare, void* user_data);
// Takes ownership of an MMalloc'ed array of n elements as the storage.
void IntVector_acquire(IntVector_ptr self, int32_t* array, size_t n);
// Hands the storage to the caller and leaves the vector empty.
int32_t* IntVector_release(IntVector_ptr self);
