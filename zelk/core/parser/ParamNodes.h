// Nodes of parametric contract items shared by the reader and the
// parametric-architecture layer, and the checks of their shapes:
//   iteration bound     cons(R1(lo, i), R2(i, hi)), R1 and R2 one of < and <=
//   iterative formula   count / big_or / big_and (body, iteration bound)
//   contract header     cons(id, cons(cons(index or nil, guard or nil), bound or nil))
//   refined-by body     ZELK_REFINEDBY_BODY (item, or cons(item, guard); bound or nil)
//   parametric port     ZELK_PARAM_PORT (port declaration, guard or nil)
#pragma once

#include <vector>

struct node;
typedef struct node* node_ptr;
struct NodeMgr_TAG;
typedef struct NodeMgr_TAG* NodeMgr_ptr;

// The shared ZELK_REFINEDBY_BODY node of a parametric refined-by item: left
// child the name, or the shared cons(name, guard) when a guard is given;
// right child the iteration bound (or bound list), or empty.
node_ptr ParamNodes_create_refinedby_body(NodeMgr_ptr nodes, node_ptr name, node_ptr bound,
                                          node_ptr guard);
// The shared ZELK_PARAM_PORT node of a port declaration and its guard.
node_ptr ParamNodes_create_param_port(NodeMgr_ptr nodes, node_ptr port, node_ptr guard);

// Shape checks: a node of another shape is an internal error; nothing is
// reported otherwise. Readers call them before taking a node apart.
void ParamNodes_check_cons_iteration_bound_instance(node_ptr bound);
void ParamNodes_check_param_contract_header_instance(node_ptr header);
void ParamNodes_check_iterative_node_instance(node_ptr iterative);
void ParamNodes_check_param_refinedby_body_instance(node_ptr body);
void ParamNodes_check_param_port_instance(node_ptr port);

// The bounds of an item, a connection or an assignment as a list: the node
// holds one bound, or a list of bounds (a cons whose head is a bound).
std::vector<node_ptr> IterationBound_list(node_ptr bounds);
