// Two-level fault trees from minimal cut sets given as lists of fault
// literals: one gate per cut set over one basic event per fault (named after
// the fault's number in the current task), faults of a common cause under a
// gate naming it, latent faults with their latent probability; and the
// canonical orders of literals and cut sets.
#pragma once

#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct FaultTree_TAG* FaultTree_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;
typedef struct StreamMgr_TAG* StreamMgr_ptr;
struct VeltrumTaskInfo;
typedef struct SaParamProbMgr_TAG* SaParamProbMgr_ptr;

typedef std::vector<node_ptr> SaCutSet;
typedef std::vector<SaCutSet> SaCutSetList;

// The user record of the two orderings.
struct SaCutCmpData {
  TarvoEnv_ptr env;
  VeltrumTaskInfo* task;
};

int cut_cmp(node_ptr a, node_ptr b, const SaCutCmpData* user);
int cutset_cmp(const SaCutSet& a, const SaCutSet& b, const SaCutCmpData* user);
// Sorts each cut set with cut_cmp, then the list with cutset_cmp.
void sa_sort_cutsets(SaCutSetList& cut_sets, const SaCutCmpData* user);

FaultTree_ptr cutsets_to_fault_tree(TarvoEnv_ptr env, VeltrumTaskInfo* task, const SaCutSetList& cut_sets,
                                    node_ptr spec, SaParamProbMgr_ptr bounds);
void generate_fault_tree(TarvoEnv_ptr env, OptsHandler_ptr opts, VeltrumTaskInfo* task, const SaCutSetList& cut_sets,
                         node_ptr spec, bool probabilities, SaParamProbMgr_ptr bounds, bool order,
                         StreamMgr_ptr streams, FaultTree_ptr* out);

// The bound manager's basic probability of a fault variable and its lower
// bound (layered enumeration).
double sa_param_prob_mgr_basic_probability(SaParamProbMgr_ptr mgr, node_ptr var);
double sa_param_prob_mgr_lower_bound(SaParamProbMgr_ptr mgr);
