// Contract-based fault tree analysis: every contract gets a guarantee- and an
// assumption-failure port; each refinement obligation is restated over the
// failure-extended contracts and the safety layer computes, per obligation,
// the combinations of sub-contract failures under which the parent fails.
// The local dependencies of every component instance, keyed by qualified
// failure ports, are chained into one fault tree per top-level contract.
#pragma once

#include <cstdio>
#include <map>
#include <utility>

#include "zelk/core/utils/ZelkFailuresUtil.h"

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;
typedef struct ZelkOutputMgr_TAG* ZelkOutputMgr_ptr;
typedef struct RefinementChecker_TAG* RefinementChecker_ptr;
typedef struct CheckRefinementResult_TAG* CheckRefinementResult_ptr;
typedef struct NodeList_TAG* NodeList_ptr;

// Obligation cache: (contract of the component, local failure port qualified
// with the parent's path and the component type name) -> dependency formula.
// The contract is part of the key because the environment obligation of a
// sub-contract reads the assumption of the contract it refines: two contracts
// refined by one sub-contract have two different obligations for it.
typedef std::map<std::pair<node_ptr, node_ptr>, node_ptr> ZelkFtaCache;

CheckRefinementResult_ptr ZelkFTA_generate_fault_tree(ZelkSpec_ptr spec, const char* contract, int algorithm,
                                                      int bound, int ignored, const char* out_dir,
                                                      ZelkOutputMgr_ptr manager, FILE* mapping,
                                                      const char* fe_path, const char* xml_path);
int ZelkSpec_compute_fault_tree_int(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract,
                                    ZelkFtaResults* results, int n, int b, node_ptr path, ZelkFtaCache* cache,
                                    hash_ptr impl_map, const char* fe_path, RefinementChecker_ptr checker);
node_ptr ZelkSpec_fault_tree_analysis(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr obligation,
                                      int algorithm);
int zelk_compute_PO_count(ZelkSpec_ptr spec, ZelkComponent_ptr component, NodeList_ptr names, int count);
node_ptr guarantee_add_faults(TarvoEnv_ptr env, node_ptr formula, ZelkContract_ptr contract, bool leave_unchanged);
node_ptr assumption_add_faults(TarvoEnv_ptr env, node_ptr formula, ZelkContract_ptr contract);
