// Linear ODEs in HRELTL predicates. A derivative predicate der(x) = a x + b
// (a, b rational constants, a != 0, x continuous) has the exact solution
// x(t) = (x0 + b/a) e^(a t) - b/a, which no linear constraint over a step
// states; its relational abstraction does, as an over-approximation: every
// step of the exact flow satisfies it.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

// The abstraction of one step of length `delta` of the predicate's flow,
// over the predicate's own names (x and next(x)), or null when the
// predicate is not such an ODE (rate bounds and constant rates included:
// their discretisation is exact).
node_ptr dravin_flow_hreltl_abstract_der(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr predicate, node_ptr delta);
