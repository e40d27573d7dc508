// Local caches (direct-mapped, fixed key length, owned by one operation) and
// operation hash tables (chained, keyed by one to n handles, with use counts
// so an entry disappears after its last expected look-up).
#include "bdd/ddkInt.h"

#include <cstring>

namespace {

// Mixes the low 32 bits of each key handle and keeps the top bits of the product. With shift equal
// to 32 minus log2 of the slot count the result is a valid position: a shift of 22 yields 0 to
// 1023.
inline unsigned lcHash(DdkNode** key, unsigned keysize, int shift) {
  unsigned v = (unsigned)(uintptr_t)key[0] * DDK_P2;
  for (unsigned i = 1; i < keysize; i++) v = v * DDK_P1 + (unsigned)(uintptr_t)key[i];
  return v >> shift;
}

// An entry is keysize + 1 consecutive words, the value in word 0 and the key after it. A null
// value marks the entry as empty.
inline DdkNode** lcEntry(DdkLocalCache* c, unsigned pos) { return c->item + (size_t)pos * (c->keysize + 1); }

// Doubles the cache and moves the entries over. No entry is lost on the way: the shift drops by
// one, so position p becomes 2p or 2p + 1 (5 becomes 10 or 11), and two old entries cannot meet in
// one new slot.
void lcResize(DdkLocalCache* cache) {
  unsigned oldslots = cache->slots;
  unsigned slots = oldslots * 2;
  size_t words = (size_t)slots * (cache->keysize + 1);
  DdkNode** item = (DdkNode**)ddkSoftMalloc(sizeof(DdkNode*) * words);
  if (item == nullptr) {
    // With the limit below the current size, the growth test in ddkLocalCacheLookup fails from now
    // on, so the allocation is not retried at every miss. The old table stays in use.
    cache->maxslots = oldslots - 1;
    return;
  }
  memset(item, 0, sizeof(DdkNode*) * words);
  DdkNode** old = cache->item;
  cache->item = item;
  cache->slots = slots;
  cache->shift--;
  // Just the growth is added; the new table is twice the old one, so that equals the size of the
  // old one.
  cache->manager->memused += sizeof(DdkNode*) * (size_t)oldslots * (cache->keysize + 1);
  for (unsigned i = 0; i < oldslots; i++) {
    DdkNode** e = old + (size_t)i * (cache->keysize + 1);
    if (e[0] == nullptr) continue;
    DdkNode** n = lcEntry(cache, lcHash(e + 1, cache->keysize, cache->shift));
    memcpy(n, e, sizeof(DdkNode*) * (cache->keysize + 1));
  }
  ddkFree(old);
  cache->hits = 0;
  // Starting the look-up count above zero delays the next doubling. With 1024 slots and a minHit
  // of 0.5 it starts at 513, so more than 256 hits are needed even before later look-ups are
  // counted.
  cache->lookUps = (double)(int)(slots * cache->minHit + 1);
}

inline unsigned htHashN(DdkNode** key, unsigned keysize, int shift) { return lcHash(key, keysize, shift); }
inline unsigned htHash1(DdkNode* f, int shift) {
  return (((unsigned)(uintptr_t)f * DDK_P1 + (unsigned)(uintptr_t)f) * DDK_P2) >> shift;
}
inline unsigned htHash2(DdkNode* f, DdkNode* g, int shift) {
  return (((unsigned)(uintptr_t)f * DDK_P1 + (unsigned)(uintptr_t)g) * DDK_P2) >> shift;
}
inline unsigned htHash3(DdkNode* f, DdkNode* g, DdkNode* h, int shift) {
  return ((((unsigned)(uintptr_t)f + (unsigned)(uintptr_t)g) * DDK_P1 + (unsigned)(uintptr_t)h) * DDK_P2) >> shift;
}

// Chooses the mixing formula by key size. ddkHashTableLookup1 to 3 compute their position with the
// same formulas, so a change to one must be made on both sides or stored items are no longer
// found.
unsigned htHashItem(DdkHashTable* hash, DdkHashItem* item, int shift) {
  switch (hash->keysize) {
    case 1: return htHash1(item->key[0], shift);
    case 2: return htHash2(item->key[0], item->key[1], shift);
    case 3: return htHash3(item->key[0], item->key[1], item->key[2], shift);
    default: return htHashN(item->key, hash->keysize, shift);
  }
}

// Hands out a record from the free list, first enlarging the table if it is too full and
// allocating a block if the list is empty. The key, value and count are left for the caller to
// fill in. Returns null, with errorCode set, when memory runs out.
DdkHashItem* htGetItem(DdkHashTable* hash) {
  if (hash->size > hash->maxsize) (void)ddkHashTableResize(hash);
  if (hash->nextFree == nullptr) {
    size_t blockBytes = (size_t)1023 * hash->itemsize;
    DdkHashItem** mem = (DdkHashItem**)ddkSoftMalloc(blockBytes);
    DdkManager* dd = hash->manager;
    if (mem == nullptr) {
      // The stash is memory held back for this moment: it is released, table growth is slowed, and
      // the request is tried once more. A later shortage finds it null and fails directly.
      if (dd->stash != nullptr) {
        ddkFree(dd->stash);
        dd->stash = nullptr;
        ddkSlowTableGrowth(dd);
        mem = (DdkHashItem**)ddkMalloc(blockBytes);
      }
      if (mem == nullptr) {
        ddkCallOutOfMemory((unsigned long)blockBytes);
        dd->errorCode = DDK_MEMORY_OUT;
        return nullptr;
      }
    }
    // The first of the 1023 records is given up to hold the link to the previous block, which
    // ddkHashTableQuit follows to free them. The other 1022 become the free list.
    mem[0] = (DdkHashItem*)hash->memoryList;
    hash->memoryList = mem;
    char* base = (char*)mem + hash->itemsize;
    for (unsigned i = 0; i < 1022; i++) {
      DdkHashItem* it = (DdkHashItem*)(base + (size_t)i * hash->itemsize);
      it->next = i + 1 < 1022 ? (DdkHashItem*)(base + (size_t)(i + 1) * hash->itemsize) : nullptr;
    }
    hash->nextFree = (DdkHashItem*)base;
  }
  DdkHashItem* item = hash->nextFree;
  hash->nextFree = item->next;
  return item;
}

// The key must be complete beforehand, since the bucket is computed from it. The table takes a
// reference on the value but none on the keys. Duplicates are not looked for; a newer item with
// the same key sits in front and is found first.
int htInsertItem(DdkHashTable* hash, DdkHashItem* item, DdkNode* value, long long count) {
  item->value = value;
  Ddk_Regular(value)->ref++;
  item->count = count;
  hash->size++;
  unsigned pos = htHashItem(hash, item, hash->shift);
  item->next = hash->bucket[pos];
  hash->bucket[pos] = item;
  return 1;
}

// Uses up one expected look-up. An item stored with count 2 survives the first call and is
// unlinked and recycled by the second. One stored with count 0 steps to -1 and stays until
// ddkHashTableQuit.
DdkNode* htTake(DdkHashTable* hash, DdkHashItem** prev) {
  DdkHashItem* item = *prev;
  DdkNode* value = item->value;
  item->count--;
  if (item->count == 0) {
    // Just the table's own reference is dropped, without a recursive dereference, as the caller is
    // about to use the node. It may come back with count 0, so the caller must reference it before
    // dead nodes are collected.
    Ddk_Regular(value)->ref--;
    *prev = item->next;
    item->next = hash->nextFree;
    hash->nextFree = item;
    hash->size--;
  }
  return value;
}

}  // namespace

DdkLocalCache* ddkLocalCacheInit(DdkManager* dd, unsigned int keySize, unsigned int cacheSize,
                                 unsigned int maxCacheSize) {
  DdkLocalCache* cache = (DdkLocalCache*)ddkMalloc(sizeof(DdkLocalCache));
  if (cache == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  cache->manager = dd;
  cache->keysize = keySize;
  cache->itemsize = (keySize + 1) * (unsigned)sizeof(DdkNode*);
  // The starting size is the larger of the request and half the manager's cache slots, taken to a
  // power of two. A request of 1000 with 4096 manager slots gives 2048 slots and a shift of 21.
  unsigned want = cacheSize > dd->slots / 2 ? cacheSize : dd->slots / 2;
  int logSize = ddkComputeFloorLog2(want);
  cache->slots = 1u << logSize;
  cache->shift = 32 - logSize;
  size_t words = (size_t)cache->slots * (keySize + 1);
  cache->item = (DdkNode**)ddkMalloc(sizeof(DdkNode*) * words);
  if (cache->item == nullptr) {
    ddkFree(cache);
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  memset(cache->item, 0, sizeof(DdkNode*) * words);
  cache->minHit = dd->minHit;
  cache->hits = 0;
  cache->lookUps = (double)(int)(cache->slots * cache->minHit + 1);
  cache->maxslots = maxCacheSize < dd->slots ? maxCacheSize : dd->slots;
  dd->memused += sizeof(DdkNode*) * words + sizeof(DdkLocalCache);
  // Being on the manager's list is what lets ddkLocalCacheClearDead and ddkLocalCacheClearAll
  // reach this cache.
  cache->next = dd->localCaches;
  dd->localCaches = cache;
  return cache;
}

void ddkLocalCacheQuit(DdkLocalCache* cache) {
  DdkManager* dd = cache->manager;
  // Uses the current slot count, so it cancels the amount added at creation plus that of every
  // doubling since.
  dd->memused -= sizeof(DdkNode*) * (size_t)cache->slots * (cache->keysize + 1) + sizeof(DdkLocalCache);
  for (DdkLocalCache** p = &dd->localCaches; *p != nullptr; p = &(*p)->next) {
    if (*p == cache) {
      *p = cache->next;
      break;
    }
  }
  ddkFree(cache->item);
  ddkFree(cache);
}

// Overwrites whatever occupies the slot. No references are taken on key or value, so entries have
// to be cleared before their dead nodes are freed.
void ddkLocalCacheInsert(DdkLocalCache* cache, DdkNode** key, DdkNode* value) {
  DdkNode** e = lcEntry(cache, lcHash(key, cache->keysize, cache->shift));
  e[0] = value;
  memcpy(e + 1, key, sizeof(DdkNode*) * cache->keysize);
}

DdkNode* ddkLocalCacheLookup(DdkLocalCache* cache, DdkNode** key) {
  cache->lookUps++;
  DdkNode** e = lcEntry(cache, lcHash(key, cache->keysize, cache->shift));
  if (e[0] != nullptr && memcmp(e + 1, key, sizeof(DdkNode*) * cache->keysize) == 0) {
    cache->hits++;
    DdkNode* v = Ddk_Regular(e[0]);
    // The cache holds no reference, so a cached result may have died in the meantime; it is
    // revived before being handed out.
    if (v->ref == 0) ddkReclaim(cache->manager, v);
    return e[0];
  }
  // Growth is considered after a miss, when no entry pointer is needed any more, because lcResize
  // frees the old array.
  if (cache->slots < cache->maxslots && cache->hits > cache->lookUps * cache->minHit) lcResize(cache);
  return nullptr;
}

// Empties the entries whose value or any key handle has reference count 0. Left in place, such an
// entry could match a different node later built in the same record.
void ddkLocalCacheClearDead(DdkManager* dd) {
  for (DdkLocalCache* c = dd->localCaches; c != nullptr; c = c->next) {
    for (unsigned i = 0; i < c->slots; i++) {
      DdkNode** e = lcEntry(c, i);
      if (e[0] == nullptr) continue;
      bool dead = Ddk_Regular(e[0])->ref == 0;
      for (unsigned k = 0; !dead && k < c->keysize; k++) dead = Ddk_Regular(e[k + 1])->ref == 0;
      if (dead) e[0] = nullptr;
    }
  }
}

void ddkLocalCacheClearAll(DdkManager* dd) {
  for (DdkLocalCache* c = dd->localCaches; c != nullptr; c = c->next)
    memset(c->item, 0, sizeof(DdkNode*) * (size_t)c->slots * (c->keysize + 1));
}

DdkHashTable* ddkHashTableInit(DdkManager* dd, unsigned int keySize, unsigned int initSize) {
  DdkHashTable* hash = (DdkHashTable*)ddkMalloc(sizeof(DdkHashTable));
  if (hash == nullptr) {
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  hash->keysize = keySize;
  hash->itemsize = (keySize > 0 ? keySize : 1) * (unsigned)sizeof(DdkNode*) + 24;
  // Rounding to a multiple of 8 keeps successive records in a block aligned: 28 bytes become 32,
  // while 48 stay 48.
  hash->itemsize = (hash->itemsize + 7) & ~7u;
  // At least two buckets, which keeps the shift at 31 or less; shifting a 32-bit value by 32 is
  // undefined.
  int logSize = ddkComputeFloorLog2(initSize > 2 ? initSize : 2);
  hash->numBuckets = 1u << logSize;
  hash->shift = 32 - logSize;
  hash->bucket = (DdkHashItem**)ddkMalloc(sizeof(DdkHashItem*) * hash->numBuckets);
  if (hash->bucket == nullptr) {
    ddkFree(hash);
    dd->errorCode = DDK_MEMORY_OUT;
    return nullptr;
  }
  memset(hash->bucket, 0, sizeof(DdkHashItem*) * hash->numBuckets);
  hash->nextFree = nullptr;
  hash->memoryList = nullptr;
  hash->size = 0;
  // The table grows once it holds more than two items per bucket on average.
  hash->maxsize = 2 * hash->numBuckets;
  hash->manager = dd;
  return hash;
}

void ddkHashTableQuit(DdkHashTable* hash) {
  for (unsigned i = 0; i < hash->numBuckets; i++) {
    // Items whose expected look-ups did not all happen still own a reference to their value.
    // Recycled items are no longer in a bucket, and htTake has already released theirs.
    for (DdkHashItem* it = hash->bucket[i]; it != nullptr; it = it->next) Ddk_RecursiveDeref(hash->manager, it->value);
  }
  DdkHashItem** block = hash->memoryList;
  while (block != nullptr) {
    DdkHashItem** prev = (DdkHashItem**)block[0];
    ddkFree(block);
    block = prev;
  }
  ddkFree(hash->bucket);
  ddkFree(hash);
}

// Copies keysize handles from key. Returns 0 when no record can be had, in which case no reference
// to value was taken.
int ddkHashTableInsert(DdkHashTable* hash, DdkNode** key, DdkNode* value, long long count) {
  DdkHashItem* item = htGetItem(hash);
  if (item == nullptr) return 0;
  for (unsigned i = 0; i < hash->keysize; i++) item->key[i] = key[i];
  return htInsertItem(hash, item, value, count);
}

// The table must have been created with key size 1: one handle is written here, but hashing reads
// as many as the table's key size. The two- and three-handle forms have the matching requirement.
int ddkHashTableInsert1(DdkHashTable* hash, DdkNode* f, DdkNode* value, long long count) {
  DdkHashItem* item = htGetItem(hash);
  if (item == nullptr) return 0;
  item->key[0] = f;
  return htInsertItem(hash, item, value, count);
}

int ddkHashTableInsert2(DdkHashTable* hash, DdkNode* f, DdkNode* g, DdkNode* value, long long count) {
  DdkHashItem* item = htGetItem(hash);
  if (item == nullptr) return 0;
  item->key[0] = f;
  item->key[1] = g;
  return htInsertItem(hash, item, value, count);
}

int ddkHashTableInsert3(DdkHashTable* hash, DdkNode* f, DdkNode* g, DdkNode* h, DdkNode* value, long long count) {
  DdkHashItem* item = htGetItem(hash);
  if (item == nullptr) return 0;
  item->key[0] = f;
  item->key[1] = g;
  item->key[2] = h;
  return htInsertItem(hash, item, value, count);
}

DdkNode* ddkHashTableLookup(DdkHashTable* hash, DdkNode** key) {
  unsigned pos = htHashN(key, hash->keysize, hash->shift);
  // prev addresses the link leading to the item, either the bucket head or the previous item's
  // next field, so htTake can unlink it without a second walk.
  for (DdkHashItem** prev = &hash->bucket[pos]; *prev != nullptr; prev = &(*prev)->next) {
    if (memcmp((*prev)->key, key, sizeof(DdkNode*) * hash->keysize) == 0) return htTake(hash, prev);
  }
  return nullptr;
}

// A hit counts against the item's expected uses, so a caller should keep the result instead of
// asking again.
DdkNode* ddkHashTableLookup1(DdkHashTable* hash, DdkNode* f) {
  unsigned pos = htHash1(f, hash->shift);
  for (DdkHashItem** prev = &hash->bucket[pos]; *prev != nullptr; prev = &(*prev)->next) {
    if ((*prev)->key[0] == f) return htTake(hash, prev);
  }
  return nullptr;
}

// The order of the handles matters: an item stored under (f, g) is not found as (g, f).
DdkNode* ddkHashTableLookup2(DdkHashTable* hash, DdkNode* f, DdkNode* g) {
  unsigned pos = htHash2(f, g, hash->shift);
  for (DdkHashItem** prev = &hash->bucket[pos]; *prev != nullptr; prev = &(*prev)->next) {
    if ((*prev)->key[0] == f && (*prev)->key[1] == g) return htTake(hash, prev);
  }
  return nullptr;
}

DdkNode* ddkHashTableLookup3(DdkHashTable* hash, DdkNode* f, DdkNode* g, DdkNode* h) {
  unsigned pos = htHash3(f, g, h, hash->shift);
  for (DdkHashItem** prev = &hash->bucket[pos]; *prev != nullptr; prev = &(*prev)->next) {
    if ((*prev)->key[0] == f && (*prev)->key[1] == g && (*prev)->key[2] == h) return htTake(hash, prev);
  }
  return nullptr;
}

// Doubles the buckets and relinks the existing items, so their addresses, use counts and
// references are unchanged. Returns 1 even when the allocation fails.
int ddkHashTableResize(DdkHashTable* hash) {
  unsigned oldBuckets = hash->numBuckets;
  unsigned buckets = oldBuckets * 2;
  DdkHashItem** nb = (DdkHashItem**)ddkSoftMalloc(sizeof(DdkHashItem*) * buckets);
  if (nb == nullptr) {
    // Raising the limit lets insertion go on with longer chains and puts off the next attempt
    // until the number of items has passed the doubled limit.
    hash->maxsize <<= 1;
    return 1;
  }
  memset(nb, 0, sizeof(DdkHashItem*) * buckets);
  int shift = hash->shift - 1;
  for (unsigned i = 0; i < oldBuckets; i++) {
    DdkHashItem* it = hash->bucket[i];
    while (it != nullptr) {
      // Saved first, because relinking the item overwrites its next field.
      DdkHashItem* next = it->next;
      unsigned pos = htHashItem(hash, it, shift);
      it->next = nb[pos];
      nb[pos] = it;
      it = next;
    }
  }
  ddkFree(hash->bucket);
  hash->bucket = nb;
  hash->numBuckets = buckets;
  hash->shift = shift;
  hash->maxsize <<= 1;
  return 1;
}
