// Canonical context paths: names read inside a module instance are joined to
// the instance's path and hash-consed, so that equal paths are one node.
#include "tarvo/core/node/compileContexts.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"

namespace {

// Builds the shared identifier of a name under a context by walking down the name's left side,
// attaching the context at its leftmost end and rebuilding each level on the way back. Results
// pass through the environment's master normalizer, so equal paths come out as one pointer and can
// serve as keys. The node manager and the master normalizer are looked up in the environment, so
// both must be there before a call.
node_ptr normalize(TarvoEnv_ptr env, node_ptr n)
{
  if (n == nullptr) return nullptr;
  auto* norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  return MasterNormalizer_normalize_node(norm, n);
}

}  // namespace

node_ptr CompileFlatten_concat_contexts(TarvoEnv_ptr env, node_ptr context, node_ptr name)
{
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  if (name == nullptr) return normalize(env, context);

  switch (node_get_type(name)) {
  case ATOM:
  case NUMBER:
    return normalize(env, NodeMgr_find_node(nodes, DOT, context, NodeMgr_find_atom(nodes, name)));
  case DOT:
    if (car(name) == nullptr)
      return normalize(env, NodeMgr_find_node(nodes, DOT, context, normalize(env, cdr(name))));
    return normalize(env, NodeMgr_find_node(nodes, DOT,
                                            CompileFlatten_concat_contexts(env, context, car(name)),
                                            normalize(env, cdr(name))));
  case BIT:
    // The right child of a BIT is a payload, not a node, so the normalizer must not be run on it.
    return normalize(env, NodeMgr_find_node(nodes, BIT,
                                            CompileFlatten_concat_contexts(env, context, car(name)),
                                            cdr(name)));
  default:
    return normalize(env, NodeMgr_find_node(nodes, node_get_type(name),
                                            CompileFlatten_concat_contexts(env, context, car(name)),
                                            normalize(env, cdr(name))));
  }
}
