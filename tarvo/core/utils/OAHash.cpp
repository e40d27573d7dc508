// Open addressing with perturbed probing: slot i, then 5i + perturb + 1 with
// perturb shifted right by 5 bits each step, so every bit of the hash takes
// part after a few probes and the walk eventually visits every slot. Deleted
// slots keep a marker so that probe chains through them stay intact.
#include "tarvo/core/utils/OAHash.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/utils.h"

namespace {

// A lookup walks past this marker but stops at a NULL key, so the two values must stay distinct.
void* const kDummy = (void*)~(uintptr_t)0;

inline bool is_live(const OAHashEntry& e) { return e.key != nullptr && e.key != kDummy; }

inline size_t hash_of(const OAHash_TAG* self, const void* key) {
  // Pointer-keyed tables skip the call.
  if (self->hash_fun == OAHash_pointer_hash_fun) return (size_t)key;
  return self->hash_fun(key, self->call_arg);
}

// The slot holding `key`, or the slot where it would go: the first deleted
// slot on the probe path when there is one, else the empty slot that ended it.
OAHashEntry* lookup_slot(OAHash_TAG* self, const void* key, size_t h) {
  const size_t mask = self->mask;
  OAHashEntry* table = self->table;
  size_t i = h;
  size_t perturb = h;
  // The first marker is remembered, not returned at once: the key may still sit further along the
  // path, and reusing the slot early would store it twice.
  OAHashEntry* freeslot = nullptr;
  // The loop tests identity anyway, so pointer-keyed tables need no eq_fun call. For other tables
  // eq_fun runs only when the stored hash matches, so keys that compare equal must also hash
  // equally.
  const bool ptr_eq = self->eq_fun == OAHash_pointer_eq_fun;
  // The walk relies on an empty slot to end it, which the load limit in OAHash_insert provides
  // for. With 8 slots and hash 9 it visits slots 1, 7 and 4: 9 & 7 = 1, then 5*9 + 9 + 1 = 55
  // gives 7, then, with perturb down to 0, 5*55 + 1 = 276 gives 4.
  for (;;) {
    OAHashEntry* e = &table[i & mask];
    if (e->key == nullptr) return freeslot != nullptr ? freeslot : e;
    if (e->key == key) return e;
    if (e->key == kDummy) {
      if (freeslot == nullptr) freeslot = e;
    } else if (!ptr_eq && e->hash == h && self->eq_fun(e->key, key, self->call_arg)) {
      return e;
    }
    i = 5 * i + perturb + 1;
    perturb >>= 5;
  }
}

// Places a live entry of the old array into a fresh array (empty slots only).
void insert_clean(OAHashEntry* table, size_t mask, const OAHashEntry& entry) {
  // Reuses the stored hash, so hash_fun is not called again, and compares no keys because those of
  // the old array are already distinct. The steps must match lookup_slot, or moved entries could
  // not be found.
  size_t i = entry.hash;
  size_t perturb = entry.hash;
  for (;;) {
    OAHashEntry* e = &table[i & mask];
    if (e->key == nullptr) {
      *e = entry;
      return;
    }
    i = 5 * i + perturb + 1;
    perturb >>= 5;
  }
}

// Rebuilds the table with more than minused slots and drops the deleted markers. The new array can
// be larger, smaller or the same size, since only minused decides.
void resize(OAHash_TAG* self, size_t minused) {
  OAHashEntry* old = self->table;
  const size_t old_slots = self->mask + 1;
  const bool old_is_small = old == self->small_table;
  OAHashEntry small_copy[OA_HASH_MINSIZE];
  OAHashEntry* fresh;
  size_t newsize;

  if (minused <= 7) {
    newsize = OA_HASH_MINSIZE;
    fresh = self->small_table;
    if (old_is_small) {
      if (self->fill == self->used) return;  // no deleted slot to drop
      // Source and target are both the inline slots here, and the memset below would wipe the
      // entries before they are moved.
      memcpy(small_copy, old, sizeof(small_copy));
      old = small_copy;
    }
  } else {
    // Picks the smallest power of two above minused, but at least 16: 24 gives 32, and 32 gives
    // 64.
    newsize = 16;
    while (newsize <= minused) newsize <<= 1;
    // calloc: large arrays come as fresh zero pages, without a memset pass.
    fresh = (OAHashEntry*)calloc(newsize, sizeof(OAHashEntry));
    // Tested before any field of self changes, so the old array and its counts still belong
    // together.
    if (fresh == nullptr) {
      if (MMoutOfMemory != nullptr) MMoutOfMemory(sizeof(OAHashEntry) * newsize);
      return;  // no memory and the hook came back: keep the current array
    }
  }
  // The inline slots may hold leftovers from earlier use, while calloc has already zeroed a heap
  // array.
  if (fresh == self->small_table) memset(fresh, 0, sizeof(OAHashEntry) * newsize);

  size_t used = 0;
  for (size_t j = 0; j < old_slots; ++j) {
    if (is_live(old[j])) {
      insert_clean(fresh, newsize - 1, old[j]);
      used++;
    }
  }
  // old may point at the local small_copy by now, so the flag taken at the start decides.
  if (!old_is_small) free(old);
  self->table = fresh;
  self->mask = newsize - 1;
  self->fill = used;
  self->used = used;
}

[[noreturn]] void dummy_key_error() {
  printf("Inserting key that conflicts with dummy value");
  fflush(stdout);
  UTILS_UNREACHABLE();
}

void reset_small(OAHash_TAG* self) {
  memset(self->small_table, 0, sizeof(self->small_table));
  self->table = self->small_table;
  self->mask = OA_HASH_MINSIZE - 1;
  self->fill = 0;
  self->used = 0;
}

}  // namespace

// Works on a record the caller provides. The one arg goes to the key functions and to the free
// function.
void oa_hash_init(OAHash_ptr self, OAHashEqFun eq, OAHashHashFun hash, OAHashFreeFun free_fun,
                  void* arg) {
  reset_small(self);
  self->call_arg = arg;
  self->free_arg = arg;
  self->eq_fun = eq;
  self->hash_fun = hash;
  self->free_fun = free_fun;
}

OAHash_ptr OAHash_create(OAHashEqFun eq, OAHashHashFun hash, OAHashFreeFun free_fun, void* arg) {
  OAHash_ptr self = (OAHash_ptr)MMalloc(sizeof(OAHash_TAG));
  oa_hash_init(self, eq, hash, free_fun, arg);
  return self;
}

// Leaves the slots as they are, so the callers drop or reset the array right afterwards.
static void free_all(OAHash_ptr self) {
  if (self->free_fun == nullptr) return;
  for (size_t j = 0; j <= self->mask; ++j) {
    OAHashEntry& e = self->table[j];
    if (is_live(e)) self->free_fun(e.key, e.value, self->free_arg);
  }
}

// Releases the slot array but not the record. The mask and counts keep their old values, so
// oa_hash_init must run before the record is used again.
void oa_hash_deinit(OAHash_ptr self) {
  free_all(self);
  if (self->table != self->small_table) free(self->table);
  self->table = self->small_table;
}

void OAHash_destroy(OAHash_ptr self) {
  oa_hash_deinit(self);
  MMfree(self);
}

// Copies keys and values as plain words along with the free function, so both tables refer to the
// same objects. Returns NULL when the slot array cannot be allocated.
OAHash_ptr OAHash_copy(const OAHash_ptr self) {
  OAHash_ptr copy = (OAHash_ptr)MMalloc(sizeof(OAHash_TAG));
  *copy = *self;
  if (self->table == self->small_table) {
    // The struct assignment left this pointing into self's inline slots.
    copy->table = copy->small_table;
  } else {
    size_t bytes = sizeof(OAHashEntry) * (self->mask + 1);
    copy->table = (OAHashEntry*)malloc(bytes);
    if (copy->table == nullptr) {
      if (MMoutOfMemory != nullptr) MMoutOfMemory(bytes);
      MMfree(copy);
      return nullptr;
    }
    memcpy(copy->table, self->table, bytes);
  }
  return copy;
}

bool OAHash_insert(OAHash_ptr self, const void* key, const void* value) {
  if (key == kDummy) dummy_key_error();
  const size_t h = hash_of(self, key);
  OAHashEntry* e = lookup_slot(self, key, h);
  if (is_live(*e)) {
    void* old_key = e->key;
    void* old_value = e->value;
    e->key = (void*)key;
    e->value = (void*)value;
    // Runs after the slot holds the new pair, so the callback finds the table up to date. It gets
    // the old key and value even if the new key is the same pointer.
    if (self->free_fun != nullptr) self->free_fun(old_key, old_value, self->free_arg);
    return true;
  }
  // A reused deleted slot is already counted in fill.
  if (e->key == nullptr) self->fill++;
  e->key = (void*)key;
  e->value = (void*)value;
  e->hash = h;
  self->used++;
  // Markers count towards the load because they lengthen probe walks too. With 8 slots the sixth
  // filled slot triggers this (18 >= 16); if all six are live, 6*4 = 24 asks for 32 slots. Slots
  // may move here, which invalidates iterators.
  if (self->fill * 3 >= 2 * (self->mask + 1))
    resize(self, self->used * (self->used < 50001 ? 4 : 2));
  return false;
}

void* OAHash_lookup(OAHash_ptr self, const void* key) {
  OAHashEntry* e = lookup_slot(self, key, hash_of(self, key));
  return is_live(*e) ? e->value : nullptr;
}

bool OAHash_has_key(OAHash_ptr self, const void* key) {
  return is_live(*lookup_slot(self, key, hash_of(self, key)));
}

bool OAHash_remove(OAHash_ptr self, const void* key) {
  OAHashEntry* e = lookup_slot(self, key, hash_of(self, key));
  if (!is_live(*e)) return false;
  void* old_key = e->key;
  void* old_value = e->value;
  // The slot becomes a marker and fill stays unchanged. Nothing moves, so removing entries during
  // an iteration leaves the iterator valid.
  e->key = kDummy;
  e->value = nullptr;
  e->hash = 0;
  self->used--;
  if (self->free_fun != nullptr) self->free_fun(old_key, old_value, self->free_arg);
  return true;
}

size_t OAHash_get_size(const OAHash_ptr self) { return self->used; }

void OAHash_clear(OAHash_ptr self) {
  free_all(self);
  if (self->table != self->small_table) free(self->table);
  reset_small(self);
}

OAHashIter OAHash_get_first_iter(const OAHash_ptr self) {
  // Adding 1 to the largest value wraps to 0, so the search starts at the first slot.
  return OAHash_iter_next(self, (OAHashIter)-1);
}

// Returns the next live slot index, or mask + 1 as the end.
OAHashIter OAHash_iter_next(const OAHash_ptr self, OAHashIter iter) {
  size_t j = iter + 1;
  while (j <= self->mask && !is_live(self->table[j])) ++j;
  return j;
}

bool OAHash_iter_is_end(const OAHash_ptr self, OAHashIter iter) { return iter > self->mask; }

// The iterator must not be at the end, as the index is not checked.
void OAHash_iter_values(const OAHash_ptr self, OAHashIter iter, void** key, void** value) {
  const OAHashEntry& e = self->table[iter];
  if (key != nullptr) *key = e.key;
  if (value != nullptr) *value = e.value;
}

bool OAHash_pointer_eq_fun(const void* a, const void* b, void*) { return a == b; }

size_t OAHash_pointer_hash_fun(const void* key, void*) { return (size_t)key; }

bool OAHash_string_eq_fun(const void* a, const void* b, void*) {
  return a == b || strcmp((const char*)a, (const char*)b) == 0;
}

size_t OAHash_string_hash_fun(const void* key, void*) {
  uint64_t h = 0;
  for (const char* p = (const char*)key; *p != '\0'; ++p) {
    // The signed cast gives the same hash whether plain char is signed or not: byte 0xE9 adds -23,
    // modulo 2^64.
    h += (uint64_t)(int64_t)(signed char)*p;
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return (size_t)h;
}
