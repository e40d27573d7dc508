// Flattener walkers of extension languages and the environment's master
// flattener that holds them.
#include "tarvo/core/compile/flattening/FlattenerBase.h"

#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Stands in until a derived init installs its own operation. It cannot return a node, and it
// reaches the error manager through the environment stored in the walker, so the walker must be
// initialised first.
[[noreturn]] node_ptr flattener_base_pure_flatten(FlattenerBase_ptr self, SymbTable_ptr, hash_ptr, node_ptr, node_ptr,
                                                  int)
{
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(self)),
                          "FlattenerBase: Pure virtual method flatten not implemented\n");
}

void flattener_base_finalize(Object_ptr object, void*)
{
  flattener_base_deinit(FLATTENER_BASE(object));
  MMfree(object);
}

}  // namespace

void flattener_base_init(FlattenerBase_ptr self, TarvoEnv_ptr env, const char* name, int first, size_t count,
                         bool handles_null)
{
  // The walker part is set up before the two function pointers are assigned, so the assignments
  // here have the last word; a derived init calls this function first and then overwrites them in
  // turn.
  node_walker_init(self, env, name, first, count, handles_null);
  self->flatten = flattener_base_pure_flatten;
  self->finalize = flattener_base_finalize;
}

void flattener_base_deinit(FlattenerBase_ptr self) { node_walker_deinit(self); }

FlattenerBase_ptr FlattenerBase_create(TarvoEnv_ptr env, const char* name, int first, size_t count)
{
  FlattenerBase_ptr self = ALLOC(FlattenerBase_TAG, 1);
  flattener_base_init(self, env, name, first, count, false);
  return self;
}

void FlattenerBase_destroy(FlattenerBase_ptr self) { NodeWalker_destroy(self); }

node_ptr FlattenerBase_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                               node_ptr context, int mode)
{
  return self->flatten(self, st, def_hash, expr, context, mode);
}

node_ptr flattener_base_throw_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                      node_ptr context, int mode)
{
  // This test comes before the null check because a walker initialised with handles_null true
  // takes null expressions itself. A walker over types 300 to 309 keeps a node of type 305 and
  // passes one of type 120 on to the core.
  if (NodeWalker_can_handle(self, expr)) return self->flatten(self, st, def_hash, expr, context, mode);
  if (expr == nullptr) return nullptr;
  return mode == 1 ? Compile_FlattenSexpExpandDefine(st, expr, context) : Compile_FlattenSexp(st, expr, context);
}

MasterNodeWalker_ptr MasterCompileFlattener_of(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, ENV_FLATTENER) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_FLATTENER)
                                                : nullptr;
}

FlattenerBase_ptr MasterCompileFlattener_find_walker(TarvoEnv_ptr env, node_ptr expr)
{
  MasterNodeWalker_ptr master = MasterCompileFlattener_of(env);
  if (master == nullptr) return nullptr;
  // The cast is unchecked, so a walker registered in this master must be a FlattenerBase; a null
  // result stays null for the caller to test.
  return FLATTENER_BASE(master_node_walker_find_walker(master, expr));
}
