// A reference evaluator for boolean expressions over named boolean
// variables: the test oracle that booleanised and bit-blasted expressions
// are checked against. A value is true, false or a failure (a FAILURE leaf
// reached in the taken branch).
#pragma once

#include <functional>

#include "tarvo/core/utils/node.h"

struct BVal {
  bool failed = false;
  bool value = false;
};

// `var` gives the value of a variable leaf (ATOM, DOT, BIT, ARRAY, NEXT of
// one of those); it is asked only for leaves the expression reaches.
BVal eval_bexpr(node_ptr e, const std::function<bool(node_ptr)>& var);
