// Binary max-heap in an array: the parent of position i is (i - 1) / 2. A new
// item rises past parents with strictly smaller keys; the item moved to the
// root sinks towards the greater child (the left one on ties).
#include "tarvo/core/utils/heap.h"

#include <cstdint>

#include "tarvo/core/utils/utils.h"

namespace {
struct HeapItem {
  float key;
  void* data;
};
}  // namespace

struct heap_TAG {
  int32_t capacity;
  int32_t count;
  HeapItem* items;
};

heap heap_create(void) {
  heap self = ALLOC(heap_TAG, 1);
  self->capacity = 31;
  self->count = 0;
  self->items = ALLOC(HeapItem, self->capacity);
  return self;
}

void heap_destroy(heap self) {
  MMfree(self->items);
  MMfree(self);
}

void heap_add(heap self, void* data, float key) {
  if (self->count == self->capacity) {
    self->capacity = 2 * self->capacity + 1;
    self->items = REALLOC(HeapItem, self->items, self->capacity);
  }
  HeapItem* a = self->items;
  int32_t i = self->count++;
  while (i > 0 && a[(i - 1) / 2].key < key) {
    a[i] = a[(i - 1) / 2];
    i = (i - 1) / 2;
  }
  a[i].key = key;
  a[i].data = data;
}

bool heap_isempty(heap self) { return self->count == 0; }

void* heap_getmax(heap self) {
  HeapItem* a = self->items;
  void* result = a[0].data;
  int32_t n = --self->count;
  if (n > 0) {
    HeapItem moved = a[n];
    int32_t i = 0;
    for (;;) {
      int32_t l = 2 * i + 1;
      int32_t r = l + 1;
      int32_t big = -1;
      if (l < n && a[l].key > moved.key) big = l;
      if (r < n && a[r].key > moved.key && (big < 0 || a[r].key > a[l].key)) big = r;
      if (big < 0) break;
      a[i] = a[big];
      i = big;
    }
    a[i] = moved;
  }
  return result;
}

int heap_capacity(heap self) { return self->capacity; }
