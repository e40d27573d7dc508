// Core trees: a mutable, parent-linked copy of an LTL formula whose nodes
// carry their text, subtree size, negation count and polarity, so that a
// subtree can be swapped for TRUE or FALSE and swapped back. A tree owns
// its nodes; texts belong to the string manager and source expressions to
// the node manager.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/EnvObject.h"

struct node;
typedef struct node* node_ptr;
typedef struct string_* string_ptr;
typedef struct Cnode_TAG* Cnode_ptr;
typedef struct Cdata_TAG* Cdata_ptr;

enum CnodePolarity : unsigned { CNODE_POLARITY_NEGATIVE = 0, CNODE_POLARITY_POSITIVE = 1, CNODE_POLARITY_BOTH = 2 };

struct Cnode_TAG : EnvObject_TAG {
  Cnode_ptr parent;
  Cnode_ptr left;
  Cnode_ptr right;
  string_ptr value;
  int size;
  int negations;
  node_ptr original;
  unsigned type;
  unsigned polarity;
};

// Tree statistics.
struct Cdata_TAG {
  int leafs, length, booleans, literals, min_depth, max_depth;
  int n_or, n_and, n_not, n_next, n_until, n_future, n_global, n_releases, n_implies, n_iff;
};

Cnode_ptr Cnode_create(TarvoEnv_ptr env);
void Cnode_destroy(Cnode_ptr self);

Cnode_ptr Cnode_get_parent(Cnode_ptr self);
void Cnode_set_parent(Cnode_ptr self, Cnode_ptr parent);
Cnode_ptr Cnode_get_left(Cnode_ptr self);
void Cnode_set_left(Cnode_ptr self, Cnode_ptr left);
Cnode_ptr Cnode_get_right(Cnode_ptr self);
void Cnode_set_right(Cnode_ptr self, Cnode_ptr right);
string_ptr Cnode_get_value(Cnode_ptr self);
void Cnode_set_value(Cnode_ptr self, const char* text);
void Cnode_set_string_value(Cnode_ptr self, string_ptr text);
int Cnode_get_size(Cnode_ptr self);
void Cnode_set_size(Cnode_ptr self, int size);
unsigned Cnode_get_type(Cnode_ptr self);
void Cnode_set_type(Cnode_ptr self, unsigned type);
int Cnode_get_negations(Cnode_ptr self);
void Cnode_set_negations(Cnode_ptr self, int negations);
unsigned Cnode_get_polarity(Cnode_ptr self);
node_ptr Cnode_get_original(Cnode_ptr self);
void Cnode_set_original(Cnode_ptr self, node_ptr original);

bool Cnode_is_literal(Cnode_ptr self);
bool Cnode_is_atomic(Cnode_ptr self);
bool Cnode_is_boolean(Cnode_ptr self);
bool Cnode_get_boolean_value(Cnode_ptr self);

// side: 0 root, 1 left child, 2 right child.
void Cnode_update_polarity(Cnode_ptr parent, Cnode_ptr node, int side);
void Cores_Cnode_compute_polarity(Cnode_ptr node);
void Cores_Cnode_compute_tree_size(Cnode_ptr node);
Cdata_ptr Cores_Cnode_get_tree_data(Cnode_ptr root);
void Cores_Cnode_print_tree_data(Cdata_ptr data, FILE* file, const char* prefix);
int Cnode_Cdata_get_length(Cdata_ptr d);
int Cnode_Cdata_get_literals(Cdata_ptr d);
int Cnode_Cdata_get_leafs(Cdata_ptr d);
int Cnode_Cdata_get_booleans(Cdata_ptr d);
int Cnode_Cdata_get_min_depth(Cdata_ptr d);
int Cnode_Cdata_get_max_depth(Cdata_ptr d);
int Cnode_Cdata_get_operator_count(Cdata_ptr d, unsigned type);

// New malloc'ed text; the caller frees it.
char* Cnode_sprint(Cnode_ptr node);
void Cnode_print(Cnode_ptr node, FILE* file);
// Puts `new_node` in the place of `old`; the root of the tree after it.
// `old` keeps its parent link, so the reverse call puts it back.
Cnode_ptr Cores_Cnode_replace(Cnode_ptr root, Cnode_ptr old, Cnode_ptr new_node);
void Cores_Cnode_destroy_tree(Cnode_ptr node);
Cnode_ptr Cores_Cnode_create_boolean_node(TarvoEnv_ptr env, bool value);
