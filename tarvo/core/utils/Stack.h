// Array stack of pointers: doubles when full, halves on pop when above 128
// slots and less than a quarter full.
#pragma once

#include <cstddef>

typedef struct Stack_TAG* Stack_ptr;

struct Stack_TAG {
  size_t allocated;
  size_t index;  // number of elements
  void** array;
};

Stack_ptr Stack_create(void);
Stack_ptr Stack_create_with_param(int capacity);
void Stack_destroy(Stack_ptr self);
Stack_ptr Stack_copy(Stack_ptr self);
void Stack_push(Stack_ptr self, void* element);
void* Stack_pop(Stack_ptr self);
void* Stack_top(Stack_ptr self);
size_t Stack_get_size(Stack_ptr self);
bool Stack_is_empty(Stack_ptr self);

#define STACK_CAPACITY 128
