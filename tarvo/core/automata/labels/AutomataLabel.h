// Labels of automata transitions: propositional conditions over model
// variables. AutomataLabel is the base class (it stores an expression and
// prints it); AutomataBddLabel keeps the condition as a BDD and answers the
// satisfiability and containment questions of the automata algorithms;
// AutomataHybridLabel is a conjunction of an event, guards and effects that
// is only built and printed. AutomataLabelCombinator splits the alphabet into
// the regions that a set of labels separates (used by determinisation).
//
// A label is owned by exactly one transition, or by its creator until it is
// put on a transition. Operations that return labels return new ones.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/EnvObject.h"

struct DdkNode;
typedef struct Set_TAG* Set_t;
typedef struct Olist_TAG* Olist_ptr;
typedef struct AutomataLabel_TAG* AutomataLabel_ptr;
typedef struct AutomataBddLabel_TAG* AutomataBddLabel_ptr;
typedef struct AutomataHybridLabel_TAG* AutomataHybridLabel_ptr;
typedef struct AutomataLabelCombinator_TAG* AutomataLabelCombinator_ptr;
typedef struct AutomataBddEncoding_TAG* AutomataBddEncoding_ptr;

#define AUTOMATA_LABEL(x) ((AutomataLabel_ptr)(x))
#define AUTOMATA_BDD_LABEL(x) ((AutomataBddLabel_ptr)(x))
#define AUTOMATA_HYBRID_LABEL(x) ((AutomataHybridLabel_ptr)(x))

// Label type codes.
enum { AUTOMATA_LABEL_BDD = 0, AUTOMATA_LABEL_HYBRID = 1 };

// Virtual operations, in slot order.
struct AutomataLabel_TAG : Object_TAG {
  int label_type;
  node_ptr expr;  // the condition; null until set (or computed)

  void (*set_expr)(AutomataLabel_ptr self, node_ptr expr);
  node_ptr (*get_expr)(AutomataLabel_ptr self);
  int (*get_label_type)(AutomataLabel_ptr self);
  bool (*is_sat)(AutomataLabel_ptr self);
  bool (*is_model)(AutomataLabel_ptr self, node_ptr expr);
  bool (*is_true)(AutomataLabel_ptr self);
  bool (*is_equivalent)(AutomataLabel_ptr self, AutomataLabel_ptr other);
  bool (*is_contained)(AutomataLabel_ptr self, AutomataLabel_ptr other);
  AutomataLabel_ptr (*intersection)(AutomataLabel_ptr self, AutomataLabel_ptr other);
  AutomataLabel_ptr (*union_)(AutomataLabel_ptr self, AutomataLabel_ptr other);
  AutomataLabel_ptr (*complement)(AutomataLabel_ptr self);
  Set_t (*get_support)(AutomataLabel_ptr self);
  AutomataLabel_ptr (*copy_label)(AutomataLabel_ptr self);
  void (*print_label)(AutomataLabel_ptr self, TarvoEnv_ptr env, FILE* stream);
};

struct AutomataBddLabel_TAG : AutomataLabel_TAG {
  AutomataBddEncoding_ptr enc;  // not owned
  DdkNode* bdd;                 // owned reference, null until set
};

struct AutomataHybridLabel_TAG : AutomataLabel_TAG {
  node_ptr event;
  Olist_ptr guards;
  Olist_ptr effects;
};

struct AutomataLabelCombinator_TAG : EnvObject_TAG {
  int label_type;  // -1 in the base
  // pairs: a set of CONS(label, location) nodes; returns a new set of
  // CONS(label, AutomataLocSet) nodes (regions with the locations whose
  // labels contain them). The caller owns the result's labels, sets and
  // nodes.
  Set_t (*combine)(AutomataLabelCombinator_ptr self, Set_t pairs);
};

// Factories by label type; an unknown type is an internal error.
AutomataLabel_ptr automata_create_label(int label_type, AutomataBddEncoding_ptr enc);
AutomataLabel_ptr automata_create_label_from_expr(int label_type, AutomataBddEncoding_ptr enc, node_ptr expr);
AutomataLabelCombinator_ptr automata_create_combinator(int label_type, AutomataBddEncoding_ptr enc);

// Virtual wrappers.
void AutomataLabel_set_expr(AutomataLabel_ptr self, node_ptr expr);
node_ptr AutomataLabel_get_expr(AutomataLabel_ptr self);
int AutomataLabel_get_label_type(AutomataLabel_ptr self);
bool AutomataLabel_is_sat(AutomataLabel_ptr self);
bool AutomataLabel_is_model(AutomataLabel_ptr self, node_ptr expr);
bool AutomataLabel_is_true(AutomataLabel_ptr self);
bool AutomataLabel_is_equivalent(AutomataLabel_ptr self, AutomataLabel_ptr other);
// True when self implies other.
bool AutomataLabel_is_contained(AutomataLabel_ptr self, AutomataLabel_ptr other);
AutomataLabel_ptr AutomataLabel_intersection(AutomataLabel_ptr self, AutomataLabel_ptr other);
AutomataLabel_ptr AutomataLabel_union(AutomataLabel_ptr self, AutomataLabel_ptr other);
AutomataLabel_ptr AutomataLabel_complement(AutomataLabel_ptr self);
// A new set of variables (the caller releases it).
Set_t AutomataLabel_get_support(AutomataLabel_ptr self);
AutomataLabel_ptr AutomataLabel_copy(AutomataLabel_ptr self);
void AutomataLabel_print_label(AutomataLabel_ptr self, TarvoEnv_ptr env, FILE* stream);

// Base labels and the hooks of derived label classes.
AutomataLabel_ptr AutomataLabel_create(void);
AutomataLabel_ptr AutomataLabel_create_from_expr(node_ptr expr);
void AutomataLabel_destroy(AutomataLabel_ptr self);
void automata_label_init(AutomataLabel_ptr self);
void automata_label_deinit(AutomataLabel_ptr self);
void automata_label_set_label_type(AutomataLabel_ptr self, int label_type);

// BDD labels.
AutomataBddLabel_ptr AutomataBddLabel_create(AutomataBddEncoding_ptr enc);
AutomataBddLabel_ptr AutomataBddLabel_create_from_expr(AutomataBddEncoding_ptr enc, node_ptr expr);
// Takes its own reference to bdd; no expression until one is asked for.
AutomataBddLabel_ptr AutomataBddLabel_create_from_bdd(AutomataBddEncoding_ptr enc, DdkNode* bdd);
void AutomataBddLabel_set_bdd(AutomataBddLabel_ptr self, DdkNode* bdd);
// A new reference.
DdkNode* AutomataBddLabel_get_bdd(AutomataBddLabel_ptr self);
void AutomataBddLabel_destroy(AutomataBddLabel_ptr self);

// Hybrid labels.
AutomataHybridLabel_ptr AutomataHybridLabel_create(void);
void AutomataHybridLabel_destroy(AutomataHybridLabel_ptr self);
node_ptr AutomataHybridLabel_get_event(AutomataHybridLabel_ptr self);
void AutomataHybridLabel_set_event(AutomataHybridLabel_ptr self, node_ptr event);
Olist_ptr AutomataHybridLabel_get_guards(AutomataHybridLabel_ptr self);
void AutomataHybridLabel_add_guard(AutomataHybridLabel_ptr self, node_ptr guard);
Olist_ptr AutomataHybridLabel_get_effects(AutomataHybridLabel_ptr self);
void AutomataHybridLabel_add_effect(AutomataHybridLabel_ptr self, node_ptr effect);
// AND(...AND(AND(event, g1), g2)..., e_k) with hash-consed nodes, cached.
node_ptr AutomataHybridLabel_compute_expr(AutomataHybridLabel_ptr self, NodeMgr_ptr nodes);

// Combinators.
AutomataLabelCombinator_ptr AutomataLabelCombinator_create(TarvoEnv_ptr env);
AutomataLabelCombinator_ptr AutomataBddLabelCombinator_create(TarvoEnv_ptr env);
Set_t AutomataLabelCombinator_combine(AutomataLabelCombinator_ptr self, Set_t pairs);
void AutomataLabelCombinator_destroy(AutomataLabelCombinator_ptr self);
void AutomataBddLabelCombinator_destroy(AutomataLabelCombinator_ptr self);
