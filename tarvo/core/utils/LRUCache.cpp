// LRU cache: the underlying OAHash maps a key to its recency record; records
// form a doubly linked list from the oldest to the newest entry. The table's
// free function is the cache's own: it hands the cached pair to the user free
// function and then keeps, unlinks-and-frees or just frees the record
// according to the free mode of the operation in progress.
#include "tarvo/core/utils/LRUCache.h"

#include "tarvo/core/utils/utils.h"

struct LRUCacheRecord {
  LRUCacheRecord* next;  // towards the newest
  LRUCacheRecord* prev;  // towards the oldest
  void* key;
  void* value;
};

namespace {

enum FreeMode { kKeepRecord = 0, kUnlinkAndFree = 1, kFreeRecord = 2 };

void unlink_record(LRUCache_ptr self, LRUCacheRecord* r) {
  if (r->prev != nullptr) r->prev->next = r->next;
  else self->oldest = r->next;
  if (r->next != nullptr) r->next->prev = r->prev;
  else self->newest = r->prev;
  r->next = r->prev = nullptr;
}

void append_newest(LRUCache_ptr self, LRUCacheRecord* r) {
  r->prev = self->newest;
  r->next = nullptr;
  if (self->newest != nullptr) self->newest->next = r;
  else self->oldest = r;
  self->newest = r;
}

void release_entry(void* /*key*/, void* value, void* arg) {
  LRUCache_ptr self = (LRUCache_ptr)arg;
  LRUCacheRecord* r = (LRUCacheRecord*)value;
  if (self->user_free_fun != nullptr) self->user_free_fun(r->key, r->value, self->user_arg);
  switch (self->free_mode) {
    case kKeepRecord:
      break;
    case kUnlinkAndFree:
      unlink_record(self, r);
      MMfree(r);
      break;
    default:
      MMfree(r);
      break;
  }
}

}  // namespace

LRUCache_ptr LRUCache_create(size_t max_size, OAHashEqFun eq, OAHashHashFun hash,
                             OAHashFreeFun free_fun, void* arg) {
  LRUCache_ptr self = (LRUCache_ptr)MMalloc(sizeof(LRUCache_TAG));
  oa_hash_init(self, eq, hash, release_entry, arg);
  self->free_arg = self;
  self->oldest = self->newest = nullptr;
  self->max_size = max_size < 1 ? 1 : max_size;
  self->free_mode = kKeepRecord;
  self->user_free_fun = free_fun;
  self->user_arg = arg;
  return self;
}

void LRUCache_destroy(LRUCache_ptr self) {
  self->free_mode = kFreeRecord;
  oa_hash_deinit(self);
  MMfree(self);
}

bool LRUCache_insert(LRUCache_ptr self, const void* key, const void* value) {
  self->free_mode = kKeepRecord;
  LRUCacheRecord* r = (LRUCacheRecord*)OAHash_lookup(self, key);
  bool was_cached = r != nullptr;
  if (was_cached) {
    OAHash_remove(self, key);
    unlink_record(self, r);
  } else if (OAHash_get_size(self) < self->max_size) {
    r = (LRUCacheRecord*)MMalloc(sizeof(LRUCacheRecord));
  } else {
    r = self->oldest;
    OAHash_remove(self, r->key);
    unlink_record(self, r);
  }
  OAHash_insert(self, key, r);
  r->key = (void*)key;
  r->value = (void*)value;
  append_newest(self, r);
  return was_cached;
}

void* LRUCache_lookup(LRUCache_ptr self, const void* key) {
  LRUCacheRecord* r = (LRUCacheRecord*)OAHash_lookup(self, key);
  if (r == nullptr) return nullptr;
  if (r != self->newest) {
    unlink_record(self, r);
    append_newest(self, r);
  }
  return r->value;
}

bool LRUCache_remove(LRUCache_ptr self, const void* key) {
  self->free_mode = kUnlinkAndFree;
  bool removed = OAHash_remove(self, key);
  self->free_mode = kKeepRecord;
  return removed;
}

void LRUCache_clear(LRUCache_ptr self) {
  self->free_mode = kFreeRecord;
  OAHash_clear(self);
  self->free_mode = kKeepRecord;
  self->oldest = self->newest = nullptr;
}

void LRUCache_iter_values(const LRUCache_ptr self, OAHashIter iter, void** key, void** value) {
  void* rec = nullptr;
  OAHash_iter_values(self, iter, key, &rec);
  if (value != nullptr) *value = ((LRUCacheRecord*)rec)->value;
}
