// A transition relation held as a list of clusters whose conjunction is the
// whole relation. Images conjoin the clusters one after the other with the
// set and quantify every variable as soon as no later cluster mentions it
// (early quantification along the schedule). Regroupings (monolithic, size
// threshold, affinity pairing, IWLS95 ordering) return new lists and leave
// their argument unchanged. The list owns its clusters.
#pragma once

#include <cstdio>

#include "tarvo/core/trans/bdd/Cluster.h"

typedef struct ClusterList_TAG* ClusterList_ptr;
// An iterator is a cell of the cluster list; the end iterator is null.
typedef struct node* ClusterListIterator_ptr;

ClusterList_ptr ClusterList_create(DDMgr_ptr dd);
void ClusterList_destroy(ClusterList_ptr self);
ClusterList_ptr ClusterList_copy(const ClusterList_ptr self);
int ClusterList_length(const ClusterList_ptr self);
void ClusterList_append_cluster(ClusterList_ptr self, Cluster_ptr cluster);
void ClusterList_prepend_cluster(ClusterList_ptr self, Cluster_ptr cluster);
void ClusterList_reverse(ClusterList_ptr self);
ClusterListIterator_ptr ClusterList_begin(const ClusterList_ptr self);
Cluster_ptr ClusterList_get_cluster(const ClusterList_ptr self, const ClusterListIterator_ptr iter);
// Replaces the element; the old cluster is not destroyed.
void ClusterList_set_cluster(ClusterList_ptr self, const ClusterListIterator_ptr iter, Cluster_ptr cluster);
ClusterListIterator_ptr ClusterListIterator_next(const ClusterListIterator_ptr self);
bool ClusterListIterator_is_end(const ClusterListIterator_ptr self);
DDMgr_ptr ClusterList_get_dd_manager(const ClusterList_ptr self);
// Unlinks (does not destroy) every cluster equal to the given one.
int ClusterList_remove_cluster(ClusterList_ptr self, Cluster_ptr cluster);

ClusterList_ptr ClusterList_apply_monolithic(const ClusterList_ptr self);
ClusterList_ptr ClusterList_apply_threshold(const ClusterList_ptr self, const ClusterOptions_ptr cl_options);
ClusterList_ptr ClusterList_apply_iwls95_partition(const ClusterList_ptr self, bdd_handle state_vars_cube,
                                                   bdd_handle input_vars_cube, bdd_handle next_state_vars_cube,
                                                   const ClusterOptions_ptr cl_options);
void ClusterList_build_schedule(ClusterList_ptr self, bdd_handle state_vars_cube, bdd_handle input_vars_cube);

bdd_handle ClusterList_get_image_state(const ClusterList_ptr self, bdd_handle s);
bdd_handle ClusterList_get_image_state_input(const ClusterList_ptr self, bdd_handle s);
bdd_handle ClusterList_get_k_image_state(const ClusterList_ptr self, bdd_handle s, int k);
bdd_handle ClusterList_get_k_image_state_input(const ClusterList_ptr self, bdd_handle s, int k);
bdd_handle ClusterList_get_monolithic_bdd(const ClusterList_ptr self);
bdd_handle ClusterList_get_clusters_cube(const ClusterList_ptr self);
void ClusterList_apply_synchronous_product(ClusterList_ptr self, const ClusterList_ptr other);

void ClusterList_print_short_info(const ClusterList_ptr self, FILE* file);
bool ClusterList_check_equality(const ClusterList_ptr self, const ClusterList_ptr other);
bool ClusterList_check_schedule(const ClusterList_ptr self);
