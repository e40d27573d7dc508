// Shared body of the typed growable vectors (Vector, IntVector, DoubleVector,
// LLVector): one template over the record and element types, instantiated
// once in each vector's own .cpp (the node and pair vectors of the timed
// extension share its sort). Private to those files.
#pragma once

#include <cstddef>
#include <cstring>

#include "tarvo/core/utils/utils.h"

namespace vector_impl {

template <class V>
V* create() {
  V* v = ALLOC(V, 1);
  v->storage = nullptr;
  v->size = 0;
  v->capacity = 0;
  return v;
}

template <class V>
void destroy(V* v) {
  if (v->storage != nullptr) MMfree(v->storage);
  MMfree(v);
}

template <class V>
void reserve(V* v, size_t n) {
  if (n == 0 || v->capacity >= n) return;
  v->storage = (decltype(v->storage))MMrealloc(v->storage, n * sizeof(v->storage[0]));
  v->capacity = n;
}

template <class V, class T>
void push(V* v, T element) {
  if (v->size == v->capacity) reserve(v, v->capacity == 0 ? 2 : 2 * v->capacity);
  v->storage[v->size++] = element;
}

template <class V>
void pop(V* v) {
  v->size--;
}

template <class V>
void append(V* v, const V* other) {
  size_t n = other->size;  // read first: appending a vector to itself
  reserve(v, v->size + n);
  if (n != 0) memmove(v->storage + v->size, other->storage, n * sizeof(v->storage[0]));
  v->size += n;
}

template <class V, class T>
void resize(V* v, size_t n, T fill) {
  if (n > v->size) {
    reserve(v, n);
    for (size_t i = v->size; i < n; ++i) v->storage[i] = fill;
  }
  v->size = n;
}

template <class V>
void clear(V* v) {
  if (v->storage != nullptr) MMfree(v->storage);
  v->storage = nullptr;
  v->size = 0;
  v->capacity = 0;
}

template <class V>
void shrink(V* v, size_t n) {
  if (n == 0) {
    clear(v);
  } else if (n < v->size) {
    v->storage = (decltype(v->storage))MMrealloc(v->storage, n * sizeof(v->storage[0]));
    v->size = n;
    v->capacity = n;
  }
}

template <class V>
void copy(const V* src, V* dst) {
  if (src == dst) return;
  reserve(dst, src->size);
  if (src->size != 0) memcpy(dst->storage, src->storage, src->size * sizeof(src->storage[0]));
  dst->size = src->size;
}

template <class V>
void swap(V* a, V* b) {
  V tmp = *a;
  *a = *b;
  *b = tmp;
}

// Quicksort on the middle element's value down to runs of 15, then
// selection sort. Not stable.
template <class T, class Cmp>
void sort_range(T* a, size_t n, Cmp cmp, void* user_data) {
  while (n > 15) {
    T pivot = a[n / 2];
    size_t i = 0;
    size_t j = n - 1;
    for (;;) {
      while (cmp(a[i], pivot, user_data) < 0) ++i;
      while (cmp(pivot, a[j], user_data) < 0) --j;
      if (i >= j) break;
      T t = a[i];
      a[i] = a[j];
      a[j] = t;
      ++i;
      --j;
    }
    sort_range(a, i, cmp, user_data);
    a += i;
    n -= i;
  }
  for (size_t k = 0; k + 1 < n; ++k) {
    size_t best = k;
    for (size_t m = k + 1; m < n; ++m)
      if (cmp(a[m], a[best], user_data) < 0) best = m;
    T t = a[k];
    a[k] = a[best];
    a[best] = t;
  }
}

template <class V, class T>
void acquire(V* v, T* array, size_t n) {
  if (v->storage != nullptr) MMfree(v->storage);
  v->storage = array;
  v->size = n;
  v->capacity = n;
}

template <class V>
auto release(V* v) {
  auto storage = v->storage;
  v->storage = nullptr;
  v->size = 0;
  v->capacity = 0;
  return storage;
}

}  // namespace vector_impl
