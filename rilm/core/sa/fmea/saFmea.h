// FMEA check formulas and the event-ordering analysis.
//
// A check formula says that the failure condition never holds together with
// one assignment of the failure variables (CTL, LTL or plain text); its
// counterexample is the example trace of an FMEA row. The ordering analysis
// finds, for each minimal cut set of a fault tree, the orders in which its
// faults can occur for the top event to happen, through monitor variables
// in a layer of their own, and turns them into a dynamic fault tree with
// PAND gates.
#pragma once

#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct Set_TAG* Set_t;
typedef struct FaultTree_TAG* FaultTree_ptr;
struct DdkNode;
typedef DdkNode* bdd_handle;
struct VeltrumTaskInfo;

// Size of the check-formula buffers; expressions are cut before it.
#define SA_FMEA_TEXT_SIZE 100000
#define SA_FMEA_EXPR_LIMIT 99950

// The text arguments are buffers of SA_FMEA_TEXT_SIZE characters; text
// that does not fit is cut at the end of the buffer.
void Minterm2String(BddEnc_ptr enc, bdd_handle state, node_ptr vars, char* text);
void bdd2string(BddEnc_ptr enc, bdd_handle state, node_ptr vars, char* text, bool all);
void GenerateFmeaString(BddEnc_ptr enc, node_ptr condition, bdd_handle state, node_ptr vars, char* text);
void GenerateFmeaStringBmc(BddEnc_ptr enc, node_ptr condition, bdd_handle state, node_ptr vars, char* text);
void GenerateFmeaStringProp(BddEnc_ptr enc, node_ptr condition, bdd_handle state, node_ptr vars, char* text);
void GenerateNmFmeaString(BddEnc_ptr enc, node_ptr condition, node_ptr implicant, node_ptr vars, char* text, bool ltl);

/* ------------------------------------------------------- ordering analysis */

struct OrderVarRecord {
  node_ptr order_var;
  node_ptr order_aux_var;
  node_ptr comparison_aux_var;
  char first_name[1024];
  char first_value[1024];
  char second_name[1024];
  char second_value[1024];
};

void OrderPackage_Init();
void OrderPackage_Quit();
// The records and consistency-aux variables of the running analysis (none
// outside it).
std::vector<OrderVarRecord*>* OrderPackage_records();
std::vector<node_ptr>* OrderPackage_consistency_vars();

bool is_order_var(TarvoEnv_ptr env, const char* name);
bool is_comparison_var(TarvoEnv_ptr env, const char* name);
bool is_auxiliary_var(TarvoEnv_ptr env, const char* name);
bool is_failure_or_order_not_aux_var(TarvoEnv_ptr env, const char* name);
bool is_order_or_comp_var(TarvoEnv_ptr env, const char* name);
void get_order_var_constituents(TarvoEnv_ptr env, const char* order_var, char* first_name, char* first_value,
                                char* second_name, char* second_value);
int ConvertBddCmp(TarvoEnv_ptr env, bdd_handle S, void* unused, bdd_handle cmp_cube, bdd_handle* consistent,
                  bdd_handle* inconsistent);
// `fault_lists[i]` is an fmea list of SaAssignment records (or none);
// `tree`'s children are the cut-set gates; results[i] receives each cut
// set's (dynamic) tree.
int compute_orderings(TarvoEnv_ptr env, BddFsm_ptr fsm, node_ptr tle, void** fault_lists, int count,
                      FaultTree_ptr tree, FaultTree_ptr* results, int* configurations, int* pands);
FaultTree_ptr PrimesSet2DynamicFT(VeltrumTaskInfo* task, Set_t implicants, void* fault_list, FaultTree_ptr gate,
                                  int* configurations, int* pands);
void create_leaf(VeltrumTaskInfo* task, char* name, char* desc, const char* fault);
