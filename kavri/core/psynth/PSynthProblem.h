// Parameter-synthesis problems: the set of values of some frozen variables
// (the parameters) for which a temporal property holds. A problem is a
// Problem of the environment's problem database, seen through the view
// stored under "_PSynthProblem_DBA"; problems compiled from a model's
// PARSYNTH declarations are checked and added there, other layers create
// problems directly. The region (an expression over the parameters) is
// null until the driver solves the problem, and is then never replaced.
#pragma once

#include <cstdint>

#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/node/NodeWalker.h"

struct node;
typedef struct node* node_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;
typedef struct PSynthProblem_TAG* PSynthProblem_ptr;
typedef struct PSynthProbDbAccessor_TAG* PSynthProbDbAccessor_ptr;

#define ENV_PSYNTH_PROBLEM_DBA "_PSynthProblem_DBA"

struct PSynthProblem_TAG : Problem_TAG {
  node_ptr name;
  node_ptr context;
  Olist_ptr params;  // owned copy of the list; the nodes are shared
  int quantifier;    // 0 universal (VALID), 1 existential (SAT)
  Prop_ptr property; // not owned, except by a problem compiled from a declaration
  int opt_kind;      // 0 MIN, 1 MAX, 2 none
  node_ptr opt_function;
  int monotonicity;  // 0 none, 1 positive, 2 negative
  node_ptr region;   // shared expression, null while unsolved
  // Set by the compilation from a declaration, which makes the property for
  // the problem alone: the problem (and so the database holding it) then
  // destroys it.
  bool owns_property;
};

PSynthProblem_ptr PSynthProblem_create(TarvoEnv_ptr env, node_ptr name, node_ptr context, Olist_ptr params,
                                       int quantifier, int monotonicity, Prop_ptr property, int opt_kind,
                                       node_ptr opt_function);
void PSynthProblem_destroy(PSynthProblem_ptr self);
node_ptr PSynthProblem_get_name(const PSynthProblem_ptr self);
node_ptr PSynthProblem_get_context(const PSynthProblem_ptr self);
Olist_ptr PSynthProblem_get_params(const PSynthProblem_ptr self);
int PSynthProblem_get_monotonicity(const PSynthProblem_ptr self);
Prop_ptr PSynthProblem_get_property(const PSynthProblem_ptr self);
bool PSynthProblem_is_quantifier_universal(const PSynthProblem_ptr self);
bool PSynthProblem_is_quantifier_existential(const PSynthProblem_ptr self);
void PSynthProblem_get_opt_function(const PSynthProblem_ptr self, node_ptr* function, int* kind);
void PSynthProblem_set_region(PSynthProblem_ptr self, node_ptr region);
node_ptr PSynthProblem_get_region(const PSynthProblem_ptr self);
bool PSynthProblem_check_semantics(const PSynthProblem_ptr self, TypeChecker_ptr checker);

/* The database view of the tag "_tags_psynth_problem". */
PSynthProbDbAccessor_ptr PSynthProbDbAccessor_create(ProblemDb_ptr db);
void PSynthProbDbAccessor_destroy(PSynthProbDbAccessor_ptr self);
int PSynthProbDbAccessor_add(PSynthProbDbAccessor_ptr self, PSynthProblem_ptr problem);
int PSynthProbDbAccessor_parse_and_add(PSynthProbDbAccessor_ptr self, SymbTable_ptr st, const char* text);
int PSynthProbDbAccessor_index_from_problem_name(PSynthProbDbAccessor_ptr self, node_ptr name);
PSynthProblem_ptr PSynthProbDbAccessor_get_problem_at_index(PSynthProbDbAccessor_ptr self, int index);
void PSynthProbDbAccessor_print(PSynthProbDbAccessor_ptr self, OStream_ptr stream);

/* Compilation of the flat model's declarations. */
PSynthProblem_ptr PSynthCompile_create_from_ast(TarvoEnv_ptr env, node_ptr flat_declaration);
int PSynthCompile_AndUpdateDatabase(TarvoEnv_ptr env);

/* Package: the printers of the declaration nodes (node types 3600 to
   3606). The view under "_PSynthProblem_DBA" belongs to the
   problem-database package (kavriProbPkg.h). */
// The flattener of the declaration nodes (a body in a context becomes a
// body over fully qualified names).
NodeWalker_ptr FlattenerPSynth_create(TarvoEnv_ptr env, const char* name);

void Param_init(TarvoEnv_ptr env);
void Param_quit(TarvoEnv_ptr env);
void Param_reset(TarvoEnv_ptr env);
