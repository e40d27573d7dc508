// IntVector: the shared vector template instantiated for 32-bit signed integers.
#include "tarvo/core/utils/IntVector.h"

#include "tarvo/core/utils/vector_impl.h"

// Forwards the int32_t vector interface to the templates in vector_impl, which hold the growth and
// ownership logic that LLVector shares, so a change of behaviour there reaches both vectors.
IntVector_ptr IntVector_create(void) { return vector_impl::create<IntVector>(); }
void IntVector_destroy(IntVector_ptr self) { vector_impl::destroy(self); }
void IntVector_push(IntVector_ptr self, int32_t element) { vector_impl::push(self, element); }
void IntVector_pop(IntVector_ptr self) { vector_impl::pop(self); }
void IntVector_reserve(IntVector_ptr self, size_t n) { vector_impl::reserve(self, n); }
void IntVector_append(IntVector_ptr self, const IntVector_ptr other) { vector_impl::append(self, other); }
void IntVector_resize(IntVector_ptr self, size_t n, int32_t fill) { vector_impl::resize(self, n, fill); }
void IntVector_clear(IntVector_ptr self) { vector_impl::clear(self); }
void IntVector_shrink(IntVector_ptr self, size_t n) { vector_impl::shrink(self, n); }
void IntVector_copy(const IntVector_ptr source, IntVector_ptr dest) { vector_impl::copy(source, dest); }
void IntVector_swap(IntVector_ptr a, IntVector_ptr b) { vector_impl::swap(a, b); }
// Passes the array and size rather than the vector, so spare capacity beyond size stays out of the
// sort. A compare that returns a - b overflows for 2147483647 and -1; compare with < instead.
void IntVector_sort(IntVector_ptr self, IntVector_compare compare, void* user_data) {
  vector_impl::sort_range(self->storage, self->size, compare, user_data);
}
void IntVector_acquire(IntVector_ptr self, int32_t* array, size_t n) { vector_impl::acquire(self, array, n); }
// Read size before the call: the returned pointer carries no length.
int32_t* IntVector_release(IntVector_ptr self) { return vector_impl::release(self); }
