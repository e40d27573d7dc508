// Shared type nodes of the HRELTL logic and the small type utilities.
#include "dravin/core/hreltl/hreltl.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/node/MasterPrinter.h"
#include <utility>

namespace {

NodeMgr_ptr nodes(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// The node is looked up by its code with two null children, so repeated calls for one code in one
// environment give the same node. Comparing types by pointer relies on this.
node_ptr shared(TarvoEnv_ptr env, int type) { return NodeMgr_find_node(nodes(env), type, nullptr, nullptr); }

}  // namespace

node_ptr Hreltl_find_event_type(TarvoEnv_ptr env) { return shared(env, HRELTL_EVENT); }
node_ptr Hreltl_find_continuous_type(TarvoEnv_ptr env) { return shared(env, CONTINUOUS); }
node_ptr Hreltl_find_pure_symbol_enum_type(TarvoEnv_ptr env) { return shared(env, HRELTL_PURE_SYMBOL_ENUM_TYPE); }
node_ptr Hreltl_find_int_symbolic_enum_type(TarvoEnv_ptr env) { return shared(env, HRELTL_INT_SYMBOLIC_ENUM_TYPE); }

// Gives the wider of two types that may be mixed, or null if they may not. One swap lets a single
// switch cover both argument orders: INTEGER with REAL is turned into REAL with INTEGER and yields
// the REAL node.
node_ptr Hreltl_get_greater_type(node_ptr a, node_ptr b)
{
  // Type nodes are shared, so equal types are the same pointer and the
  // greater type is always one of the two arguments.
  if (a == b) return a;
  // Two nulls have already left through the equality test, so this catches a single missing type
  // before its code is read.
  if (a == nullptr || b == nullptr) return nullptr;
  auto is_first = [](node_ptr t) {
    const int k = node_get_type(t);
    return k == REAL || k == CONTINUOUS || k == HRELTL_INT_SYMBOLIC_ENUM_TYPE;
  };
  // REAL with CONTINUOUS is not swapped, since both are in the first group; that is why the REAL
  // case also looks for CONTINUOUS and returns b. With INTEGER and BOOLEAN neither is in the
  // group, and the default answers null in either order.
  if (!is_first(a)) std::swap(a, b);
  const int ka = node_get_type(a), kb = node_get_type(b);
  switch (ka) {
    case CONTINUOUS: return (kb == INTEGER || kb == REAL) ? a : nullptr;
    case REAL:
      if (kb == INTEGER) return a;
      if (kb == CONTINUOUS) return b;
      return nullptr;
    case HRELTL_INT_SYMBOLIC_ENUM_TYPE: return (kb == INTEGER || kb == HRELTL_PURE_SYMBOL_ENUM_TYPE) ? a : nullptr;
    default: return nullptr;
  }
}

// Classifies an enumeration by its values: {1, 2} is INTEGER, {a, b} the pure symbol type and {a,
// 1} the mixed one. The value list must not be empty, and boolean constants must not occur in it.
node_ptr Hreltl_categorize_scalar_body(TarvoEnv_ptr env, node_ptr scalar)
{
  node_ptr values = car(scalar);
  if (values == nullptr) UTILS_UNREACHABLE();
  bool symbols = false, integers = false;
  for (node_ptr l = values; l != nullptr; l = cdr(l)) {
    node_ptr v = car(l);
    switch (node_get_type(v)) {
      case ATOM: case DOT: case BIT: case ARRAY: symbols = true; break;
      case NUMBER: integers = true; break;
      case TRUEEXP: case FALSEEXP: UTILS_UNREACHABLE();
      default: {
        auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
        StreamMgr_nprint_error(StreamMgr_of(env), printer, "%N\n\n", values);
        UTILS_UNREACHABLE();
      }
    }
    // Once both kinds are seen the answer is settled and later values are not looked at: in {a, 1,
    // b} the loop ends at 1.
    if (symbols && integers) return Hreltl_find_int_symbolic_enum_type(env);
  }
  return integers ? shared(env, INTEGER) : Hreltl_find_pure_symbol_enum_type(env);
}

node_ptr Hreltl_canonize_type(TarvoEnv_ptr env, node_ptr type)
{
  node_ptr result = type;
  // The -1 keeps node_get_type from being called on null and matches no case, so a null type goes
  // to the normaliser unchanged.
  switch (type != nullptr ? node_get_type(type) : -1) {
    case TWODOTS: result = shared(env, INTEGER); break;
    case HRELTL_EVENT: result = shared(env, BOOLEAN); break;
    case SCALAR: result = Hreltl_categorize_scalar_body(env, type); break;
    case HRELTL_CONSTANT: result = Hreltl_find_pure_symbol_enum_type(env); break;
    default: break;
  }
  auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  return MasterNormalizer_normalize_node(normalizer, result);
}

bool Hreltl_is_temporal_op(node_ptr n)
{
  return n != nullptr && (node_get_type(n) == HRELTL_TIME_UNTIL || Node_is_temporal_op(n));
}

bool hreltl_utils_contains_event_clock(node_ptr expr)
{
  // Right spines are walked in the loop, left subtrees by recursion.
  while (expr != nullptr) {
    const int k = node_get_type(expr);
    if (k == HRELTL_TIME_UNTIL || k == HRELTL_TIME_SINCE) return true;
    if (node_is_leaf(expr) || k == ATOM || k == NEXT || k == DOT || k == BIT) return false;
    if (hreltl_utils_contains_event_clock(car(expr))) return true;
    // In a conjunction of p and time_since(q), the recursive call on p answers false, then this
    // step moves to the right operand and the next round answers true. Stack depth thus grows with
    // left nesting, not with the length of a list.
    expr = cdr(expr);
  }
  return false;
}

// Replaces CONTINUOUS by REAL at any depth of an array or function type. A type without CONTINUOUS
// comes back as the same pointer, so a caller can detect a change by comparing pointers.
node_ptr HreltlNodeSymbType_continuous2real(TarvoEnv_ptr env, node_ptr type)
{
  switch (node_get_type(type)) {
    case BOOLEAN: case SCALAR: case TWODOTS: case UNSIGNED_WORD: case SIGNED_WORD: case INTEGER: case REAL:
    case HRELTL_EVENT:
      return type;
    case CONTINUOUS: return shared(env, REAL);
    case ARRAY_TYPE: case NFUNCTION_TYPE: case INTARRAY_TYPE: {
      node_ptr l = car(type) != nullptr ? HreltlNodeSymbType_continuous2real(env, car(type)) : nullptr;
      node_ptr r = cdr(type) != nullptr ? HreltlNodeSymbType_continuous2real(env, cdr(type)) : nullptr;
      if (l == car(type) && r == cdr(type)) return type;
      return NodeMgr_find_node(nodes(env), node_get_type(type), l, r);
    }
    case WORDARRAY_TYPE: {
      // Just the right child is converted here; the left one is carried over as it stands.
      node_ptr r = HreltlNodeSymbType_continuous2real(env, cdr(type));
      if (r == cdr(type)) return type;
      return NodeMgr_find_node(nodes(env), WORDARRAY_TYPE, car(type), r);
    }
    default: UTILS_UNREACHABLE();
  }
}

bool HreltlNodeSymbType_contains_continuous(TarvoEnv_ptr env, node_ptr type)
{
  switch (node_get_type(type)) {
    case BOOLEAN: case SCALAR: case TWODOTS: case UNSIGNED_WORD: case SIGNED_WORD: case INTEGER: case REAL:
      return false;
    case CONTINUOUS: return true;
    case ARRAY_TYPE: case NFUNCTION_TYPE: case INTARRAY_TYPE:
      if (car(type) != nullptr && HreltlNodeSymbType_contains_continuous(env, car(type))) return true;
      return cdr(type) != nullptr && HreltlNodeSymbType_contains_continuous(env, cdr(type));
    case WORDARRAY_TYPE: return HreltlNodeSymbType_contains_continuous(env, cdr(type));
    default: UTILS_UNREACHABLE();
  }
}

bool HreltlNodeSymbType_is_boolean(TarvoEnv_ptr, node_ptr type)
{
  for (;;) {
    switch (node_get_type(type)) {
      case BOOLEAN: return true;
      case SCALAR: case TWODOTS: case UNSIGNED_WORD: case SIGNED_WORD: case INTEGER: case REAL: case CONTINUOUS:
        return false;
      // The break leaves the switch, not the loop, so the walk goes on with the right child: an
      // array of arrays of BOOLEAN ends at BOOLEAN and answers true.
      case ARRAY_TYPE: case FUN: case WORDARRAY_TYPE: case INTARRAY_TYPE: type = cdr(type); break;
      default: UTILS_UNREACHABLE();
    }
  }
}
