// Parameter regions from a counterexample of a parametric obligation: which
// of the parameter assignments still open the trace is a violation for.
//
// Trace-check mode (a future-time violation condition over discrete time, a
// trace with a loopback, a component whose behaviour reads no parameter):
// every assignment's values are put into the violation condition and the
// resulting formula is checked on the trace; each assignment for which it
// holds is taken, so one trace can settle several assignments.
// First-state mode (otherwise): the parameter values the trace fixes in its
// first state (its frozen variables) are matched against the assignments,
// and the first one that agrees is taken; when none agrees, the empty list
// (every assignment) is taken.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct Trace_TAG* Trace_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;

// `assignments` is a set of assignment lists (CONS lists of EQDEF(name,
// value), shared nodes); the lists the trace `trace` violates the condition
// `f` for are added to `*found` (the caller's set, extended in place).
// 0 on success; 1 when an error was caught in trace-check mode (`*found`
// may be partly filled). With `trace_check` false only the first-state mode
// is used (a caller whose condition reads parameters no assignment values).
// The output stream is detached during the trace checks and attached again
// on both paths.
int ZelkGetParamRegion_find_region(ZelkSpec_ptr spec, ZelkComponent_ptr component, Set_t assignments,
                                   Trace_ptr trace, node_ptr f, Set_t* found, bool trace_check = true);
