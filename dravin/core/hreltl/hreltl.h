// HRELTL: node types of the hybrid temporal logic, its shared type nodes,
// HRELTL problems and the package services around them.
#pragma once

#include "dravin/core/hreltl/hreltlSymbols.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct NodeMgr_TAG* NodeMgr_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct Set_TAG* Set_t;
struct Ocell;
typedef Ocell** Oiter;

// The HRELTL property node of the hybrid language: left child the formula,
// right child the property name or nothing.
enum { DRAVIN_HRELTLSPEC = 8011 };
// The hybrid language's derivative node, treated like HRELTL_DER.
enum { DRAVIN_DER = 8008 };

/* ------------------------------------------------------ types (shared nodes) */

// The shared event type node (a node of type HRELTL_EVENT without children).
node_ptr Hreltl_find_event_type(TarvoEnv_ptr env);
node_ptr Hreltl_find_continuous_type(TarvoEnv_ptr env);
node_ptr Hreltl_find_pure_symbol_enum_type(TarvoEnv_ptr env);
node_ptr Hreltl_find_int_symbolic_enum_type(TarvoEnv_ptr env);
// The smallest type containing both (INTEGER < REAL < CONTINUOUS; INTEGER
// and pure symbolic enumerations < mixed enumerations), or null.
node_ptr Hreltl_get_greater_type(node_ptr a, node_ptr b);
// INTEGER, the mixed or the pure symbolic enumeration type of a SCALAR.
node_ptr Hreltl_categorize_scalar_body(TarvoEnv_ptr env, node_ptr scalar);
node_ptr Hreltl_canonize_type(TarvoEnv_ptr env, node_ptr type);
bool Hreltl_is_temporal_op(node_ptr n);
// Whether time_until or time_since occurs (not looking under next).
bool hreltl_utils_contains_event_clock(node_ptr expr);
node_ptr HreltlNodeSymbType_continuous2real(TarvoEnv_ptr env, node_ptr type);
bool HreltlNodeSymbType_contains_continuous(TarvoEnv_ptr env, node_ptr type);
bool HreltlNodeSymbType_is_boolean(TarvoEnv_ptr env, node_ptr type);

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
// Whether a module node is an HRELTL problem.
bool Hreltl_is_problem(const HrcNode_ptr node);
// The properties in order (the list belongs to the problem).
Olist_ptr Hreltl_get_hreltl_properties(const Hreltl_ptr self);
// The position of the first property, in the order they were added.
Oiter Hreltl_get_hreltl_properties_iter(const Hreltl_ptr self);
// Appends the property node; a null node is ignored.
void Hreltl_add_hreltl_property_expr(Hreltl_ptr self, node_ptr property);
// Installs a new property list, which the problem then owns.
void Hreltl_replace_hreltl_properties(Hreltl_ptr self, Olist_ptr list);
int Hreltl_get_language_fragment(const Hreltl_ptr self);
void Hreltl_replace_fragment(Hreltl_ptr self, int fragment);
// Decides, stores and returns the fragment: continuous variables first,
// then event clocks (defines, TRANS, properties), then infinite precision.
int hreltl_decide_fragment(Hreltl_ptr self);
// One continuous clock per event formula under time_until / time_since;
// comparisons with an event clock become comparisons with its clock and,
// with `add_constraints`, formulas giving each clock its meaning are
// appended. Event-typed state variables become boolean inputs.
Hreltl_ptr hreltl_rewrite_event_clock_operators(Hreltl_ptr self, bool add_constraints);
// A new plain node with the declarations and the formulas as LTLSPECs.
HrcNode_ptr Hreltl_ltl_hreltl_to_hrc_node(Hreltl_ptr self);
// Adds every ATOM, DOT and BIT of the expression to the set; the union.
Set_t hreltl_collect_possible_vars_from_expr_rec(node_ptr expr, Set_t set);

/* -------------------------------------------------------------- package */

// Engine codes of HRELTL and contract checks.
enum HreltlSatAlgorithm {
  HRELTL_SAT_BMC = 0,
  HRELTL_SAT_FAIR_BMC = 1,
  HRELTL_SAT_FAIR_BDD = 2,
  HRELTL_SAT_BDD = 3,
  HRELTL_SAT_UNDEFINED = 4,
  HRELTL_SAT_IC3 = 5,
  HRELTL_SAT_KZENO = 7,
};
const char* HreltlSatAlgorithm_to_string(int algorithm);
// A new problem from a parse tree of HRELTL text (the sections are read
// from the last to the first, as the reader lists them).
Hreltl_ptr Hreltl_compile(TarvoEnv_ptr env, node_ptr tree);
const char* Hreltl_fragment_to_string(int fragment);

// Expression-position flags of Hreltl_isCorrectExp.
enum {
  HRELTL_EXP_NEXT = 1,
  HRELTL_EXP_DER = 2,
  HRELTL_EXP_TERM = 4,
  HRELTL_EXP_RELATIONS = 8,
  HRELTL_EXP_CONNECTIVES = 16,
  HRELTL_EXP_TEMPORAL = 32,
};
// Whether the expression uses only the operators the flags allow.
bool Hreltl_isCorrectExp(TarvoEnv_ptr env, node_ptr expr, int flags);
// Whether a predicate depends on the next state or on input variables.
bool hreltl_is_next_present(Hreltl_ptr problem, node_ptr predicate);
// Declared as HrcNode to serve problems and plain modules alike.
bool hreltl_is_next_present_node(HrcNode_ptr problem, node_ptr predicate);

// Commit to the boolean, BDD and SMT encodings (those present); remove in
// the reverse order.
void hreltl_commit_layer_named(TarvoEnv_ptr env, const char* name);
void hreltl_commit_layer(TarvoEnv_ptr env, SymbLayer_ptr layer);
void hreltl_remove_layer(TarvoEnv_ptr env, SymbLayer_ptr layer);

// Status of the last satisfiability check, kept in the environment.
enum HreltlStatus {
  HRELTL_STATUS_NONE = 0,
  HRELTL_STATUS_UNDECIDED = 1,
  HRELTL_STATUS_BOUND = 2,
  HRELTL_STATUS_SAT = 3,
  HRELTL_STATUS_UNSAT = 4,
  HRELTL_STATUS_TRIVIAL = 5,
};
int Hreltl_get_status(TarvoEnv_ptr env);
void Hreltl_set_status(TarvoEnv_ptr env, int status);
bool Hreltl_is_sat(TarvoEnv_ptr env);
node_ptr hreltl_boolean_name_from_event_name(TarvoEnv_ptr env, node_ptr event);
