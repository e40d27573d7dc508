// The BDD transition relation: an opaque transition object with its table of
// operations. The object built by BddTrans_create is a pair of cluster
// lists: forward (scheduled to quantify current-state and input variables)
// and backward (next-state and input variables). Images of states come back
// over next-state (forward) or current-state (backward) variables; renaming
// between the two is the caller's.
#pragma once

#include <cstdio>

#include "tarvo/core/trans/trans.h"

// Declares a transition relation whose representation is hidden behind a void pointer, so other
// representations can be plugged in through BddTrans_generic_create. Callers use the functions at
// the end, which forward to the table stored in the object together with an image kind where one
// is needed. The BDD and cluster types are only forward-declared, which keeps their headers out of
// the code that includes this one.
struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct ClusterList_TAG* ClusterList_ptr;
typedef struct ClusterOptions_TAG* ClusterOptions_ptr;

// Image kinds of compute_image and compute_k_image.
enum {
  // An implementation must handle all four values, as the public image functions pass each of
  // them.
  TRANS_IMAGE_FORWARD_STATE = 0,
  TRANS_IMAGE_FORWARD_STATE_INPUT = 1,
  TRANS_IMAGE_BACKWARD_STATE = 2,
  TRANS_IMAGE_BACKWARD_STATE_INPUT = 3
};

// Must return an independent duplicate, because the original and the copy are each destroyed on
// their own.
typedef void* (*BddTransCopyFn)(const void* trans);
typedef void (*BddTransDestroyFn)(void* trans);
typedef bdd_handle (*BddTransComputeImageFn)(const void* trans, bdd_handle s, int kind);
typedef bdd_handle (*BddTransComputeKImageFn)(const void* trans, bdd_handle s, int k, int kind);
typedef bdd_handle (*BddTransGetMonolithicFn)(const void* trans);
typedef ClusterList_ptr (*BddTransGetClusterListFn)(const void* trans);
// Changes the first argument in place. The second arrives as a bare pointer, with no check that it
// has the same representation.
typedef void (*BddTransSyncProductFn)(void* trans, const void* other);
typedef void (*BddTransPrintShortInfoFn)(const void* trans, FILE* file);

typedef struct BddTrans_TAG* BddTrans_ptr;

// Deriving from GenericTrans_TAG lets the same pointer serve as a generic transition relation and
// keeps the kind tag next to the table.
struct BddTrans_TAG : GenericTrans_TAG {
  // Owned by this object and passed as first argument to every function in the table; nothing
  // outside those functions looks inside it.
  void* transition;
  BddTransCopyFn copy;
  BddTransDestroyFn destroy;
  BddTransComputeImageFn compute_image;
  BddTransComputeKImageFn compute_k_image;
  BddTransGetMonolithicFn get_monolithic_bdd;
  BddTransGetClusterListFn get_clusterlist;
  BddTransSyncProductFn synchronous_product;
  BddTransPrintShortInfoFn print_short_info;
};

// A plain cast without a type check: the argument must really be a BddTrans.
#define BDD_TRANS(x) ((BddTrans_ptr)(x))

BddTrans_ptr BddTrans_generic_create(TarvoEnv_ptr env, TransType trans_type, void* transition,
                                     BddTransCopyFn copy, BddTransDestroyFn destroy,
                                     BddTransComputeImageFn compute_image,
                                     BddTransComputeKImageFn compute_k_image,
                                     BddTransGetMonolithicFn get_monolithic_bdd,
                                     BddTransSyncProductFn synchronous_product,
                                     BddTransPrintShortInfoFn print_short_info,
                                     BddTransGetClusterListFn get_clusterlist);
// The given list is not consumed.
BddTrans_ptr BddTrans_create(DDMgr_ptr dd, const ClusterList_ptr clusters, bdd_handle state_vars_cube,
                             bdd_handle input_vars_cube, bdd_handle next_state_vars_cube,
                             TransType trans_type, const ClusterOptions_ptr cl_options);
// A deep copy, to be destroyed separately from the original.
BddTrans_ptr BddTrans_copy(const BddTrans_ptr self);
void BddTrans_destroy(BddTrans_ptr self);

// The suffix tells what remains: _state drops the inputs from the result, while _state_input keeps
// them.
bdd_handle BddTrans_get_forward_image_state(const BddTrans_ptr self, bdd_handle s);
bdd_handle BddTrans_get_forward_image_state_input(const BddTrans_ptr self, bdd_handle s);
bdd_handle BddTrans_get_backward_image_state(const BddTrans_ptr self, bdd_handle s);
bdd_handle BddTrans_get_backward_image_state_input(const BddTrans_ptr self, bdd_handle s);
bdd_handle BddTrans_get_k_forward_image_state(const BddTrans_ptr self, bdd_handle s, int k);
bdd_handle BddTrans_get_k_forward_image_state_input(const BddTrans_ptr self, bdd_handle s, int k);
bdd_handle BddTrans_get_k_backward_image_state(const BddTrans_ptr self, bdd_handle s, int k);
bdd_handle BddTrans_get_k_backward_image_state_input(const BddTrans_ptr self, bdd_handle s, int k);
bdd_handle BddTrans_get_monolithic_bdd(const BddTrans_ptr self);
// With a relation from BddTrans_create this is a fresh copy of the forward list, which the caller
// must destroy.
ClusterList_ptr BddTrans_get_clusterlist(const BddTrans_ptr self);
void BddTrans_apply_synchronous_product(BddTrans_ptr self, const BddTrans_ptr other);
void BddTrans_print_short_info(const BddTrans_ptr self, FILE* file);
