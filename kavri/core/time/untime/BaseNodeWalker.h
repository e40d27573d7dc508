// An iterative depth-first walker over expression trees with a pre-visit and
// a post-visit callback: deep trees cost no recursion. A pre-visit answers 0
// (walk the children), 1 (skip this node's children and post-visit) or 2
// (stop the whole walk); a post-visit answering 2 stops the walk. Which
// children a node has is given by its children code: 0 none, 1 left only,
// 2 right only, 3 both.
#pragma once

#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/node.h"

typedef struct BaseNodeWalker_TAG* BaseNodeWalker_ptr;

typedef int (*BaseNodeWalker_children_code_fn)(BaseNodeWalker_ptr self, node_ptr node);
typedef int (*BaseNodeWalker_visit_fn)(BaseNodeWalker_ptr self, node_ptr node, int phase);

// A node walker over the expression types (100 to 274, not null nodes);
// subclasses append their own fields.
struct BaseNodeWalker_TAG : NodeWalker_TAG {
  BaseNodeWalker_children_code_fn get_children_code;
  BaseNodeWalker_visit_fn visit;
};

// A walker of its own (visit unset: the caller stores one), and its end.
BaseNodeWalker_ptr BaseNodeWalker_create(TarvoEnv_ptr env, const char* name);
void BaseNodeWalker_destroy(BaseNodeWalker_ptr self);
void base_node_walker_init(BaseNodeWalker_ptr self, TarvoEnv_ptr env, const char* name);
void base_node_walker_deinit(BaseNodeWalker_ptr self);
// The children code of the expression node types; every other type is an
// impossible case ("unhandled node type: %d", exit status 4).
int base_node_walker_get_children_code(node_ptr node);
// The same, -1 for a node type without a rule.
int base_node_walker_known_children_code(node_ptr node);
void BaseNodeWalker_walk(BaseNodeWalker_ptr self, node_ptr root);
