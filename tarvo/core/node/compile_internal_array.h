// Accessors of internal array structures (INTERNAL_ARRAY_STRUCT nodes): the
// value of a whole array as one expression. Left child:
// TYPEOF(element type or NULL, TWODOTS(NUMBER lower, NUMBER upper)); right
// child: a block of upper - lower + 1 element expressions, indexed from 0.
#ifndef TARVO_CORE_COMPILE_COMPILE_INTERNAL_ARRAY_H
#define TARVO_CORE_COMPILE_COMPILE_INTERNAL_ARRAY_H

#include "tarvo/core/utils/node.h"

// The element type held in the structure, NULL when it has none.
void* Compile_get_internal_array_subtype(node_ptr array);
int Compile_get_internal_array_lower_bound(node_ptr array);
int Compile_get_internal_array_upper_bound(node_ptr array);
node_ptr* Compile_get_internal_array_local_array(node_ptr array);
int Compile_get_internal_array_local_array_size(node_ptr array);

#endif
