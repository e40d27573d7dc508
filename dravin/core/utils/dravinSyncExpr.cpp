// Synchronisation declarations: builders and accessors.
#include "dravin/core/utils/dravinSyncExpr.h"


#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Builds the trees of synchronisation declarations and takes them apart again. The builders
// normalise each operand and then make nodes bottom-up through one node manager lookup, so equal
// declarations in one environment share one node and can be compared by pointer. The accessors are
// fixed car and cdr paths that mirror those shapes without testing node types, except the
// condition reader. A change to the nesting in a builder therefore has to be made in the matching
// accessors too.
NodeMgr_ptr nodes(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

node_ptr norm(TarvoEnv_ptr env, node_ptr n)
{
  // Null passes through, so an absent guard or condition becomes a null child instead of reaching
  // the normalizer.
  if (n == nullptr) return nullptr;
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), n);
}

node_ptr find(TarvoEnv_ptr env, int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes(env), type, l, r); }

}  // namespace

node_ptr dravin_expr_sync(TarvoEnv_ptr env, node_ptr p1, node_ptr p2, node_ptr e1, node_ptr e2, node_ptr condition)
{
  // Without a condition the right child of EVENTS stays null, whereas the weak builder wraps even
  // a null condition in a CONDITION node. The condition accessor returns null for both.
  node_ptr cond = condition != nullptr ? find(env, DRAVIN_CONDITION, norm(env, condition), nullptr) : nullptr;
  node_ptr events = find(env, DRAVIN_EVENTS, find(env, CONS, norm(env, e1), norm(env, e2)), cond);
  return find(env, DRAVIN_SYNC, find(env, CONS, norm(env, p1), norm(env, p2)), events);
}

node_ptr dravin_expr_weak_sync(TarvoEnv_ptr env, node_ptr p1, node_ptr p2, node_ptr can_do, node_ptr condition)
{
  node_ptr cond = find(env, DRAVIN_CONDITION, norm(env, condition), nullptr);
  node_ptr element = find(env, DRAVIN_CAN_DO, norm(env, can_do), cond);
  return find(env, DRAVIN_WEAK, find(env, CONS, norm(env, p1), norm(env, p2)), element);
}

node_ptr dravin_expr_can_do_elem(TarvoEnv_ptr env, node_ptr e1, node_ptr e2, node_ptr g1, node_ptr g2)
{
  return find(env, CONS, find(env, CONS, norm(env, e1), norm(env, e2)), find(env, CONS, norm(env, g1), norm(env, g2)));
}

node_ptr dravin_expr_der(TarvoEnv_ptr env, node_ptr expr) { return find(env, DRAVIN_DER, norm(env, expr), nullptr); }

node_ptr dravin_expr_sync_get_p1_name(node_ptr sync) { return car(car(sync)); }
node_ptr dravin_expr_sync_get_p2_name(node_ptr sync) { return cdr(car(sync)); }
node_ptr dravin_expr_sync_get_events_node(node_ptr sync) { return cdr(sync); }
node_ptr dravin_expr_events_get_first(node_ptr events) { return car(car(events)); }
node_ptr dravin_expr_events_get_second(node_ptr events) { return cdr(car(events)); }
node_ptr dravin_expr_events_get_condition_node(node_ptr events) { return cdr(events); }
// Valid on SYNC nodes only: on a WEAK node the same path stops at the pair of events, one level
// too high.
node_ptr dravin_expr_strong_sync_get_p1_event(node_ptr sync) { return car(car(cdr(sync))); }
node_ptr dravin_expr_strong_sync_get_p2_event(node_ptr sync) { return cdr(car(cdr(sync))); }
node_ptr dravin_expr_weak_get_can_do_node(node_ptr weak) { return cdr(weak); }
node_ptr dravin_expr_weak_sync_get_can_do(node_ptr weak) { return car(cdr(weak)); }
// These four take the inner element, as the can-do getter above returns it, not the CAN_DO node
// around it.
node_ptr dravin_expr_can_do_get_e1(node_ptr can_do) { return car(car(can_do)); }
node_ptr dravin_expr_can_do_get_e2(node_ptr can_do) { return cdr(car(can_do)); }
node_ptr dravin_expr_can_do_get_guard1(node_ptr can_do) { return car(cdr(can_do)); }
node_ptr dravin_expr_can_do_get_guard2(node_ptr can_do) { return cdr(cdr(can_do)); }

node_ptr dravin_expr_sync_get_condition(node_ptr sync)
{
  node_ptr cond = nullptr;
  switch (node_get_type(sync)) {
    // Both shapes keep the CONDITION node as the right child of their second part, so one path
    // serves both types.
    case DRAVIN_SYNC: cond = cdr(cdr(sync)); break;
    case DRAVIN_WEAK: cond = cdr(cdr(sync)); break;
    default:
      UTILS_UNREACHABLE();  // callers pass SYNC or WEAK nodes only
  }
  return cond != nullptr ? car(cond) : nullptr;
}
