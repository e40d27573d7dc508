// AVL table (Adelson-Velsky and Landis, 1962). Insertion and deletion record
// the links they pass on a bounded path and rebalance it bottom-up, stopping
// as soon as a subtree's height is unchanged. Equal keys go to the right, so
// a duplicate is placed after the entries equal to it.
#include "tarvo/core/utils/avl.h"

#include <cstdint>

#include "tarvo/core/utils/utils.h"

namespace {

// Keeps entries in key order in a height-balanced binary tree and offers search, insertion,
// deletion, ordered walks and cursors over it. Insertion and deletion remember the address of each
// child pointer they follow, change the tree at the bottom and hand that path to rebalance, which
// can then replace a subtree root in place. Nodes are relinked and never copied, so a node keeps
// its address for as long as its entry exists. Cursors and value slots rely on that.
constexpr int kMaxPath = 50;  // an AVL tree of 2^32 entries is at most ~46 high

inline int height(const avl_node* n) { return n == nullptr ? -1 : n->height; }

inline void fix_height(avl_node* n) {
  int hl = height(n->left), hr = height(n->right);
  n->height = (hl > hr ? hl : hr) + 1;
}

// The built-in comparison is computed here directly, sparing an indirect call per level. The
// expression must stay the same as in avl_numcmp, or the order would depend on which one is used.
inline int compare(const avl_table* t, const char* a, const char* b) {
  if (t->compar == avl_numcmp) return (int)((uint32_t)(uintptr_t)a - (uint32_t)(uintptr_t)b);
  return t->compar(a, b);
}

// Needs a left child. Because link is the parent's own pointer field, or the table's root, storing
// through it attaches the new subtree root without a parent pointer.
void rotate_right(avl_node** link) {
  avl_node* n = *link;
  avl_node* l = n->left;
  n->left = l->right;
  l->right = n;
  *link = l;
  // The order matters: n is now a child of l, so its height must be right before l's is computed.
  fix_height(n);
  fix_height(l);
}

void rotate_left(avl_node** link) {
  avl_node* n = *link;
  avl_node* r = n->right;
  n->right = r->left;
  r->left = n;
  *link = r;
  fix_height(n);
  fix_height(r);
}

// Rebalances the links path[count-1] .. path[0]; stops when a node's height
// is unchanged and no rotation was needed.
void rebalance(avl_node*** path, int count) {
  for (int i = count - 1; i >= 0; --i) {
    avl_node** link = path[i];
    avl_node* n = *link;
    if (n == nullptr) continue;
    int hl = height(n->left), hr = height(n->right);
    if (hr - hl < -1) {
      // When the inner grandchild is the taller one, a single rotation would only move the
      // imbalance to the other side, so the child is turned first. Inserting 3, 1, 2 gets here at
      // node 3: the left rotation at 1 and the right rotation at 3 leave 2 on top. Equal heights,
      // possible after a deletion, need just the outer rotation.
      if (height(n->left->left) < height(n->left->right)) rotate_left(&n->left);
      rotate_right(link);
    } else if (hr - hl > 1) {
      if (height(n->right->left) > height(n->right->right)) rotate_right(&n->right);
      rotate_left(link);
    } else {
      int h = (hl > hr ? hl : hr) + 1;
      // An unchanged height means that no ancestor can see a difference, so the rest of the path
      // is already balanced.
      if (h == n->height) return;
      n->height = h;
    }
  }
}

avl_node* insert_node(avl_table* t, char* key, char* value, bool* had_equal) {
  avl_node** path[kMaxPath];
  int count = 0;
  avl_node** link = &t->root;
  *had_equal = false;
  while (*link != nullptr) {
    path[count++] = link;
    int c = compare(t, key, (*link)->key);
    // The flag is complete after one descent, since the topmost of several equal entries lies on
    // the path of any search for that key.
    if (c == 0) *had_equal = true;
    link = c < 0 ? &(*link)->left : &(*link)->right;
  }
  avl_node* n = (avl_node*)MMalloc(sizeof(avl_node));
  n->left = n->right = nullptr;
  n->key = key;
  n->value = value;
  n->height = 0;
  *link = n;
  rebalance(path, count);
  t->num_entries++;
  t->modified = 1;
  return n;
}

// With duplicates this returns the equal entry nearest the root, which need not be the first in
// order.
avl_node* find_node(avl_table* t, const char* key) {
  avl_node* n = t->root;
  while (n != nullptr) {
    int c = compare(t, key, n->key);
    if (c == 0) return n;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

// The right or left link is read after func returns, so func must not delete entries from the
// table.
void walk(avl_node* n, void (*func)(char*, char*), int direction) {
  if (n == nullptr) return;
  walk(direction == AVL_FORWARD ? n->left : n->right, func, direction);
  func(n->key, n->value);
  walk(direction == AVL_FORWARD ? n->right : n->left, func, direction);
}

void collect(avl_node* n, avl_node** out, int* pos, int direction) {
  if (n == nullptr) return;
  collect(direction == AVL_FORWARD ? n->left : n->right, out, pos, direction);
  out[(*pos)++] = n;
  collect(direction == AVL_FORWARD ? n->right : n->left, out, pos, direction);
}

// Children go first because their links are read from the node. The callbacks run once per entry,
// so a key pointer shared by two entries would be passed to key_free twice.
void free_nodes(avl_node* n, void (*key_free)(char*), void (*value_free)(char*)) {
  if (n == nullptr) return;
  free_nodes(n->left, key_free, value_free);
  free_nodes(n->right, key_free, value_free);
  if (key_free != nullptr) key_free(n->key);
  if (value_free != nullptr) value_free(n->value);
  MMfree(n);
}

}  // namespace

avl_table* avl_init_table(avl_compare_fun compar) {
  avl_table* t = (avl_table*)MMalloc(sizeof(avl_table));
  t->root = nullptr;
  t->compar = compar;
  t->num_entries = 0;
  t->modified = 0;
  return t;
}

int avl_lookup(avl_table* tree, const char* key, char** value_p) {
  avl_node* n = find_node(tree, key);
  if (n == nullptr) return 0;
  if (value_p != nullptr) *value_p = n->value;
  return 1;
}

int avl_first(avl_table* tree, char** key_p, char** value_p) {
  avl_node* n = tree->root;
  if (n == nullptr) return 0;
  while (n->left != nullptr) n = n->left;
  if (key_p != nullptr) *key_p = n->key;
  if (value_p != nullptr) *value_p = n->value;
  return 1;
}

int avl_last(avl_table* tree, char** key_p, char** value_p) {
  avl_node* n = tree->root;
  if (n == nullptr) return 0;
  while (n->right != nullptr) n = n->right;
  if (key_p != nullptr) *key_p = n->key;
  if (value_p != nullptr) *value_p = n->value;
  return 1;
}

// Adds an entry even when the key is present; the result 1 only reports that an equal one existed.
int avl_insert(avl_table* tree, char* key, char* value) {
  bool had_equal;
  insert_node(tree, key, value, &had_equal);
  return had_equal ? 1 : 0;
}

int avl_find_or_add(avl_table* tree, char* key, char*** slot_p) {
  avl_node* n = find_node(tree, key);
  int found = n != nullptr;
  if (!found) {
    bool had_equal;
    // A new entry starts with a NULL value for the caller to fill through the slot. When the key
    // is found instead, the passed key is not stored and remains the caller's.
    n = insert_node(tree, key, nullptr, &had_equal);
  }
  if (slot_p != nullptr) *slot_p = &n->value;
  return found;
}

// On success *key_p is replaced by the key stored in the table, so that the caller can release it.
// With duplicates the equal entry nearest the root goes; when none matches, 0 is returned and the
// outputs are untouched.
int avl_delete(avl_table* tree, char** key_p, char** value_p) {
  avl_node** path[kMaxPath];
  int count = 0;
  avl_node** link = &tree->root;
  while (*link != nullptr) {
    int c = compare(tree, *key_p, (*link)->key);
    if (c == 0) break;
    path[count++] = link;
    link = c < 0 ? &(*link)->left : &(*link)->right;
  }
  avl_node* n = *link;
  if (n == nullptr) return 0;

  if (n->left != nullptr) {
    // Unlink the in-order predecessor, rebalance below it, and put it in
    // the node's place (with the node's children and height).
    avl_node** sub[kMaxPath];
    int sub_count = 0;
    avl_node** l = &n->left;
    while ((*l)->right != nullptr) {
      sub[sub_count++] = l;
      l = &(*l)->right;
    }
    avl_node* pred = *l;
    *l = pred->left;
    // Must run before n->left is copied to the predecessor: sub[0] is the address of n->left, and
    // a rotation there changes that field.
    rebalance(sub, sub_count);
    pred->left = n->left;
    pred->right = n->right;
    // Taking over the old height gives rebalance the right value to compare with; the
    // predecessor's own height could stop it too early.
    pred->height = n->height;
    *link = pred;
    path[count++] = link;
  } else {
    *link = n->right;
  }
  *key_p = n->key;
  if (value_p != nullptr) *value_p = n->value;
  MMfree(n);
  rebalance(path, count);
  tree->num_entries--;
  tree->modified = 1;
  return 1;
}

int avl_count(avl_table* tree) { return tree->num_entries; }

void avl_foreach(avl_table* tree, void (*func)(char*, char*), int direction) {
  walk(tree->root, func, direction);
}

// The list holds pointers to the live nodes, not copies, so a deleted entry would leave a dangling
// one. The caller releases the cursor with avl_free_gen; avl_foreach_item does so only when its
// loop runs to the end, not on a break.
avl_cursor* avl_init_gen(avl_table* tree, int direction) {
  avl_cursor* gen = (avl_cursor*)MMalloc(sizeof(avl_cursor));
  gen->tree = tree;
  gen->nodelist = (avl_node**)MMalloc(sizeof(avl_node*) * (size_t)tree->num_entries);
  gen->count = 0;
  int pos = 0;
  collect(tree->root, gen->nodelist, &pos, direction);
  gen->snapshot = pos;
  tree->modified = 0;
  return gen;
}

int avl_gen(avl_cursor* gen, char** key_p, char** value_p) {
  if (gen->count >= gen->tree->num_entries || gen->count >= gen->snapshot) return 0;
  avl_node* n = gen->nodelist[gen->count++];
  if (key_p != nullptr) *key_p = n->key;
  if (value_p != nullptr) *value_p = n->value;
  return 1;
}

void avl_free_gen(avl_cursor* gen) {
  MMfree(gen->nodelist);
  MMfree(gen);
}

void avl_free_table(avl_table* tree, void (*key_free)(char*), void (*value_free)(char*)) {
  free_nodes(tree->root, key_free, value_free);
  MMfree(tree);
}

int avl_numcmp(const char* a, const char* b) {
  // Subtracting unsigned keeps the wrap defined: 7 against 9 gives 0xFFFFFFFE, which as an int is
  // -2, so 7 sorts first.
  return (int)((uint32_t)(uintptr_t)a - (uint32_t)(uintptr_t)b);
}
