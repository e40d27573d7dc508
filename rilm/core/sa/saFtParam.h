// Minimal cut sets and fault trees by parameter synthesis (plain and
// layered enumeration with probability bounds).
//
// In the layered form the parameter-synthesis engine reports every minimal
// cut set through the region callback and every finished cardinality
// through the layer callback: cut sets are printed as they arrive, the
// bounds of the top event's probability are printed every 100 cut sets and
// at the end of every layer (lower bound: the found cut sets; upper bound:
// plus every configuration of the next cardinalities not yet covered).
#pragma once

#include <gmp.h>

#include <cstdio>
#include <vector>

#include "rilm/core/sa/saReports.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct OStream_TAG* OStream_ptr;
typedef struct FaultTree_TAG* FaultTree_ptr;
typedef struct SaParamProbMgr_TAG* SaParamProbMgr_ptr;
struct DdkNode;
typedef DdkNode* add_handle;
struct st_table;
typedef st_table* hash_ptr;
struct VeltrumTaskInfo;
typedef struct SymbLayer_TAG* SymbLayer_ptr;


struct SaParamCallbackData {
  TarvoEnv_ptr env;
  VeltrumTaskInfo* task;
  node_ptr faults;       // cons list of fault variables
  hash_ptr param_map;    // parameter -> fault expression
  int count;             // cut sets printed so far
  Prop_ptr prop;
  node_ptr spec;
  bool traces;
  bool fault_tree;
  bool intermediate;
  bool order;
  bool probabilities;
  bool top_only;
  bool symbolic;
  bool smt;
  const char* prefix;
  OStream_ptr stream;
  int* stats;            // SA_MAX_ORDER + 1 counters
  std::vector<std::vector<node_ptr>>* cut_sets;
  int since_bounds;
  std::vector<unsigned>* per_cardinality;
  bool layer_seen;
  int depth;
  SaParamProbMgr_ptr bounds;
};

// A bound manager over the fault variables (then the latent parameters),
// each with its basic probability, in list order.
SaParamProbMgr_ptr prob_mgr_create(TarvoEnv_ptr env, const std::vector<node_ptr>& vars,
                                   const std::vector<double>& probabilities);
void prob_mgr_destroy(SaParamProbMgr_ptr mgr);
// Exact probability of an ADD of the manager (owned by the manager).
mpq_ptr prob_mgr_get_probability(SaParamProbMgr_ptr mgr, add_handle f);
add_handle prob_mgr_node_to_add(SaParamProbMgr_ptr mgr, node_ptr expr);
void prob_mgr_print_cur_bounds(SaParamProbMgr_ptr mgr, OStream_ptr stream);
// Records `latent` (a variable of the manager) as the latent parameter of
// `fault`: the fault already present, undetected, from the start.
void prob_mgr_set_latent(SaParamProbMgr_ptr mgr, node_ptr fault, node_ptr latent);
// The symbol-table layer holding the latent parameters (kept, not owned).
void prob_mgr_set_latent_layer(SaParamProbMgr_ptr mgr, SymbLayer_ptr layer);
SymbLayer_ptr prob_mgr_get_latent_layer(SaParamProbMgr_ptr mgr);
// Adds a cut set (a conjunction of variables) to the found configurations.
// With latent parameters, every variant in which some of its latent-capable
// faults are replaced by their latent parameters is added too: to the found
// configurations, or to the latent ones when the variant is made of latent
// parameters only.
void prob_mgr_add_cut_set(SaParamProbMgr_ptr mgr, const std::vector<node_ptr>& cut_set);
void prob_mgr_update_lower_bound(SaParamProbMgr_ptr mgr);
double sa_param_prob_mgr_lower_bound(SaParamProbMgr_ptr mgr);
double sa_param_prob_mgr_upper_bound(SaParamProbMgr_ptr mgr);

// `literals`: parameter literals (a parameter, possibly under NOT, or a
// constant). True to continue.
bool param_region_callback(const std::vector<node_ptr>& literals, SaParamCallbackData* data);
bool param_layer_callback(int layer, SaParamCallbackData* data);
// The layers of an enumeration whose engine never reported one: every
// cardinality up to the largest cut set seen.
void report_layers_after_enumeration(SaParamCallbackData* data);

// False on success, true when no region was computed.
bool ComputeFaultTreeParam(TarvoEnv_ptr env, Prop_ptr prop, node_ptr faults, bool fault_tree, bool order, bool trace,
                           bool probabilities, bool top_only, bool symbolic, int limit, FILE* file, const char* prefix,
                           bool smt, bool layered, bool layered2, bool depth, bool intermediate, FaultTree_ptr* tree);
