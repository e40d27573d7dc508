// Small services of the compile package.
#include "tarvo/core/compile/compileUtil.h"

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/ustring.h"

node_ptr sym_intern(TarvoEnv_ptr env, const char* text) {
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return sym_intern_from_ustring(env, UStringMgr_escape_string_for_atom(strings, text));
}

node_ptr sym_intern_from_ustring(TarvoEnv_ptr env, string_ptr text) {
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, ATOM, (node_ptr)text, nullptr);
}
