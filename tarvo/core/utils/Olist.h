// Singly linked list with tail pointer and size. An iterator addresses the
// link field that holds the current cell, so insertion and deletion at any
// iterator are constant time. Elements are never freed by the list.
#pragma once

#include <cstdio>

struct MasterPrinter_TAG;
typedef struct MasterPrinter_TAG* MasterPrinter_ptr;

typedef struct Olist_TAG* Olist_ptr;
struct Ocell;
typedef Ocell** Oiter;

typedef int (*OlistCompare)(void* a, void* b, void* user_data);
typedef void (*OLIST_MAP_FUN)(void* element);

struct Olist_TAG {
  Ocell* first;
  Ocell* last;
  int size;
};

Olist_ptr Olist_create(void);
void Olist_destroy(Olist_ptr self);
Olist_ptr Olist_copy(Olist_ptr self);
Olist_ptr Olist_copy_reversed(Olist_ptr self);
Olist_ptr Olist_copy_without_element(Olist_ptr self, void* element);
void Olist_reverse(Olist_ptr self);
void Olist_clean(Olist_ptr self);
void Olist_prepend(Olist_ptr self, void* element);
void Olist_append(Olist_ptr self, void* element);
void* Olist_delete_first(Olist_ptr self);
int Olist_get_size(const Olist_ptr self);
bool Olist_is_empty(Olist_ptr self);

Oiter Olist_first(Olist_ptr self);
Oiter Olist_last(Olist_ptr self);  // for reading the last element only
Oiter Olist_end(Olist_ptr self);
bool Olist_iter_is_first(Olist_ptr self, Oiter iter);
bool Olist_iter_is_last(Olist_ptr self, Oiter iter);
bool Oiter_is_end(Oiter iter);
Oiter Oiter_next(Oiter iter);
void* Oiter_element(Oiter iter);
void Oiter_set_element(Oiter iter, void* element);

#define OLIST_FOREACH(list, iter) \
  for (Oiter iter = Olist_first(list); !Oiter_is_end(iter); iter = Oiter_next(iter))

Oiter Olist_insert_after(Olist_ptr self, Oiter iter, void* element);
Oiter Olist_insert_before(Olist_ptr self, Oiter iter, void* element);
Oiter Olist_delete(Olist_ptr self, Oiter iter, void** element);
bool Olist_remove(Olist_ptr self, const void* element);
void Olist_move(Olist_ptr self, Olist_ptr to, Oiter iter_to);
void Olist_move_all(Olist_ptr self, Olist_ptr to);
void Olist_concat(Olist_ptr self, Olist_ptr other);
bool Olist_contains(const Olist_ptr self, const void* element);
// Stable merge sort: cmp(a, b) > 0 puts a after b.
void Olist_sort(Olist_ptr self, OlistCompare cmp, void* user_data);
void Olist_map(Olist_ptr self, OLIST_MAP_FUN fun);
// Prints the elements (nodes) with print_node, separated by ", ".
void Olist_print_node(Olist_ptr self, MasterPrinter_ptr printer, FILE* out);

void olist_testing_function(void);
