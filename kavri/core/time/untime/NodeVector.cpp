// One body for both pointer vectors, instantiated for nodes and for pairs.
#include "kavri/core/time/untime/NodeVector.h"

#include <cstring>

#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/vector_impl.h"

namespace {

// Manages a heap array through its data, size and capacity fields, in templates to which the
// public NodeVector and PairVector functions forward. Growth goes through reserve, which allocates
// exactly the count asked for; push is the one that asks for double. Pointers into data go stale
// once a call reallocates or frees the array.
template <class V>
V* create()
{
  V* v = ALLOC(V, 1);
  v->data = nullptr;
  v->size = 0;
  v->capacity = 0;
  return v;
}

template <class V>
void clear(V* v)
{
  if (v->data != nullptr) MMfree(v->data);
  v->data = nullptr;
  v->size = 0;
  v->capacity = 0;
}

template <class V>
void destroy(V* v)
{
  clear(v);
  MMfree(v);
}

template <class V>
void reserve(V* v, size_t n)
{
  // Here n is the total number of slots, not the extra ones, and a smaller request never gives
  // memory back.
  if (n == 0 || n <= v->capacity) return;
  v->data = (decltype(v->data))MMrealloc(v->data, n * sizeof(v->data[0]));
  v->capacity = n;
}

template <class V, class T>
size_t push(V* v, T e)
{
  // From empty the capacities run 2, 4, 8; after a reserve of 3 they run 3, 6, 12. The element
  // comes by value, so pushing one of the vector's own elements survives the reallocation.
  if (v->size == v->capacity) reserve(v, v->capacity == 0 ? 2 : 2 * v->capacity);
  v->data[v->size] = e;
  return v->size++;
}

template <class V>
auto pop(V* v)
{
  // The capacity stays, so a push right after a pop needs no allocation.
  return v->data[--v->size];
}

template <class V>
void append(V* v, const V* other)
{
  const size_t n = other->size;  // read first: a vector appended to itself
  reserve(v, v->size + n);
  // other->data is read after reserve, so a self-append copies from the current array: with size
  // 3, slots 0 to 2 go to 3 to 5.
  if (n != 0) memmove(v->data + v->size, other->data, n * sizeof(v->data[0]));
  v->size += n;
}

template <class V, class T>
void resize(V* v, size_t n, T fill)
{
  if (n > v->size) {
    reserve(v, n);
    for (size_t i = v->size; i < n; ++i) v->data[i] = fill;
  }
  // A smaller n just lowers the size; the array and its capacity stay, unlike in shrink.
  v->size = n;
}

template <class V>
void shrink(V* v, size_t n)
{
  if (n == 0) {
    clear(v);
    return;
  }
  if (n >= v->capacity) return;
  v->data = (decltype(v->data))MMrealloc(v->data, n * sizeof(v->data[0]));
  // Slots between the old size and n were never written: they read null.
  for (size_t i = v->size; i < n; ++i) v->data[i] = nullptr;
  // The size can also rise here: size 3, capacity 8 and n 5 give two null elements at 3 and 4,
  // while size 7 loses its last two.
  v->size = n;
  v->capacity = n;
}

template <class V>
void copy(const V* src, V* dst)
{
  if (src == dst) return;
  reserve(dst, src->size);
  // An empty source may have null data, which memcpy must not get even for zero bytes.
  if (src->size != 0) memcpy(dst->data, src->data, src->size * sizeof(src->data[0]));
  dst->size = src->size;
}

template <class V>
void swap(V* a, V* b)
{
  // Only the three fields change places, so the cost does not depend on the sizes.
  V t = *a;
  *a = *b;
  *b = t;
}

template <class V, class T>
void acquire(V* v, T* data, size_t n)
{
  // The old array is freed first, so the caller must not pass the vector's own data.
  if (v->data != nullptr) MMfree(v->data);
  v->data = data;
  v->size = n;
  v->capacity = n;
}

template <class V>
auto release(V* v)
{
  // The caller must free the array with MMfree and read the size before this call, since it is
  // reset here.
  auto d = v->data;
  v->data = nullptr;
  v->size = 0;
  v->capacity = 0;
  return d;
}

}  // namespace

NodeVector_ptr NodeVector_create(void) { return create<NodeVector_TAG>(); }
void NodeVector_destroy(NodeVector_ptr self) { destroy(self); }
node_ptr NodeVector_pop(NodeVector_ptr self) { return pop(self); }
void NodeVector_reserve(NodeVector_ptr self, size_t n) { reserve(self, n); }
size_t NodeVector_push(NodeVector_ptr self, node_ptr element) { return push(self, element); }
void NodeVector_append(NodeVector_ptr self, NodeVector_ptr other) { append(self, other); }
void NodeVector_resize(NodeVector_ptr self, size_t n, node_ptr fill) { resize(self, n, fill); }
void NodeVector_clear(NodeVector_ptr self) { clear(self); }
void NodeVector_shrink(NodeVector_ptr self, size_t n) { shrink(self, n); }
void NodeVector_copy(NodeVector_ptr source, NodeVector_ptr dest) { copy(source, dest); }
void NodeVector_swap(NodeVector_ptr a, NodeVector_ptr b) { swap(a, b); }
void NodeVector_sort(NodeVector_ptr self, NodeVector_compare compare, void* user_data)
{
  vector_impl::sort_range(self->data, self->size, compare, user_data);
}
void NodeVector_acquire(NodeVector_ptr self, node_ptr* data, size_t n) { acquire(self, data, n); }
node_ptr* NodeVector_release(NodeVector_ptr self) { return release(self); }

PairVector_ptr PairVector_create(void) { return create<PairVector_TAG>(); }
void PairVector_destroy(PairVector_ptr self) { destroy(self); }
Pair_ptr PairVector_pop(PairVector_ptr self) { return pop(self); }
void PairVector_reserve(PairVector_ptr self, size_t n) { reserve(self, n); }
// Unlike NodeVector_push, this drops the index that push returns.
void PairVector_push(PairVector_ptr self, Pair_ptr element) { push(self, element); }
void PairVector_append(PairVector_ptr self, PairVector_ptr other) { append(self, other); }
void PairVector_resize(PairVector_ptr self, size_t n, Pair_ptr fill) { resize(self, n, fill); }
void PairVector_clear(PairVector_ptr self) { clear(self); }
void PairVector_shrink(PairVector_ptr self, size_t n) { shrink(self, n); }
void PairVector_copy(PairVector_ptr source, PairVector_ptr dest) { copy(source, dest); }
void PairVector_swap(PairVector_ptr a, PairVector_ptr b) { swap(a, b); }
void PairVector_sort(PairVector_ptr self, PairVector_compare compare, void* user_data)
{
  vector_impl::sort_range(self->data, self->size, compare, user_data);
}
void PairVector_acquire(PairVector_ptr self, Pair_ptr* data, size_t n) { acquire(self, data, n); }
Pair_ptr* PairVector_release(PairVector_ptr self) { return release(self); }
