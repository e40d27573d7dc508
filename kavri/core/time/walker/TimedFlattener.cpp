// The timed flattener walker and its package hooks.
#include "kavri/core/time/walker/TimedFlattener.h"

#include "base/ScopeGuard.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

namespace {

const char* const kTimedName = "Timed Flattener";
constexpr int kFirst = 100;
constexpr size_t kCount = 175;  // 100..274

node_ptr timed_flattener_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                 node_ptr context, int mode)
{
  if (expr == nullptr) return nullptr;
  // Nodes made here carry the line of the node being flattened.
  ScopedValue line(tarvo_yylineno, node_get_lineno(expr));
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_NODE_MGR);
  auto sub = [&](node_ptr n) { return flattener_base_throw_flatten(self, st, def_hash, n, context, mode); };
  const int t = node_get_type(expr);
  switch (t) {
    case TWODOTS: {
      node_ptr lo = sub(car(expr));
      node_ptr hi = sub(cdr(expr));
      return NodeMgr_find_node(nodes, TWODOTS, lo, hi);
    }
    case TIME:
      return NodeMgr_find_atom(nodes, expr);
    case TIME_UNTIL: case TIME_SINCE: case OP_TIMED_NEXT: case OP_TIMED_PREC:
      return NodeMgr_find_node(nodes, t, sub(car(expr)), nullptr);
    default:
      return kavri_flattener_flatten(self, st, def_hash, expr, context, mode);
  }
}

void timed_flattener_finalize(Object_ptr object, void*)
{
  kavri_flattener_deinit((KavriFlattener_ptr)object);
  MMfree(object);
}

MasterNodeWalker_ptr flattener_master(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, ENV_FLATTENER) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_FLATTENER)
                                                : nullptr;
}

void drop_walker(MasterNodeWalker_ptr master, const char* name)
{
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, name);
  if (w != nullptr) NodeWalker_destroy(w);
}

}  // namespace

TimedFlattener_ptr TimedFlattener_create(TarvoEnv_ptr env)
{
  TimedFlattener_ptr self = ALLOC(TimedFlattener_TAG, 1);
  kavri_flattener_init(self, env, kTimedName, kFirst, kCount);
  self->flatten = timed_flattener_flatten;
  OBJECT(self)->finalize = timed_flattener_finalize;
  return self;
}

void TimedFlatteningPkg_init(TarvoEnv_ptr env)
{
  // Range bounds nested under core operators are flattened by the core walk.
  CompileFlatten_set_flatten_range_bounds(env, true);
  MasterNodeWalker_ptr master = flattener_master(env);
  if (master == nullptr) return;
  // In place of the extended flattener (of the core one where the extended
  // packages are not installed); a copy of itself from an earlier start
  // goes too, so that the range is never registered twice.
  drop_walker(master, "Kavri Flattener");
  drop_walker(master, "Flattener core");
  drop_walker(master, kTimedName);
  MasterNodeWalker_register_walker(master, NODE_WALKER(TimedFlattener_create(env)));
}

void TimedFlatteningPkg_quit(TarvoEnv_ptr env)
{
  CompileFlatten_set_flatten_range_bounds(env, false);
  MasterNodeWalker_ptr master = flattener_master(env);
  if (master != nullptr) drop_walker(master, kTimedName);
}
