// Parameter regions from a counterexample of a parametric obligation: which
// of the configurations still open the trace is a violation for.
//
// Trace-check mode (a future-time violation condition over discrete time, a
// trace with a loopback, a component whose behaviour reads no parameter):
// every configuration's values are put into the violation condition and the
// resulting formula is checked on the trace; each configuration for which it
// holds is taken, so one trace can settle several configurations.
// First-state mode (otherwise): the caller matches the parameter values the
// trace fixes in its first state.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

struct node;
typedef struct node* node_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;

// Whether the trace-check mode applies to the violation condition `f` of
// the component and to the trace.
bool ZelkGetParamRegion_uses_trace_check(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr f,
                                         Trace_ptr trace);

// Trace-check mode: `assignments` holds, per configuration, its (name,
// value) pairs; the indexes of those whose values make `f` hold on the trace
// are appended to `taken`. 0 on success; 1 when a check failed (an error
// of the trace check; `taken` may be partly filled); 2 when the trace's
// language is not that of the refinement problem (nothing is checked). The output stream is
// detached during the checks and attached again on both paths.
int ZelkGetParamRegion_find_region(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                   const std::vector<std::vector<std::pair<node_ptr, node_ptr>>>& assignments,
                                   Trace_ptr trace, node_ptr f, std::vector<size_t>* taken);
