// Context utilities over DOT chains of shared nodes.
#include "tarvo/core/hrc/hrcPrefixUtils.h"

#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Builds, tests and takes apart contexts, which hold the innermost name in the right child and the
// enclosing path in the left. Nodes come from the node manager's find calls, which share equal
// nodes, so contexts are compared by pointer. Adding and removing a context recurse to the left
// end and rebuild the chain on the way back, leaving the input nodes unchanged.
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

bool is_level(node_ptr n) {
  return n != nullptr && (node_get_type(n) == DOT || node_get_type(n) == CONTEXT);
}

// Copies the printed text into a string so that the C buffer can be freed here; a null result
// gives an empty string.
std::string printed(TarvoEnv_ptr env, node_ptr n) {
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  char* s = sprint_node(printer, n);
  std::string out = s != nullptr ? s : "";
  free(s);
  return out;
}

}  // namespace

node_ptr hrc_prefix_utils_concat_context(TarvoEnv_ptr env, node_ptr context, node_ptr name) {
  return CompileFlatten_concat_contexts(env, context, name);
}

node_ptr hrc_prefix_utils_pop_context(TarvoEnv_ptr env, node_ptr context) {
  return CompileFlatten_pop_context(env, context);
}

node_ptr hrc_prefix_utils_contextualize_expr(TarvoEnv_ptr env, node_ptr expr, node_ptr context) {
  if (expr == nullptr) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env);
  // Joining the two contexts keeps a single CONTEXT level, where wrapping again would nest one
  // inside the other.
  if (node_get_type(expr) == CONTEXT) {
    node_ptr joined = CompileFlatten_concat_contexts(env, context, car(expr));
    return NodeMgr_find_node(nodes, CONTEXT, joined, cdr(expr));
  }
  return NodeMgr_find_node(nodes, CONTEXT, context, expr);
}

bool hrc_prefix_utils_is_subprefix(node_ptr prefix, node_ptr name) {
  for (node_ptr n = name;; n = car(n)) {
    // Equality is tested before the null check, so a null prefix matches a chain whose leftmost
    // child is null. For a.b.c and prefix a.b, the second round succeeds.
    if (n == prefix) return true;
    if (n == nullptr || node_get_type(n) != DOT) return false;
  }
}

Set_t hrc_prefix_utils_get_prefix_symbols(Set_t symbols, node_ptr prefix) {
  Set_t res = Set_MakeEmpty();
  SET_FOREACH(symbols, it) {
    node_ptr s = (node_ptr)Set_GetMember(symbols, it);
    // Only the left child is tested, so with prefix a.b the symbol a.b.x is kept but a.b itself is
    // not.
    if (s != nullptr && hrc_prefix_utils_is_subprefix(prefix, car(s))) res = Set_AddMember(res, s);
  }
  return res;
}

node_ptr hrc_prefix_utils_add_context(NodeMgr_ptr nodes, node_ptr context, node_ptr name) {
  // The null left end is where the context is grafted: with context m, DOT(DOT(null, a), b)
  // becomes DOT(DOT(m, a), b).
  if (name == nullptr) return context;
  if (is_level(name)) {
    node_ptr inner = hrc_prefix_utils_add_context(nodes, context, car(name));
    return NodeMgr_find_node(nodes, node_get_type(name), inner, NodeMgr_find_atom(nodes, cdr(name)));
  }
  return NodeMgr_find_node(nodes, DOT, context, NodeMgr_find_atom(nodes, name));
}

node_ptr hrc_prefix_utils_remove_context(NodeMgr_ptr nodes, node_ptr name, node_ptr context) {
  if (name == nullptr) return nullptr;
  const int type = node_get_type(name);
  if (type != DOT && type != CONTEXT && type != ARRAY) return NodeMgr_find_atom(nodes, name);
  // Removing m from m.a.b first fails on m.a, then matches one level down and yields a, giving
  // a.b. A name that is itself the context is not cut, since only left children are compared.
  if (car(name) == context) return NodeMgr_find_atom(nodes, cdr(name));
  node_ptr inner = car(name) == nullptr ? nullptr
                                        : hrc_prefix_utils_remove_context(nodes, car(name), context);
  return NodeMgr_find_node(nodes, type, inner, NodeMgr_find_atom(nodes, cdr(name)));
}

node_ptr hrc_prefix_utils_get_first_subcontext(node_ptr context) {
  // A leaf ends the walk: the left field of an atom or a number holds its
  // value, not a node.
  node_ptr n = context;
  while (n != nullptr && !is_level(n) && node_get_type(n) != ATOM && !node_is_leaf(n)) n = car(n);
  if (n == nullptr || !is_level(n)) return nullptr;
  return car(n);
}

node_ptr hrc_prefix_utils_assign_module_name(HrcNode_ptr node, node_ptr instance_name) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(node));
  std::string text = printed(env, HrcNode_get_crude_name(node));
  if (instance_name != nullptr) text += "_" + printed(env, instance_name);
  // Must be read before the loop, which overwrites the opening quote. The name "a.b" in double
  // quotes with instance c becomes _a_b__c, then gets new quotes around it.
  const bool quoted = !text.empty() && text[0] == '"';
  for (char& c : text)
    if (c == '.' || c == '"') c = '_';
  if (quoted) text = "\"" + text + "\"";
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return NodeMgr_find_node(nodes_of(env), ATOM, NODE_PTR(UStringMgr_find_string(strings, text.c_str())),
                           nullptr);
}
