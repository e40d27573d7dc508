// Shared nodes of parametric contract items.
#include "zelk/core/param/ParamNodes.h"

#include "tarvo/core/node/node.h"
#include "zelk/core/parser/zelkSymbols.h"

// Looks both nodes up through NodeMgr_find_node, so equal arguments give the same node; without a
// guard the bare name stands alone.
node_ptr ParamNodes_create_refinedby_body(NodeMgr_ptr nodes, node_ptr name, node_ptr bound,
                                          node_ptr guard)
{
  node_ptr left = guard != nullptr ? NodeMgr_find_node(nodes, CONS, name, guard) : name;
  return NodeMgr_find_node(nodes, ZELK_REFINEDBY_BODY, left, bound);
}
