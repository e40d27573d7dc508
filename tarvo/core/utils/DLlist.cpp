// DLlist: doubly linked list whose record starts with a sentinel cell. The
// sentinel's next is always NULL (that is what marks it), its prev is the
// last cell; the last cell's next is the sentinel, and the first field holds
// the sentinel itself while the list is empty.
#include "tarvo/core/utils/DLlist.h"

#include <cstdint>
#include <cstdio>

#include "tarvo/core/utils/utils.h"

// The sentinel has the same layout as a real cell, so a neighbour can be relinked through prev and
// next without asking which of the two it is.
struct DLnode_TAG {
  void* element;
  DLnode_TAG* prev;
  DLnode_TAG* next;
};

// The sentinel lives inside the record, so the end iterator stays the same through insertions and
// deletions until the list is destroyed.
struct DLlist_TAG {
  DLnode_TAG sentinel;
  DLnode_TAG* first;
  int size;
};

static DLnode_TAG* end_of(DLlist_ptr self) { return &self->sentinel; }

DLlist_ptr DLlist_create(void) {
  DLlist_ptr self = (DLlist_ptr)MMalloc(sizeof(DLlist_TAG));
  self->sentinel.element = nullptr;
  self->sentinel.prev = nullptr;
  self->sentinel.next = nullptr;
  // With first on the sentinel, a loop over an empty list stops before its first step.
  self->first = end_of(self);
  self->size = 0;
  return self;
}

// Frees the cells and the record but not the elements, which stay with the caller. The next
// pointer is read before its cell is freed.
void DLlist_destroy(DLlist_ptr self) {
  DLnode_TAG* c = self->first;
  while (c != end_of(self)) {
    DLnode_TAG* next = c->next;
    MMfree(c);
    c = next;
  }
  MMfree(self);
}

// Shallow copy: new cells, same element pointers.
DLlist_ptr DLlist_copy(DLlist_ptr self) {
  DLlist_ptr copy = DLlist_create();
  DL_LIST_FOREACH(self, it) DLlist_append(copy, DLiter_element(it));
  return copy;
}

// Prepending while walking forward turns 1, 2, 3 into 3, 2, 1.
DLlist_ptr DLlist_copy_reversed(DLlist_ptr self) {
  DLlist_ptr copy = DLlist_create();
  DL_LIST_FOREACH(self, it) DLlist_prepend(copy, DLiter_element(it));
  return copy;
}

// Swaps elements from both ends towards the middle.
void DLlist_reverse(DLlist_ptr self) {
  DLnode_TAG* a = self->first;
  DLnode_TAG* b = self->sentinel.prev;
  // Five elements need two swaps, and the middle one stays. Cells keep their places, so an
  // iterator held across the call now sees a different element.
  for (int i = 0; i < self->size / 2; ++i) {
    void* tmp = a->element;
    a->element = b->element;
    b->element = tmp;
    a = a->next;
    b = b->prev;
  }
}

void DLlist_prepend(DLlist_ptr self, void* element) {
  DLnode_TAG* c = (DLnode_TAG*)MMalloc(sizeof(DLnode_TAG));
  c->element = element;
  c->prev = nullptr;
  c->next = self->first;
  self->first->prev = c;  // the sentinel's prev when the list was empty
  self->first = c;
  self->size++;
}

void DLlist_append(DLlist_ptr self, void* element) {
  DLnode_TAG* c = (DLnode_TAG*)MMalloc(sizeof(DLnode_TAG));
  // NULL while the list is empty, in which case the new cell also becomes the first one.
  DLnode_TAG* last = self->sentinel.prev;
  c->element = element;
  c->next = end_of(self);
  c->prev = last;
  if (last != nullptr) last->next = c;
  else self->first = c;
  self->sentinel.prev = c;
  self->size++;
}

// Takes a real cell out of the chain without freeing it; the callers read the element and release
// the cell.
static void unlink_cell(DLlist_ptr self, DLnode_TAG* c) {
  if (c->prev != nullptr) c->prev->next = c->next;
  else self->first = c->next;
  c->next->prev = c->prev;  // c->next is a cell or the sentinel
  self->size--;
}

// The list must not be empty, since first would then be the sentinel. The same holds for
// DLlist_delete_last.
void* DLlist_delete_first(DLlist_ptr self) {
  DLnode_TAG* c = self->first;
  void* element = c->element;
  unlink_cell(self, c);
  MMfree(c);
  return element;
}

void* DLlist_delete_last(DLlist_ptr self) {
  DLnode_TAG* c = self->sentinel.prev;
  void* element = c->element;
  unlink_cell(self, c);
  MMfree(c);
  return element;
}

int DLlist_get_size(DLlist_ptr self) { return self->size; }
bool DLlist_is_empty(DLlist_ptr self) { return self->size == 0; }
DLiter DLlist_first(DLlist_ptr self) { return self->first; }
DLiter DLlist_end(DLlist_ptr self) { return end_of(self); }
// In an empty list the sentinel has a NULL prev as well; the test on next keeps it from passing as
// a first cell.
bool DLiter_is_first(DLiter iter) { return iter->prev == nullptr && iter->next != nullptr; }
bool DLiter_is_end(DLiter iter) { return iter->next == nullptr; }
DLiter DLiter_next(DLiter iter) { return iter->next; }
// Stepping back from the end gives the last cell; stepping back from the first cell gives NULL.
DLiter DLiter_prev(DLiter iter) { return iter->prev; }
void* DLiter_element(DLiter iter) { return iter->element; }

// The iterator must be on a real cell, because the sentinel has no next to link to.
DLiter DLlist_insert_after(DLlist_ptr self, DLiter iter, void* element) {
  DLnode_TAG* c = (DLnode_TAG*)MMalloc(sizeof(DLnode_TAG));
  c->element = element;
  c->prev = iter;
  c->next = iter->next;
  iter->next->prev = c;  // a cell or the sentinel
  iter->next = c;
  self->size++;
  return c;
}

DLiter DLlist_insert_before(DLlist_ptr self, DLiter iter, void* element) {
  // Inserting before the end is an append, which also covers the empty list; the new cell is then
  // the sentinel's prev.
  if (DLiter_is_end(iter)) {
    DLlist_append(self, element);
    return self->sentinel.prev;
  }
  DLnode_TAG* c = (DLnode_TAG*)MMalloc(sizeof(DLnode_TAG));
  c->element = element;
  c->next = iter;
  c->prev = iter->prev;
  if (iter->prev != nullptr) iter->prev->next = c;
  else self->first = c;
  iter->prev = c;
  self->size++;
  return c;
}

// Returns the following position so that a loop can delete while it walks; the deleted iterator is
// dead afterwards. Pass NULL when the element is not wanted.
DLiter DLlist_delete(DLlist_ptr self, DLiter iter, void** element) {
  DLnode_TAG* next = iter->next;
  if (element != nullptr) *element = iter->element;
  unlink_cell(self, iter);
  MMfree(iter);
  return next;
}

void dl_list_testing_function(void) {
  printf("TESTING DLlist class : in process ....\n");
  DLlist_ptr l = DLlist_create();
  for (intptr_t i = 0; i < 10; ++i) DLlist_append(l, (void*)i);
  DLiter it = DLlist_first(l);
  // Deleting the even values of 0..9 leaves 1, 3, 5, 7, 9, so after the reversal the size is 5 and
  // the first element is 9.
  while (!DLiter_is_end(it)) {
    if ((intptr_t)DLiter_element(it) % 2 == 0) it = DLlist_delete(l, it, nullptr);
    else it = DLiter_next(it);
  }
  DLlist_reverse(l);
  if (DLlist_get_size(l) != 5 || (intptr_t)DLiter_element(DLlist_first(l)) != 9)
    printf("DLlist: unexpected contents\n");
  DLlist_destroy(l);
  printf("TESTING DLlist class : DONE\n");
}
