// The core flattener walker and the master flattener that holds it.
#include "tarvo/core/compile/flattening/FlattenerCore.h"

#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

void flattener_core_finalize(Object_ptr object, void*)
{
  flattener_core_deinit(FLATTENER_CORE(object));
  MMfree(object);
}

void master_compile_flattener_finalize(Object_ptr object, void*)
{
  master_node_walker_deinit(MASTER_NODE_WALKER(object));
  MMfree(object);
}

}  // namespace

void flattener_core_init(FlattenerCore_ptr self, TarvoEnv_ptr env, const char* name, int first, size_t count,
                         bool handles_null)
{
  // The base init must run first: it installs the pure operation and the base finalizer, which the
  // next two lines replace. In the other order, a flatten call would end in the internal error.
  flattener_base_init(self, env, name, first, count, handles_null);
  self->flatten = flattener_core_flatten;
  self->finalize = flattener_core_finalize;
}

void flattener_core_deinit(FlattenerCore_ptr self) { flattener_base_deinit(self); }

FlattenerCore_ptr FlattenerCore_create(TarvoEnv_ptr env, const char* name)
{
  FlattenerCore_ptr self = ALLOC(FlattenerCore_TAG, 1);
  // The range is a first type and a count, so 171 types from 100 end at 100 + 171 - 1 = 270. The
  // last argument makes this walker take null expressions too.
  flattener_core_init(self, env, name, 100, 171, true);
  return self;
}

void FlattenerCore_destroy(FlattenerCore_ptr self) { NodeWalker_destroy(self); }

MasterCompileFlattener_ptr MasterCompileFlattener_create(TarvoEnv_ptr env)
{
  MasterCompileFlattener_ptr self = ALLOC(MasterCompileFlattener_TAG, 1);
  master_node_walker_init(self, env);
  self->finalize = master_compile_flattener_finalize;
  // Registering the core here puts it ahead of walkers added later. As the search takes the first
  // match, a later walker for a type within 100 to 270 is passed over.
  MasterNodeWalker_register_walker(self, NODE_WALKER(FlattenerCore_create(env, "Flattener core")));
  return self;
}

void MasterCompileFlattener_destroy(MasterCompileFlattener_ptr self) { MasterNodeWalker_destroy(self); }

namespace {

// Flattening and MasterCompileFlattener_remove_define_info both get the cache through this key, so
// they work on the same table for a given symbol table.
hash_ptr define_cache_of(SymbTable_ptr st)
{
  return SymbTable_get_handled_hash_ptr(st, "compile_flatten_def_hash", nullptr, nullptr, nullptr, nullptr,
                                        SymbTable_clear_handled_remove_action_hash, nullptr);
}

// The first walker registered for the node's type (for a nil node, the one
// handling nil); a node no walker handles is reported and the command left.
node_ptr master_compile_flattener_flatten(MasterCompileFlattener_ptr self, SymbTable_ptr st, node_ptr expr,
                                          node_ptr context, int mode)
{
  NodeWalker_ptr w = master_node_walker_find_walker(self, expr);
  // Null without a walker is a valid result, not an error, so the block below has a node to print.
  if (w == nullptr && expr == nullptr) return nullptr;
  if (w == nullptr) {
    TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
    StreamMgr_ptr streams = StreamMgr_of(env);
    FILE* err = StreamMgr_get_error_stream(streams);
    StreamMgr_print_error(streams, "Error: no compatible flattener found for expression:\n");
    print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), err, expr);
    StreamMgr_print_error(streams, "\n");
    print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER), err, expr);
    // Control must not come back from here, since w is null and the dispatch below calls through
    // it.
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return FlattenerBase_flatten(FLATTENER_BASE(w), st, define_cache_of(st), expr, context, mode);
}

}  // namespace

node_ptr MasterCompileFlattener_flatten(MasterCompileFlattener_ptr self, SymbTable_ptr st, node_ptr expr,
                                        node_ptr context)
{
  return master_compile_flattener_flatten(self, st, expr, context, 0);
}

node_ptr MasterCompileFlattener_flatten_expand_define(MasterCompileFlattener_ptr self, SymbTable_ptr st, node_ptr expr,
                                                      node_ptr context)
{
  return master_compile_flattener_flatten(self, st, expr, context, 1);
}

void MasterCompileFlattener_remove_define_info(MasterCompileFlattener_ptr, SymbTable_ptr st, node_ptr name)
{
  hash_ptr cache = define_cache_of(st);
  // The entry is set to null instead of being removed, and a lookup then gives null as it does for
  // a name not in the cache. Names with no cached body are left alone, so repeating the call
  // changes nothing.
  if (find_assoc(cache, name) != nullptr) insert_assoc(cache, name, nullptr);
}
