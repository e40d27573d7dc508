// A bijection between two sets of pointers: both directions indexed, both
// sides listed in the order the pairs were put. The last pair looked up or
// put is remembered, so repeated lookups of one element cost no hashing.
#pragma once

#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/NodeList.h"

typedef struct BiMap_TAG* BiMap_ptr;

struct BiMapIter {
  ListIter_ptr d_iter;
  ListIter_ptr c_iter;
};

BiMap_ptr BiMap_create(void);
void BiMap_destroy(BiMap_ptr self);
// Callers put each domain and each codomain element at most once.
void BiMap_put(BiMap_ptr self, void* d_element, void* c_element);
void* BiMap_get(BiMap_ptr self, void* d_element);
void* BiMap_inverse_get(BiMap_ptr self, void* c_element);
bool BiMap_domain_contains(BiMap_ptr self, void* d_element);
bool BiMap_codomain_contains(BiMap_ptr self, void* c_element);
unsigned BiMap_size(BiMap_ptr self);
bool BiMap_is_empty(BiMap_ptr self);
void BiMap_clear(BiMap_ptr self);

void BiMap_gen_iter(BiMap_ptr self, BiMapIter* iter);
bool BiMap_iter_is_end(BiMap_ptr self, BiMapIter* iter);
void BiMap_iter_next(BiMap_ptr self, BiMapIter* iter);
void* BiMap_iter_get_domain_element(BiMap_ptr self, BiMapIter* iter);
void* BiMap_iter_get_codomain_element(BiMap_ptr self, BiMapIter* iter);

#define BI_MAP_FOREACH(self, iter) \
  for (BiMap_gen_iter(self, &iter); !BiMap_iter_is_end(self, &iter); BiMap_iter_next(self, &iter))

NodeList_ptr BiMap_domain(BiMap_ptr self);
NodeList_ptr BiMap_codomain(BiMap_ptr self);
hash_ptr BiMap_map(BiMap_ptr self);
hash_ptr BiMap_inverse_map(BiMap_ptr self);
