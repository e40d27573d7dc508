// HRELTL: node types of the hybrid temporal logic and the shared event type.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

enum HreltlNodeType {
  HRELTL_SYMBOL_FIRST = 7000,
  HRELTL_EVENT = 7001,
  HRELTL_STEP = 7002,
  HRELTL_EVOL = 7003,
  HRELTL_DER = 7004,
  HRELTL_CONSTRAINT = 7009,
  HRELTL_TIME_UNTIL = 7012,
  HRELTL_TIME_SINCE = 7013,
  HRELTL_CONSTANT = 7014,
  HRELTL_INT_SYMBOLIC_ENUM_TYPE = 7015,
  HRELTL_PURE_SYMBOL_ENUM_TYPE = 7016,
};

// The HRELTL property node of the hybrid language: left child the formula,
// right child the property name or nothing.
enum { DRAVIN_HRELTLSPEC = 8011 };

// The shared event type node (a node of type HRELTL_EVENT without children).
node_ptr Hreltl_find_event_type(TarvoEnv_ptr env);
