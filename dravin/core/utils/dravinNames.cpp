// Reserved names of hybrid models.
#include "dravin/core/utils/dravinNames.h"

#include "dravin/core/utils/dravinUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// The option is read anew at each call, so a changed name shows from the next call on; `fallback`
// serves while the option is unregistered or has a null value. The name goes through the string
// manager and then the node manager, which looks up the one node for that string, so equal names
// give the same atom and can be compared by pointer.
node_ptr option_atom(TarvoEnv_ptr env, const char* option, const char* fallback)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  const char* name = fallback;
  if (OptsHandler_is_option_registered(opts, option)) {
    const char* v = OptsHandler_get_string_option_value(opts, option);
    if (v != nullptr) name = v;
  }
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, name)), nullptr);
}

}  // namespace

node_ptr dravin_utils_get_time_symbol(TarvoEnv_ptr env) { return option_atom(env, "dravin_time_symbol", "time"); }
node_ptr dravin_utils_get_delta_symbol(TarvoEnv_ptr env) { return option_atom(env, "dravin_delta_symbol", "delta"); }
node_ptr dravin_utils_get_global_time_symbol(TarvoEnv_ptr env)
{
  return option_atom(env, "dravin_global_time", "global_time_event");
}
node_ptr dravin_utils_get_time_event_value(TarvoEnv_ptr env)
{
  return option_atom(env, "dravin_time_event_value", "timed");
}
node_ptr dravin_utils_get_not_time_event_value(TarvoEnv_ptr env)
{
  return option_atom(env, "dravin_not_time_event_value", "discrete");
}
node_ptr dravin_utils_get_stutter_event_value(TarvoEnv_ptr env)
{
  return option_atom(env, "dravin_stutter_event_value", "stutter");
}

// The event symbol comes from its own getter and not from option_atom here; joined to the context
// p, a symbol EVENT becomes p.EVENT. The time and delta variants below work the same way and so
// follow the current option values.
node_ptr dravin_utils_get_event_var(TarvoEnv_ptr env, node_ptr context)
{
  return CompileFlatten_concat_contexts(env, context, dravin_utils_get_event_symbol(env));
}
node_ptr dravin_utils_get_time_var(TarvoEnv_ptr env, node_ptr context)
{
  return CompileFlatten_concat_contexts(env, context, dravin_utils_get_time_symbol(env));
}
node_ptr dravin_utils_get_delta_var(TarvoEnv_ptr env, node_ptr context)
{
  return CompileFlatten_concat_contexts(env, context, dravin_utils_get_delta_symbol(env));
}

// `policy` and `layer_class` count only for a layer made here: one found by name is returned as it
// stands and is not added to the class.
SymbLayer_ptr dravin_utils_get_or_create_layer(SymbTable_ptr st, const char* name, int policy, const char* layer_class)
{
  SymbLayer_ptr layer = SymbTable_get_layer(st, name);
  if (layer != nullptr) return layer;
  layer = SymbTable_create_layer(st, name, (SymbLayerInsertPolicy)policy);
  if (layer_class != nullptr) {
    // The class has to exist before membership in it is asked for or added.
    if (!SymbTable_layer_class_exists(st, layer_class)) SymbTable_create_layer_class(st, layer_class);
    if (!SymbTable_is_layer_in_class(st, name, layer_class)) SymbTable_layer_add_to_class(st, name, layer_class);
  }
  return layer;
}
