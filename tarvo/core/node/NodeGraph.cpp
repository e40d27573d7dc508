// Dependency graph over nodes: children and parents maps of Sets, the set
// of every node in the order first added, and the set removed so far.

#include "tarvo/core/node/NodeGraph.h"

#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

struct NodeGraph_TAG {
  hash_ptr children;  // node -> Set_t of its children
  hash_ptr parents;   // node -> Set_t of its parents
  Set_t removed;
  Set_t nodes;        // every node added, in the order first added
};

namespace {

assoc_retval release_set_entry(void*, void* value, void*) {
  Set_ReleaseSet((Set_t)value);
  return ASSOC_DELETE;
}

// Adds `member` to the set stored under `key` (creating the entry).
void add_to_entry(hash_ptr map, node_ptr key, node_ptr member) {
  Set_t set = (Set_t)find_assoc(map, key);
  Set_t updated = member != nullptr ? Set_AddMember(set, member) : set;
  if (updated != set || find_assoc(map, key) == nullptr) insert_assoc(map, key, updated);
}

// The members of `set` that are not removed.
Set_t not_removed(const NodeGraph_ptr self, const Set_t set) {
  Set_t result = Set_MakeEmpty();
  SET_FOREACH(set, it) {
    Set_Element_t e = Set_GetMember(set, it);
    if (!Set_IsMember(self->removed, e)) result = Set_AddMember(result, e);
  }
  return result;
}

}  // namespace

NodeGraph_ptr NodeGraph_create(void) {
  NodeGraph_ptr self = (NodeGraph_ptr)MMalloc(sizeof(NodeGraph_TAG));
  self->children = new_assoc();
  self->parents = new_assoc();
  self->removed = Set_MakeEmpty();
  self->nodes = Set_MakeEmpty();
  return self;
}

void NodeGraph_destroy(NodeGraph_ptr self) {
  Set_ReleaseSet(self->removed);
  Set_ReleaseSet(self->nodes);
  clear_assoc_and_free_entries(self->children, release_set_entry);
  clear_assoc_and_free_entries(self->parents, release_set_entry);
  free_assoc(self->children);
  free_assoc(self->parents);
  MMfree(self);
}

void NodeGraph_add_children(NodeGraph_ptr self, node_ptr node, const Set_t children) {
  self->nodes = Set_AddMember(self->nodes, node);
  self->nodes = Set_Union(self->nodes, children);
  // The node's children entry exists even when it has no child.
  add_to_entry(self->children, node, nullptr);
  SET_FOREACH(children, it) {
    node_ptr child = (node_ptr)Set_GetMember(children, it);
    add_to_entry(self->parents, child, nullptr);
    if (child == node) continue;
    add_to_entry(self->children, node, child);
    add_to_entry(self->parents, child, node);
  }
}

void NodeGraph_remove_nodes(NodeGraph_ptr self, const Set_t nodes) {
  self->removed = Set_Union(self->removed, nodes);
}

void NodeGraph_clear_removed_nodes(NodeGraph_ptr self) {
  Set_ReleaseSet(self->removed);
  self->removed = Set_MakeEmpty();
}

bool NodeGraph_is_empty(const NodeGraph_ptr self) {
  return Set_GiveCardinality(self->nodes) == Set_GiveCardinality(self->removed);
}

Set_t NodeGraph_get_leaves(const NodeGraph_ptr self) {
  Set_t leaves = Set_MakeEmpty();
  SET_FOREACH(self->nodes, it) {
    node_ptr n = (node_ptr)Set_GetMember(self->nodes, it);
    if (Set_IsMember(self->removed, n)) continue;
    Set_t children = (Set_t)find_assoc(self->children, n);
    if (Set_Contains(self->removed, children)) leaves = Set_AddMember(leaves, n);
  }
  return leaves;
}

Set_t NodeGraph_get_parents(const NodeGraph_ptr self, node_ptr node) {
  return not_removed(self, (Set_t)find_assoc(self->parents, node));
}

void NodeGraph_print(const NodeGraph_ptr self, MasterPrinter_ptr printer, FILE* stream) {
  SET_FOREACH(self->nodes, it) {
    node_ptr n = (node_ptr)Set_GetMember(self->nodes, it);
    if (Set_IsMember(self->removed, n)) continue;
    print_node(printer, stream, n);
    fprintf(stream, " ==> ");
    Set_t children = not_removed(self, (Set_t)find_assoc(self->children, n));
    Set_PrintSet(printer, stream, children, nullptr, nullptr);
    Set_ReleaseSet(children);
    fprintf(stream, "\n");
  }
  fprintf(stream, "Removed nodes are:\n");
  Set_PrintSet(printer, stream, self->removed, nullptr, nullptr);
  fprintf(stream, "\n");
}
