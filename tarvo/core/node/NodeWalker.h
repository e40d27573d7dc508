// Walkers: the base of every algorithm that works on expression trees by node
// type (printers, normalizers, checkers, rewriters). A NodeWalker handles one
// contiguous range of node types; a MasterNodeWalker holds walkers with
// disjoint ranges and hands each node to the one whose range holds its type.
// A walker meeting a child outside its range gives it back to its master.
//
// Life cycle: created unregistered -> registered with one master (which owns
// and eventually destroys it) -> possibly handed back by
// MasterNodeWalker_unregister_walker, after which the caller owns it again.
#ifndef TARVO_CORE_NODE_NODEWALKER_H
#define TARVO_CORE_NODE_NODEWALKER_H

#include <cstddef>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/EnvObject.h"

typedef struct NodeWalker_TAG* NodeWalker_ptr;
typedef struct MasterNodeWalker_TAG* MasterNodeWalker_ptr;
struct NodeList_TAG;
struct array_t;

// A transformation applied to a node before a printer walker prints it.
typedef node_ptr (*NodeTransformation)(NodeWalker_ptr walker, node_ptr node, void* arg);
typedef struct NodeTransformationRec {
  NodeTransformation func;
  void* arg;
} NodeTransformationRec;

// Fields are owned by the walker; `master` is set and cleared only by the
// master the walker is registered with.
struct NodeWalker_TAG : EnvObject_TAG {
  char* name;                 // owned copy, NULL when created without one
  int low;                    // first node type handled
  size_t num;                 // number of consecutive types handled
  bool can_handle_null;
  MasterNodeWalker_ptr master;
  array_t* transformations;   // of NodeTransformationRec; NULL when there are none
};

// Registered walkers in registration order (elements are NodeWalker_ptr).
struct MasterNodeWalker_TAG : EnvObject_TAG {
  struct NodeList_TAG* walkers;
};

#define NODE_WALKER(x) ((NodeWalker_ptr)(x))
#define MASTER_NODE_WALKER(x) ((MasterNodeWalker_ptr)(x))

/* ------------------------------------------------------------- walker */

NodeWalker_ptr NodeWalker_create(TarvoEnv_ptr env, const char* name, int low, size_t num,
                                 bool can_handle_null);
void NodeWalker_destroy(NodeWalker_ptr self);
const char* NodeWalker_get_name(const NodeWalker_ptr self);
bool NodeWalker_can_handle(const NodeWalker_ptr self, node_ptr node);
bool NodeWalker_collides(const NodeWalker_ptr a, const NodeWalker_ptr b);
// Appends a copy of the record; returns its position (0 for the first).
int NodeWalker_add_node_transformation(NodeWalker_ptr self, const NodeTransformationRec* t);
void NodeWalker_remove_node_transformation(NodeWalker_ptr self, int position);

void node_walker_init(NodeWalker_ptr self, TarvoEnv_ptr env, const char* name, int low,
                      size_t num, bool can_handle_null);
void node_walker_deinit(NodeWalker_ptr self);
void node_walker_finalize(Object_ptr object, void* arg);
void node_walker_copy_aux(const NodeWalker_ptr self, NodeWalker_ptr copy);
node_ptr node_walker_run_transformation_chain(const NodeWalker_ptr self, node_ptr node);
void node_walker_set_master(NodeWalker_ptr self, MasterNodeWalker_ptr master);

/* ------------------------------------------------------------- master */

MasterNodeWalker_ptr MasterNodeWalker_create(TarvoEnv_ptr env);
void MasterNodeWalker_destroy(MasterNodeWalker_ptr self);
// True when added; false when the walker was already registered here. A
// range that collides with a registered walker is reported as an error.
bool MasterNodeWalker_register_walker(MasterNodeWalker_ptr self, NodeWalker_ptr walker);
// Removes the first walker of that name and hands it back; NULL when none.
NodeWalker_ptr MasterNodeWalker_unregister_walker(MasterNodeWalker_ptr self, const char* name);
NodeWalker_ptr MasterNodeWalker_get_walker(MasterNodeWalker_ptr self, const char* name);
// The first registered walker whose range overlaps the walker's, or NULL:
// a package that may find its range taken by another language asks first,
// since registering over it is an error report.
NodeWalker_ptr master_node_walker_find_colliding(MasterNodeWalker_ptr self, const NodeWalker_ptr walker);
// The first registered walker that can handle the node, or NULL.
NodeWalker_ptr master_node_walker_find_walker(MasterNodeWalker_ptr self, node_ptr node);

void master_node_walker_init(MasterNodeWalker_ptr self, TarvoEnv_ptr env);
void master_node_walker_deinit(MasterNodeWalker_ptr self);
void master_node_walker_finalize(Object_ptr object, void* arg);
void master_node_walker_copy_aux(const MasterNodeWalker_ptr self, MasterNodeWalker_ptr copy);

#endif
