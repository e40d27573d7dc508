// Ordered map from machine-word keys to elements: an AVL tree with parent
// links, so iterators step both ways without a stack and the neighbours of a
// key are found in logarithmic time. Keys are unique; elements are never
// freed by the set.
#pragma once

#include <cstddef>

typedef void* Sset_key;
typedef int (*Sset_compare)(Sset_key a, Sset_key b);
typedef void* (*Sset_copy_fun)(void* element, void* arg);

typedef struct Sset_TAG* Sset_ptr;
typedef struct Ssnode_TAG* Ssiter;  // NULL is the invalid iterator

// Without a comparison, keys order as signed 32-bit integers (low 32 bits).
Sset_ptr Sset_create(void);
Sset_ptr Sset_create_with_param(Sset_compare compare);
void Sset_destroy(Sset_ptr self);
// Same shape, keys, balances and elements.
Sset_ptr Sset_copy(Sset_ptr self);
// As Sset_copy; each element becomes fun(element, arg) when `fun` is given.
Sset_ptr Sset_copy_func(Sset_ptr self, Sset_copy_fun fun, void* arg);

// False (and the old element kept) when the key is already there.
bool Sset_insert(Sset_ptr self, Sset_key key, void* element);
// Iterator at the key's node, made with a NULL element when absent;
// `*is_found` tells whether it was there.
Ssiter Sset_find_insert(Sset_ptr self, Sset_key key, bool* is_found);
Ssiter Sset_find(Sset_ptr self, Sset_key key);
Ssiter Sset_find_le(Sset_ptr self, Sset_key key);  // greatest key <= key
Ssiter Sset_find_ge(Sset_ptr self, Sset_key key);  // smallest key >= key
// Removes the key and answers its element; NULL (and false) when absent.
void* Sset_delete(Sset_ptr self, Sset_key key, bool* is_found);
void Sset_delete_iter(Sset_ptr self, Ssiter iter);
size_t Sset_get_size(Sset_ptr self);
bool Sset_is_empty(Sset_ptr self);

Ssiter Sset_first(Sset_ptr self);
Ssiter Sset_last(Sset_ptr self);
Ssiter Ssiter_next(Ssiter iter);
Ssiter Ssiter_prev(Ssiter iter);
bool Ssiter_is_valid(Ssiter iter);
Sset_key Ssiter_key(Ssiter iter);
void* Ssiter_element(Ssiter iter);
void Ssiter_set_element(Ssiter iter, void* element);

// Checks parent links and balance bits against the subtrees' heights.
bool Sset_check_invariants(Sset_ptr self);

#define SSET_FOREACH(set, iter) \
  for (Ssiter iter = Sset_first(set); Ssiter_is_valid(iter); iter = Ssiter_next(iter))
