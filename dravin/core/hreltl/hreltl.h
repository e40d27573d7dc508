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

/* HRELTL problems: a module-hierarchy node that declares the variables and
   defines a satisfiability question talks about, plus the HRELTL property
   nodes (DRAVIN_HRELTLSPEC: formula, name or nothing) whose conjunction is
   asked to be satisfiable. Every HrcNode operation applies to a problem. */
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Hreltl_TAG* Hreltl_ptr;

enum HreltlFragment {
  HRELTL_FRAGMENT_LTL = 1,
  HRELTL_FRAGMENT_LTL_SMT = 2,
  HRELTL_FRAGMENT_TIME_UNTIL = 3,
  HRELTL_FRAGMENT_HRELTL = 4,
  HRELTL_FRAGMENT_UNDECIDED = 5,
};

Hreltl_ptr Hreltl_create(TarvoEnv_ptr env);
void Hreltl_destroy(Hreltl_ptr self);
Hreltl_ptr Hreltl_copy(const Hreltl_ptr self);
// The properties in order (the list belongs to the problem).
Olist_ptr Hreltl_get_hreltl_properties(const Hreltl_ptr self);
// Appends the property node; a null node is ignored.
void Hreltl_add_hreltl_property_expr(Hreltl_ptr self, node_ptr property);
// Installs a new property list, which the problem then owns.
void Hreltl_replace_hreltl_properties(Hreltl_ptr self, Olist_ptr list);
int Hreltl_get_language_fragment(const Hreltl_ptr self);
void Hreltl_replace_fragment(Hreltl_ptr self, int fragment);
