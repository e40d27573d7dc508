// Binary max-heap of pointers ordered by a single-precision key. The heap
// never frees its data.
#pragma once

typedef struct heap_TAG* heap;

// Empty heap of capacity 31; full heaps grow to 2 * capacity + 1.
heap heap_create(void);
void heap_destroy(heap self);
void heap_add(heap self, void* data, float key);
bool heap_isempty(heap self);
// Removes and answers the data of an item with the greatest key; the heap
// must not be empty.
void* heap_getmax(heap self);
// Number of item slots currently allocated.
int heap_capacity(heap self);
