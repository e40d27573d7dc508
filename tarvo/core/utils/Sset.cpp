// Ordered set as an AVL tree. Each node packs its parent pointer and its
// balance in one word: the two low bits hold 0 (even), 1 (right subtree one
// higher) or 3 (left subtree one higher); nodes are at least 4-aligned.
// Insertion and deletion rebalance on the way up from the changed leaf.
#include "tarvo/core/utils/Sset.h"

#include <cstdint>

#include "tarvo/core/utils/utils.h"

struct Ssnode_TAG {
  Sset_key key;
  Ssnode_TAG* left;
  Ssnode_TAG* right;
  uintptr_t parent_bal;  // parent pointer | balance bits
  void* element;
};

struct Sset_TAG {
  Ssnode_TAG* root;
  size_t size;
  Sset_compare compare;
};

typedef Ssnode_TAG Node;

namespace {

constexpr uintptr_t BAL_MASK = 3;

Node* parent_of(const Node* n) { return (Node*)(n->parent_bal & ~BAL_MASK); }

// Balance as -1 (left higher), 0 or +1 (right higher).
int bal(const Node* n) {
  uintptr_t b = n->parent_bal & BAL_MASK;
  return b == 0 ? 0 : (b == 1 ? 1 : -1);
}

void set_bal(Node* n, int b) {
  n->parent_bal = (n->parent_bal & ~BAL_MASK) | (uintptr_t)(b == 0 ? 0 : (b > 0 ? 1 : 3));
}

void set_parent(Node* n, Node* p) { n->parent_bal = (uintptr_t)p | (n->parent_bal & BAL_MASK); }

Node*& child(Node* n, int side) { return side < 0 ? n->left : n->right; }

// The side (-1 left, +1 right) on which `n` hangs from its parent.
int side_in_parent(const Node* n) {
  Node* p = parent_of(n);
  return p->left == n ? -1 : 1;
}

int compare_keys(const Sset_TAG* set, Sset_key a, Sset_key b) {
  if (set->compare != nullptr) return set->compare(a, b);
  int32_t x = (int32_t)(uint32_t)(uintptr_t)a;
  int32_t y = (int32_t)(uint32_t)(uintptr_t)b;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Puts `to` where `from` hangs (under `p`, or at the root when p is NULL).
void replace_in_parent(Sset_TAG* set, Node* p, Node* from, Node* to) {
  if (p == nullptr) set->root = to;
  else if (p->left == from) p->left = to;
  else p->right = to;
  if (to != nullptr) set_parent(to, p);
}

// Rotates `x` down towards `side`: its child on the other side rises.
// Balances are left to the caller.
Node* rotate(Sset_TAG* set, Node* x, int side) {
  Node* y = child(x, -side);
  Node* inner = child(y, side);
  child(x, -side) = inner;
  if (inner != nullptr) set_parent(inner, x);
  replace_in_parent(set, parent_of(x), x, y);
  child(y, side) = x;
  set_parent(x, y);
  return y;
}

// `x` is two higher on `side`. Rotates and answers the subtree's new root;
// `*shrank` tells whether the subtree is now lower than before the rotation.
Node* rebalance(Sset_TAG* set, Node* x, int side, bool* shrank) {
  Node* c = child(x, side);
  int cb = bal(c);
  if (cb == side || cb == 0) {
    Node* root = rotate(set, x, -side);
    if (cb == side) {
      set_bal(x, 0);
      set_bal(c, 0);
      *shrank = true;
    } else {  // only after a deletion: height unchanged
      set_bal(x, side);
      set_bal(c, -side);
      *shrank = false;
    }
    return root;
  }
  Node* g = child(c, -side);
  int gb = bal(g);
  rotate(set, c, side);
  Node* root = rotate(set, x, -side);
  set_bal(x, gb == side ? -side : 0);
  set_bal(c, gb == -side ? side : 0);
  set_bal(g, 0);
  *shrank = true;
  return root;
}

void insert_fixup(Sset_TAG* set, Node* leaf) {
  Node* c = leaf;
  Node* n = parent_of(c);
  while (n != nullptr) {
    int side = n->left == c ? -1 : 1;
    int b = bal(n);
    if (b == 0) {
      set_bal(n, side);
      c = n;
      n = parent_of(n);
    } else if (b == -side) {
      set_bal(n, 0);
      return;
    } else {
      bool shrank;
      rebalance(set, n, side, &shrank);
      return;
    }
  }
}

// Walks up from `n`, whose subtree on `side` became one lower.
void delete_fixup(Sset_TAG* set, Node* n, int side) {
  while (n != nullptr) {
    Node* p = parent_of(n);
    int up_side = p != nullptr ? side_in_parent(n) : 0;
    int b = bal(n);
    if (b == side) {
      set_bal(n, 0);
    } else if (b == 0) {
      set_bal(n, -side);
      return;
    } else {
      bool shrank;
      rebalance(set, n, -side, &shrank);
      if (!shrank) return;
    }
    n = p;
    side = up_side;
  }
}

void delete_node(Sset_TAG* set, Node* z) {
  Node* p = parent_of(z);
  Node* r = z->right;
  Node* start;
  int side;
  if (r != nullptr && r->left != nullptr) {
    Node* s = r->left;
    while (s->left != nullptr) s = s->left;
    Node* sp = parent_of(s);
    sp->left = s->right;
    if (s->right != nullptr) set_parent(s->right, sp);
    s->left = z->left;
    s->right = z->right;
    if (s->left != nullptr) set_parent(s->left, s);
    set_parent(s->right, s);
    set_bal(s, bal(z));
    replace_in_parent(set, p, z, s);
    start = sp;
    side = -1;
  } else if (r != nullptr) {
    r->left = z->left;
    if (r->left != nullptr) set_parent(r->left, r);
    set_bal(r, bal(z));
    replace_in_parent(set, p, z, r);
    start = r;
    side = 1;
  } else {
    side = p != nullptr ? side_in_parent(z) : 0;
    replace_in_parent(set, p, z, z->left);
    start = p;
  }
  delete_fixup(set, start, side);
  MMfree(z);
  set->size--;
}

Node* copy_tree(const Node* n, Node* parent, Sset_copy_fun fun, void* arg) {
  if (n == nullptr) return nullptr;
  Node* c = ALLOC(Node, 1);
  c->key = n->key;
  c->parent_bal = (uintptr_t)parent | (n->parent_bal & BAL_MASK);
  c->element = fun != nullptr ? fun(n->element, arg) : n->element;
  c->left = copy_tree(n->left, c, fun, arg);
  c->right = copy_tree(n->right, c, fun, arg);
  return c;
}

void free_tree(Node* n) {
  while (n != nullptr) {
    free_tree(n->left);
    Node* right = n->right;
    MMfree(n);
    n = right;
  }
}

Node* extreme(Node* n, int side) {
  if (n == nullptr) return nullptr;
  while (child(n, side) != nullptr) n = child(n, side);
  return n;
}

// In-order neighbour of `n` towards `side`.
Node* step(Node* n, int side) {
  if (child(n, side) != nullptr) return extreme(child(n, side), -side);
  Node* p = parent_of(n);
  while (p != nullptr && child(p, side) == n) {
    n = p;
    p = parent_of(p);
  }
  return p;
}

}  // namespace

Sset_ptr Sset_create(void) { return Sset_create_with_param(nullptr); }

Sset_ptr Sset_create_with_param(Sset_compare compare) {
  Sset_ptr self = ALLOC(Sset_TAG, 1);
  self->root = nullptr;
  self->size = 0;
  self->compare = compare;
  return self;
}

void Sset_destroy(Sset_ptr self) {
  free_tree(self->root);
  MMfree(self);
}

Sset_ptr Sset_copy(Sset_ptr self) { return Sset_copy_func(self, nullptr, nullptr); }

Sset_ptr Sset_copy_func(Sset_ptr self, Sset_copy_fun fun, void* arg) {
  Sset_ptr copy = Sset_create_with_param(self->compare);
  copy->root = copy_tree(self->root, nullptr, fun, arg);
  copy->size = self->size;
  return copy;
}

Ssiter Sset_find_insert(Sset_ptr self, Sset_key key, bool* is_found) {
  Node* p = nullptr;
  Node** link = &self->root;
  while (*link != nullptr) {
    int c = compare_keys(self, key, (*link)->key);
    if (c == 0) {
      if (is_found != nullptr) *is_found = true;
      return *link;
    }
    p = *link;
    link = c < 0 ? &p->left : &p->right;
  }
  Node* n = ALLOC(Node, 1);
  n->key = key;
  n->left = nullptr;
  n->right = nullptr;
  n->parent_bal = (uintptr_t)p;
  n->element = nullptr;
  *link = n;
  self->size++;
  insert_fixup(self, n);
  if (is_found != nullptr) *is_found = false;
  return n;
}

bool Sset_insert(Sset_ptr self, Sset_key key, void* element) {
  bool found;
  Ssiter it = Sset_find_insert(self, key, &found);
  if (found) return false;
  it->element = element;
  return true;
}

Ssiter Sset_find(Sset_ptr self, Sset_key key) {
  Node* n = self->root;
  while (n != nullptr) {
    int c = compare_keys(self, key, n->key);
    if (c == 0) return n;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

Ssiter Sset_find_le(Sset_ptr self, Sset_key key) {
  Node* best = nullptr;
  Node* n = self->root;
  while (n != nullptr) {
    int c = compare_keys(self, key, n->key);
    if (c == 0) return n;
    if (c < 0) {
      n = n->left;
    } else {
      best = n;
      n = n->right;
    }
  }
  return best;
}

Ssiter Sset_find_ge(Sset_ptr self, Sset_key key) {
  Node* best = nullptr;
  Node* n = self->root;
  while (n != nullptr) {
    int c = compare_keys(self, key, n->key);
    if (c == 0) return n;
    if (c > 0) {
      n = n->right;
    } else {
      best = n;
      n = n->left;
    }
  }
  return best;
}

void* Sset_delete(Sset_ptr self, Sset_key key, bool* is_found) {
  Node* n = Sset_find(self, key);
  if (is_found != nullptr) *is_found = n != nullptr;
  if (n == nullptr) return nullptr;
  void* element = n->element;
  delete_node(self, n);
  return element;
}

void Sset_delete_iter(Sset_ptr self, Ssiter iter) { delete_node(self, iter); }

size_t Sset_get_size(Sset_ptr self) { return self->size; }

bool Sset_is_empty(Sset_ptr self) { return self->size == 0; }

Ssiter Sset_first(Sset_ptr self) { return extreme(self->root, -1); }

Ssiter Sset_last(Sset_ptr self) { return extreme(self->root, 1); }

Ssiter Ssiter_next(Ssiter iter) { return step(iter, 1); }

Ssiter Ssiter_prev(Ssiter iter) { return step(iter, -1); }

bool Ssiter_is_valid(Ssiter iter) { return iter != nullptr; }

Sset_key Ssiter_key(Ssiter iter) { return iter->key; }

void* Ssiter_element(Ssiter iter) { return iter->element; }

void Ssiter_set_element(Ssiter iter, void* element) { iter->element = element; }

// Test support: checks the AVL invariants and parent links of the whole
// tree; answers the height, or -2 when an invariant is broken.
static int check_subtree(const Node* n, const Node* parent) {
  if (n == nullptr) return -1;
  if (parent_of(n) != parent) return -2;
  if ((n->parent_bal & BAL_MASK) == 2) return -2;
  int hl = check_subtree(n->left, n);
  int hr = check_subtree(n->right, n);
  if (hl == -2 || hr == -2) return -2;
  if (hr - hl != bal(n)) return -2;
  return (hl > hr ? hl : hr) + 1;
}

bool Sset_check_invariants(Sset_ptr self) { return check_subtree(self->root, nullptr) != -2; }
