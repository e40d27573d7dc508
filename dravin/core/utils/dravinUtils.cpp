/*
 * Works through the environment's options handler: one call stores the stutter event value, the
 * other looks up the configured event name and turns it into an atom node.
 */
#include "dravin/core/utils/dravinUtils.h"

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ustring.h"

bool dravin_utils_set_stutter_event_value(TarvoEnv_ptr env, const char* name) {
  return OptsHandler_set_option_value(OptsHandler_of(env), "dravin_stutter_event_value", name);
}

node_ptr dravin_utils_get_event_symbol(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  const char* name = "EVENT";
  if (OptsHandler_is_option_registered(opts, "dravin_event_symbol")) {
    const char* v = OptsHandler_get_string_option_value(opts, "dravin_event_symbol");
    // A registered option can still hold no text; the default EVENT then stands.
    if (v != nullptr) name = v;
  }
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, name)), nullptr);
}
