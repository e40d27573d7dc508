// Flattening services used while building and reading expressions.
//
// The flattener here resolves identifiers through the symbol table and
// rebuilds every other node over flattened children; parameters are
// replaced by their flattened actuals and, in expanding mode, defines by
// their flattened bodies. A define met again while its own body is being
// expanded is a circular definition.
#include "tarvo/core/compile/compileFlatten.h"

#include <algorithm>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/ErrorMgr.h"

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

namespace {

struct Flattener {
  SymbTable_ptr st;
  NodeMgr_ptr nodes;
  bool expand;
  std::vector<node_ptr> expanding;  // defines whose bodies are being expanded

  node_ptr definition(node_ptr name) {
    if (SymbTable_is_symbol_parameter(st, name)) {
      return flatten(SymbTable_get_actual_parameter(st, name), SymbTable_get_actual_parameter_context(st, name));
    }
    if (!SymbTable_is_symbol_define(st, name)) return name;
    if (std::find(expanding.begin(), expanding.end(), name) != expanding.end()) {
      ErrorMgr_error_circular(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(st))), name);
    }
    expanding.push_back(name);
    node_ptr body = flatten(SymbTable_get_define_body(st, name), SymbTable_get_define_context(st, name));
    expanding.pop_back();
    return body;
  }

  node_ptr identifier(node_ptr e, node_ptr context) {
    ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, e, context);
    node_ptr name = ResolveSymbol_get_resolved_name(r);
    const bool is_parameter = ResolveSymbol_is_parameter(r);
    const bool is_define = ResolveSymbol_is_define(r);
    if (name == nullptr) return nullptr;
    if (is_parameter || (expand && is_define)) return definition(name);
    return name;
  }

  node_ptr flatten(node_ptr e, node_ptr context) {
    if (e == nullptr) return nullptr;
    if (node_is_leaf(e)) return NodeMgr_find_atom(nodes, e);
    switch (node_get_type(e)) {
      case CONTEXT:
        return flatten(cdr(e), car(e));
      case ATOM: case DOT: case BIT: case SELF:
        return identifier(e, context);
      case ARRAY: {
        node_ptr index = cdr(e);
        const bool constant = index != nullptr && (node_get_type(index) == NUMBER ||
                                                   node_get_type(index) == NUMBER_UNSIGNED_WORD ||
                                                   node_get_type(index) == UMINUS);
        if (constant) {
          node_ptr name = identifier(e, context);
          if (name != nullptr) return name;
        }
        return NodeMgr_find_node(nodes, ARRAY, flatten(car(e), context), flatten(index, context));
      }
      default:
        return NodeMgr_find_node(nodes, node_get_type(e), flatten(car(e), context), flatten(cdr(e), context));
    }
  }
};

Flattener make(const SymbTable_ptr st, bool expand) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  return Flattener{st, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), expand, {}};
}

}  // namespace

node_ptr Compile_FlattenSexp(const SymbTable_ptr st, node_ptr sexp, node_ptr context) {
  Flattener f = make(st, false);
  return f.flatten(sexp, context);
}

node_ptr Compile_FlattenSexpExpandDefine(const SymbTable_ptr st, node_ptr sexp, node_ptr context) {
  Flattener f = make(st, true);
  return f.flatten(sexp, context);
}

node_ptr Flatten_GetDefinition(const SymbTable_ptr st, node_ptr name, bool expand) {
  Flattener f = make(st, expand);
  return f.definition(name);
}

void Flatten_remove_symbol_info(TarvoEnv_ptr, node_ptr) {
  // Nothing is remembered per symbol by this flattener.
}
