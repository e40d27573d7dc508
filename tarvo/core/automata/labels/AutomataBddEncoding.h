// What BDD labels need from a BDD encoding: the decision-diagram manager,
// the evaluation of a propositional expression into a BDD, and the
// conversion of a BDD back into an expression. A BDD encoding of the model
// variables fills this record; tests fill it with a small encoding of their
// own. The record is owned by whoever fills it and must outlive every label
// made over it.
#pragma once

#include "tarvo/core/utils/node.h"

struct DdkManager;
struct DdkNode;

typedef struct AutomataBddEncoding_TAG* AutomataBddEncoding_ptr;

struct AutomataBddEncoding_TAG {
  TarvoEnv_ptr env;
  DdkManager* dd;
  void* data;  // handed to both functions
  // The BDD of a propositional expression, referenced for the caller.
  DdkNode* (*expr_to_bdd)(void* data, node_ptr expr);
  // An expression equivalent to a BDD.
  node_ptr (*bdd_to_expr)(void* data, DdkNode* bdd);
};
