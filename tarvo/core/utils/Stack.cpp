// Pointer stack: doubles when full; halves on pop while above 128 slots and
// under a quarter full (size before the pop), so it never shrinks below 128.
#include "tarvo/core/utils/Stack.h"

#include <cstring>

#include "tarvo/core/utils/utils.h"

// Keeps a last-in, first-out stack of pointers in one heap array, where `index` is both the number
// of elements and the next free slot. Pushing and popping resize the array in place, so a pointer
// into it does not survive either call. The stack stores the pointers alone: destroying it leaves
// the elements to their owner.
Stack_ptr Stack_create(void) { return Stack_create_with_param(STACK_CAPACITY); }

Stack_ptr Stack_create_with_param(int capacity) {
  // At least one slot is needed because growth is by doubling, and 0 doubled stays 0.
  if (capacity < 1) capacity = 1;
  Stack_ptr self = (Stack_ptr)MMalloc(sizeof(Stack_TAG));
  self->allocated = (size_t)capacity;
  self->index = 0;
  self->array = (void**)MMalloc(sizeof(void*) * self->allocated);
  return self;
}

void Stack_destroy(Stack_ptr self) {
  MMfree(self->array);
  MMfree(self);
}

Stack_ptr Stack_copy(Stack_ptr self) {
  Stack_ptr copy = (Stack_ptr)MMalloc(sizeof(Stack_TAG));
  copy->allocated = self->allocated;
  copy->index = self->index;
  copy->array = (void**)MMalloc(sizeof(void*) * self->allocated);
  // Copies just the live slots; both stacks then point to the same elements.
  memcpy(copy->array, self->array, sizeof(void*) * self->index);
  return copy;
}

void Stack_push(Stack_ptr self, void* element) {
  if (self->index == self->allocated) {
    self->allocated *= 2;
    self->array = (void**)MMrealloc(self->array, sizeof(void*) * self->allocated);
  }
  self->array[self->index++] = element;
}

void* Stack_pop(Stack_ptr self) {
  // With 256 slots, 64 elements give exactly 0.25 and keep the array, while 63 halve it to 128.
  // The elements always fit, since they fill less than half of the new size.
  if (self->allocated > STACK_CAPACITY && (double)self->index / (double)self->allocated < 0.25) {
    self->allocated /= 2;
    self->array = (void**)MMrealloc(self->array, sizeof(void*) * self->allocated);
  }
  // The stack must not be empty: `index` is unsigned and would wrap below 0.
  return self->array[--self->index];
}

void* Stack_top(Stack_ptr self) { return self->array[self->index - 1]; }

size_t Stack_get_size(Stack_ptr self) { return self->index; }

bool Stack_is_empty(Stack_ptr self) { return self->index == 0; }
