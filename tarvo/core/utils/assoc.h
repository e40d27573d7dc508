// Maps on top of st_table: pointer-keyed (the everyday map of the expression
// layers, keyed by shared nodes), string-keyed by content, or keyed by the
// caller's functions. A NULL value and an absent key look the same to
// find_assoc; st_lookup tells them apart.
#pragma once

#include "tarvo/core/utils/st.h"

struct node;
typedef struct node* node_ptr;
struct NodeMgr_TAG;
typedef struct NodeMgr_TAG* NodeMgr_ptr;

typedef st_table* hash_ptr;
typedef st_retval assoc_retval;
#define ASSOC_CONTINUE ST_CONTINUE
#define ASSOC_STOP ST_STOP
#define ASSOC_DELETE ST_DELETE

typedef assoc_retval (*ASSOC_FOREACH_FUN)(void* key, void* value, void* arg);
// Copy callback of assoc_deep_copy: inserts what it wants into `copy`, answers 0.
typedef assoc_retval (*ASSOC_COPY_FUN)(void* key, void* value, void* copy);

hash_ptr new_assoc(void);
hash_ptr new_assoc_with_params(ST_PFICPCP compare, ST_PFICPI hash);
hash_ptr new_assoc_with_size(int bins);
hash_ptr new_assoc_string_key(void);
hash_ptr copy_assoc(hash_ptr map);
hash_ptr assoc_deep_copy(hash_ptr map, ASSOC_COPY_FUN copy_fun);
void* find_assoc(hash_ptr map, const void* key);
int insert_assoc(hash_ptr map, void* key, void* value);
void* remove_assoc(hash_ptr map, void* key);
void free_assoc(hash_ptr map);
void clear_assoc(hash_ptr map);
void clear_assoc_and_free_entries(hash_ptr map, ASSOC_FOREACH_FUN fun);
void clear_assoc_and_free_entries_arg(hash_ptr map, ASSOC_FOREACH_FUN fun, void* arg);
void assoc_foreach(hash_ptr map, ASSOC_FOREACH_FUN fun, void* arg);
// A cons list of the keys in reverse generation order; with `ignore_nils`
// keys whose value is NULL are left out.
node_ptr assoc_get_keys(hash_ptr map, NodeMgr_ptr nodes, bool ignore_nils);

#define ASSOC_FOREACH(map, gen, key, value) st_foreach_item(map, gen, key, value)

int assoc_neq_fun(const void* a, const void* b);
int assoc_hash_fun(const void* key, int modulus);
int assoc_string_key_neq_fun(const void* a, const void* b);
int assoc_string_key_hash_fun(const void* key, int modulus);
