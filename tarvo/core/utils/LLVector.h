// LLVector: growable array of 64-bit signed integers. Elements are read and written in
// place through `storage` at positions below `size`. Pushing doubles the
// capacity (2, 4, 8, ...); other operations reserve exactly what they need.
#pragma once

#include <cstddef>
#include <cstdint>

struct LLVector_TAG {
  int64_t* storage;     // NULL while the capacity is 0
  size_t size;
  size_t capacity;
};
typedef LLVector_TAG LLVector;
typedef LLVector* LLVector_ptr;

// Answers negative when a goes first, 0 when equal, positive otherwise.
typedef int (*LLVector_compare)(int64_t a, int64_t b, void* user_data);

LLVector_ptr LLVector_create(void);
void LLVector_destroy(LLVector_ptr self);
void LLVector_push(LLVector_ptr self, int64_t element);
// Drops the last element (read it first).
void LLVector_pop(LLVector_ptr self);
// Grows the storage to exactly n when n is not 0 and above the capacity.
void LLVector_reserve(LLVector_ptr self, size_t n);
void LLVector_append(LLVector_ptr self, const LLVector_ptr other);
// Sets the size to n; new positions receive `fill`. The capacity never drops.
void LLVector_resize(LLVector_ptr self, size_t n, int64_t fill);
// Frees the storage: size and capacity 0.
void LLVector_clear(LLVector_ptr self);
// Truncates the storage to n elements when n is below the size (0: clear).
void LLVector_shrink(LLVector_ptr self, size_t n);
// Makes `dest` hold the source's elements.
void LLVector_copy(const LLVector_ptr source, LLVector_ptr dest);
void LLVector_swap(LLVector_ptr a, LLVector_ptr b);
// Unstable in-place sort.
void LLVector_sort(LLVector_ptr self, LLVector_compare compare, void* user_data);
// Takes ownership of an MMalloc'ed array of n elements as the storage.
void LLVector_acquire(LLVector_ptr self, int64_t* array, size_t n);
// Hands the storage to the caller and leaves the vector empty.
int64_t* LLVector_release(LLVector_ptr self);
