// Growable arrays of expression nodes (NodeVector) and of Pair objects
// (PairVector): {data, size, capacity}, elements read and written in place
// through `data` below `size`. Pushing grows the capacity to 2 from 0 and
// doubles it otherwise; reserve, append and resize ask for exactly what they
// need. A vector never owns (or frees) what its elements point to.
#pragma once

#include <cstddef>

typedef struct node* node_ptr;
typedef struct Pair_TAG* Pair_ptr;

struct NodeVector_TAG {
  node_ptr* data;  // null while the capacity is 0
  size_t size;
  size_t capacity;
};
typedef NodeVector_TAG* NodeVector_ptr;

struct PairVector_TAG {
  Pair_ptr* data;  // null while the capacity is 0
  size_t size;
  size_t capacity;
};
typedef PairVector_TAG* PairVector_ptr;

// Negative when a goes before b.
typedef int (*NodeVector_compare)(node_ptr a, node_ptr b, void* user_data);
typedef int (*PairVector_compare)(Pair_ptr a, Pair_ptr b, void* user_data);

NodeVector_ptr NodeVector_create(void);
void NodeVector_destroy(NodeVector_ptr self);
// Removes the last element and returns it (the vector must not be empty).
node_ptr NodeVector_pop(NodeVector_ptr self);
// Grows the data to exactly n when n is above the capacity (0: nothing).
void NodeVector_reserve(NodeVector_ptr self, size_t n);
// Appends the element; answers the index it was stored at.
size_t NodeVector_push(NodeVector_ptr self, node_ptr element);
void NodeVector_append(NodeVector_ptr self, NodeVector_ptr other);
// Sets the size to n; new slots receive `fill`.
void NodeVector_resize(NodeVector_ptr self, size_t n, node_ptr fill);
// Frees the data: size and capacity 0.
void NodeVector_clear(NodeVector_ptr self);
// 0 clears; an n below the capacity reallocates to n, size and capacity n.
void NodeVector_shrink(NodeVector_ptr self, size_t n);
// The destination gets the source's size and elements.
void NodeVector_copy(NodeVector_ptr source, NodeVector_ptr dest);
void NodeVector_swap(NodeVector_ptr a, NodeVector_ptr b);
// In place, not stable: runs of 16 or more are partitioned around the
// middle element, shorter ones sorted by selection.
void NodeVector_sort(NodeVector_ptr self, NodeVector_compare compare, void* user_data);
// Frees the old data and adopts the caller's MMalloc'ed array of n elements.
void NodeVector_acquire(NodeVector_ptr self, node_ptr* data, size_t n);
// Hands the data to the caller and leaves the vector empty.
node_ptr* NodeVector_release(NodeVector_ptr self);

PairVector_ptr PairVector_create(void);
void PairVector_destroy(PairVector_ptr self);
Pair_ptr PairVector_pop(PairVector_ptr self);
void PairVector_reserve(PairVector_ptr self, size_t n);
void PairVector_push(PairVector_ptr self, Pair_ptr element);
void PairVector_append(PairVector_ptr self, PairVector_ptr other);
void PairVector_resize(PairVector_ptr self, size_t n, Pair_ptr fill);
void PairVector_clear(PairVector_ptr self);
void PairVector_shrink(PairVector_ptr self, size_t n);
void PairVector_copy(PairVector_ptr source, PairVector_ptr dest);
void PairVector_swap(PairVector_ptr a, PairVector_ptr b);
void PairVector_sort(PairVector_ptr self, PairVector_compare compare, void* user_data);
void PairVector_acquire(PairVector_ptr self, Pair_ptr* data, size_t n);
Pair_ptr* PairVector_release(PairVector_ptr self);
