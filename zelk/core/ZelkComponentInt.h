// Helpers shared by the implementation files of ZelkComponent and ZelkSpec.
#pragma once

#include <cstdio>
#include <vector>
#include <utility>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/st.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/node/MasterPrinter.h"

namespace zelk_int {

inline TarvoEnv_ptr env_of(const void* obj) { return EnvObject_get_environment(ENV_OBJECT(obj)); }
inline NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// The entries of a map in its own order, taken out first so that the
// callback may change the map.
inline std::vector<std::pair<void*, void*>> entries(hash_ptr map)
{
  std::vector<std::pair<void*, void*>> out;
  if (map == nullptr) return out;
  st_generator* gen;
  void* key;
  void* value;
  st_foreach_item(map, gen, &key, &value) out.emplace_back(key, value);
  return out;
}

// Writes an expression in the contract language: as the expression
// printer writes it, the at-expressions with the words the contract
// language reads ("at next", "at last").
int print_expr(MasterPrinter_ptr printer, FILE* out, node_ptr e);

}  // namespace zelk_int
