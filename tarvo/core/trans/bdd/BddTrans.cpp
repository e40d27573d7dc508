// BDD transition relations over a forward and a backward cluster list.
#include "tarvo/core/trans/bdd/BddTrans.h"

#include "tarvo/core/dd/dd.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Implements a transition relation as an opaque pointer plus a table of functions, and supplies
// one such implementation built on this pair of cluster lists. BddTrans_create partitions the
// given clusters, schedules each list for its direction and hands the pair with its functions to
// BddTrans_generic_create. The public image calls then only pick a kind constant and go through
// the table, and the kind selects the list and the quantification. Copying and destroying run
// through the object hooks, which call the table's own copy and destroy for the pair.
struct BddTransClusterLists {
  ClusterList_ptr forward;
  ClusterList_ptr backward;
};

// Copies both lists, so the two pairs can be changed and destroyed independently.
void* bdd_trans_clusterlist_copy(const void* t) {
  auto* self = (const BddTransClusterLists*)t;
  auto* copy = ALLOC(BddTransClusterLists, 1);
  copy->forward = ClusterList_copy(self->forward);
  copy->backward = ClusterList_copy(self->backward);
  return copy;
}

void bdd_trans_clusterlist_destroy(void* t) {
  auto* self = (BddTransClusterLists*)t;
  ClusterList_destroy(self->forward);
  ClusterList_destroy(self->backward);
  FREE(self);
}

// Ends the program's normal flow for an unknown image kind. The pair stores no environment, so the
// error manager is reached through the DD manager of a cluster list. Being noreturn, it also lets
// the switches below end without a return value.
[[noreturn]] void impossible_kind(const ClusterList_ptr l) {
  ErrorMgr_internal_error(ErrorMgr_of(DDMgr_get_environment(ClusterList_get_dd_manager(l))),
                          "impossible code in bdd_trans_clusterlist_compute_image");
}

// The kind picks two things at once: the list (forward or backward) and whether inputs are
// quantified away with the state variables or kept in the result.
bdd_handle bdd_trans_clusterlist_compute_image(const void* t, bdd_handle s, int kind) {
  auto* self = (const BddTransClusterLists*)t;
  switch (kind) {
    case TRANS_IMAGE_FORWARD_STATE: return ClusterList_get_image_state(self->forward, s);
    case TRANS_IMAGE_FORWARD_STATE_INPUT: return ClusterList_get_image_state_input(self->forward, s);
    case TRANS_IMAGE_BACKWARD_STATE: return ClusterList_get_image_state(self->backward, s);
    case TRANS_IMAGE_BACKWARD_STATE_INPUT: return ClusterList_get_image_state_input(self->backward, s);
    default: impossible_kind(self->forward);
  }
}

// Same choice of list and quantification as the plain image, with k passed on to the cluster list.
bdd_handle bdd_trans_clusterlist_compute_k_image(const void* t, bdd_handle s, int k, int kind) {
  auto* self = (const BddTransClusterLists*)t;
  switch (kind) {
    case TRANS_IMAGE_FORWARD_STATE: return ClusterList_get_k_image_state(self->forward, s, k);
    case TRANS_IMAGE_FORWARD_STATE_INPUT: return ClusterList_get_k_image_state_input(self->forward, s, k);
    case TRANS_IMAGE_BACKWARD_STATE: return ClusterList_get_k_image_state(self->backward, s, k);
    case TRANS_IMAGE_BACKWARD_STATE_INPUT: return ClusterList_get_k_image_state_input(self->backward, s, k);
    default: impossible_kind(self->forward);
  }
}

// The forward list alone is enough: both lists stand for the same relation and differ in partition
// and schedule.
bdd_handle bdd_trans_clusterlist_get_monolithic_bdd(const void* t) {
  return ClusterList_get_monolithic_bdd(((const BddTransClusterLists*)t)->forward);
}

// Returns a copy of the forward list, so the caller owns it and cannot disturb the schedule held
// here.
ClusterList_ptr bdd_trans_clusterlist_get_clusterlist(const void* t) {
  return ClusterList_copy(((const BddTransClusterLists*)t)->forward);
}

// Both directions must take in the other relation; updating just one would make forward and
// backward images describe different machines. The other side must also be a pair of this type,
// since the cast is unchecked.
void bdd_trans_clusterlist_synchronous_product(void* t, const void* o) {
  auto* self = (BddTransClusterLists*)t;
  auto* other = (const BddTransClusterLists*)o;
  ClusterList_apply_synchronous_product(self->forward, other->forward);
  ClusterList_apply_synchronous_product(self->backward, other->backward);
}

void bdd_trans_clusterlist_print_short_info(const void* t, FILE* file) {
  auto* self = (const BddTransClusterLists*)t;
  fprintf(file, "Forward Partitioning Schedule BDD cluster size (#nodes):\n");
  ClusterList_print_short_info(self->forward, file);
  fprintf(file, "Backward Partitioning Schedule BDD cluster size (#nodes):\n");
  ClusterList_print_short_info(self->backward, file);
}

void bdd_trans_finalize(Object_ptr object, void*) {
  BddTrans_ptr self = BDD_TRANS(object);
  generic_trans_deinit(GENERIC_TRANS(self));
  // The destroy function is read from the object itself, so this has to come before the object's
  // memory is freed.
  self->destroy(self->transition);
  FREE(self);
}

Object_ptr bdd_trans_copy(const Object_ptr object) {
  BddTrans_ptr self = BDD_TRANS(object);
  BddTrans_ptr copy = ALLOC(BddTrans_TAG, 1);
  generic_trans_copy_aux(GENERIC_TRANS(self), GENERIC_TRANS(copy));
  // The implementation's own copy function duplicates the opaque part; sharing the pointer would
  // have both objects destroy it. The function pointers below can be shared, as they own nothing.
  copy->transition = self->copy(self->transition);
  copy->copy = self->copy;
  copy->destroy = self->destroy;
  copy->compute_image = self->compute_image;
  copy->compute_k_image = self->compute_k_image;
  copy->get_monolithic_bdd = self->get_monolithic_bdd;
  copy->get_clusterlist = self->get_clusterlist;
  copy->synchronous_product = self->synchronous_product;
  copy->print_short_info = self->print_short_info;
  return OBJECT(copy);
}

}  // namespace

// Takes ownership of transition, which is later released through destroy. Note that
// get_clusterlist is the last parameter, though it stands before synchronous_product in the
// struct.
BddTrans_ptr BddTrans_generic_create(TarvoEnv_ptr env, TransType trans_type, void* transition,
                                     BddTransCopyFn copy, BddTransDestroyFn destroy,
                                     BddTransComputeImageFn compute_image,
                                     BddTransComputeKImageFn compute_k_image,
                                     BddTransGetMonolithicFn get_monolithic_bdd,
                                     BddTransSyncProductFn synchronous_product,
                                     BddTransPrintShortInfoFn print_short_info,
                                     BddTransGetClusterListFn get_clusterlist) {
  BddTrans_ptr self = ALLOC(BddTrans_TAG, 1);
  generic_trans_init(GENERIC_TRANS(self), env, trans_type);
  self->transition = transition;
  self->copy = copy;
  self->destroy = destroy;
  self->compute_image = compute_image;
  self->compute_k_image = compute_k_image;
  self->get_monolithic_bdd = get_monolithic_bdd;
  self->get_clusterlist = get_clusterlist;
  self->synchronous_product = synchronous_product;
  self->print_short_info = print_short_info;
  // Must follow generic_trans_init, which installs the base hooks; those know nothing of
  // transition and would neither free nor copy it.
  OBJECT(self)->finalize = bdd_trans_finalize;
  OBJECT(self)->copy = bdd_trans_copy;
  return self;
}

// Here s, in and nx are the cubes of current-state, input and next-state variables.
BddTrans_ptr BddTrans_create(DDMgr_ptr dd, const ClusterList_ptr clusters, bdd_handle s, bdd_handle in,
                             bdd_handle nx, TransType trans_type, const ClusterOptions_ptr o) {
  auto* lists = ALLOC(BddTransClusterLists, 1);
  switch (trans_type) {
    case TRANS_TYPE_THRESHOLD:
      lists->forward = ClusterList_apply_threshold(clusters, o);
      // Threshold clustering takes no variable cubes, so one partition serves both directions. A
      // separate copy is still needed because the two lists are scheduled differently below.
      lists->backward = ClusterList_copy(lists->forward);
      break;
    case TRANS_TYPE_IWLS95:
      lists->forward = ClusterList_apply_iwls95_partition(clusters, s, in, nx, o);
      // The IWLS95 ordering depends on which variables are quantified, so the backward list is
      // partitioned afresh with the state and next-state cubes exchanged.
      lists->backward = ClusterList_apply_iwls95_partition(clusters, nx, in, s, o);
      break;
    case TRANS_TYPE_MONOLITHIC:
      lists->forward = ClusterList_apply_monolithic(clusters);
      lists->backward = ClusterList_copy(lists->forward);
      break;
    default:
      // An unknown partition method is a fault of the caller: the program
      // stops, naming this function.
      Utils_unreachable_code("tarvo/core/trans/bdd/BddTrans", 247, "BddTrans_create");
  }
  // Scheduling comes after partitioning, since it works on the final clusters. Forward images
  // quantify current-state and input variables, backward images next-state and input variables.
  ClusterList_build_schedule(lists->forward, s, in);
  ClusterList_build_schedule(lists->backward, nx, in);
  return BddTrans_generic_create(DDMgr_get_environment(dd), trans_type, lists, bdd_trans_clusterlist_copy,
                                 bdd_trans_clusterlist_destroy, bdd_trans_clusterlist_compute_image,
                                 bdd_trans_clusterlist_compute_k_image,
                                 bdd_trans_clusterlist_get_monolithic_bdd,
                                 bdd_trans_clusterlist_synchronous_product,
                                 bdd_trans_clusterlist_print_short_info, bdd_trans_clusterlist_get_clusterlist);
}

// Dispatches through the object's copy hook, so the transition is duplicated by whichever
// implementation created it.
BddTrans_ptr BddTrans_copy(const BddTrans_ptr self) { return BDD_TRANS(Object_copy(OBJECT(self))); }
void BddTrans_destroy(BddTrans_ptr self) { Object_destroy(OBJECT(self), nullptr); }

bdd_handle BddTrans_get_forward_image_state(const BddTrans_ptr self, bdd_handle s) {
  return self->compute_image(self->transition, s, TRANS_IMAGE_FORWARD_STATE);
}
bdd_handle BddTrans_get_forward_image_state_input(const BddTrans_ptr self, bdd_handle s) {
  return self->compute_image(self->transition, s, TRANS_IMAGE_FORWARD_STATE_INPUT);
}
bdd_handle BddTrans_get_backward_image_state(const BddTrans_ptr self, bdd_handle s) {
  return self->compute_image(self->transition, s, TRANS_IMAGE_BACKWARD_STATE);
}
bdd_handle BddTrans_get_backward_image_state_input(const BddTrans_ptr self, bdd_handle s) {
  return self->compute_image(self->transition, s, TRANS_IMAGE_BACKWARD_STATE_INPUT);
}
// The k variants use the same four kind constants as the plain images but go through
// compute_k_image.
bdd_handle BddTrans_get_k_forward_image_state(const BddTrans_ptr self, bdd_handle s, int k) {
  return self->compute_k_image(self->transition, s, k, TRANS_IMAGE_FORWARD_STATE);
}
bdd_handle BddTrans_get_k_forward_image_state_input(const BddTrans_ptr self, bdd_handle s, int k) {
  return self->compute_k_image(self->transition, s, k, TRANS_IMAGE_FORWARD_STATE_INPUT);
}
bdd_handle BddTrans_get_k_backward_image_state(const BddTrans_ptr self, bdd_handle s, int k) {
  return self->compute_k_image(self->transition, s, k, TRANS_IMAGE_BACKWARD_STATE);
}
bdd_handle BddTrans_get_k_backward_image_state_input(const BddTrans_ptr self, bdd_handle s, int k) {
  return self->compute_k_image(self->transition, s, k, TRANS_IMAGE_BACKWARD_STATE_INPUT);
}
bdd_handle BddTrans_get_monolithic_bdd(const BddTrans_ptr self) {
  return self->get_monolithic_bdd(self->transition);
}
ClusterList_ptr BddTrans_get_clusterlist(const BddTrans_ptr self) { return self->get_clusterlist(self->transition); }
// The other relation's opaque pointer is given to this one's function, so both must come from the
// same implementation. Only self is changed.
void BddTrans_apply_synchronous_product(BddTrans_ptr self, const BddTrans_ptr other) {
  self->synchronous_product(self->transition, other->transition);
}
void BddTrans_print_short_info(const BddTrans_ptr self, FILE* file) {
  self->print_short_info(self->transition, file);
}
