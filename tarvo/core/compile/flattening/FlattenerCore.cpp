// The core flattener walker and the master flattener that holds it.
#include "tarvo/core/compile/flattening/FlattenerCore.h"

#include "tarvo/core/compile/compileFlatten.h"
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
  flattener_base_init(self, env, name, first, count, handles_null);
  self->flatten = flattener_core_flatten;
  self->finalize = flattener_core_finalize;
}

void flattener_core_deinit(FlattenerCore_ptr self) { flattener_base_deinit(self); }

FlattenerCore_ptr FlattenerCore_create(TarvoEnv_ptr env, const char* name)
{
  FlattenerCore_ptr self = ALLOC(FlattenerCore_TAG, 1);
  flattener_core_init(self, env, name, 100, 171, true);
  return self;
}

void FlattenerCore_destroy(FlattenerCore_ptr self) { NodeWalker_destroy(self); }

node_ptr flattener_core_flatten(FlattenerBase_ptr, SymbTable_ptr st, hash_ptr, node_ptr expr, node_ptr context,
                                int mode)
{
  // The core flattening keeps its own define cache in the table; nodes of
  // other languages inside `expr` reach their walkers through the master.
  if (expr == nullptr) return nullptr;
  return mode == 1 ? Compile_FlattenSexpExpandDefine(st, expr, context) : Compile_FlattenSexp(st, expr, context);
}

MasterCompileFlattener_ptr MasterCompileFlattener_create(TarvoEnv_ptr env)
{
  MasterCompileFlattener_ptr self = ALLOC(MasterCompileFlattener_TAG, 1);
  master_node_walker_init(self, env);
  self->finalize = master_compile_flattener_finalize;
  MasterNodeWalker_register_walker(self, NODE_WALKER(FlattenerCore_create(env, "Flattener core")));
  return self;
}

void MasterCompileFlattener_destroy(MasterCompileFlattener_ptr self) { MasterNodeWalker_destroy(self); }
