// Iteration bounds and the expansion of formulas over their index values.
#include "zelk/core/utils/IterationBound.h"

#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"

struct IterationBound_TAG : EnvObject_TAG {
  TarvoEnv_ptr env;  // the object's environment, kept at hand
  node_ptr left;   // R1(lower, index), shared
  node_ptr right;  // R2(index, upper), shared
  int upper;       // exclusive; -1 until evaluated
  int lower;       // inclusive; -1 until evaluated
};

namespace {

bool is_number(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER; }

}  // namespace

IterationBound_ptr IterationBound_create(TarvoEnv_ptr env, node_ptr bound)
{
  auto self = ALLOC(IterationBound_TAG, 1);
  env_object_init(ENV_OBJECT(self), env);
  self->finalize = [](Object_ptr o, void*) { IterationBound_destroy((IterationBound_ptr)o); };
  self->copy = [](const Object_ptr o) { return OBJECT(IterationBound_copy((IterationBound_ptr)o)); };
  self->env = env;
  self->left = car(bound);
  self->right = cdr(bound);
  self->upper = -1;
  self->lower = -1;
  return self;
}

IterationBound_ptr IterationBound_copy(const IterationBound_ptr self)
{
  auto copy = ALLOC(IterationBound_TAG, 1);
  *copy = *self;
  return copy;
}

void IterationBound_destroy(IterationBound_ptr self)
{
  if (self != nullptr) free(self);
}

node_ptr IterationBound_get_left_side(const IterationBound_ptr self) { return self->left; }
void IterationBound_set_left_side(IterationBound_ptr self, node_ptr left) { self->left = left; }
node_ptr IterationBound_get_right_side(const IterationBound_ptr self) { return self->right; }
void IterationBound_set_right_side(IterationBound_ptr self, node_ptr right) { self->right = right; }
node_ptr IterationBound_get_lower_bound_node(const IterationBound_ptr self) { return car(self->left); }
node_ptr IterationBound_get_upper_bound_node(const IterationBound_ptr self) { return cdr(self->right); }
node_ptr IterationBound_get_index_var(const IterationBound_ptr self)
{
  return NodeMgr_find_atom(Zelk_nodes(self->env), cdr(self->left));
}
node_ptr IterationBound_get_self_as_node(const IterationBound_ptr self)
{
  return NodeMgr_find_node(Zelk_nodes(self->env), CONS, self->left, self->right);
}
void IterationBound_set_lower_bound(IterationBound_ptr self, int value) { self->lower = value; }
void IterationBound_set_upper_bound(IterationBound_ptr self, int value) { self->upper = value; }
int IterationBound_get_lower_bound(const IterationBound_ptr self) { return self->lower; }
int IterationBound_get_upper_bound(const IterationBound_ptr self) { return self->upper; }

bool IterationBound_is_instantiated(const IterationBound_ptr self)
{
  node_ptr lo = IterationBound_get_lower_bound_node(self);
  node_ptr hi = IterationBound_get_upper_bound_node(self);
  if (!is_number(lo) || !is_number(hi)) return false;
  const int lower = node_get_int(lo) + (node_get_type(self->left) == LT ? 1 : 0);
  const int upper = node_get_int(hi) + (node_get_type(self->right) == LE ? 1 : 0);
  return self->lower == lower && self->upper == upper;
}

void IterationBound_check_instantiation(const IterationBound_ptr self)
{
  const int line = node_get_lineno(self->left);
  if (self->upper < self->lower) {
    Zelk_warning_or_error_message(self->env, false,
                                  "Error at line %d:\niterator '%N' has lower bound equal %d, which is greater than "
                                  "upper bound that is equal to %d.\n",
                                  line, IterationBound_get_index_var(self), self->lower, self->upper);
  } else if (self->upper == self->lower) {
    Zelk_warning_or_error_message(self->env, true,
                                  "Warning at line %d:\niterator '%N' has lower bound equal %d, which is equal to the "
                                  "upper bound.\n",
                                  line, IterationBound_get_index_var(self), self->lower);
  }
}

void IterationBound_set_index_var(IterationBound_ptr self, node_ptr index)
{
  NodeMgr_ptr nodes = Zelk_nodes(self->env);
  IterationBound_normalize(self);
  node_ptr old = IterationBound_get_index_var(self);
  node_ptr index_atom = ZelkNode_normalize(self->env, index);
  self->left = ZelkNode_substitute(nodes, self->left, old, index_atom);
  self->right = ZelkNode_substitute(nodes, self->right, old, index_atom);
}

node_ptr IterationBound_normalize(IterationBound_ptr self)
{
  self->left = ZelkNode_normalize(self->env, self->left);
  self->right = ZelkNode_normalize(self->env, self->right);
  return self->right;
}

void IterationBound_print(const IterationBound_ptr self, FILE* out)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(self->env, ENV_WFF_PRINTER);
  // The upper comparison without its index, so that the bound reads as
  // written: 0 <= i < N.
  print_node(printer, out, self->left);
  print_node(printer, out,
             NodeMgr_find_node(Zelk_nodes(self->env), node_get_type(self->right), Zelk_atom(self->env, ""),
                               cdr(self->right)));
}

// The instances of f, last index first (none for an empty range), or f
// alone when the index does not occur in it.
namespace {

node_ptr instances(const IterationBound_ptr self, NodeMgr_ptr nodes, node_ptr var, node_ptr f, bool* stands_alone)
{
  *stands_alone = !ZelkNode_is_var_in_formula(f, var);
  if (*stands_alone) return nullptr;
  node_ptr list = nullptr;
  for (int v = self->lower; v < self->upper; ++v) {
    list = NodeMgr_cons(nodes, ZelkNode_substitute(nodes, f, var, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr)),
                        list);
  }
  return list;
}

}  // namespace

// A list of formulas gives the elements' instances block by block, the last
// element's block first and each block in increasing index order (every
// instance is pushed in front of the result). A single formula gives its
// instances last index first. A formula without the index stands for
// itself; it is still handed back as a one-element list, since the caller
// frees the cells of the result as a list: handing back the formula itself
// would have free_list release the formula's own shared node (input: the
// atom q expanded over 0 < i <= 3, then free_list on the result).
node_ptr IterationBound_expand_formula(const IterationBound_ptr self, node_ptr formulas)
{
  NodeMgr_ptr nodes = Zelk_nodes(self->env);
  node_ptr var = IterationBound_get_index_var(self);
  bool alone = false;
  if (formulas == nullptr || node_get_type(formulas) != CONS) {
    node_ptr list = instances(self, nodes, var, formulas, &alone);
    return alone ? NodeMgr_cons(nodes, formulas, nullptr) : list;
  }
  node_ptr result = nullptr;
  for (node_ptr l = formulas; l != nullptr; l = cdr(l)) {
    node_ptr list = instances(self, nodes, var, car(l), &alone);
    if (alone) {
      result = NodeMgr_cons(nodes, car(l), result);
      continue;
    }
    for (node_ptr k = list; k != nullptr; k = cdr(k)) result = NodeMgr_cons(nodes, car(k), result);
    free_list(nodes, list);
  }
  return result;
}

std::vector<node_ptr> IterationBound_nodes(Olist_ptr bounds)
{
  std::vector<node_ptr> list;
  if (bounds == nullptr) return list;
  for (Oiter it = Olist_first(bounds); !Oiter_is_end(it); it = Oiter_next(it)) {
    list.push_back(IterationBound_get_self_as_node((IterationBound_ptr)Oiter_element(it)));
  }
  return list;
}
