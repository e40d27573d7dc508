// Flattening services used while building expressions.
#include "tarvo/core/compile/compileFlatten.h"

#include "tarvo/core/node/node.h"

node_ptr CompileFlatten_resolve_number(SymbTable_ptr /*table*/, node_ptr expr, node_ptr /*context*/) {
  // Only constant leaves resolve until defines and parameters are expanded
  // here: symbols of the table never stand for numbers yet.
  if (expr == nullptr) return nullptr;
  switch (node_get_type(expr)) {
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
      return expr;
    default:
      return nullptr;
  }
}
