// Automata of separated suffix formulas and the LTL conjunct utilities (see
// sugarSeparated.h).
#include "kavri/core/sugar/sugarSeparated.h"

#include "kavri/core/sugar/sugarMemo.h"
#include "kavri/core/sugar/sugarTarvo.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// Floats G outward over the conjunctions of an LTL formula and, separately, gathers the G members
// of a property list under one G. The first job recurses into the conjuncts and then loops at the
// current node until no further G can be merged. The second looks at the top operator alone and
// does not call the first, so a G below a conjunction or a context stays where it is.
bool is_g(node_ptr x) { return x != nullptr && node_get_type(x) == OP_GLOBAL; }

}  // namespace

node_ptr ltl_pop_globally(NodeMgr_ptr nodes, node_ptr x)
{
  auto G = [&](node_ptr y) { return NodeMgr_find_node(nodes, OP_GLOBAL, y, nullptr); };
  auto AND_ = [&](node_ptr a, node_ptr b) { return NodeMgr_find_node(nodes, AND, a, b); };
  for (;;) {
    if (x == nullptr) return nullptr;
    const int op = node_get_type(x);
    if (op == CONTEXT) return NodeMgr_find_node(nodes, CONTEXT, car(x), ltl_pop_globally(nodes, cdr(x)));
    if (op == OP_GLOBAL) {
      node_ptr y = car(x);
      if (is_g(y)) {
        x = y;
        continue;
      }
      if (y != nullptr && node_get_type(y) == AND) {
        node_ptr a = ltl_pop_globally(nodes, car(y)), b = ltl_pop_globally(nodes, cdr(y));
        // This exit ends the loop: with no G on either side, rebuilding G(a & b) and going round
        // again would never change anything.
        if (!is_g(a) && !is_g(b)) return G(AND_(a, b));
        x = G(AND_(is_g(a) ? car(a) : a, is_g(b) ? car(b) : b));
        continue;
      }
      return x;
    }
    if (op == AND) {
      node_ptr a = ltl_pop_globally(nodes, car(x)), b = ltl_pop_globally(nodes, cdr(x));
      if (is_g(a) && is_g(b)) {
        x = G(AND_(car(a), car(b)));
        continue;
      }
      return AND_(a, b);
    }
    return x;
  }
}

node_ptr ltl_pop_globally_date07(NodeMgr_ptr nodes, node_ptr formula) { return ltl_pop_globally(nodes, formula); }

lsList ltl_process_properties(NodeMgr_ptr nodes, lsList properties)
{
  lsList out = lsCreate();
  node_ptr body = nullptr;
  lsGeneric x;
  lsGen g = lsStart(properties);
  while (lsNext(g, &x, nullptr) == lsStatusOk) {
    node_ptr f = (node_ptr)x;
    // The list G a, p, G b gives p, G(b & a): the merged G comes last, whatever the place of its
    // parts.
    if (!is_g(f)) lsNewEnd(out, (lsGeneric)f, nullptr);
    else body = body == nullptr ? car(f) : NodeMgr_find_node(nodes, AND, car(f), body);
  }
  lsFinish(g);
  if (body != nullptr) lsNewEnd(out, (lsGeneric)NodeMgr_find_node(nodes, OP_GLOBAL, body, nullptr), nullptr);
  return out;
}
