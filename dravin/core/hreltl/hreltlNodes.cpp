// Shared type nodes of the HRELTL logic.
#include "dravin/core/hreltl/hreltl.h"

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/node.h"

node_ptr Hreltl_find_event_type(TarvoEnv_ptr env)
{
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, HRELTL_EVENT, nullptr, nullptr);
}
