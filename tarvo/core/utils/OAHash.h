// Open-addressing hash table with perturbed probing. The first eight slots
// live inside the record, so a table of at most five entries costs a single
// allocation. A slot with key NULL is empty; a key with all bits set marks a
// deleted slot, so neither word can be used as a key. At least a third of
// the slots are kept empty.
#pragma once

#include <cstddef>

typedef bool (*OAHashEqFun)(const void* stored_key, const void* key, void* arg);
typedef size_t (*OAHashHashFun)(const void* key, void* arg);
typedef void (*OAHashFreeFun)(void* key, void* value, void* arg);

struct OAHashEntry {
  size_t hash;
  void* key;
  void* value;
};

enum { OA_HASH_MINSIZE = 8 };

typedef struct OAHash_TAG* OAHash_ptr;
typedef size_t OAHashIter;

// Layout: counts, the slot array in use, the inline slots, then the
// caller's functions and arguments. Fields are private to OAHash.cpp.
struct OAHash_TAG {
  size_t fill;   // live entries + deleted markers
  size_t used;   // live entries
  size_t mask;   // slot count - 1 (a power of two)
  OAHashEntry* table;
  OAHashEntry small_table[OA_HASH_MINSIZE];
  void* call_arg;
  void* free_arg;
  OAHashEqFun eq_fun;
  OAHashHashFun hash_fun;
  OAHashFreeFun free_fun;
};

OAHash_ptr OAHash_create(OAHashEqFun eq, OAHashHashFun hash, OAHashFreeFun free_fun, void* arg);
void oa_hash_init(OAHash_ptr self, OAHashEqFun eq, OAHashHashFun hash, OAHashFreeFun free_fun,
                  void* arg);
void oa_hash_deinit(OAHash_ptr self);
void OAHash_destroy(OAHash_ptr self);
OAHash_ptr OAHash_copy(const OAHash_ptr self);

// True when the key was present (its old key and value go to the free function).
bool OAHash_insert(OAHash_ptr self, const void* key, const void* value);
void* OAHash_lookup(OAHash_ptr self, const void* key);
bool OAHash_has_key(OAHash_ptr self, const void* key);
bool OAHash_remove(OAHash_ptr self, const void* key);
size_t OAHash_get_size(const OAHash_ptr self);
void OAHash_clear(OAHash_ptr self);

OAHashIter OAHash_get_first_iter(const OAHash_ptr self);
OAHashIter OAHash_iter_next(const OAHash_ptr self, OAHashIter iter);
bool OAHash_iter_is_end(const OAHash_ptr self, OAHashIter iter);
void OAHash_iter_values(const OAHash_ptr self, OAHashIter iter, void** key, void** value);

#define OAHASH_FOREACH(self, iter) \
  for (OAHashIter iter = OAHash_get_first_iter(self); !OAHash_iter_is_end(self, iter); \
       iter = OAHash_iter_next(self, iter))

bool OAHash_pointer_eq_fun(const void* a, const void* b, void* arg);
size_t OAHash_pointer_hash_fun(const void* key, void* arg);
bool OAHash_string_eq_fun(const void* a, const void* b, void* arg);
size_t OAHash_string_hash_fun(const void* key, void* arg);
