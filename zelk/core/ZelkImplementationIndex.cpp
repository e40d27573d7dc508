// Array indices and bounds of a component read as the numbers they stand for.
#include "zelk/core/ZelkImplementationIndex.h"

#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/utils/ZelkNode.h"

using namespace zelk_int;

namespace {

// Kinds whose children must not be walked as expressions: a NUMBER, for example, holds an integer
// in its car. ATOM is missing here on purpose of the callers below, since an atom used as an index
// may name a define and still has to be evaluated.
bool leaf_node(node_ptr e)
{
  switch (node_get_type(e)) {
    case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case BIT: case FAILURE: case SELF: return true;
    default: return false;
  }
}

// Recursive evaluation, where `value` is written only on the paths that return true. One operand
// that has no number makes the whole expression fail.
bool evaluate_index(ZelkComponent_ptr c, node_ptr e, long long* value, int depth)
{
  constexpr long long limit = 1LL << 30;
  // The depth grows with each operator and each define expanded, so a define that leads back to
  // itself ends in false instead of endless recursion.
  if (e == nullptr || depth > 200) return false;
  long long a = 0, b = 0;
  switch (node_get_type(e)) {
    case NUMBER: *value = NODE_TO_INT(car(e)); return true;
    case UMINUS:
      if (!evaluate_index(c, car(e), &a, depth + 1)) return false;
      *value = -a;
      return true;
    case PLUS: case MINUS: case TIMES: case DIVIDE: case MOD: {
      if (!evaluate_index(c, car(e), &a, depth + 1) || !evaluate_index(c, cdr(e), &b, depth + 1)) return false;
      long long r = 0;
      switch (node_get_type(e)) {
        case PLUS: r = a + b; break;
        case MINUS: r = a - b; break;
        case TIMES: r = a * b; break;
        default:
          // Signed operands are refused because readings differ: -7 / 2 is -3 when truncated and
          // -4 when floored. The test on b also keeps out division by zero.
          if (a < 0 || b <= 0) return false;
          r = node_get_type(e) == DIVIDE ? a / b : a % b;
      }
      // Bounding each intermediate result keeps the next product within 64 bits; 32768 * 32768 is
      // exactly 2^30 and is already refused.
      if (r <= -limit || r >= limit) return false;
      *value = r;
      return true;
    }
    case ATOM: case DOT: {
      if (ZelkComponent_is_symbol_constant(c, e)) return false;
      node_ptr r = ZelkComponent_resolve(c, e);
      // Only defines are followed. With N := 4 and M := N - 1, the index M expands to N - 1, then
      // N to 4, giving 3.
      if (r == nullptr || !ZelkComponent_is_symbol_define(c, r)) return false;
      node_ptr body = ZelkNode_remove_nil_context_from_expr(env_of(c), ZelkComponent_get_define_body(c, r));
      return evaluate_index(c, body, value, depth + 1);
    }
    default: return false;
  }
}

}  // namespace

bool ZelkImplementation_evaluate_index(ZelkComponent_ptr c, node_ptr e, long long* value)
{
  long long v = 0;
  if (!evaluate_index(c, e, &v, 0)) return false;
  *value = v;
  return true;
}

node_ptr ZelkImplementation_resolve_indices(ZelkComponent_ptr c, node_ptr e, bool written)
{
  // A bare name stays a name even when it is a define for a number: only index positions are
  // evaluated.
  if (e == nullptr || leaf_node(e) || node_get_type(e) == ATOM) return e;
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  if (node_get_type(e) == ARRAY) {
    node_ptr index = cdr(e);
    long long k = 0;
    node_ptr base = ZelkImplementation_resolve_indices(c, car(e), written);
    if (!leaf_node(index) && ZelkImplementation_evaluate_index(c, index, &k)) {
      index = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)k), nullptr);
    } else if (!leaf_node(index)) {
      // Another index reads the element it selects, as the flattener
      // reads it: an if-then-else chain over the array's range, out of
      // range a failure.
      index = ZelkImplementation_resolve_indices(c, index, written);
      node_ptr r = node_get_type(base) == ATOM || node_get_type(base) == DOT || node_get_type(base) == ARRAY
                       ? ZelkComponent_resolve(c, base)
                       : nullptr;
      bool noncontinuous = false;
      SymbType_ptr t = r != nullptr && ZelkComponent_is_symbol_declared(c, r)
                           ? ZelkComponent_get_symbol_type(c, r, &noncontinuous)
                           : nullptr;
      if (t != nullptr && SymbType_is_array(t)) {
        node_ptr chain = ErrorMgr_failure_make(ErrorMgr_of(env_of(c)), "array access out of bounds", 2,
                                               node_get_lineno(e));
        // Built from the innermost else outwards, so the descending loop leaves the lowest index
        // tested first. For range 0..1 the result reads: index = 0 gives base[0], else index = 1
        // gives base[1], else the failure.
        for (int i = SymbType_get_array_upper_bound(t); i >= SymbType_get_array_lower_bound(t); --i) {
          node_ptr n = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(i), nullptr);
          chain = NodeMgr_find_node(
              nodes, written ? CASE : IFTHENELSE,
              NodeMgr_find_node(nodes, COLON, NodeMgr_find_node(nodes, EQUAL, index, n),
                                NodeMgr_find_node(nodes, ARRAY, base, n)),
              chain);
        }
        return chain;
      }
    }
    // Unchanged children come back as the same pointers, so this comparison is enough to hand back
    // e itself and avoid rebuilding untouched subtrees.
    if (base == car(e) && index == cdr(e)) return e;
    return NodeMgr_find_node(nodes, ARRAY, base, index);
  }
  node_ptr l = ZelkImplementation_resolve_indices(c, car(e), written);
  node_ptr r = ZelkImplementation_resolve_indices(c, cdr(e), written);
  if (l == car(e) && r == cdr(e)) return e;
  return NodeMgr_new_lined_node(nodes, node_get_type(e), l, r, node_get_lineno(e));
}
