// Nodes of parametric contract items shared by the reader and the
// parametric-architecture layer.
#pragma once

struct node;
typedef struct node* node_ptr;
struct NodeMgr_TAG;
typedef struct NodeMgr_TAG* NodeMgr_ptr;

// The shared ZELK_REFINEDBY_BODY node of a parametric refined-by item: left
// child the name, or the shared cons(name, guard) when a guard is given;
// right child the iteration bound (or bound list), or empty.
node_ptr ParamNodes_create_refinedby_body(NodeMgr_ptr nodes, node_ptr name, node_ptr bound,
                                          node_ptr guard);
