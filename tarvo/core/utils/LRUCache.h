// A bounded OAHash that keeps its entries on a recency list: inserting into a
// full cache evicts the least recently used entry; a lookup hit makes the
// entry the newest. Walk a cache with the OAHash iteration operations.
#pragma once

#include "tarvo/core/utils/OAHash.h"

typedef struct LRUCache_TAG* LRUCache_ptr;
struct LRUCacheRecord;

struct LRUCache_TAG : OAHash_TAG {
  LRUCacheRecord* oldest;
  LRUCacheRecord* newest;
  size_t max_size;         // at least 1
  int free_mode;           // what releasing an entry does with its record
  OAHashFreeFun user_free_fun;
  void* user_arg;
};

LRUCache_ptr LRUCache_create(size_t max_size, OAHashEqFun eq, OAHashHashFun hash,
                             OAHashFreeFun free_fun, void* arg);
void LRUCache_destroy(LRUCache_ptr self);
bool LRUCache_insert(LRUCache_ptr self, const void* key, const void* value);
void* LRUCache_lookup(LRUCache_ptr self, const void* key);
bool LRUCache_remove(LRUCache_ptr self, const void* key);
void LRUCache_clear(LRUCache_ptr self);
void LRUCache_iter_values(const LRUCache_ptr self, OAHashIter iter, void** key, void** value);
