// Growable array of fixed-size elements. Element reads and writes are inline
// at the call site and guarded: the insert guard is minus the element size
// while idle and the index being written during a write, so a nested write
// or a value of the wrong size is caught and ends the program (array_abort).
#pragma once

#include <cstddef>

struct array_t {
  char* space;        // capacity * obj_size bytes
  int num;            // elements in use: positions 0 .. num - 1
  int n_size;         // capacity in elements
  int obj_size;
  int index;          // insert guard (see above)
  int e_index;        // index of the latest read, for the error message
  int resize_status;  // 1, or ARRAY_OUT_OF_MEM after a failed growth
};

#define ARRAY_OUT_OF_MEM (-10000)

array_t* array_do_alloc(int obj_size, int capacity);
array_t* array_dup(array_t* array);
void* array_do_data(array_t* array);
int array_resize(array_t* array, int new_size);
int array_append(array_t* array, array_t* other);
array_t* array_join(array_t* a, array_t* b);
void array_sort(array_t* array, int (*compare)(const void*, const void*));
void array_uniq(array_t* array, int (*compare)(const void*, const void*),
                void (*free_func)(void*));
void array_free(array_t* array);
// Misuse kinds: 0 negative insert, 1 fetch out of range, 2 append of
// different sizes, 3 join of different sizes, 4 nested write / size mismatch.
[[noreturn]] void array_abort(const array_t* array, int kind);

#define array_alloc(type, number) array_do_alloc((int)sizeof(type), number)
#define array_data(type, array) ((type*)array_do_data(array))

inline int array_count(const array_t* array) { return array->num; }

template <class T>
inline void array_put(array_t* array, int i, const T& value) {
  if (array->index != -(int)sizeof(T)) array_abort(array, 4);
  array->index = i;
  if (i < 0) array_abort(array, 0);
  // Only a growth that fails during this very write drops it; an earlier
  // failure recorded in resize_status does not block later writes.
  bool room = true;
  if (i >= array->n_size) {
    array->resize_status = array_resize(array, i + 1);
    room = array->resize_status != ARRAY_OUT_OF_MEM;
  }
  if (room) {
    *(T*)(array->space + (size_t)i * (size_t)array->obj_size) = value;
    if (i >= array->num) array->num = i + 1;
  }
  array->index = -array->obj_size;
}

template <class T>
inline void array_push(array_t* array, const T& value) {
  array_put<T>(array, array->num, value);
}

template <class T>
inline T array_get(array_t* array, int i) {
  array->e_index = i;
  if ((unsigned)i >= (unsigned)array->num) array_abort(array, 1);
  return *(T*)(array->space + (size_t)i * (size_t)array->obj_size);
}

// Traditional spellings used across the code base.
#define array_fetch(type, a, i) array_get<type>((a), (i))
#define array_insert(type, a, i, datum) array_put<type>((a), (i), (datum))
#define array_insert_last(type, a, datum) array_push<type>((a), (datum))
#define arrayForEachItem(type, array, i, data) \
  for ((i) = 0; (i) < array_count(array) && (((data) = array_fetch(type, array, i)), 1); (i)++)
