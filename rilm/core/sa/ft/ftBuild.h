// Fault trees of the standard shape from sets of fault configurations (an
// array of state BDDs, or a set of prime implicants): a top gate
// "Top_Level_Event" over one gate "fault_cfg_<k>" per configuration over the
// basic events of its active faults, named after the fault numbers and
// fault-mode names of the current task. Also the classification and lists
// of failure variables, and the preferred solver variables at a time step.
#pragma once

#include "rilm/core/sa/saFaultsDeps.h"

typedef struct FaultTree_TAG* FaultTree_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct Set_TAG* Set_t;
struct VeltrumTaskInfo;
struct Olist_TAG;
typedef struct Olist_TAG* Olist_ptr;

void ArrayOfStates2FaultTree(VeltrumTaskInfo* task, BddEnc_ptr enc, bdd_handle* states, int count, node_ptr vars,
                             FaultTree_ptr* result, node_ptr tle);
void PrimesSet2FaultTree(VeltrumTaskInfo* task, BddEnc_ptr enc, Set_t implicants, node_ptr vars,
                         FaultTree_ptr* result, node_ptr tle);

bool is_failure_var(TarvoEnv_ptr env, const char* name);
bool is_fault_var(TarvoEnv_ptr env, const char* name);
bool is_future_failure_var(TarvoEnv_ptr env, const char* name);
bool is_define_future_failure_var(TarvoEnv_ptr env, const char* name);

// Cons lists of identifiers accepted by the predicate.
node_ptr ComputeVariableListExpr(TarvoEnv_ptr env, node_ptr expr, SaFaultPredicate pred, node_ptr list);
node_ptr ComputeVariableListEnv(TarvoEnv_ptr env, SaFaultPredicate pred, node_ptr list);
int ComputeVariableListBdd(BddEnc_ptr enc, SaFaultPredicate pred, node_ptr* list, bdd_handle* selected,
                           bdd_handle* rest, bool cubes);
bdd_handle get_bdd_not_failed_from_cube(BddEnc_ptr enc, bdd_handle cube);
node_ptr fault_config_map_history(TarvoEnv_ptr env, node_ptr tree);

// New lists of CNF literals (as integers) and of SMT terms.
Olist_ptr get_preferred_variables_at_time(BeEnc_ptr be_enc, BddEnc_ptr bdd_enc, void* cnf, int k, bool bounded);
Olist_ptr trux_get_preferred_variables_at_time(BddEnc_ptr bdd_enc, void* trux_enc, int k);
