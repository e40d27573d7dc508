// Confirmation of a run found on a discretisation that reads linear flows
// der(x) = a x + b through their relational abstraction. The abstraction
// over-approximates the flow, so a lasso of the discretised module need not
// be a run of the problem. The check replays the lasso with the exact
// solution x(s) = (x0 + b/a) e^(a s) - b/a on its timed steps (same step
// lengths, same discrete values) and accepts it only when every predicate
// that reads such a variable keeps, at every point and over every open
// interval of the run, the truth value the lasso gave it, and when the loop
// closes exactly or repeats with flows that move on (a decay never reset):
// the r-th repetition then has x - c scaled by e^(a L r), and every
// predicate must keep its truth over all repetitions. A stretch over which
// one flow moves through traced values while nothing else a predicate
// reads moves may be re-timed: its step lengths become those at which the
// exact flow takes these values (logarithms, so that a level is reached at
// its irrational time), shown rounded. Where a predicate differs from the
// lasso, the discretised formula itself is read on the lasso with the
// exact truth of the predicates (future operators only): the run stands
// when the formula holds at its first state. Predicates the formula reads
// only outside temporal operators matter at the first state only. Values
// are exact exponential polynomials: equality is decided exactly, signs by
// guaranteed bounds; whatever is not settled refutes the run (no verdict
// is the answer then, never a wrong one).
#pragma once

#include <gmpxx.h>

#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct Trace_TAG* Trace_ptr;

struct HreltlRunCheck {
  // A predicate on derivatives read through the abstraction of its flow:
  // its atom, its variable and the flow's coefficients.
  struct Flow {
    node_ptr atom;
    node_ptr var;
    mpq_class a, b;
  };
  // A predicate on derivatives: its atom, the relation over derivatives
  // (timed steps) and the relation over free derivative values (discrete
  // steps).
  struct Der {
    node_ptr atom;
    node_ptr relation;
    node_ptr discrete;
  };
  std::vector<Flow> flows;
  std::vector<node_ptr> plain;  // relations without next values
  std::vector<node_ptr> next;   // relations with next values or inputs (read on discrete steps)
  std::vector<Der> ders;
  std::vector<std::pair<node_ptr, node_ptr>> der_values;  // (variable, free derivative value)
  std::vector<node_ptr> plain_atoms, next_atoms;  // the atoms of `plain` and `next` in the formula
  node_ptr delta = nullptr;
  node_ptr time_point = nullptr;
  // The discretised formula (null when unknown): a predicate whose atom it
  // reads only outside every temporal operator matters at the first state
  // only.
  node_ptr formula = nullptr;
};

// True when the lasso `trace` of the discretised module (symbols of `st`)
// is confirmed as a run of the problem; its values of the flows' variables
// are then replaced by the exact ones (rational where they are, rounded to
// six decimals where the exact solution makes them irrational; re-timed
// step lengths and the running time likewise). `rounded` tells whether
// some value was rounded.
bool HreltlRunCheck_confirm(const HreltlRunCheck& check, TarvoEnv_ptr env, SymbTable_ptr st, Trace_ptr trace,
                            bool* rounded);
