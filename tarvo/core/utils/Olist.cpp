// Olist: singly linked list with tail pointer. An Oiter is the address of
// the link (the list's first field or a cell's next field) that holds the
// current cell, which makes insertion and deletion at an iterator O(1).
#include "tarvo/core/utils/Olist.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tarvo/core/utils/list_sort.h"
#include "tarvo/core/utils/utils.h"

struct Ocell {
  void* element;
  Ocell* next;
};

static Ocell* new_cell(void* element, Ocell* next) {
  Ocell* c = (Ocell*)MMalloc(sizeof(Ocell));
  c->element = element;
  c->next = next;
  return c;
}

// The cell whose next field is the link `iter` (NULL for the list's first).
static Ocell* cell_of_link(Olist_ptr self, Oiter iter) {
  if (iter == &self->first) return nullptr;
  return (Ocell*)((char*)iter - offsetof(Ocell, next));
}

Olist_ptr Olist_create(void) {
  Olist_ptr self = (Olist_ptr)MMalloc(sizeof(Olist_TAG));
  self->first = self->last = nullptr;
  self->size = 0;
  return self;
}

void Olist_destroy(Olist_ptr self) {
  Olist_clean(self);
  MMfree(self);
}

Olist_ptr Olist_copy(Olist_ptr self) {
  Olist_ptr copy = Olist_create();
  for (Ocell* c = self->first; c != nullptr; c = c->next) Olist_append(copy, c->element);
  return copy;
}

Olist_ptr Olist_copy_reversed(Olist_ptr self) {
  Olist_ptr copy = Olist_create();
  for (Ocell* c = self->first; c != nullptr; c = c->next) Olist_prepend(copy, c->element);
  return copy;
}

Olist_ptr Olist_copy_without_element(Olist_ptr self, void* element) {
  Olist_ptr copy = Olist_create();
  for (Ocell* c = self->first; c != nullptr; c = c->next)
    if (c->element != element) Olist_append(copy, c->element);
  return copy;
}

void Olist_reverse(Olist_ptr self) {
  Ocell* prev = nullptr;
  Ocell* c = self->first;
  self->last = c;
  while (c != nullptr) {
    Ocell* next = c->next;
    c->next = prev;
    prev = c;
    c = next;
  }
  self->first = prev;
}

void Olist_clean(Olist_ptr self) {
  Ocell* c = self->first;
  while (c != nullptr) {
    Ocell* next = c->next;
    MMfree(c);
    c = next;
  }
  self->first = self->last = nullptr;
  self->size = 0;
}

void Olist_prepend(Olist_ptr self, void* element) {
  self->first = new_cell(element, self->first);
  if (self->last == nullptr) self->last = self->first;
  self->size++;
}

void Olist_append(Olist_ptr self, void* element) {
  Ocell* c = new_cell(element, nullptr);
  if (self->last != nullptr) self->last->next = c;
  else self->first = c;
  self->last = c;
  self->size++;
}

void* Olist_delete_first(Olist_ptr self) {
  Ocell* c = self->first;
  void* element = c->element;
  self->first = c->next;
  if (self->first == nullptr) self->last = nullptr;
  self->size--;
  MMfree(c);
  return element;
}

int Olist_get_size(const Olist_ptr self) { return self->size; }

bool Olist_is_empty(Olist_ptr self) { return self->size == 0; }

Oiter Olist_first(Olist_ptr self) { return &self->first; }

Oiter Olist_last(Olist_ptr self) { return &self->last; }

Oiter Olist_end(Olist_ptr self) {
  return self->last != nullptr ? &self->last->next : &self->first;
}

bool Olist_iter_is_first(Olist_ptr self, Oiter iter) {
  return *iter != nullptr && *iter == self->first;
}

bool Olist_iter_is_last(Olist_ptr self, Oiter iter) {
  return *iter != nullptr && *iter == self->last;
}

bool Oiter_is_end(Oiter iter) { return *iter == nullptr; }

Oiter Oiter_next(Oiter iter) { return &(*iter)->next; }

void* Oiter_element(Oiter iter) { return (*iter)->element; }

void Oiter_set_element(Oiter iter, void* element) { (*iter)->element = element; }

Oiter Olist_insert_after(Olist_ptr self, Oiter iter, void* element) {
  Ocell* cur = *iter;
  Ocell* c = new_cell(element, cur->next);
  cur->next = c;
  if (self->last == cur) self->last = c;
  self->size++;
  return &cur->next;
}

Oiter Olist_insert_before(Olist_ptr self, Oiter iter, void* element) {
  Ocell* c = new_cell(element, *iter);
  *iter = c;
  if (c->next == nullptr) self->last = c;
  self->size++;
  return iter;
}

Oiter Olist_delete(Olist_ptr self, Oiter iter, void** element) {
  Ocell* c = *iter;
  *iter = c->next;
  if (self->last == c) self->last = cell_of_link(self, iter);
  if (element != nullptr) *element = c->element;
  MMfree(c);
  self->size--;
  return iter;
}

bool Olist_remove(Olist_ptr self, const void* element) {
  bool removed = false;
  Oiter iter = Olist_first(self);
  while (!Oiter_is_end(iter)) {
    if (Oiter_element(iter) == element) {
      iter = Olist_delete(self, iter, nullptr);
      removed = true;
    } else {
      iter = Oiter_next(iter);
    }
  }
  return removed;
}

void Olist_move(Olist_ptr self, Olist_ptr to, Oiter iter_to) {
  if (self->first == nullptr) return;
  if (to->first == nullptr) {
    to->first = self->first;
    to->last = self->last;
  } else {
    self->last->next = *iter_to;
    *iter_to = self->first;
    if (self->last->next == nullptr) to->last = self->last;
  }
  to->size += self->size;
  self->first = self->last = nullptr;
  self->size = 0;
}

void Olist_move_all(Olist_ptr self, Olist_ptr to) { Olist_move(self, to, Olist_end(to)); }

void Olist_concat(Olist_ptr self, Olist_ptr other) {
  int n = other->size;  // bounded, so that concatenating a list to itself ends
  Ocell* c = other->first;
  for (int i = 0; i < n; ++i, c = c->next) Olist_append(self, c->element);
}

bool Olist_contains(const Olist_ptr self, const void* element) {
  for (Ocell* c = self->first; c != nullptr; c = c->next)
    if (c->element == element) return true;
  return false;
}

void Olist_sort(Olist_ptr self, OlistCompare cmp, void* user_data) {
  Ocell* tail = nullptr;
  self->first = merge_sort_cells(self->first, cmp, user_data, &tail);
  self->last = tail;
}

void Olist_map(Olist_ptr self, OLIST_MAP_FUN fun) {
  for (Ocell* c = self->first; c != nullptr; c = c->next) fun(c->element);
}

void olist_testing_function(void) {
  printf("TESTING Olist class : in process ....\n");
  Olist_ptr l = Olist_create();
  for (intptr_t i = 0; i < 10; ++i) Olist_append(l, (void*)i);
  // Delete the even elements, insert a copy before each odd one.
  Oiter it = Olist_first(l);
  while (!Oiter_is_end(it)) {
    intptr_t v = (intptr_t)Oiter_element(it);
    if (v % 2 == 0) {
      it = Olist_delete(l, it, nullptr);
    } else {
      it = Olist_insert_before(l, it, (void*)v);
      it = Oiter_next(Oiter_next(it));
    }
  }
  if (Olist_get_size(l) != 10) printf("Olist: unexpected size %d\n", Olist_get_size(l));
  Olist_destroy(l);
  printf("TESTING Olist class : DONE\n");
}
