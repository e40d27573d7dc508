// HRELTL: node types of the hybrid temporal logic and the shared event type.
#pragma once

#include "dravin/core/hreltl/hreltlSymbols.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

// The HRELTL property node of the hybrid language: left child the formula,
// right child the property name or nothing.
enum { DRAVIN_HRELTLSPEC = 8011 };

// The shared event type node (a node of type HRELTL_EVENT without children).
node_ptr Hreltl_find_event_type(TarvoEnv_ptr env);
