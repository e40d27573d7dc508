// Chained hash table. Each bin is a singly linked chain with new entries at
// its head. Tables using the standard pointer/number functions (and the
// pointer functions of assoc) hash and compare inline instead of calling
// through the function pointers on every probe.
#include "tarvo/core/utils/st.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Allocation goes through MMalloc, whose out-of-memory hook normally ends the
// process; only without a hook does a failure come back as NULL / -10000.
// Bin arrays are MMalloc-compatible (freed with MMfree): calloc hands large
// arrays out as fresh zero pages without a memset pass.
void* zalloc(size_t bytes) {
  void* p = calloc(1, bytes == 0 ? 8 : bytes);
  if (p == nullptr && MMoutOfMemory != nullptr) MMoutOfMemory(bytes);
  return p;
}

inline int do_hash(const st_table* t, const void* key) {
  if (t->hash == assoc_hash_fun) return (int)((uint64_t)(uintptr_t)key % (uint64_t)t->num_bins);
  if (t->hash == st_ptrhash)
    return (int)((uint32_t)((uintptr_t)key >> 3) % (uint32_t)t->num_bins);
  if (t->hash == st_numhash) {
    int64_t v = (int64_t)(intptr_t)key;
    uint64_t a = v < 0 ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
    return (int)(a % (uint64_t)t->num_bins);
  }
  return t->hash(key, t->num_bins);
}

inline bool is_word_compare(const st_table* t) {
  return t->compare == assoc_neq_fun || t->compare == st_ptrcmp || t->compare == st_numcmp;
}

inline bool keys_equal(const st_table* t, bool word_cmp, const void* a, const void* b) {
  return word_cmp ? a == b : t->compare(a, b) == 0;
}

// Address of the link that holds the entry of `key` (or of the NULL ending
// its chain); with the reorder flag the found entry moves to the bin's head.
st_table_entry** find_link(st_table* t, const void* key, int bin) {
  const bool word_cmp = is_word_compare(t);
  st_table_entry** link = &t->bins[bin];
  while (*link != nullptr && !keys_equal(t, word_cmp, key, (*link)->key)) link = &(*link)->next;
  if (*link != nullptr && t->reorder_flag && link != &t->bins[bin]) {
    st_table_entry* e = *link;
    *link = e->next;
    e->next = t->bins[bin];
    t->bins[bin] = e;
    return &t->bins[bin];
  }
  return link;
}

st_table_entry* find_entry(st_table* t, const void* key) {
  return *find_link(t, key, do_hash(t, key));
}

// Grows the bin array by the grow factor (made odd); false when out of memory.
// A factor at or below 1 keeps or lowers the count; one that gives no bin
// at all (a negative factor) keeps a single bin, so that adding still works.
bool rehash(st_table* t) {
  int old_bins = t->num_bins;
  st_table_entry** old = t->bins;
  int new_bins = (int)(old_bins * t->grow_factor);
  if (new_bins % 2 == 0) new_bins += 1;
  if (new_bins < 1) new_bins = 1;
  st_table_entry** fresh = (st_table_entry**)zalloc(sizeof(st_table_entry*) * (size_t)new_bins);
  if (fresh == nullptr) return false;
  t->num_bins = new_bins;
  t->bins = fresh;
  int count = 0;
  for (int i = 0; i < old_bins; ++i) {
    st_table_entry* e = old[i];
    while (e != nullptr) {
      st_table_entry* next = e->next;
      int b = do_hash(t, e->key);
      e->next = fresh[b];
      fresh[b] = e;
      count++;
      e = next;
    }
  }
  t->num_entries = count;
  MMfree(old);
  return true;
}

// Adds an entry for a key known to be absent; NULL when out of memory.
st_table_entry* add_entry(st_table* t, void* key, void* value) {
  if (t->num_entries / t->num_bins >= t->max_density && !rehash(t)) return nullptr;
  st_table_entry* e = (st_table_entry*)MMalloc(sizeof(st_table_entry));
  if (e == nullptr) return nullptr;
  int b = do_hash(t, key);
  e->key = key;
  e->record = value;
  e->next = t->bins[b];
  t->bins[b] = e;
  t->num_entries++;
  return e;
}

}  // namespace

st_table* st_init_table_with_params(ST_PFICPCP compare, ST_PFICPI hash, int size, int density,
                                    double grow_factor, int reorder_flag) {
  st_table* t = (st_table*)MMalloc(sizeof(st_table));
  if (t == nullptr) return nullptr;
  if (size <= 0) size = 1;
  t->compare = compare;
  t->hash = hash;
  t->num_entries = 0;
  t->max_density = density;
  t->grow_factor = grow_factor;
  t->reorder_flag = reorder_flag;
  t->num_bins = size;
  t->bins = (st_table_entry**)zalloc(sizeof(st_table_entry*) * (size_t)size);
  if (t->bins == nullptr) {
    MMfree(t);
    return nullptr;
  }
  return t;
}

st_table* st_init_table(ST_PFICPCP compare, ST_PFICPI hash) {
  return st_init_table_with_params(compare, hash, ST_DEFAULT_INIT_TABLE_SIZE,
                                   ST_DEFAULT_MAX_DENSITY, ST_DEFAULT_GROW_FACTOR,
                                   ST_DEFAULT_REORDER_FLAG);
}

void st_free_table(st_table* table) {
  for (int i = 0; i < table->num_bins; ++i) {
    st_table_entry* e = table->bins[i];
    while (e != nullptr) {
      st_table_entry* next = e->next;
      MMfree(e);
      e = next;
    }
  }
  MMfree(table->bins);
  MMfree(table);
}

int st_lookup(st_table* table, const void* key, void** value) {
  st_table_entry* e = find_entry(table, key);
  if (e == nullptr) return 0;
  if (value != nullptr) *value = e->record;
  return 1;
}

int st_lookup_int(st_table* table, const void* key, int* value) {
  st_table_entry* e = find_entry(table, key);
  if (e == nullptr) return 0;
  if (value != nullptr) *value = (int)(intptr_t)e->record;
  return 1;
}

int st_insert(st_table* table, void* key, void* value) {
  st_table_entry* e = find_entry(table, key);
  if (e != nullptr) {
    e->record = value;
    return 1;
  }
  return add_entry(table, key, value) == nullptr ? ST_OUT_OF_MEM : 0;
}

int st_add_direct(st_table* table, void* key, void* value) {
  return add_entry(table, key, value) == nullptr ? ST_OUT_OF_MEM : 1;
}

int st_find_or_add(st_table* table, void* key, void*** slot) {
  st_table_entry* e = find_entry(table, key);
  int found = e != nullptr;
  if (!found) {
    e = add_entry(table, key, nullptr);
    if (e == nullptr) return ST_OUT_OF_MEM;
  }
  if (slot != nullptr) *slot = &e->record;
  return found;
}

int st_find(st_table* table, const void* key, void*** slot) {
  st_table_entry* e = find_entry(table, key);
  if (e == nullptr) return 0;
  if (slot != nullptr) *slot = &e->record;
  return 1;
}

st_table* st_copy(const st_table* old) {
  st_table* t = (st_table*)MMalloc(sizeof(st_table));
  if (t == nullptr) return nullptr;
  *t = *old;
  t->bins = (st_table_entry**)zalloc(sizeof(st_table_entry*) * (size_t)old->num_bins);
  if (t->bins == nullptr) {
    MMfree(t);
    return nullptr;
  }
  for (int i = 0; i < old->num_bins; ++i) {
    for (st_table_entry* e = old->bins[i]; e != nullptr; e = e->next) {
      st_table_entry* c = (st_table_entry*)MMalloc(sizeof(st_table_entry));
      if (c == nullptr) {
        st_free_table(t);
        return nullptr;
      }
      c->key = e->key;
      c->record = e->record;
      c->next = t->bins[i];
      t->bins[i] = c;
    }
  }
  return t;
}

int st_delete(st_table* table, void** keyp, void** value) {
  const void* key = *keyp;
  int bin = do_hash(table, key);
  st_table_entry** link = find_link(table, key, bin);
  st_table_entry* e = *link;
  if (e == nullptr) return 0;
  *link = e->next;
  *keyp = e->key;
  if (value != nullptr) *value = e->record;
  MMfree(e);
  table->num_entries--;
  return 1;
}

int st_delete_int(st_table* table, void** keyp, int* value) {
  void* v = nullptr;
  if (!st_delete(table, keyp, &v)) return 0;
  if (value != nullptr) *value = (int)(intptr_t)v;
  return 1;
}

int st_foreach(st_table* table, ST_PFSR func, void* arg) {
  // Stops at the last entry instead of scanning every bin: a large table
  // emptied again and again (a per-call memo) would cost its full size each
  // time.
  int left = table->num_entries;
  for (int i = 0; i < table->num_bins && left > 0; ++i) {
    st_table_entry** link = &table->bins[i];
    while (*link != nullptr) {
      st_table_entry* e = *link;
      --left;
      switch (func(e->key, e->record, arg)) {
        case ST_CONTINUE:
          link = &e->next;
          break;
        case ST_STOP:
          return 0;
        case ST_DELETE:
          *link = e->next;
          MMfree(e);
          table->num_entries--;
          break;
      }
    }
  }
  return 1;
}

st_generator* st_init_gen(st_table* table) {
  st_generator* gen = (st_generator*)MMalloc(sizeof(st_generator));
  gen->table = table;
  gen->entry = nullptr;
  gen->index = 0;
  return gen;
}

int st_gen(st_generator* gen, void** key, void** value) {
  if (gen->entry == nullptr) {
    const st_table* t = gen->table;
    int i = gen->index;
    while (i < t->num_bins && t->bins[i] == nullptr) ++i;
    if (i >= t->num_bins) {
      gen->index = i;
      return 0;
    }
    gen->entry = t->bins[i];
    gen->index = i + 1;
  }
  if (key != nullptr) *key = gen->entry->key;
  if (value != nullptr) *value = gen->entry->record;
  gen->entry = gen->entry->next;
  return 1;
}

int st_gen_int(st_generator* gen, void** key, int* value) {
  void* v = nullptr;
  if (!st_gen(gen, key, &v)) return 0;
  if (value != nullptr) *value = (int)(intptr_t)v;
  return 1;
}

void st_free_gen(st_generator* gen) { MMfree(gen); }

int st_ptrcmp(const void* a, const void* b) { return a != b; }

int st_numcmp(const void* a, const void* b) { return a != b; }

int st_ptrhash(const void* key, int modulus) {
  return (int)((uint32_t)((uintptr_t)key >> 3) % (uint32_t)modulus);
}

int st_numhash(const void* key, int modulus) {
  int64_t v = (int64_t)(intptr_t)key;
  uint64_t a = v < 0 ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
  return (int)(a % (uint64_t)modulus);
}

int st_strhash(const void* string, int modulus) {
  uint32_t v = 0;
  for (const char* p = (const char*)string; *p != '\0'; ++p)
    v = v * 997u + (uint32_t)(int32_t)(signed char)*p;
  int32_t s = (int32_t)v;
  uint32_t a = s < 0 ? (uint32_t)0 - (uint32_t)s : (uint32_t)s;
  return (int)(a % (uint32_t)modulus);
}
