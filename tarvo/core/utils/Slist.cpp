// Slist: a singly linked stack of pointers.
#include "tarvo/core/utils/Slist.h"

#include "tarvo/core/utils/list_sort.h"
#include "tarvo/core/utils/utils.h"

// One cell of the chain. A Siter is a plain pointer to such a cell, so popping, removing or
// clearing that cell leaves the iterator dangling.
struct Snode_TAG {
  void* element;
  Snode_TAG* next;
};

// size must equal the number of cells reachable from top, because Slist_equals and Slist_append
// walk by it without checking for the end.
struct Slist_TAG {
  unsigned size;
  Snode_TAG* top;
};

Slist_ptr Slist_create(void) {
  Slist_ptr self = (Slist_ptr)MMalloc(sizeof(Slist_TAG));
  self->size = 0;
  self->top = nullptr;
  return self;
}

void Slist_destroy(Slist_ptr self) {
  Slist_clear(self);
  MMfree(self);
}

// An element stored twice is passed to fun twice. fun must leave the list itself alone, since the
// cells are still being walked.
void Slist_destroy_and_free_elements(Slist_ptr self, Slist_free_function fun) {
  for (Snode_TAG* c = self->top; c != nullptr; c = c->next) fun(c->element);
  Slist_destroy(self);
}

Slist_ptr Slist_copy(Slist_ptr self) {
  Slist_ptr copy = Slist_create();
  // link is the slot that the next cell goes into, first top and then each next field, so the copy
  // keeps the order that pushing would reverse.
  Snode_TAG** link = &copy->top;
  for (Snode_TAG* c = self->top; c != nullptr; c = c->next) {
    Snode_TAG* n = (Snode_TAG*)MMalloc(sizeof(Snode_TAG));
    n->element = c->element;
    n->next = nullptr;
    *link = n;
    link = &n->next;
  }
  copy->size = self->size;
  return copy;
}

Slist_ptr Slist_copy_reversed(Slist_ptr self) {
  Slist_ptr copy = Slist_create();
  for (Snode_TAG* c = self->top; c != nullptr; c = c->next) Slist_push(copy, c->element);
  return copy;
}

void Slist_reverse(Slist_ptr self) {
  Snode_TAG* prev = nullptr;
  Snode_TAG* c = self->top;
  while (c != nullptr) {
    // Saved first, because the following line overwrites the only pointer to the rest of the
    // chain.
    Snode_TAG* next = c->next;
    c->next = prev;
    prev = c;
    c = next;
  }
  self->top = prev;
}

void Slist_push(Slist_ptr self, void* element) {
  Snode_TAG* n = (Snode_TAG*)MMalloc(sizeof(Snode_TAG));
  n->element = element;
  n->next = self->top;
  self->top = n;
  self->size++;
}

// The list must not be empty: top is dereferenced unchecked, as in Slist_top.
void* Slist_pop(Slist_ptr self) {
  Snode_TAG* n = self->top;
  void* element = n->element;
  self->top = n->next;
  self->size--;
  MMfree(n);
  return element;
}

void* Slist_top(Slist_ptr self) { return self->top->element; }

unsigned Slist_get_size(Slist_ptr self) { return self->size; }

bool Slist_is_empty(Slist_ptr self) { return self->top == nullptr; }

void Slist_clear(Slist_ptr self) {
  Snode_TAG* c = self->top;
  while (c != nullptr) {
    Snode_TAG* next = c->next;
    MMfree(c);
    c = next;
  }
  self->top = nullptr;
  self->size = 0;
}

void Slist_append(Slist_ptr self, const Slist_ptr other) {
  // With A on top of B, appending the list to itself pushes A, then B, giving B, A, A, B.
  unsigned n = other->size;  // bounded, so that appending a list to itself ends
  Snode_TAG* c = other->top;
  for (unsigned i = 0; i < n; ++i, c = c->next) Slist_push(self, c->element);
}

Siter Slist_first(Slist_ptr self) { return self->top; }
Siter Slist_end(void) { return nullptr; }
bool Siter_is_end(Siter iter) { return iter == nullptr; }
Siter Siter_next(Siter iter) { return iter->next; }
bool Siter_is_last(Siter iter) { return iter != nullptr && iter->next == nullptr; }
void* Siter_element(Siter iter) { return iter->element; }

bool Slist_equals(const Slist_ptr self, const Slist_ptr other) {
  if (self == other) return true;
  if (self->size != other->size) return false;
  // Equal sizes guarantee that b is non-null whenever a is. Elements are compared by address, not
  // content.
  for (Snode_TAG *a = self->top, *b = other->top; a != nullptr; a = a->next, b = b->next)
    if (a->element != b->element) return false;
  return true;
}

Siter Slist_find(Slist_ptr self, const void* element) {
  for (Snode_TAG* c = self->top; c != nullptr; c = c->next)
    if (c->element == element) return c;
  return nullptr;
}

bool Slist_contains(Slist_ptr self, const void* element) {
  return Slist_find(self, element) != nullptr;
}

// Removes every occurrence and tells whether there was one.
bool Slist_remove(Slist_ptr self, const void* element) {
  bool removed = false;
  Snode_TAG** link = &self->top;
  while (*link != nullptr) {
    Snode_TAG* c = *link;
    if (c->element == element) {
      *link = c->next;
      MMfree(c);
      self->size--;
      removed = true;
    } else {
      // link advances only past a kept cell; after a removal it already leads to the successor, so
      // adjacent duplicates are caught.
      link = &c->next;
    }
  }
  return removed;
}

void Slist_sort(Slist_ptr self, SlistCompare cmp, void* user_data) {
  Snode_TAG* tail = nullptr;
  // size is not recomputed, so the sort has to hand back the same number of cells.
  self->top = merge_sort_cells(self->top, cmp, user_data, &tail);
}
