// Shared nodes of parametric contract items and the checks of their shapes.
#include "zelk/core/parser/ParamNodes.h"

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/parser/zelkSymbols.h"

namespace {

// Null counts as no comparison, so callers can pass a child of a cons without testing it first.
bool is_comparison(node_ptr n) { return n != nullptr && (node_get_type(n) == LT || node_get_type(n) == LE); }

bool is_symbol(node_ptr n)
{
  if (n == nullptr) return false;
  const int t = node_get_type(n);
  return t == ATOM || t == DOT || t == ARRAY || t == BIT;
}

}  // namespace

node_ptr ParamNodes_create_refinedby_body(NodeMgr_ptr nodes, node_ptr name, node_ptr bound,
                                          node_ptr guard)
{
  // With no guard the name itself is the left child. A CONS on the left therefore means a guard is
  // present, which the body check below relies on.
  node_ptr left = guard != nullptr ? NodeMgr_find_node(nodes, CONS, name, guard) : name;
  return NodeMgr_find_node(nodes, ZELK_REFINEDBY_BODY, left, bound);
}

node_ptr ParamNodes_create_param_port(NodeMgr_ptr nodes, node_ptr port, node_ptr guard)
{
  return NodeMgr_find_node(nodes, ZELK_PARAM_PORT, port, guard);
}

void ParamNodes_check_cons_iteration_bound_instance(node_ptr bound)
{
  // For 0 <= i < 4 the bound is cons(LE(0, i), LT(i, 4)). Only the two relation types are tested,
  // not their operands.
  if (bound == nullptr || node_get_type(bound) != CONS || !is_comparison(car(bound)) || !is_comparison(cdr(bound))) {
    UTILS_UNREACHABLE();
  }
}

void ParamNodes_check_param_contract_header_instance(node_ptr header)
{
  // The lines below dereference what was just tested, so they rely on UTILS_UNREACHABLE not
  // returning.
  if (header == nullptr || node_get_type(header) != CONS) UTILS_UNREACHABLE();
  node_ptr rest = cdr(header);
  if (rest == nullptr || node_get_type(rest) != CONS) UTILS_UNREACHABLE();
  node_ptr index_guard = car(rest);
  if (index_guard != nullptr && node_get_type(index_guard) != CONS) UTILS_UNREACHABLE();
  node_ptr index = index_guard != nullptr ? car(index_guard) : nullptr;
  node_ptr bound = cdr(rest);
  // Index and bound come together or not at all; a guard with neither of them still passes.
  if ((index == nullptr) != (bound == nullptr)) UTILS_UNREACHABLE();
  if (bound != nullptr) ParamNodes_check_cons_iteration_bound_instance(bound);
}

void ParamNodes_check_iterative_node_instance(node_ptr iterative)
{
  if (iterative == nullptr) UTILS_UNREACHABLE();
  const int t = node_get_type(iterative);
  if (t != ZELK_COUNT && t != ZELK_BIG_OR && t != ZELK_BIG_AND) UTILS_UNREACHABLE();
  // The bound is mandatory here: a null one fails, unlike in a header.
  ParamNodes_check_cons_iteration_bound_instance(cdr(iterative));
}

void ParamNodes_check_param_refinedby_body_instance(node_ptr body)
{
  if (body == nullptr || node_get_type(body) != ZELK_REFINEDBY_BODY) UTILS_UNREACHABLE();
  node_ptr item = car(body);
  if (!is_symbol(item) && (item == nullptr || node_get_type(item) != CONS || !is_symbol(car(item)))) {
    UTILS_UNREACHABLE();
  }
  // A null bound yields an empty list, so an item without iteration passes.
  for (node_ptr b : IterationBound_list(cdr(body))) ParamNodes_check_cons_iteration_bound_instance(b);
}

void ParamNodes_check_param_port_instance(node_ptr port)
{
  if (port == nullptr || node_get_type(port) != ZELK_PARAM_PORT || car(port) == nullptr) UTILS_UNREACHABLE();
}

std::vector<node_ptr> IterationBound_list(node_ptr bounds)
{
  std::vector<node_ptr> list;
  if (bounds == nullptr) return list;
  // A single bound is a CONS too, so the head decides: cons(LE(0, i), LT(i, 2)) starts with a
  // comparison and is one bound, while a list starts with another CONS.
  if (node_get_type(bounds) == CONS && car(bounds) != nullptr && node_get_type(car(bounds)) == CONS) {
    for (node_ptr l = bounds; l != nullptr; l = cdr(l)) list.push_back(car(l));
  } else {
    list.push_back(bounds);
  }
  return list;
}
