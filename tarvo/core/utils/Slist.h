// Singly linked stack of pointers with a size: push and pop at the top.
// Elements are never freed except by Slist_destroy_and_free_elements.
#pragma once

#include <cstdio>

struct MasterPrinter_TAG;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;

typedef struct Slist_TAG* Slist_ptr;
typedef struct Snode_TAG* Siter;  // a cell; NULL is the end

typedef void (*Slist_free_function)(void* element);
typedef int (*SlistCompare)(void* a, void* b, void* user_data);
typedef void (*SlistPrintElem)(FILE* out, void* element, void* user_data);

Slist_ptr Slist_create(void);
void Slist_destroy(Slist_ptr self);
void Slist_destroy_and_free_elements(Slist_ptr self, Slist_free_function fun);
Slist_ptr Slist_copy(Slist_ptr self);
Slist_ptr Slist_copy_reversed(Slist_ptr self);
void Slist_reverse(Slist_ptr self);
void Slist_push(Slist_ptr self, void* element);
void* Slist_pop(Slist_ptr self);
void* Slist_top(Slist_ptr self);
unsigned Slist_get_size(Slist_ptr self);
bool Slist_is_empty(Slist_ptr self);
void Slist_clear(Slist_ptr self);
// Pushes the other's elements from its top down: they end up reversed on top.
void Slist_append(Slist_ptr self, const Slist_ptr other);

Siter Slist_first(Slist_ptr self);
Siter Slist_end(void);
bool Siter_is_end(Siter iter);
Siter Siter_next(Siter iter);
bool Siter_is_last(Siter iter);
void* Siter_element(Siter iter);

#define SLIST_FOREACH(list, iter) \
  for (Siter iter = Slist_first(list); !Siter_is_end(iter); iter = Siter_next(iter))

bool Slist_equals(const Slist_ptr self, const Slist_ptr other);
Siter Slist_find(Slist_ptr self, const void* element);
bool Slist_contains(Slist_ptr self, const void* element);
bool Slist_remove(Slist_ptr self, const void* element);
void Slist_sort(Slist_ptr self, SlistCompare cmp, void* user_data);
// Prints each element from the top, one per line: with `elem_print` when
// given, else as a node with print_node.
void Slist_print(Slist_ptr self, MasterPrinter_ptr printer, SlistPrintElem elem_print, FILE* out,
                 void* user_data);
