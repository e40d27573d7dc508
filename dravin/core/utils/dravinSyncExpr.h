// Synchronisation declarations of the hybrid language: builders that make
// hash-consed, normalised SYNC, WEAK, can-do and der() nodes, and the
// accessors every pass reads them with.
//   SYNC(CONS(p1, p2), EVENTS(CONS(e1, e2), CONDITION(c) or null))
//   WEAK(CONS(p1, p2), CAN_DO(CONS(CONS(e1, e2), CONS(g1, g2)), CONDITION(c) or null))
// A condition is one expression over `main`, or CONS(expression over p1,
// expression over p2). Nothing is checked: callers pass well-formed nodes.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

node_ptr dravin_expr_sync(TarvoEnv_ptr env, node_ptr p1, node_ptr p2, node_ptr e1, node_ptr e2, node_ptr condition);
// The CONDITION node is built also for a null condition.
node_ptr dravin_expr_weak_sync(TarvoEnv_ptr env, node_ptr p1, node_ptr p2, node_ptr can_do, node_ptr condition);
node_ptr dravin_expr_can_do_elem(TarvoEnv_ptr env, node_ptr e1, node_ptr e2, node_ptr g1, node_ptr g2);
node_ptr dravin_expr_der(TarvoEnv_ptr env, node_ptr expr);

node_ptr dravin_expr_sync_get_p1_name(node_ptr sync);
node_ptr dravin_expr_sync_get_p2_name(node_ptr sync);
node_ptr dravin_expr_sync_get_events_node(node_ptr sync);
node_ptr dravin_expr_events_get_first(node_ptr events);
node_ptr dravin_expr_events_get_second(node_ptr events);
node_ptr dravin_expr_events_get_condition_node(node_ptr events);
node_ptr dravin_expr_strong_sync_get_p1_event(node_ptr sync);
node_ptr dravin_expr_strong_sync_get_p2_event(node_ptr sync);
node_ptr dravin_expr_weak_get_can_do_node(node_ptr weak);
node_ptr dravin_expr_weak_sync_get_can_do(node_ptr weak);
node_ptr dravin_expr_can_do_get_e1(node_ptr can_do);
node_ptr dravin_expr_can_do_get_e2(node_ptr can_do);
node_ptr dravin_expr_can_do_get_guard1(node_ptr can_do);
node_ptr dravin_expr_can_do_get_guard2(node_ptr can_do);
// The condition of a SYNC or WEAK node; null when there is none.
node_ptr dravin_expr_sync_get_condition(node_ptr sync);
