// Evaluates an expression from given values of its symbols (the bodies of
// defines in a trace step, or any expression at a step). The environment
// maps symbols, next(symbol) and rigid-function applications to values;
// the expression manager's simplifying constructors do the arithmetic and
// logic. Results are memoised per context; a value that cannot be computed
// is a FAILURE node saying why.
#pragma once

#include "tarvo/core/utils/Object.h"

struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct st_table* hash_ptr;
typedef struct BaseEvaluator_TAG* BaseEvaluator_ptr;

// Builds the value of an operator node whose operands are already values.
typedef node_ptr (*BaseEvaluator_resolve_method)(BaseEvaluator_ptr self, SymbTable_ptr st, node_ptr expr);

struct BaseEvaluator_TAG : Object_TAG {
  SymbTable_ptr st;
  hash_ptr env;    // the caller's
  hash_ptr cache;  // owned
  BaseEvaluator_resolve_method resolve;
};

BaseEvaluator_ptr BaseEvaluator_create(void);
void BaseEvaluator_destroy(BaseEvaluator_ptr self);
void base_evaluator_init(BaseEvaluator_ptr self);
void base_evaluator_deinit(BaseEvaluator_ptr self);
// Starts a new context (empties the cache); `env` must outlive its use.
void BaseEvaluator_set_context(BaseEvaluator_ptr self, SymbTable_ptr st, hash_ptr env);
node_ptr BaseEvaluator_evaluate(BaseEvaluator_ptr self, node_ptr expr);
