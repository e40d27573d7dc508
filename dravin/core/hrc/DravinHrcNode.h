// The module-instance node of hybrid models: an HrcNode that also carries
// the declarations the hybrid language adds to a module. The root is the
// `main` module, its children the processes of the network; deeper nodes are
// merged into their process by the flattener.
//
// The node owns its five lists, not their elements (shared expressions) nor
// its EVENT declaration. Copies share the elements and the EVENT node but
// have lists of their own; HrcNode_recursive_copy copies whole trees.
#pragma once

#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/Olist.h"

typedef struct DravinHrcNode_TAG* DravinHrcNode_ptr;
#define DRAVIN_HRC_NODE(x) ((DravinHrcNode_ptr)(x))

DravinHrcNode_ptr DravinHrcNode_create(TarvoEnv_ptr env);
// Whether a hierarchy node is one of these (and not a plain HrcNode).
bool DravinHrcNode_is_hybrid(const HrcNode_ptr node);
// This node only, not its children.
void DravinHrcNode_destroy(DravinHrcNode_ptr self);
void DravinHrcNode_destroy_recur(DravinHrcNode_ptr self);
DravinHrcNode_ptr DravinHrcNode_copy(const DravinHrcNode_ptr self);
// A copy of the subtree of `node` made of hybrid nodes: each node keeps the
// module data of its source (shared expressions, owned cells copied) and has
// no event declaration and empty hybrid lists; a hybrid source node is
// copied as it is. The children keep their order; `node` stays the caller's.
DravinHrcNode_ptr DravinHrcNode_recursive_copy_as_hybrid(const HrcNode_ptr node);

bool DravinHrcNode_is_main(const DravinHrcNode_ptr self);
// A child of the root.
bool DravinHrcNode_is_proc(const DravinHrcNode_ptr self);

// The DRAVIN_EVENT declaration (null: none); the old one is not freed.
void DravinHrcNode_set_event_var(DravinHrcNode_ptr self, node_ptr event);
void DravinHrcNode_replace_event_var(DravinHrcNode_ptr self, node_ptr event);
node_ptr DravinHrcNode_get_event_var(const DravinHrcNode_ptr self);

// DRAVIN_SYNC and DRAVIN_WEAK nodes; FLOW, EXPLICIT_FLOW and URGENT bodies;
// whole DRAVIN_HRELTLSPEC nodes. Adders append (duplicates kept); replacers
// destroy the current list (not its elements) and take the given one.
void DravinHrcNode_add_sync_expr(DravinHrcNode_ptr self, node_ptr expr);
void DravinHrcNode_add_flow_expr(DravinHrcNode_ptr self, node_ptr expr);
void DravinHrcNode_add_explicit_flow_expr(DravinHrcNode_ptr self, node_ptr expr);
void DravinHrcNode_add_urgent_expr(DravinHrcNode_ptr self, node_ptr expr);
void DravinHrcNode_add_hreltl_property_expr(DravinHrcNode_ptr self, node_ptr expr);
Oiter DravinHrcNode_get_sync_exprs_iter(const DravinHrcNode_ptr self);
Oiter DravinHrcNode_get_flow_exprs_iter(const DravinHrcNode_ptr self);
Oiter DravinHrcNode_get_explicit_flow_exprs_iter(const DravinHrcNode_ptr self);
Oiter DravinHrcNode_get_urgent_exprs_iter(const DravinHrcNode_ptr self);
Oiter DravinHrcNode_get_hreltl_properties_iter(const DravinHrcNode_ptr self);
void DravinHrcNode_replace_sync_exprs(DravinHrcNode_ptr self, Olist_ptr list);
void DravinHrcNode_replace_flow_exprs(DravinHrcNode_ptr self, Olist_ptr list);
void DravinHrcNode_replace_explicit_flow_exprs(DravinHrcNode_ptr self, Olist_ptr list);
void DravinHrcNode_replace_urgent_exprs(DravinHrcNode_ptr self, Olist_ptr list);
void DravinHrcNode_replace_hreltl_properties(DravinHrcNode_ptr self, Olist_ptr list);
