// Bijective map: a direct and an inverse assoc plus the two sides in the
// order the pairs were put. The last pair looked up or put is cached.
#include "tarvo/core/utils/BiMap.h"

#include "tarvo/core/utils/utils.h"

struct BiMap_TAG {
  hash_ptr d2c;
  hash_ptr c2d;
  NodeList_ptr domain;
  NodeList_ptr codomain;
  void* last_d;
  void* last_c;
};

static void bimap_init(BiMap_ptr self) {
  self->d2c = new_assoc();
  self->c2d = new_assoc();
  self->domain = NodeList_create();
  self->codomain = NodeList_create();
  self->last_d = nullptr;
  self->last_c = nullptr;
}

static void bimap_deinit(BiMap_ptr self) {
  free_assoc(self->d2c);
  free_assoc(self->c2d);
  NodeList_destroy(self->domain);
  NodeList_destroy(self->codomain);
}

BiMap_ptr BiMap_create(void) {
  BiMap_ptr self = (BiMap_ptr)MMalloc(sizeof(BiMap_TAG));
  bimap_init(self);
  return self;
}

void BiMap_destroy(BiMap_ptr self) {
  bimap_deinit(self);
  MMfree(self);
}

void BiMap_put(BiMap_ptr self, void* d, void* c) {
  insert_assoc(self->d2c, d, c);
  insert_assoc(self->c2d, c, d);
  NodeList_append(self->domain, d);
  NodeList_append(self->codomain, c);
  self->last_d = d;
  self->last_c = c;
}

// The cache holds a pair only when its domain side was found (a NULL answer
// is not remembered), so a later put of the same element is never hidden.
void* BiMap_get(BiMap_ptr self, void* d) {
  if (d != nullptr && d == self->last_d) return self->last_c;
  void* c = find_assoc(self->d2c, d);
  if (c != nullptr) {
    self->last_d = d;
    self->last_c = c;
  }
  return c;
}

void* BiMap_inverse_get(BiMap_ptr self, void* c) {
  if (c != nullptr && c == self->last_c) return self->last_d;
  void* d = find_assoc(self->c2d, c);
  if (d != nullptr) {
    self->last_d = d;
    self->last_c = c;
  }
  return d;
}

bool BiMap_domain_contains(BiMap_ptr self, void* d) { return BiMap_get(self, d) != nullptr; }

bool BiMap_codomain_contains(BiMap_ptr self, void* c) {
  return BiMap_inverse_get(self, c) != nullptr;
}

unsigned BiMap_size(BiMap_ptr self) { return (unsigned)st_count(self->c2d); }

bool BiMap_is_empty(BiMap_ptr self) { return BiMap_size(self) == 0; }

void BiMap_clear(BiMap_ptr self) {
  bimap_deinit(self);
  bimap_init(self);
}

void BiMap_gen_iter(BiMap_ptr self, BiMapIter* iter) {
  iter->d_iter = NodeList_get_first_iter(self->domain);
  iter->c_iter = NodeList_get_first_iter(self->codomain);
}

bool BiMap_iter_is_end(BiMap_ptr, BiMapIter* iter) { return ListIter_is_end(iter->d_iter); }

void BiMap_iter_next(BiMap_ptr, BiMapIter* iter) {
  iter->d_iter = ListIter_get_next(iter->d_iter);
  iter->c_iter = ListIter_get_next(iter->c_iter);
}

void* BiMap_iter_get_domain_element(BiMap_ptr self, BiMapIter* iter) {
  return NodeList_get_elem_at(self->domain, iter->d_iter);
}

void* BiMap_iter_get_codomain_element(BiMap_ptr self, BiMapIter* iter) {
  return NodeList_get_elem_at(self->codomain, iter->c_iter);
}

NodeList_ptr BiMap_domain(BiMap_ptr self) { return self->domain; }
NodeList_ptr BiMap_codomain(BiMap_ptr self) { return self->codomain; }
hash_ptr BiMap_map(BiMap_ptr self) { return self->d2c; }
hash_ptr BiMap_inverse_map(BiMap_ptr self) { return self->c2d; }
