// Knowledge-LTL problems: a named LTL property over agents, each observing
// a list of variables, with the knowledge operator K (K(formula, agent):
// the agent knows the formula) and a recall bound.
//
// Node types: KLTL_PROB_BODY(recall NUMBER, CONS(agent list, spec)),
// KLTL_AGENT(name, observed variables), K(formula, agent). A problem of the
// flat hierarchy is KLTL_PROB(CONTEXT(module, EQDEF(name, body))).
//
// The package registers the type checker of K, the wff and s-expression
// printers and the flattening of the three node types, and keeps the
// problems compiled from a model in the problem database's view stored
// under "_KltlProblem_DBA".
#pragma once

#include <cstdint>

#include "tarvo/core/prob/Problem.h"

struct node;
typedef struct node* node_ptr;
typedef struct Olist_TAG* Olist_ptr;
typedef struct TypeChecker_TAG* TypeChecker_ptr;
typedef struct KltlProblem_TAG* KltlProblem_ptr;
typedef struct KltlAgent_TAG* KltlAgent_ptr;
typedef struct KltlProbDbAccessor_TAG* KltlProbDbAccessor_ptr;

#define ENV_KLTL_PROBLEM_DBA "_KltlProblem_DBA"

// One agent: its name and the variables it observes, in order.
struct KltlAgent_TAG {
  node_ptr name;
  Olist_ptr observed;  // owned list of shared nodes
};

KltlAgent_ptr KltlAgent_create(node_ptr name, Olist_ptr observed);  // the list is copied
void KltlAgent_destroy(KltlAgent_ptr self);

struct KltlProblem_TAG : Problem_TAG {
  node_ptr name;
  node_ptr context;
  int recall;
  Olist_ptr agents;  // owned copy of the list; the problem owns the records too
  node_ptr spec;
};

// The problem takes the agent records over (it destroys them with itself).
KltlProblem_ptr KltlProblem_create(TarvoEnv_ptr env, node_ptr name, node_ptr context, int recall, Olist_ptr agents,
                                   node_ptr spec);
void KltlProblem_destroy(KltlProblem_ptr self);
node_ptr KltlProblem_get_name(const KltlProblem_ptr self);
node_ptr KltlProblem_get_context(const KltlProblem_ptr self);
int KltlProblem_get_recall(const KltlProblem_ptr self);
Olist_ptr KltlProblem_get_agents(const KltlProblem_ptr self);
node_ptr KltlProblem_get_spec(const KltlProblem_ptr self);
// Distinct agent names, recall >= -1, a well-typed specification and every
// agent named by a K of the specification declared; the first failure is
// printed on the error stream.
bool KltlProblem_check_semantics(const KltlProblem_ptr self, TypeChecker_ptr checker);

// A problem from one flattened KLTL_PROB node.
KltlProblem_ptr KltlCompile_create_from_ast(TarvoEnv_ptr env, node_ptr problem);
// Compiles, checks and adds every knowledge problem of the environment's
// flat hierarchy: 0, or 1 at the first failure (earlier problems stay).
int KltlCompile_AndUpdateDatabase(TarvoEnv_ptr env);

// The database view of the tag "_tags_kltl_problem".
KltlProbDbAccessor_ptr KltlProbDbAccessor_create(ProblemDb_ptr db);
void KltlProbDbAccessor_destroy(KltlProbDbAccessor_ptr self);
// The index of the added problem; -1 when the name is taken.
int KltlProbDbAccessor_add(KltlProbDbAccessor_ptr self, KltlProblem_ptr problem);
int KltlProbDbAccessor_index_from_problem_name(KltlProbDbAccessor_ptr self, node_ptr name);
int KltlProbDbAccessor_parse_and_add(KltlProbDbAccessor_ptr self, const char* text);
void KltlProbDbAccessor_print(KltlProbDbAccessor_ptr self, OStream_ptr stream);

void Kltl_init(TarvoEnv_ptr env);
void Kltl_quit(TarvoEnv_ptr env);
void Kltl_reset(TarvoEnv_ptr env);
