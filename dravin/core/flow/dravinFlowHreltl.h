// Linear ODEs in HRELTL predicates. A derivative predicate der(x) = a x + b
// (a, b rational constants, a != 0, x continuous) has the exact solution
// x(t) = (x0 + b/a) e^(a t) - b/a, which no linear constraint over a step
// states; its relational abstraction does, as an over-approximation: every
// step of the exact flow satisfies it.
#pragma once

#include <gmp.h>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// The abstraction of one step of length `delta` of the predicate's flow,
// over the predicate's own names (x and next(x)), or null when the
// predicate is not such an ODE (rate bounds and constant rates included:
// their discretisation is exact).
// With `flow` given, an abstracted predicate also yields its variable (as
// the predicate names it) and the exact coefficients a and b.
struct DravinHreltlLinearFlow {
  node_ptr var;
  mpq_t a, b;  // initialised by the caller
};
// With `strict`, the abstraction also says that over a step of positive
// length a value off the flow's fixed point moves strictly (towards it for
// a < 0, away from it for a > 0): a tighter over-approximation, whose
// searches for runs may take longer.
node_ptr dravin_flow_hreltl_abstract_der(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr predicate, node_ptr delta,
                                         DravinHreltlLinearFlow* flow = nullptr, bool strict = false);
