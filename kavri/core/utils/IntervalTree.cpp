// Interval tree of integers: insertion extends or merges the neighbouring
// intervals so that no two intervals touch; no rebalancing.
#include "kavri/core/utils/IntervalTree.h"

#include <cstdint>
#include <cstdlib>

#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/utils.h"

// Walks down from the root for each number: it falls inside a node's interval, extends that
// interval by one at either end, or goes on to a child, and a new node is made only where the walk
// runs out of children. An extension also absorbs the neighbour it reaches, so a lookup can take
// the number after an interval as free. Insertion never replaces or frees the root, so the
// caller's pointer stays valid until the tree is destroyed.
static IntervalTreeNode* new_interval(int low, int high)
{
  IntervalTreeNode* n = ALLOC(IntervalTreeNode, 1);
  n->low = low;
  n->high = high;
  n->left = nullptr;
  n->right = nullptr;
  return n;
}

IntervalTree_ptr IntervalTree_create() { return new_interval(0, 0); }

void IntervalTree_insert(IntervalTree_ptr tree, int n)
{
  IntervalTreeNode* node = tree;
  while (node != nullptr) {
    if (n < node->low) {
      if ((long)n == (long)node->low - 1) {
        node->low = n;
        // The largest interval below may now touch: merge it in.
        IntervalTreeNode** link = &node->left;
        while (*link != nullptr && (*link)->right != nullptr) link = &(*link)->right;
        IntervalTreeNode* pred = *link;
        if (pred != nullptr && (long)pred->high >= (long)n - 1) {
          node->low = pred->low;
          *link = pred->left;
          free(pred);
        }
        return;
      }
      if (node->left == nullptr) {
        node->left = new_interval(n, n);
        return;
      }
      node = node->left;
    } else if (n <= node->high) {
      return;
    } else {
      if ((long)n == (long)node->high + 1) {
        // Growing upwards can close the gap to the smallest interval on the right. With [0, 0] and
        // [2, 2], inserting 1 makes this node [0, 1], finds 2 <= 1 + 1 and ends as [0, 2]; the
        // absorbed node's right subtree takes its place.
        node->high = n;
        IntervalTreeNode** link = &node->right;
        while (*link != nullptr && (*link)->left != nullptr) link = &(*link)->left;
        IntervalTreeNode* succ = *link;
        if (succ != nullptr && (long)succ->low <= (long)n + 1) {
          node->high = succ->high;
          *link = succ->right;
          free(succ);
        }
        return;
      }
      if (node->right == nullptr) {
        node->right = new_interval(n, n);
        return;
      }
      node = node->right;
    }
  }
}

int IntervalTree_get_next_not_included_number(IntervalTree_ptr tree, int n)
{
  IntervalTreeNode* node = tree;
  while (node != nullptr) {
    if (n < node->low)
      node = node->left;
    else if (n <= node->high)
      return node->high + 1;
    else
      node = node->right;
  }
  // Running off the tree means that no interval holds n, so n itself is the answer.
  return n;
}

void interval_tree_get_intervals(IntervalTreeNode* node, NodeMgr_ptr mgr, NodeList_ptr list)
{
  if (node == nullptr) return;
  NodeList_append(list, NodeMgr_find_node(mgr, TWODOTS, (node_ptr)(intptr_t)node->low, (node_ptr)(intptr_t)node->high));
  interval_tree_get_intervals(node->left, mgr, list);
  interval_tree_get_intervals(node->right, mgr, list);
}

NodeList_ptr IntervalTree_get_intervals(IntervalTree_ptr tree, NodeMgr_ptr mgr)
{
  NodeList_ptr list = NodeList_create();
  interval_tree_get_intervals(tree, mgr, list);
  return list;
}

void interval_tree_deinit(IntervalTreeNode* node)
{
  if (node == nullptr) return;
  // Children go first, since their links are read from the node about to be freed.
  interval_tree_deinit(node->left);
  interval_tree_deinit(node->right);
  free(node);
}

void IntervalTree_destroy(IntervalTree_ptr tree) { interval_tree_deinit(tree); }
