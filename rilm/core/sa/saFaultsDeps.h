// Fault dependencies of a top-level event: its minimal cut sets as one
// expression in disjunctive normal form over fault variables (FALSE: the
// event cannot happen; TRUE: it happens with no fault). Every engine runs
// the same loop: find a path on which the event happens that no known cut
// set explains, read the faults active in its last state, block that cut
// set, repeat, then keep the minimal sets.
//
// A fault literal is EQUAL(TRUE, f); a cut set is a conjunction of fault
// literals (TRUE when empty); a collection is a disjunction of cut sets. In
// eventual form every fault literal is wrapped in the F operator.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct NodeList_TAG* NodeList_ptr;
typedef struct Trace_TAG* Trace_ptr;
typedef struct ReqanProxy_TAG* ReqanProxy_ptr;

// Tells whether a printed identifier names a fault variable.
typedef bool (*SaFaultPredicate)(TarvoEnv_ptr env, const char* name);

node_ptr ComputeFaultsDeps_DBMC_BDD(TarvoEnv_ptr env, node_ptr event, int bound, SymbTable_ptr st,
                                    SaFaultPredicate pred, ReqanProxy_ptr proxy);
node_ptr ComputeFaultsDeps_DBDD(TarvoEnv_ptr env, node_ptr event, SymbTable_ptr st, SaFaultPredicate pred,
                                bool build_empty_fsm);
node_ptr compute_faults_deps_DBDD_int(TarvoEnv_ptr env, node_ptr event, SymbTable_ptr st, node_ptr known,
                                      SaFaultPredicate pred, bool build_empty_fsm);
// The same loop by SAT-based bounded model checking (simple-path encoding,
// bounds 0..k, all loopbacks): cut sets of paths up to the bound.
node_ptr ComputeFaultsDeps_DSBMC(TarvoEnv_ptr env, node_ptr event, int bound, SaFaultPredicate pred);
// The same loop by SMT-based bounded model checking (bounds 0..k, the
// loopback of the option bmc_loopback): models with integer and real
// variables. With the flag the property gets a scalar machine with no
// constraints (the event then carries the model).
node_ptr ComputeFaultsDeps_DBMC(TarvoEnv_ptr env, node_ptr event, int bound, SaFaultPredicate pred,
                                bool build_empty_fsm);
// Hybrid form: the minimal cut sets of an HRELTL problem (an Hreltl_ptr)
// whose formulas are the event, found by bounded model checking of its
// hybrid traces; each cut set found is added to the problem as an
// invariant forbidding it.
node_ptr ComputeFaultsDeps_HBMC(TarvoEnv_ptr env, void* hreltl_problem, SaFaultPredicate pred);

// Identifiers of the expression accepted by the predicate (every identifier
// without one), left to right, duplicates kept; appended to `list` (a new
// list when none is given).
NodeList_ptr get_failure_variables(TarvoEnv_ptr env, node_ptr expr, NodeList_ptr list, SaFaultPredicate pred);
node_ptr get_cutset(TarvoEnv_ptr env, Trace_ptr trace, SaFaultPredicate pred);
bdd_handle compute_minimal_cutsets(TarvoEnv_ptr env, node_ptr cut_sets, SaFaultPredicate pred);
node_ptr construct_dnf(TarvoEnv_ptr env, bdd_handle mcs);
node_ptr remove_false(TarvoEnv_ptr env, node_ptr expr);
node_ptr convert_cutsets(TarvoEnv_ptr env, node_ptr expr, bool strip);
