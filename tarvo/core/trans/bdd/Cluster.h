// One cluster of a partitioned BDD transition relation: its part of the
// relation and the two cubes of variables quantified right after it in an
// image (state image: state and input variables; state-input image: state
// variables only). A cluster owns one reference to each of its three BDDs.
// The object's finalize takes the manager as its argument.
// ClusterIwls95 adds the ordering score of the IWLS95 heuristic; the options
// record carries the clustering options read from the options handler.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/Object.h"

struct DdkNode;
typedef DdkNode* bdd_handle;
typedef struct DDMgr_TAG* DDMgr_ptr;
typedef struct OptsHandler_TAG* OptsHandler_ptr;

typedef struct Cluster_TAG* Cluster_ptr;
typedef struct ClusterIwls95_TAG* ClusterIwls95_ptr;
typedef struct ClusterOptions_TAG* ClusterOptions_ptr;

struct Cluster_TAG {
  Object_TAG __parent__;
  bdd_handle trans;
  bdd_handle quantification_state_input;
  bdd_handle quantification_state;
};

struct ClusterIwls95_TAG {
  Cluster_TAG __parent__;
  double benefit;
};

struct ClusterOptions_TAG {
  int threshold;
  bool affinity;
  bool iwls95_preorder;
  bool append_clusters;
  int cluster_size;
  int w1, w2, w3, w4;
};

#define CLUSTER(x) ((Cluster_ptr)(x))
#define CLUSTER_IWLS95(x) ((ClusterIwls95_ptr)(x))

Cluster_ptr Cluster_create(DDMgr_ptr dd);
// The cluster keeps no manager: its BDDs are released to the one given.
void Cluster_destroy(Cluster_ptr self, DDMgr_ptr dd);
bool Cluster_is_equal(const Cluster_ptr self, const Cluster_ptr other);
// Referenced copies of the fields (null when empty).
bdd_handle Cluster_get_trans(const Cluster_ptr self);
bdd_handle Cluster_get_quantification_state_input(const Cluster_ptr self);
bdd_handle Cluster_get_quantification_state(const Cluster_ptr self);
void Cluster_set_trans(Cluster_ptr self, DDMgr_ptr dd, bdd_handle current);
void Cluster_set_quantification_state_input(Cluster_ptr self, DDMgr_ptr dd, bdd_handle new_val);
void Cluster_set_quantification_state(Cluster_ptr self, DDMgr_ptr dd, bdd_handle new_val);

ClusterIwls95_ptr ClusterIwls95_create(DDMgr_ptr dd, const ClusterOptions_ptr cl_options, double v, double w,
                                       double x, double y, double z, double min_c, double max_c);
double ClusterIwls95_get_benefit(const ClusterIwls95_ptr self);

// Protected: for subclasses.
void cluster_init(Cluster_ptr self, DDMgr_ptr dd);
void cluster_deinit(Cluster_ptr self, DDMgr_ptr dd);

ClusterOptions_ptr ClusterOptions_create(OptsHandler_ptr options);
void ClusterOptions_destroy(ClusterOptions_ptr self);
int ClusterOptions_get_threshold(const ClusterOptions_ptr self);
bool ClusterOptions_is_affinity(const ClusterOptions_ptr self);
bool ClusterOptions_is_iwls95_preorder(const ClusterOptions_ptr self);
bool ClusterOptions_clusters_appended(const ClusterOptions_ptr self);
int ClusterOptions_get_cluster_size(const ClusterOptions_ptr self);
int ClusterOptions_get_w1(const ClusterOptions_ptr self);
int ClusterOptions_get_w2(const ClusterOptions_ptr self);
int ClusterOptions_get_w3(const ClusterOptions_ptr self);
int ClusterOptions_get_w4(const ClusterOptions_ptr self);
void ClusterOptions_print(const ClusterOptions_ptr self, FILE* file);
