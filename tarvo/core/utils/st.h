// Chained hash table with caller-given comparison and hash functions. New
// entries go to the head of their bin; the table grows by `grow_factor`
// (made odd) once entries / bins reaches the maximum density. Keys and values
// are opaque words and are never freed by the table.
#pragma once

typedef int (*ST_PFICPCP)(const void* a, const void* b);  // 0 when equal
typedef int (*ST_PFICPI)(const void* key, int modulus);   // bin in [0, modulus)

struct st_table_entry {
  void* key;
  void* record;
  st_table_entry* next;
};

struct st_table {
  ST_PFICPCP compare;
  ST_PFICPI hash;
  int num_bins;
  int num_entries;
  int max_density;
  int reorder_flag;
  double grow_factor;
  st_table_entry** bins;
};

struct st_generator {
  st_table* table;
  st_table_entry* entry;
  int index;
};
typedef st_generator st_cursor;

enum st_retval { ST_CONTINUE = 0, ST_STOP = 1, ST_DELETE = 2 };
typedef st_retval (*ST_PFSR)(void* key, void* value, void* arg);

#define ST_OUT_OF_MEM (-10000)
#define ST_DEFAULT_MAX_DENSITY 5
#define ST_DEFAULT_INIT_TABLE_SIZE 11
#define ST_DEFAULT_GROW_FACTOR 2.0
#define ST_DEFAULT_REORDER_FLAG 0

st_table* st_init_table(ST_PFICPCP compare, ST_PFICPI hash);
st_table* st_init_table_with_params(ST_PFICPCP compare, ST_PFICPI hash, int size, int density,
                                    double grow_factor, int reorder_flag);
void st_free_table(st_table* table);
int st_lookup(st_table* table, const void* key, void** value);
int st_lookup_int(st_table* table, const void* key, int* value);
int st_insert(st_table* table, void* key, void* value);
int st_add_direct(st_table* table, void* key, void* value);
int st_find_or_add(st_table* table, void* key, void*** slot);
int st_find(st_table* table, const void* key, void*** slot);
st_table* st_copy(const st_table* table);
int st_delete(st_table* table, void** keyp, void** value);
int st_delete_int(st_table* table, void** keyp, int* value);
int st_foreach(st_table* table, ST_PFSR func, void* arg);
st_generator* st_init_gen(st_table* table);
int st_gen(st_generator* gen, void** key, void** value);
int st_gen_int(st_generator* gen, void** key, int* value);
void st_free_gen(st_generator* gen);

#define st_count(table) ((table)->num_entries)
#define st_is_member(table, key) st_lookup(table, key, nullptr)

#define st_foreach_item(table, gen, key, value) \
  for ((gen) = st_init_gen(table); st_gen((gen), (key), (value)) || (st_free_gen(gen), 0);)

int st_ptrcmp(const void* a, const void* b);
int st_numcmp(const void* a, const void* b);
int st_ptrhash(const void* key, int modulus);
int st_numhash(const void* key, int modulus);
int st_strhash(const void* string, int modulus);
