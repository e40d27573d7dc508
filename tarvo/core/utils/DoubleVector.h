// DoubleVector: growable array of doubles. Elements are read and written in
// place through `storage` at positions below `size`. Pushing doubles the
// capacity (2, 4, 8, ...); other operations reserve exactly what they need.
#pragma once

#include <cstddef>
#include <cstdint>

struct DoubleVector_TAG {
  double* storage;     // NULL while the capacity is 0
  size_t size;
  size_t capacity;
};
typedef DoubleVector_TAG DoubleVector;
typedef DoubleVector* DoubleVector_ptr;

// Answers negative when a goes first, 0 when equal, positive otherwise.
typedef int (*DoubleVector_compare)(double a, double b, void* user_data);

DoubleVector_ptr DoubleVector_create(void);
void DoubleVector_destroy(DoubleVector_ptr self);
void DoubleVector_push(DoubleVector_ptr self, double element);
// Drops the last element (read it first).
void DoubleVector_pop(DoubleVector_ptr self);
// Grows the storage to exactly n when n is not 0 and above the capacity.
void DoubleVector_reserve(DoubleVector_ptr self, size_t n);
void DoubleVector_append(DoubleVector_ptr self, const DoubleVector_ptr other);
// Sets the size to n; new positions receive `fill`. The capacity never drops.
void DoubleVector_resize(DoubleVector_ptr self, size_t n, double fill);
// Frees the storage: size and capacity 0.
void DoubleVector_clear(DoubleVector_ptr self);
// Truncates the storage to n elements when n is below the size (0: clear).
void DoubleVector_shrink(DoubleVector_ptr self, size_t n);
// Makes `dest` hold the source's elements.
void DoubleVector_copy(const DoubleVector_ptr source, DoubleVector_ptr dest);
void DoubleVector_swap(DoubleVector_ptr a, DoubleVector_ptr b);
// Unstable in-place sort.
void DoubleVector_sort(DoubleVector_ptr self, DoubleVector_compare compare, void* user_data);
// Takes ownership of an MMalloc'ed array of n elements as the storage.
void DoubleVector_acquire(DoubleVector_ptr self, double* array, size_t n);
// Hands the storage to the caller and leaves the vector empty.
double* DoubleVector_release(DoubleVector_ptr self);
