// Maps on top of st_table: 127 bins, density 5, doubling (made odd).
#include "tarvo/core/utils/assoc.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tarvo/core/utils/utils.h"

namespace {
// Wraps st_table in a smaller interface, with ready-made compare and hash functions for keys taken
// as addresses or as text. The new_assoc variants all go through make_assoc, which ends the
// program when the table cannot be created, so their callers need no NULL check. Lookups, removals
// and traversals pass straight to the st functions, and a traversal callback's return value
// decides whether an entry stays.
constexpr int kAssocBins = 127;

// `message` is the whole report, printed on the standard output.
[[noreturn]] void out_of_memory(const char* message) {
  fputs(message, stdout);
  fflush(stdout);
  UTILS_UNREACHABLE();
}

hash_ptr make_assoc(ST_PFICPCP compare, ST_PFICPI hash, int bins, const char* oom_message) {
  hash_ptr map = st_init_table_with_params(compare, hash, bins, ST_DEFAULT_MAX_DENSITY,
                                           ST_DEFAULT_GROW_FACTOR, ST_DEFAULT_REORDER_FLAG);
  if (map == nullptr) out_of_memory(oom_message);
  return map;
}

// Drops the entry from the table only; keys and values are not freed, so clear_assoc suits maps
// that do not own them.
st_retval delete_entry(void*, void*, void*) { return ST_DELETE; }
}  // namespace

hash_ptr new_assoc(void) { return new_assoc_with_size(kAssocBins); }

hash_ptr new_assoc_with_params(ST_PFICPCP compare, ST_PFICPI hash) {
  return make_assoc(compare, hash, kAssocBins, "new_assoc: Out of Memory");
}

hash_ptr new_assoc_with_size(int bins) {
  return make_assoc(assoc_neq_fun, assoc_hash_fun, bins, "new_assoc: Out of Memory");
}

hash_ptr new_assoc_string_key(void) {
  return make_assoc(assoc_string_key_neq_fun, assoc_string_key_hash_fun, kAssocBins,
                    "new_assoc_string_key: Out of Memory");
}

hash_ptr copy_assoc(hash_ptr map) { return st_copy(map); }

// The new table takes over the source's functions and current bin count but starts empty; it holds
// just what the callback inserts.
hash_ptr assoc_deep_copy(hash_ptr map, ASSOC_COPY_FUN copy_fun) {
  hash_ptr copy = st_init_table_with_params(map->compare, map->hash, map->num_bins,
                                            map->max_density, map->grow_factor,
                                            map->reorder_flag);
  if (copy == nullptr) out_of_memory("assoc_deep_copy: Out of Memory");
  st_foreach(map, (ST_PFSR)copy_fun, copy);
  return copy;
}

void* find_assoc(hash_ptr map, const void* key) {
  void* value = nullptr;
  return st_lookup(map, key, &value) ? value : nullptr;
}

int insert_assoc(hash_ptr map, void* key, void* value) { return st_insert(map, key, value); }

void* remove_assoc(hash_ptr map, void* key) {
  void* value = nullptr;
  // st_delete takes the key by address and may overwrite it; this is the local parameter, so the
  // caller's variable is unaffected.
  return st_delete(map, &key, &value) ? value : nullptr;
}

void free_assoc(hash_ptr map) { st_free_table(map); }

void clear_assoc(hash_ptr map) { st_foreach(map, delete_entry, nullptr); }

void clear_assoc_and_free_entries(hash_ptr map, ASSOC_FOREACH_FUN fun) {
  // The callback must return ASSOC_DELETE for each entry it frees; with ASSOC_CONTINUE the table
  // would keep pointers to released memory.
  st_foreach(map, fun, nullptr);
}

void clear_assoc_and_free_entries_arg(hash_ptr map, ASSOC_FOREACH_FUN fun, void* arg) {
  st_foreach(map, fun, arg);
}

void assoc_foreach(hash_ptr map, ASSOC_FOREACH_FUN fun, void* arg) { st_foreach(map, fun, arg); }

int assoc_neq_fun(const void* a, const void* b) { return a != b; }

int assoc_hash_fun(const void* key, int modulus) {
  // The address is reduced as an unsigned number, so the bin is never negative: address 4096 with
  // 127 bins gives 32.
  return (int)((uint64_t)(uintptr_t)key % (uint64_t)modulus);
}

int assoc_string_key_neq_fun(const void* a, const void* b) {
  return !(a == b || strcmp((const char*)a, (const char*)b) == 0);
}

int assoc_string_key_hash_fun(const void* key, int modulus) {
  int32_t h = 0;
  for (const char* p = (const char*)key; *p != '\0'; ++p) {
    // Sums are done unsigned so that they wrap instead of overflowing, and the signed char cast
    // gives bytes above 127 the same hash whether plain char is signed or not.
    h = (int32_t)((uint32_t)h + (uint32_t)(int32_t)(signed char)*p);
    h = (int32_t)((uint32_t)h + ((uint32_t)h << 10));
    h ^= h >> 6;
  }
  h = (int32_t)((uint32_t)h + ((uint32_t)h << 3));
  h ^= h >> 11;
  h = (int32_t)((uint32_t)h + ((uint32_t)h << 15));
  // Negating as unsigned also handles the smallest int32_t. The key "a" ends with h = 0xCA2E9442,
  // which is negative; its magnitude 902917054 modulo 127 gives bin 13.
  uint32_t a = h < 0 ? (uint32_t)0 - (uint32_t)h : (uint32_t)h;
  return (int)(a % (uint32_t)modulus);
}
