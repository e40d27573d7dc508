// A directed graph over nodes, built from children sets, from which nodes
// are peeled leaf by leaf to order them by dependency:
//   add every node with NodeGraph_add_children, then repeat
//   NodeGraph_get_leaves / process / NodeGraph_remove_nodes until
//   NodeGraph_is_empty (a cycle among the remaining nodes yields no leaves).
// The graph owns its sets, never the nodes.
#pragma once

#include <cstdio>

#include "tarvo/core/node/Set.h"

typedef struct NodeGraph_TAG* NodeGraph_ptr;

NodeGraph_ptr NodeGraph_create(void);
void NodeGraph_destroy(NodeGraph_ptr self);
// Edges from `node` to each child of the set (a node is never its own
// child); the set is not taken over.
void NodeGraph_add_children(NodeGraph_ptr self, node_ptr node, const Set_t children);
void NodeGraph_remove_nodes(NodeGraph_ptr self, const Set_t nodes);
void NodeGraph_clear_removed_nodes(NodeGraph_ptr self);
// True when every node has been removed.
bool NodeGraph_is_empty(const NodeGraph_ptr self);
// New set of the nodes not removed whose children are all removed.
Set_t NodeGraph_get_leaves(const NodeGraph_ptr self);
// New set of the node's parents that are not removed.
Set_t NodeGraph_get_parents(const NodeGraph_ptr self, node_ptr node);
void NodeGraph_print(const NodeGraph_ptr self, MasterPrinter_ptr printer, FILE* stream);
