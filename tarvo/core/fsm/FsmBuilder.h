// The machine builder: turns a flattened model into the expression-level
// machine, its boolean form and the BDD machine (one cluster per distinct
// conjunct of the transition expression). It caches the machines it built,
// keyed by what determines them, and hands out copies the caller owns.
#pragma once

#include "tarvo/core/utils/EnvObject.h"

struct node;
typedef struct node* node_ptr;
struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct FlatHierarchy_TAG* FlatHierarchy_ptr;
typedef struct Set_TAG* Set_t;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct SymbLayer_TAG* SymbLayer_ptr;
typedef struct SexpFsm_TAG* SexpFsm_ptr;
typedef struct BoolSexpFsm_TAG* BoolSexpFsm_ptr;
typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct ClusterList_TAG* ClusterList_ptr;
typedef int TransType;

typedef struct FsmBuilder_TAG* FsmBuilder_ptr;

FsmBuilder_ptr FsmBuilder_create(TarvoEnv_ptr env);
void FsmBuilder_destroy(FsmBuilder_ptr self);

SexpFsm_ptr FsmBuilder_create_scalar_sexp_fsm(FsmBuilder_ptr self, FlatHierarchy_ptr hierarchy, Set_t vars);
BoolSexpFsm_ptr FsmBuilder_create_boolean_sexp_fsm(FsmBuilder_ptr self, FlatHierarchy_ptr hierarchy, Set_t vars,
                                                   BddEnc_ptr enc, SymbLayer_ptr det_layer);
BddFsm_ptr FsmBuilder_create_bdd_fsm(FsmBuilder_ptr self, BddEnc_ptr enc, SexpFsm_ptr sexp_fsm,
                                     TransType trans_type);
BddFsm_ptr FsmBuilder_create_bdd_fsm_of_vars(FsmBuilder_ptr self, SexpFsm_ptr sexp_fsm, TransType trans_type,
                                             BddEnc_ptr enc, bdd_handle state_vars_cube,
                                             bdd_handle input_vars_cube, bdd_handle next_state_vars_cube);
ClusterList_ptr FsmBuilder_clusterize_expr(FsmBuilder_ptr self, BddEnc_ptr enc, node_ptr expr);
