// DoubleVector: the shared vector template instantiated for doubles.
#include "tarvo/core/utils/DoubleVector.h"

#include "tarvo/core/utils/vector_impl.h"

DoubleVector_ptr DoubleVector_create(void) { return vector_impl::create<DoubleVector>(); }
void DoubleVector_destroy(DoubleVector_ptr self) { vector_impl::destroy(self); }
void DoubleVector_push(DoubleVector_ptr self, double element) { vector_impl::push(self, element); }
// Returns nothing, so a caller that needs the last value reads storage[size - 1] beforehand.
void DoubleVector_pop(DoubleVector_ptr self) { vector_impl::pop(self); }
void DoubleVector_reserve(DoubleVector_ptr self, size_t n) { vector_impl::reserve(self, n); }
void DoubleVector_append(DoubleVector_ptr self, const DoubleVector_ptr other) { vector_impl::append(self, other); }
void DoubleVector_resize(DoubleVector_ptr self, size_t n, double fill) { vector_impl::resize(self, n, fill); }
void DoubleVector_clear(DoubleVector_ptr self) { vector_impl::clear(self); }
// Unlike a resize to a smaller n, which keeps the capacity, this cuts the storage itself.
void DoubleVector_shrink(DoubleVector_ptr self, size_t n) { vector_impl::shrink(self, n); }
// The source comes first here, whereas the other functions put the vector they change first.
void DoubleVector_copy(const DoubleVector_ptr source, DoubleVector_ptr dest) { vector_impl::copy(source, dest); }
void DoubleVector_swap(DoubleVector_ptr a, DoubleVector_ptr b) { vector_impl::swap(a, b); }
// Orders the first size elements; spare capacity is left alone. The user_data pointer is handed on
// for the comparison function.
void DoubleVector_sort(DoubleVector_ptr self, DoubleVector_compare compare, void* user_data) {
  vector_impl::sort_range(self->storage, self->size, compare, user_data);
}
void DoubleVector_acquire(DoubleVector_ptr self, double* array, size_t n) { vector_impl::acquire(self, array, n); }
// The caller becomes the owner of the returned array.
double* DoubleVector_release(DoubleVector_ptr self) { return vector_impl::release(self); }
