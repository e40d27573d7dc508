// Context (prefix) utilities for hierarchy translators: instance paths as
// DOT chains, expressions put in a context, names moved between contexts,
// and module names made unique per instance.
#pragma once

#include "tarvo/core/node/Set.h"

typedef struct HrcNode_TAG* HrcNode_ptr;

node_ptr hrc_prefix_utils_concat_context(TarvoEnv_ptr env, node_ptr context, node_ptr name);
// The context without its innermost name.
node_ptr hrc_prefix_utils_pop_context(TarvoEnv_ptr env, node_ptr context);
// The shared CONTEXT(context, expr); a CONTEXT(c, e) becomes CONTEXT(context.c, e).
node_ptr hrc_prefix_utils_contextualize_expr(TarvoEnv_ptr env, node_ptr expr, node_ptr context);
// True when the prefix is the name or one of the names reached by taking
// left children of DOT nodes from it.
bool hrc_prefix_utils_is_subprefix(node_ptr prefix, node_ptr name);
// A new set of the symbols whose context part has the prefix as subprefix.
Set_t hrc_prefix_utils_get_prefix_symbols(Set_t symbols, node_ptr prefix);
// The dotted name rebuilt on top of the context.
node_ptr hrc_prefix_utils_add_context(NodeMgr_ptr nodes, node_ptr context, node_ptr name);
// The dotted name without the leading part equal to the context.
node_ptr hrc_prefix_utils_remove_context(NodeMgr_ptr nodes, node_ptr name, node_ptr context);
node_ptr hrc_prefix_utils_get_first_subcontext(node_ptr context);
// The module's name followed by "_" and the instance name (when given),
// with "." and double quotes turned into "_".
node_ptr hrc_prefix_utils_assign_module_name(HrcNode_ptr node, node_ptr instance_name);
