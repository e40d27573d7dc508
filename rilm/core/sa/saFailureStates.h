// Reports of minimal cut sets given as a BDD of failure states (one
// satisfying assignment of the fault variables per cut set): the numbered
// FMEA-style table with the order statistics, an example trace per cut set
// (by a new check or, when one passes through the set, a stored trace), and
// the assignments of each cut set for the ordering analysis.
#pragma once

#include <cstdio>

#include "rilm/core/sa/saReports.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
struct DdkNode;
typedef DdkNode* bdd_handle;

// Trace modes besides those of print_prime_implicants: a stored trace
// through the invariant, else a CTL check (4) or SAT bounded model
// checking (5); a stored trace ending in the failure state, else SMT
// bounded model checking (6).
enum { SA_TRACE_STORED_OR_CTL = 4, SA_TRACE_STORED_OR_BMC = 5, SA_TRACE_STORED_OR_SMT = 6 };

// 0, or 1 on an error (too many states, a property that cannot be added, a
// missing counterexample). `ordering_lists` (one slot per state, may be
// none) receives an fmea list for each state of order 2 or more.
int show_failure_states(TarvoEnv_ptr env, Prop_ptr prop, node_ptr spec, bdd_handle states, bdd_handle* vars,
                        int var_count, node_ptr failure_vars, const char* title, FILE* file, int mode, int bound,
                        int loopback, int first_trace, bool ordering, void** ordering_lists, const char* prefix,
                        SaOrderStats stats);
// The 1-based position of the first step of the trace whose state lies
// inside `set` (a copy of its BDD in `state`), or -1.
int find_bdd_mcs(BddEnc_ptr enc, Trace_ptr trace, bdd_handle set, bdd_handle* state);
// The conjunction of (v = its value in the last step) over the variables.
void find_bdd_mcs_trux(BddEnc_ptr enc, Trace_ptr trace, node_ptr vars, bdd_handle* result);
