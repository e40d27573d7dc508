// Interval tree: the listed edge cases, and random insertions checked
// against a plain set (membership through the next missing number, and the
// intervals disjoint, not touching and covering exactly the set).
#include "kavri/core/utils/IntervalTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

// Reads a tree's intervals back as integer pairs, then checks them and the next-missing-number
// query after fixed and after random insertions. Both tests rely on a new tree already holding 0.
// The pairs come from list nodes whose car and cdr carry the lower and upper bound as integers
// cast to pointers. The list is destroyed here, while the nodes are left to the manager passed in.
std::vector<std::pair<int, int>> intervals(IntervalTree_ptr t, NodeMgr_ptr m)
{
  NodeList_ptr l = IntervalTree_get_intervals(t, m);
  std::vector<std::pair<int, int>> res;
  for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    node_ptr n = (node_ptr)NodeList_get_elem_at(l, it);
    res.emplace_back((int)(intptr_t)car(n), (int)(intptr_t)cdr(n));
  }
  NodeList_destroy(l);
  return res;
}

TEST(IntervalTree, EdgeCases)
{
  PkgTestEnv env;
  IntervalTree_ptr t = IntervalTree_create();
  EXPECT_EQ(IntervalTree_get_next_not_included_number(t, 0), 1);
  EXPECT_EQ(IntervalTree_get_next_not_included_number(t, -1), -1);
  EXPECT_EQ(intervals(t, env.nodes()), (std::vector<std::pair<int, int>>{{0, 0}}));
  for (int n : {1, 2, 3}) IntervalTree_insert(t, n);
  EXPECT_EQ(IntervalTree_get_next_not_included_number(t, 0), 4);
  IntervalTree_destroy(t);

  t = IntervalTree_create();
  // Descending order: 4 has to extend the interval of 5 downwards, while 0 stays apart because 1
  // to 3 are missing.
  IntervalTree_insert(t, 5);
  IntervalTree_insert(t, 4);
  EXPECT_EQ(intervals(t, env.nodes()), (std::vector<std::pair<int, int>>{{0, 0}, {4, 5}}));
  // Inserting 3 closes the last gap, so the two intervals have to merge into one.
  for (int n : {1, 2, 3}) IntervalTree_insert(t, n);
  EXPECT_EQ(intervals(t, env.nodes()), (std::vector<std::pair<int, int>>{{0, 5}}));
  IntervalTree_insert(t, -1);
  // Already inside the interval, so this must change nothing.
  IntervalTree_insert(t, 3);
  EXPECT_EQ(intervals(t, env.nodes()), (std::vector<std::pair<int, int>>{{-1, 5}}));
  // A null tree is accepted: the query returns its start number, as nothing is included.
  IntervalTree_insert(nullptr, 3);
  EXPECT_EQ(IntervalTree_get_next_not_included_number(nullptr, 7), 7);
  IntervalTree_destroy(t);
  IntervalTree_destroy(nullptr);
}

TEST(IntervalTree, AgreesWithASet)
{
  PkgTestEnv env;
  unsigned seed = 1;
  auto pick = [&](unsigned k) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % k;
  };
  for (int round = 0; round < 300; ++round) {
    IntervalTree_ptr t = IntervalTree_create();
    std::set<int> s{0};
    const int count = (int)pick(30);
    for (int k = 0; k < count; ++k) {
      // Values from -20 to 20, so duplicates and neighbours occur; the queries below reach five
      // further on both sides.
      const int n = (int)pick(41) - 20;
      IntervalTree_insert(t, n);
      s.insert(n);
    }
    for (int n = -25; n <= 25; ++n) {
      int want = n;
      while (s.count(want)) ++want;
      ASSERT_EQ(IntervalTree_get_next_not_included_number(t, n), want) << "round " << round << " from " << n;
    }
    auto iv = intervals(t, env.nodes());
    std::set<int> covered;
    std::vector<std::pair<int, int>> sorted = iv;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
      ASSERT_LE(sorted[i].first, sorted[i].second);
      if (i > 0) {
        // The + 1 also rejects neighbours: {0,2} and {3,5} fail, since 3 is not greater than 3.
        ASSERT_GT(sorted[i].first, sorted[i - 1].second + 1) << "touching intervals";
      }
      for (int v = sorted[i].first; v <= sorted[i].second; ++v) covered.insert(v);
    }
    ASSERT_EQ(covered, s);
    IntervalTree_destroy(t);
  }
}

}  // namespace
