// Vector: the shared vector template instantiated for pointers.
#include "tarvo/core/utils/Vector.h"

#include "tarvo/core/utils/vector_impl.h"

// Gives the pointer vector its callable functions by forwarding each one to the matching template
// in vector_impl. Growth, copying and release rules live in those templates, so a change there
// reaches this vector too.
Vector_ptr Vector_create(void) { return vector_impl::create<Vector>(); }
void Vector_destroy(Vector_ptr self) { vector_impl::destroy(self); }
void Vector_push(Vector_ptr self, void* element) { vector_impl::push(self, element); }
void Vector_pop(Vector_ptr self) { vector_impl::pop(self); }
void Vector_reserve(Vector_ptr self, size_t n) { vector_impl::reserve(self, n); }
void Vector_append(Vector_ptr self, const Vector_ptr other) { vector_impl::append(self, other); }
void Vector_resize(Vector_ptr self, size_t n, void* fill) { vector_impl::resize(self, n, fill); }
void Vector_clear(Vector_ptr self) { vector_impl::clear(self); }
void Vector_shrink(Vector_ptr self, size_t n) { vector_impl::shrink(self, n); }
void Vector_copy(const Vector_ptr source, Vector_ptr dest) { vector_impl::copy(source, dest); }
void Vector_swap(Vector_ptr a, Vector_ptr b) { vector_impl::swap(a, b); }
void Vector_sort(Vector_ptr self, Vector_compare compare, void* user_data) {
  // Passes `size` and not `capacity`, so unused slots are never compared. An empty vector passes a
  // count of 0.
  vector_impl::sort_range(self->storage, self->size, compare, user_data);
}
// After this call the array belongs to the vector, and the caller must not free it or go on using
// it.
void Vector_acquire(Vector_ptr self, void** array, size_t n) { vector_impl::acquire(self, array, n); }
void** Vector_release(Vector_ptr self) { return vector_impl::release(self); }
