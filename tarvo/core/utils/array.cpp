// Growable arrays of fixed-size elements; element access is inline in array.h.
#include "tarvo/core/utils/array.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/utils.h"

// Creates, copies, grows, joins, sorts and releases arrays whose elements are raw bytes of one
// fixed size, moved with memcpy and never constructed or destroyed. Growth goes through
// array_resize, called by array_append here and by the inline writes when an index lies past the
// capacity. Append and free test the insert guard before they touch storage, so neither can run in
// the middle of a write. Misuse ends in array_abort, while a failed creation or growth is reported
// as NULL or ARRAY_OUT_OF_MEM.
array_t* array_do_alloc(int obj_size, int capacity) {
  array_t* a = (array_t*)MMalloc(sizeof(array_t));
  if (a == nullptr) return nullptr;
  if (capacity < 3) capacity = 3;
  a->num = 0;
  a->n_size = capacity;
  a->obj_size = obj_size;
  a->index = -obj_size;
  a->e_index = 0;
  a->resize_status = 1;
  size_t bytes = (size_t)capacity * (size_t)obj_size;
  a->space = (char*)MMalloc(bytes);
  if (a->space == nullptr) {
    MMfree(a);
    return nullptr;
  }
  memset(a->space, 0, bytes);
  return a;
}

// A new array of exactly `count` slots (at least one byte of storage).
static array_t* alloc_exact(int obj_size, int count) {
  array_t* a = (array_t*)MMalloc(sizeof(array_t));
  if (a == nullptr) return nullptr;
  a->num = 0;
  a->n_size = count;
  a->obj_size = obj_size;
  a->index = -obj_size;
  a->e_index = 0;
  a->resize_status = 1;
  a->space = (char*)MMalloc((size_t)count * (size_t)obj_size);
  if (a->space == nullptr) {
    MMfree(a);
    return nullptr;
  }
  return a;
}

// Capacity equals the element count, so the first push onto the copy has to grow it. Pointers held
// in elements are shared with the source.
array_t* array_dup(array_t* old) {
  array_t* a = alloc_exact(old->obj_size, old->num);
  if (a == nullptr) return nullptr;
  memcpy(a->space, old->space, (size_t)old->num * (size_t)old->obj_size);
  a->num = old->num;
  return a;
}

void* array_do_data(array_t* array) {
  size_t bytes = (size_t)array->num * (size_t)array->obj_size;
  void* data = MMalloc(bytes);
  if (bytes > 0) memcpy(data, array->space, bytes);
  return data;
}

int array_resize(array_t* array, int new_size) {
  int old_size = array->n_size;
  // Capacity at least doubles, which keeps repeated pushes cheap: from 3 slots a request for 5
  // gives 6, a request for 20 gives 20.
  int size = new_size > 2 * old_size ? new_size : 2 * old_size;
  char* space = (char*)MMrealloc(array->space, (size_t)size * (size_t)array->obj_size);
  if (space == nullptr) return ARRAY_OUT_OF_MEM;
  // A write may jump past num and make the skipped positions readable; zeroing the new slots gives
  // those positions a defined value.
  memset(space + (size_t)old_size * (size_t)array->obj_size, 0,
         (size_t)(size - old_size) * (size_t)array->obj_size);
  array->space = space;
  array->n_size = size;
  return 1;
}

int array_append(array_t* array, array_t* other) {
  if (array->index >= 0) array_abort(array, 4);
  if (array->obj_size != other->obj_size) array_abort(array, 2);
  int total = array->num + other->num;
  if (array->n_size < total && array_resize(array, total) == ARRAY_OUT_OF_MEM)
    return ARRAY_OUT_OF_MEM;
  // Both space pointers are read after the possible resize and num changes only afterwards, so
  // appending an array to itself doubles its contents correctly.
  memcpy(array->space + (size_t)array->num * (size_t)array->obj_size, other->space,
         (size_t)other->num * (size_t)other->obj_size);
  array->num = total;
  return 1;
}

array_t* array_join(array_t* a, array_t* b) {
  if (a->obj_size != b->obj_size) array_abort(a, 3);
  array_t* j = alloc_exact(a->obj_size, a->num + b->num);
  if (j == nullptr) return nullptr;
  size_t abytes = (size_t)a->num * (size_t)a->obj_size;
  memcpy(j->space, a->space, abytes);
  memcpy(j->space + abytes, b->space, (size_t)b->num * (size_t)b->obj_size);
  j->num = a->num + b->num;
  return j;
}

void array_sort(array_t* array, int (*compare)(const void*, const void*)) {
  qsort(array->space, (size_t)array->num, (size_t)array->obj_size, compare);
}

// Keeps the last element of each run of neighbours that compare equal.
void array_uniq(array_t* array, int (*compare)(const void*, const void*),
                void (*free_func)(void*)) {
  if (array->num == 0) return;
  const size_t sz = (size_t)array->obj_size;
  char* d = array->space;
  char* prev = array->space;
  // The original count is kept because num shrinks in the loop. Only neighbours are compared, so
  // equal elements must already be adjacent, as after array_sort.
  const int n = array->num;
  for (int i = 1; i < n; ++i) {
    char* cur = array->space + (size_t)i * sz;
    if (compare(prev, cur) != 0) {
      if (d != prev) memcpy(d, prev, sz);
      d += sz;
    } else {
      // The callback gets the address of the dropped slot, not the element's value. For A1 A2 B,
      // A1 is dropped, A2 moves to slot 0 and B to slot 1.
      if (free_func != nullptr) free_func(prev);
      array->num--;
    }
    prev = cur;
  }
  if (d != prev) memcpy(d, prev, sz);
}

// NULL is accepted. Whatever the elements point to stays with the caller.
void array_free(array_t* array) {
  if (array == nullptr) return;
  if (array->index >= 0) array_abort(array, 4);
  MMfree(array->space);
  MMfree(array);
}

void array_abort(const array_t* array, int kind) {
  switch (kind) {
    case 0:
      printf("array_t: insert of %d\n", array->index);
      break;
    case 1:
      printf("array_t: fetch index %d not in [0,%d]\n", array->e_index, array->num - 1);
      break;
    case 2:
      printf("array_t: append undefined for arrays of different sizes\n");
      break;
    case 3:
      printf("array_t: join not defined for arrays of different sizes\n");
      break;
    case 4:
      if (array->index >= 0) printf("array_t: nested insert, append, or free operations\n");
      else printf("array_t: object size mismatch\n");
      break;
    default:
      printf("array_t: unknown error");
      break;
  }
  // Flushed first, so that the message is not lost in the buffer when the program ends.
  fflush(stdout);
  UTILS_UNREACHABLE();
}
