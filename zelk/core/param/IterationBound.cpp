// Iteration bounds and the expansion of formulas over their index values.
#include "zelk/core/param/IterationBound.h"

#include <cstdlib>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/utils/ZelkNode.h"

// Keeps an iteration bound in two forms side by side: the relation nodes as given, and an integer
// range that drives the expansion of formulas. Creation fills the range from number literals; for
// any other limit the caller sets the integer before expanding. Expansion reads only the integers
// and the index variable, never the limit nodes. The record borrows its environment and nodes, so
// destroying it frees nothing else.
struct IterationBound_TAG {
  TarvoEnv_ptr env;
  node_ptr left;   // R1(lower, index)
  node_ptr right;  // R2(index, upper)
  int lower;
  int upper;  // exclusive
};

IterationBound_ptr IterationBound_create(TarvoEnv_ptr env, node_ptr bound)
{
  auto self = ALLOC(IterationBound_TAG, 1);
  self->env = env;
  self->left = car(bound);
  self->right = cdr(bound);
  node_ptr lo = car(self->left);
  node_ptr hi = cdr(self->right);
  // A limit that is not a literal starts as 0: with limits 0 and N the range is [0, 0), which is
  // empty until the upper bound is set.
  self->lower = lo != nullptr && node_get_type(lo) == NUMBER ? node_get_int(lo) : 0;
  self->upper = hi != nullptr && node_get_type(hi) == NUMBER ? node_get_int(hi) : 0;
  return self;
}

void IterationBound_destroy(IterationBound_ptr self) { free(self); }
node_ptr IterationBound_get_left_side(const IterationBound_ptr self) { return self->left; }
node_ptr IterationBound_get_right_side(const IterationBound_ptr self) { return self->right; }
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
// The setters change only the integers; the node getters still return the limits as first given.
void IterationBound_set_lower_bound(IterationBound_ptr self, int value) { self->lower = value; }
void IterationBound_set_upper_bound(IterationBound_ptr self, int value) { self->upper = value; }
int IterationBound_get_lower_bound(const IterationBound_ptr self) { return self->lower; }
int IterationBound_get_upper_bound(const IterationBound_ptr self) { return self->upper; }

node_ptr IterationBound_expand_formula(const IterationBound_ptr self, node_ptr formulas)
{
  NodeMgr_ptr nodes = Zelk_nodes(self->env);
  std::vector<node_ptr> in;
  if (formulas != nullptr && node_get_type(formulas) == CONS) {
    for (node_ptr l = formulas; l != nullptr; l = cdr(l)) in.push_back(car(l));
  } else {
    in.push_back(formulas);
  }
  node_ptr var = IterationBound_get_index_var(self);
  std::vector<node_ptr> out;
  for (node_ptr f : in) {
    if (!ZelkNode_is_var_in_formula(f, var)) {
      out.push_back(f);
      continue;
    }
    // With range [0, 3), the list p(i), q becomes p(0), p(1), p(2), q. An empty range drops p(i)
    // altogether but keeps q.
    for (int v = self->lower; v < self->upper; ++v) {
      out.push_back(ZelkNode_substitute(nodes, f, var, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr)));
    }
  }
  node_ptr list = nullptr;
  // Cons adds at the front, so walking backwards keeps the order.
  for (auto it = out.rbegin(); it != out.rend(); ++it) list = NodeMgr_cons(nodes, *it, list);
  return list;
}

std::vector<node_ptr> IterationBound_list(node_ptr bounds)
{
  std::vector<node_ptr> list;
  if (bounds == nullptr) return list;
  // A single bound is itself a cons, but its head is a relation; only a list has a cons as its
  // head.
  if (node_get_type(bounds) == CONS && car(bounds) != nullptr && node_get_type(car(bounds)) == CONS) {
    for (node_ptr l = bounds; l != nullptr; l = cdr(l)) list.push_back(car(l));
  } else {
    list.push_back(bounds);
  }
  return list;
}
