// AVL-balanced search table keyed by caller-compared machine words. Equal
// keys may coexist (a new one goes after the equal ones). Cursors are
// snapshots: the table must not change while one is in use.
#pragma once

typedef int (*avl_compare_fun)(const char* a, const char* b);

struct avl_node {
  avl_node* left;
  avl_node* right;
  char* key;
  char* value;
  int height;  // a leaf has 0; an absent child counts as -1
};

struct avl_table {
  avl_node* root;
  avl_compare_fun compar;
  int num_entries;
  int modified;
};
typedef avl_table avl_tree;

struct avl_cursor {
  avl_table* tree;
  avl_node** nodelist;
  int count;     // position of the next entry to give
  int snapshot;  // entries in nodelist (guards against a table changed meanwhile)
};
typedef avl_cursor avl_generator;

#define AVL_FORWARD 0
#define AVL_BACKWARD 1

avl_table* avl_init_table(avl_compare_fun compar);
int avl_lookup(avl_table* tree, const char* key, char** value_p);
int avl_first(avl_table* tree, char** key_p, char** value_p);
int avl_last(avl_table* tree, char** key_p, char** value_p);
int avl_insert(avl_table* tree, char* key, char* value);
int avl_find_or_add(avl_table* tree, char* key, char*** slot_p);
int avl_delete(avl_table* tree, char** key_p, char** value_p);
int avl_count(avl_table* tree);
void avl_foreach(avl_table* tree, void (*func)(char* key, char* value), int direction);
avl_cursor* avl_init_gen(avl_table* tree, int direction);
int avl_gen(avl_cursor* gen, char** key_p, char** value_p);
void avl_free_gen(avl_cursor* gen);
void avl_free_table(avl_table* tree, void (*key_free)(char*), void (*value_free)(char*));

// Compares keys as 32-bit integers (the 32-bit difference).
int avl_numcmp(const char* a, const char* b);

#define avl_foreach_item(table, gen, dir, key_p, value_p) \
  for ((gen) = avl_init_gen(table, dir); avl_gen(gen, key_p, value_p) || (avl_free_gen(gen), 0);)
