// Accessors of internal array structures.
#include "tarvo/core/node/compile_internal_array.h"

// Reads the parts of an array structure by fixed child positions, without testing the node's type,
// so a caller must pass an INTERNAL_ARRAY_STRUCT.
void* Compile_get_internal_array_subtype(node_ptr array)
{
  return (void*)car(car(array));
}

int Compile_get_internal_array_lower_bound(node_ptr array)
{
  return node_get_int(car(cdr(car(array))));
}

int Compile_get_internal_array_upper_bound(node_ptr array)
{
  return node_get_int(cdr(cdr(car(array))));
}

node_ptr* Compile_get_internal_array_local_array(node_ptr array)
{
  return (node_ptr*)cdr(array);
}

int Compile_get_internal_array_local_array_size(node_ptr array)
{
  // Both bounds are inclusive: 2..5 gives 5 - 2 + 1 = 4 elements.
  return Compile_get_internal_array_upper_bound(array) -
         Compile_get_internal_array_lower_bound(array) + 1;
}
