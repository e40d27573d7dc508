// LLVector: the shared vector template instantiated for 64-bit signed integers.
#include "tarvo/core/utils/LLVector.h"

#include "tarvo/core/utils/vector_impl.h"

// Instantiates the vector_impl templates for int64_t behind plain functions, so the storage rules
// stay the same as for IntVector.
LLVector_ptr LLVector_create(void) { return vector_impl::create<LLVector>(); }
void LLVector_destroy(LLVector_ptr self) { vector_impl::destroy(self); }
void LLVector_push(LLVector_ptr self, int64_t element) { vector_impl::push(self, element); }
void LLVector_pop(LLVector_ptr self) { vector_impl::pop(self); }
void LLVector_reserve(LLVector_ptr self, size_t n) { vector_impl::reserve(self, n); }
void LLVector_append(LLVector_ptr self, const LLVector_ptr other) { vector_impl::append(self, other); }
void LLVector_resize(LLVector_ptr self, size_t n, int64_t fill) { vector_impl::resize(self, n, fill); }
void LLVector_clear(LLVector_ptr self) { vector_impl::clear(self); }
void LLVector_shrink(LLVector_ptr self, size_t n) { vector_impl::shrink(self, n); }
void LLVector_copy(const LLVector_ptr source, LLVector_ptr dest) { vector_impl::copy(source, dest); }
void LLVector_swap(LLVector_ptr a, LLVector_ptr b) { vector_impl::swap(a, b); }
// Sorts the first size elements and hands user_data on to the sort. Compare must not narrow a
// 64-bit difference to int: 4294967296 - 0 keeps only zero bits, and the two would count as equal.
void LLVector_sort(LLVector_ptr self, LLVector_compare compare, void* user_data) {
  vector_impl::sort_range(self->storage, self->size, compare, user_data);
}
// n counts elements, not bytes: 3 values mean n = 3 although they span 24 bytes.
void LLVector_acquire(LLVector_ptr self, int64_t* array, size_t n) { vector_impl::acquire(self, array, n); }
int64_t* LLVector_release(LLVector_ptr self) { return vector_impl::release(self); }
