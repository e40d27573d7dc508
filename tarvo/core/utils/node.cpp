// The node library: type predicates, shared type leaves and cons-list
// operations. Fresh lists are built from private CONS cells; elements are
// only ever copied as pointers.
#include "tarvo/core/utils/node.h"

#include <utility>

// Classifies nodes by their type code and offers list operations in two styles: append and reverse
// relink the cells they are given, while the copying ones build new cells, mostly through
// ListBuilder, that the caller releases with free_list. The relinking ones must get private cells
// only. Type leaves come from NodeMgr_find_node, so equal types are equal pointers. The predicates
// on single nodes read the type unchecked and need a non-null node.
bool node_is_failure(node_ptr n)
{
  return n->type == FAILURE;
}

bool node_is_leaf(node_ptr n)
{
  switch (n->type) {
    case FAILURE:
    case FALSEEXP:
    case TRUEEXP:
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
    case TIME:
      return true;
    default:
      return false;
  }
}

bool Node_is_symbol(node_ptr n)
{
  const int t = n->type;
  return t == ATOM || t == DOT || t == ARRAY || t == BIT;
}

bool Node_is_relation(node_ptr n)
{
  const int t = n->type;
  // Depends on the numbering in symbols.h: a code placed between EQUAL and GE counts as a
  // relation.
  return t >= EQUAL && t <= GE;
}

bool Node_is_temporal_op(node_ptr n)
{
  const int t = n->type;
  // Three separate code ranges, with the same dependence on the numbering.
  return (t >= EU && t <= ABU) || (t >= EX && t <= BOUNDED_UNTIL) || (t >= EBF && t <= OP_ONCE);
}

node_ptr Node_find_boolean_type(NodeMgr_ptr mgr)
{
  return NodeMgr_find_node(mgr, BOOLEAN, nullptr, nullptr);
}

node_ptr Node_find_integer_type(NodeMgr_ptr mgr)
{
  return NodeMgr_find_node(mgr, INTEGER, nullptr, nullptr);
}

node_ptr Node_find_real_type(NodeMgr_ptr mgr)
{
  return NodeMgr_find_node(mgr, REAL, nullptr, nullptr);
}

node_ptr Node_find_clock_type(NodeMgr_ptr mgr)
{
  return NodeMgr_find_node(mgr, CLOCK, nullptr, nullptr);
}

// The error type is NULL, so test a type before reading its fields.
node_ptr Node_find_error_type(void)
{
  return nullptr;
}

void swap_nodes(node_ptr* a, node_ptr* b)
{
  std::swap(*a, *b);
}

/* ---------------------------------------------------------- cons lists */

node_ptr new_list(void)
{
  return nullptr;
}

bool is_list_empty(node_ptr list)
{
  return list == nullptr;
}

int llength(node_ptr list)
{
  int n = 0;
  for (; list != nullptr; list = cdr(list)) ++n;
  return n;
}

// Compares pointers, so a private copy of an equal expression is not found.
int in_list(node_ptr elem, node_ptr list)
{
  for (; list != nullptr; list = cdr(list)) {
    if (car(list) == elem) return 1;
  }
  return 0;
}

// The list must not be empty.
node_ptr last(node_ptr list)
{
  while (cdr(list) != nullptr) list = cdr(list);
  return car(list);
}

// Adds at the front; the old list becomes the tail of the result, so freeing the result frees its
// cells too.
node_ptr Node_conslist_add(NodeMgr_ptr mgr, node_ptr list, node_ptr elem)
{
  return NodeMgr_cons(mgr, elem, list);
}

bool Node_is_conslist(node_ptr node)
{
  for (; node != nullptr; node = cdr(node)) {
    // Checked before cdr is read, as another node's right child may be no node at all.
    if (node_get_type(node) != CONS) return false;
  }
  return true;
}

void free_list(NodeMgr_ptr mgr, node_ptr list)
{
  while (list != nullptr) {
    // Read first, because the cell goes back to the pool on the next line.
    node_ptr next = cdr(list);
    NodeMgr_free_node(mgr, list);
    list = next;
  }
}

// Use the result, since an empty list1 yields list2 itself. Appending a list to itself would make
// a cycle.
node_ptr append(node_ptr list1, node_ptr list2)
{
  if (list1 == nullptr) return list2;
  node_ptr p = list1;
  while (cdr(p) != nullptr) p = cdr(p);
  setcdr(p, list2);
  return list1;
}

namespace {

// Builds a fresh list in order by appending through a tail pointer.
struct ListBuilder {
  NodeMgr_ptr mgr;
  node_ptr head = nullptr;
  node_ptr tail = nullptr;

  explicit ListBuilder(NodeMgr_ptr m) : mgr(m) {}

  void add(node_ptr elem)
  {
    node_ptr cell = NodeMgr_cons(mgr, elem, nullptr);
    if (tail == nullptr) {
      head = cell;
    } else {
      setcdr(tail, cell);
    }
    tail = cell;
  }

  void add_all(node_ptr list)
  {
    for (; list != nullptr; list = cdr(list)) add(car(list));
  }
};

}  // namespace

// The cells of list2 are copied as well, so the result shares none with either input.
node_ptr append_ns(NodeMgr_ptr mgr, node_ptr list1, node_ptr list2)
{
  ListBuilder b(mgr);
  b.add_all(list1);
  b.add_all(list2);
  return b.head;
}

// The cell passed in ends up last, so the caller must go on with the result.
node_ptr reverse(node_ptr list)
{
  node_ptr result = nullptr;
  while (list != nullptr) {
    node_ptr next = cdr(list);
    setcdr(list, result);
    result = list;
    list = next;
  }
  return result;
}

node_ptr reverse_ns(NodeMgr_ptr mgr, node_ptr list)
{
  node_ptr result = nullptr;
  for (; list != nullptr; list = cdr(list)) result = NodeMgr_cons(mgr, car(list), result);
  return result;
}

node_ptr copy_list(NodeMgr_ptr mgr, node_ptr list)
{
  ListBuilder b(mgr);
  b.add_all(list);
  return b.head;
}

node_ptr map(NodeMgr_ptr mgr, NPFN fun, node_ptr list)
{
  ListBuilder b(mgr);
  for (; list != nullptr; list = cdr(list)) b.add(fun(car(list)));
  return b.head;
}

node_ptr map_param(NodeMgr_ptr mgr, NPFCVT fun, node_ptr list, void* param)
{
  ListBuilder b(mgr);
  for (; list != nullptr; list = cdr(list)) b.add(fun(car(list), param));
  return b.head;
}

// list1 sets the length; list2 needs at least as many cells.
node_ptr map2(NodeMgr_ptr mgr, NPFNN fun, node_ptr list1, node_ptr list2)
{
  ListBuilder b(mgr);
  for (; list1 != nullptr; list1 = cdr(list1), list2 = cdr(list2)) {
    b.add(fun(car(list1), car(list2)));
  }
  return b.head;
}

void walk(VPFN fun, node_ptr list)
{
  for (; list != nullptr; list = cdr(list)) fun(car(list));
}

// Positions count from 1: (a b c d) gives (a c), and even_elements gives (b d).
node_ptr odd_elements(NodeMgr_ptr mgr, node_ptr list)
{
  ListBuilder b(mgr);
  for (bool odd = true; list != nullptr; list = cdr(list), odd = !odd) {
    if (odd) b.add(car(list));
  }
  return b.head;
}

node_ptr even_elements(NodeMgr_ptr mgr, node_ptr list)
{
  ListBuilder b(mgr);
  for (bool odd = true; list != nullptr; list = cdr(list), odd = !odd) {
    if (!odd) b.add(car(list));
  }
  return b.head;
}

// The first list is what gets removed: set (a b) and list (b c d) give (c d).
node_ptr node_subtract(NodeMgr_ptr mgr, node_ptr set, node_ptr list)
{
  ListBuilder b(mgr);
  for (; list != nullptr; list = cdr(list)) {
    if (!in_list(car(list), set)) b.add(car(list));
  }
  return b.head;
}

node_ptr Node_conslist_remove(NodeMgr_ptr mgr, node_ptr list, node_ptr elem)
{
  ListBuilder b(mgr);
  while (list != nullptr) {
    node_ptr next = cdr(list);
    // The element is taken over before its cell is released.
    if (car(list) != elem) b.add(car(list));
    NodeMgr_free_node(mgr, list);
    list = next;
  }
  return b.head;
}
