// Vector: growable array of pointers. Elements are read and written in
// place through `storage` at positions below `size`. Pushing doubles the
// capacity (2, 4, 8, ...); other operations reserve exactly what they need.
// A pointer vector never frees what its elements point to.
#pragma once

#include <cstddef>
#include <cstdint>

struct Vector_TAG {
  void** storage;     // NULL while the capacity is 0
  size_t size;
  size_t capacity;
};
typedef Vector_TAG Vector;
typedef Vector* Vector_ptr;

// Answers negative when a goes first, 0 when equal, positive otherwise.
typedef int (*Vector_compare)(void* a, void* b, void* user_data);

Vector_ptr Vector_create(void);
void Vector_destroy(Vector_ptr self);
void Vector_push(Vector_ptr self, void* element);
// Drops the last element (read it first).
void Vector_pop(Vector_ptr self);
// Grows the storage to exactly n when n is not 0 and above the capacity.
void Vector_reserve(Vector_ptr self, size_t n);
void Vector_append(Vector_ptr self, const Vector_ptr other);
// Sets the size to n; new positions receive `fill`. The capacity never drops.
void Vector_resize(Vector_ptr self, size_t n, void* fill);
// Frees the storage: size and capacity 0.
void Vector_clear(Vector_ptr self);
// Truncates the storage to n elements when n is below the size (0: clear).
void Vector_shrink(Vector_ptr self, size_t n);
// Makes `dest` hold the source's elements.
void Vector_copy(const Vector_ptr source, Vector_ptr dest);
void Vector_swap(Vector_ptr a, Vector_ptr b);
// Unstable in-place sort.
void Vector_sort(Vector_ptr self, Vector_compare compare, void* user_data);
// Takes ownership of an MMalloc'ed array of n elements as the storage.
void Vector_acquire(Vector_ptr self, void** array, size_t n);
// Hands the storage to the caller and leaves the vector empty.
void** Vector_release(Vector_ptr self);
