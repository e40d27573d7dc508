// A set of integers kept as disjoint, non-touching closed intervals in an
// unbalanced binary search tree; it answers the first number from a given
// one upwards that the set does not contain. A new tree holds [0, 0].
#ifndef KAVRI_CORE_UTILS_INTERVALTREE_H
#define KAVRI_CORE_UTILS_INTERVALTREE_H

#include "tarvo/core/utils/node.h"

typedef struct NodeList_TAG* NodeList_ptr;

struct IntervalTreeNode {
  int low;
  int high;
  IntervalTreeNode* left;   // intervals below low
  IntervalTreeNode* right;  // intervals above high
};
typedef IntervalTreeNode* IntervalTree_ptr;

IntervalTree_ptr IntervalTree_create();
void IntervalTree_insert(IntervalTree_ptr tree, int n);
int IntervalTree_get_next_not_included_number(IntervalTree_ptr tree, int n);
// One shared TWODOTS node per interval, its bounds stored as raw ints, in
// pre-order.
NodeList_ptr IntervalTree_get_intervals(IntervalTree_ptr tree, NodeMgr_ptr mgr);
void IntervalTree_destroy(IntervalTree_ptr tree);
void interval_tree_deinit(IntervalTreeNode* node);
void interval_tree_get_intervals(IntervalTreeNode* node, NodeMgr_ptr mgr, NodeList_ptr list);

#endif
