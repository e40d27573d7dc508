// Results of refinement checks: one verdict per proof obligation (the
// implementation obligation of a refined contract and one environment
// obligation per sub-contract), their merge into a summary, whether the
// whole specification has been checked, and XML-schema validation of
// result files.
#pragma once

#include "tarvo/core/utils/st.h"
#include "tarvo/core/utils/assoc.h"

// Declares a C-style interface in which a result store owns a map of single results and gives out
// plain pointers into it. Checkers record through CheckRefinementResult_add_value and read back by
// component, contract and optional sub-contract, while the summary has to be fed by separate
// calls. The create and destroy functions wrap init and deinit with allocation and release, so
// each object should be ended by the counterpart of what started it.
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef st_table* hash_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkContract_TAG* ZelkContract_ptr;

// Verdicts of single results.
enum {
  // Codes start at 1, so the 0 set by crr_single_result_init cannot be mistaken for a verdict.
  CRR_UNKNOWN = 1,
  CRR_BOUND_OK = 2,
  CRR_NOT_OK = 3,
  CRR_OK = 4,
  CRR_INCONSISTENT = 5,
};
// Proof types.
enum { CRR_IMPLEMENTATION = 1, CRR_ENVIRONMENT = 2 };

typedef struct CrrSingleResult_TAG CrrSingleResult;
typedef CrrSingleResult* CrrSingleResult_ptr;
struct CrrSingleResult_TAG {
  // Not owned. It doubles as the third part of the map key: the contract's own id for an
  // implementation result, the sub-contract's id for an environment result. Changing it after
  // storing does not move the entry to another key.
  node_ptr contractName;
  // Stays -1 when no trace belongs to the result; CheckRefinementResult_add_value sets it only for
  // CRR_NOT_OK with no_trace false.
  int trace_index;
  int proof_type;
  int value;
};

CrrSingleResult_ptr CrrSingleResult_create(void);
void crr_single_result_init(CrrSingleResult_ptr self);
void crr_single_result_deinit(CrrSingleResult_ptr self);
void CrrSingleResult_destroy(CrrSingleResult_ptr self);
node_ptr CrrSingleResult_get_contractName(const CrrSingleResult_ptr self);
void CrrSingleResult_set_contractName(CrrSingleResult_ptr self, node_ptr name);
int CrrSingleResult_get_proof_type(const CrrSingleResult_ptr self);
void CrrSingleResult_set_proof_type(CrrSingleResult_ptr self, int type);
int CrrSingleResult_get_value(const CrrSingleResult_ptr self);
void CrrSingleResult_set_value(CrrSingleResult_ptr self, int value);
int CrrSingleResult_get_trace_index(const CrrSingleResult_ptr self);
void CrrSingleResult_set_trace_index(CrrSingleResult_ptr self, int index);

typedef struct CheckRefinementResult_TAG* CheckRefinementResult_ptr;
struct CheckRefinementResult_TAG {
  ZelkSpec_ptr zelk;             // not owned
  hash_ptr contract2results;     // Triple(component, contract, third id) -> single result (owned)
  int res_flag;
  // Starts at -1 and is not a CRR_ verdict code, so never compare it with those constants; the
  // setter takes a verdict and translates it.
  int res_summary;
  ASSOC_FOREACH_FUN free_function;  // releases one entry of the map (key triple and single result)
};

CheckRefinementResult_ptr CheckRefinementResult_create(ZelkSpec_ptr spec);
void check_refinement_result_init(CheckRefinementResult_ptr self, ZelkSpec_ptr spec);
void check_refinement_result_deinit(CheckRefinementResult_ptr self);
void CheckRefinementResult_destroy(CheckRefinementResult_ptr self);
ZelkSpec_ptr CheckRefinementResult_get_zelk(const CheckRefinementResult_ptr self);
void CheckRefinementResult_set_zelk(CheckRefinementResult_ptr self, ZelkSpec_ptr spec);
hash_ptr CheckRefinementResult_get_contract2results(const CheckRefinementResult_ptr self);
void CheckRefinementResult_set_contract2results(CheckRefinementResult_ptr self, hash_ptr map);
TarvoEnv_ptr CheckRefinementResult_get_env(const CheckRefinementResult_ptr self);
void CheckRefinementResult_add_result(CheckRefinementResult_ptr self, node_ptr component, node_ptr contract,
                                      CrrSingleResult_ptr result);
// Returns null when nothing is stored for the obligation; a null sub-contract asks for the
// contract's own result.
CrrSingleResult_ptr CheckRefinementResult_get_single_result(const CheckRefinementResult_ptr self, node_ptr component,
                                                            node_ptr contract, node_ptr subcontract);
// The returned result belongs to the map, whether new or found, so callers must not destroy it. It
// stays usable until the map's entries are released.
CrrSingleResult_ptr CheckRefinementResult_add_value(CheckRefinementResult_ptr self, int verdict,
                                                    ZelkComponent_ptr component, ZelkContract_ptr contract,
                                                    ZelkContract_ptr subcontract, int proof_type, bool no_trace);
bool CheckRefinementResult_has_contract_been_checked(const CheckRefinementResult_ptr self,
                                                     ZelkComponent_ptr component, ZelkContract_ptr contract);
bool CheckRefinementResult_is_complete(const CheckRefinementResult_ptr self);
void CheckRefinementResult_set_res_summary(CheckRefinementResult_ptr self, int verdict);
int CheckRefinementResult_get_res_summary(const CheckRefinementResult_ptr self);
// Reports success simply by returning; failures print a message and leave through the error
// manager's exit.
void CheckRefinementResult_validate_xml(TarvoEnv_ptr env, const char* xml_path, const char* schema_path);
