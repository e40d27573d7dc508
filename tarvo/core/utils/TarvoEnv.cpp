// The environment object: fixed slots for the most used managers, an
// interned-key value table, a flag table and the handled hashes it owns.
#include "tarvo/core/utils/TarvoEnv.h"

#include <cstdint>
#include <cstdio>

#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OAHash.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Stores a run's shared pointers, flags and association tables under text keys. A key starting
// with "+" goes straight to an array slot; other keys are interned first, so that equal texts
// become one pointer and the tables can compare and hash addresses. The value and flag tables and
// the list of handled hashes are made on first use, and a null field means that nothing was ever
// stored there. Stored values stay the property of whoever put them in, except for the handled
// hashes, which are freed with the environment.
constexpr int kFixedSlots = 223;  // second characters "!" (33) to code 255
// False is stored as 1 and not 0 because a lookup answers NULL for an absent name; this is how
// TarvoEnv_has_flag tells a flag set to false from one never set.
constexpr uintptr_t kFlagFalse = 1;
constexpr uintptr_t kFlagTrue = 2;

enum HandledKind { kAssocHash = 0 };

// Remembers a table for destruction separately from the key it is stored under, so removing or
// replacing the key does not stop the table from being freed.
struct HandledHash {
  int kind;
  hash_ptr table;
};

// Interned keys are string records laid out 16 bytes apart: dropping the
// low bits spreads consecutive records over consecutive slots.
size_t interned_key_hash(const void* key, void*) { return (size_t)(uintptr_t)key >> 4; }

}  // namespace

struct TarvoEnv_TAG {
  void* slots[kFixedSlots];
  OAHash_ptr values;    // interned key -> value, made on first store
  hash_ptr flags;       // interned name -> 2 (true) or 1 (false)
  UStringMgr_ptr keys;  // interns the text of every non-fixed key and flag
  NodeList_ptr handled; // HandledHash records freed at destruction
};

// The slot of a fixed key; its second character must be printable.
static void** fixed_slot(TarvoEnv_TAG* self, const char* key) {
  // Reading the character as unsigned keeps codes above 127 from turning negative. A bare "+" has
  // the terminating 0 here and is rejected by the range test. Accepted codes 33 to 126 give slots
  // 0 to 93.
  unsigned char c = (unsigned char)key[1];
  if (c < '!' || c > '~') {
    fprintf(stderr, "Invalid environment key \"%s\"\n", key);
    UTILS_UNREACHABLE();
  }
  return &self->slots[c - '!'];
}

static inline bool is_fixed(const char* key) { return key[0] == '+'; }

static void* intern(TarvoEnv_TAG* self, const char* key) {
  return UStringMgr_find_string(self->keys, key);
}

TarvoEnv_ptr TarvoEnv_create(void) {
  TarvoEnv_ptr self = (TarvoEnv_ptr)MMalloc(sizeof(TarvoEnv_TAG));
  for (int i = 0; i < kFixedSlots; ++i) self->slots[i] = nullptr;
  self->values = nullptr;
  self->flags = nullptr;
  self->keys = UStringMgr_create();
  self->handled = nullptr;
  return self;
}

void TarvoEnv_destroy(TarvoEnv_ptr self) {
  // The tables go before the string manager because their keys point to its strings.
  if (self->values != nullptr) OAHash_destroy(self->values);
  if (self->flags != nullptr) free_assoc(self->flags);
  if (self->handled != nullptr) {
    NODE_LIST_FOREACH(self->handled, it) {
      HandledHash* h = (HandledHash*)NodeList_get_elem_at(self->handled, it);
      // The kind is checked before the table is freed, since it decides how the table must be
      // released.
      if (h->kind != kAssocHash) {
        fprintf(stderr, "Unhandled structure type\n");
        UTILS_UNREACHABLE();
      }
      free_assoc(h->table);
      MMfree(h);
    }
    NodeList_destroy(self->handled);
  }
  UStringMgr_destroy(self->keys);
  MMfree(self);
}

void* TarvoEnv_get_value(const TarvoEnv_ptr self, const char* key) {
  if (is_fixed(key)) return *fixed_slot(self, key);
  if (self->values == nullptr) return nullptr;
  // Even a lookup that finds nothing interns its key, so the string manager grows with each new
  // text asked for.
  return OAHash_lookup(self->values, intern(self, key));
}

bool TarvoEnv_has_value(const TarvoEnv_ptr self, const char* key) {
  return TarvoEnv_get_value(self, key) != nullptr;
}

// Drops the previous value unseen; use TarvoEnv_set_or_replace_value when the old one has to be
// freed.
void TarvoEnv_set_value(TarvoEnv_ptr self, const char* key, void* value) {
  TarvoEnv_set_or_replace_value(self, key, value);
}

void* TarvoEnv_set_or_replace_value(TarvoEnv_ptr self, const char* key, void* value) {
  if (is_fixed(key)) {
    void** slot = fixed_slot(self, key);
    void* old = *slot;
    *slot = value;
    return old;
  }
  if (self->values == nullptr)
    self->values = OAHash_create(OAHash_pointer_eq_fun, interned_key_hash, nullptr, nullptr);
  void* k = intern(self, key);
  // The old value is read before the insertion overwrites it. The caller gets it back and decides
  // whether to free it.
  void* old = OAHash_lookup(self->values, k);
  OAHash_insert(self->values, k, value);
  return old;
}

void* TarvoEnv_remove_value(TarvoEnv_ptr self, const char* key) {
  if (is_fixed(key)) {
    void** slot = fixed_slot(self, key);
    void* old = *slot;
    *slot = nullptr;
    return old;
  }
  if (self->values == nullptr) return nullptr;
  void* k = intern(self, key);
  void* old = OAHash_lookup(self->values, k);
  OAHash_remove(self->values, k);
  return old;
}

bool TarvoEnv_get_flag(const TarvoEnv_ptr self, const char* name) {
  if (self->flags == nullptr) return false;
  // Absent (NULL) and false (1) both differ from 2, so both read as false.
  return (uintptr_t)find_assoc(self->flags, intern(self, name)) == kFlagTrue;
}

bool TarvoEnv_has_flag(const TarvoEnv_ptr self, const char* name) {
  if (self->flags == nullptr) return false;
  return find_assoc(self->flags, intern(self, name)) != nullptr;
}

void TarvoEnv_set_flag(TarvoEnv_ptr self, const char* name, bool value) {
  if (self->flags == nullptr) self->flags = new_assoc();
  insert_assoc(self->flags, intern(self, name), (void*)(value ? kFlagTrue : kFlagFalse));
}

bool TarvoEnv_remove_flag(TarvoEnv_ptr self, const char* name) {
  if (self->flags == nullptr) return false;
  // Answers the value the flag had, not whether it existed: removing a flag that was false also
  // gives false.
  return (uintptr_t)remove_assoc(self->flags, intern(self, name)) == kFlagTrue;
}

hash_ptr TarvoEnv_get_handled_hash_ptr(TarvoEnv_ptr self, const char* key) {
  // Whatever is stored under the key is taken to be an association table, so the key must not be
  // shared with ordinary values. The caller must not free the result, because its record frees it
  // at destruction.
  if (TarvoEnv_has_value(self, key)) return (hash_ptr)TarvoEnv_get_value(self, key);
  hash_ptr table = new_assoc();
  TarvoEnv_set_value(self, key, table);
  if (self->handled == nullptr) self->handled = NodeList_create();
  HandledHash* record = (HandledHash*)MMalloc(sizeof(HandledHash));
  record->kind = kAssocHash;
  record->table = table;
  NodeList_append(self->handled, record);
  return table;
}
