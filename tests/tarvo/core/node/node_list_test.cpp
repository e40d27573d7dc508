// Cons-list operations of the node library.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tarvo/core/utils/node.h"

namespace {

// Checks the list operations of the node library by content and by cell identity. Lists are built
// from indices into five shared number nodes, read back as integers with ints(), and compared by
// address through cells() where a test must tell a copy from shared storage. SetUp makes a new
// manager and the number nodes before a test body runs and TearDown destroys it, so no node may be
// kept across tests.
class ConsListTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    mgr_ = NodeMgr_create(nullptr);
    for (int i = 0; i < 5; ++i) {
      // Number i sits at index i, so list({3, 1}) reads back as {3, 1}.
      e_[i] = NodeMgr_find_node(mgr_, NUMBER, NODE_FROM_INT(i), nullptr);
    }
  }
  void TearDown() override { NodeMgr_destroy(mgr_); }

  node_ptr list(std::initializer_list<int> idx)
  {
    std::vector<int> v(idx);
    node_ptr l = nullptr;
    // Consing puts a cell in front, so the indices are taken from the back: {0, 1} first makes
    // (1), then (0 1). No indices give null.
    for (auto it = v.rbegin(); it != v.rend(); ++it) l = NodeMgr_cons(mgr_, e_[*it], l);
    return l;
  }

  std::vector<int> ints(node_ptr l)
  {
    std::vector<int> out;
    for (; l != nullptr; l = cdr(l)) out.push_back(node_get_int(car(l)));
    return out;
  }

  // The cells of a list, to check that a fresh list shares none of them.
  static std::vector<node_ptr> cells(node_ptr l)
  {
    std::vector<node_ptr> out;
    for (; l != nullptr; l = cdr(l)) out.push_back(l);
    return out;
  }

  NodeMgr_ptr mgr_ = nullptr;
  node_ptr e_[5] = {};
};

using V = std::vector<int>;

TEST_F(ConsListTest, Queries)
{
  node_ptr l = list({0, 1, 2});
  EXPECT_TRUE(is_list_empty(new_list()));
  EXPECT_FALSE(is_list_empty(l));
  EXPECT_EQ(llength(l), 3);
  EXPECT_EQ(llength(nullptr), 0);
  EXPECT_EQ(in_list(e_[1], l), 1);
  EXPECT_EQ(in_list(e_[4], l), 0);
  EXPECT_EQ(last(l), e_[2]);
  EXPECT_TRUE(Node_is_conslist(l));
  EXPECT_TRUE(Node_is_conslist(nullptr));
  // The tail is an AND node instead of null or a further cons cell, so the chain does not count as
  // a list.
  node_ptr bad = NodeMgr_cons(mgr_, e_[0], NodeMgr_new_node(mgr_, AND, e_[1], nullptr));
  EXPECT_FALSE(Node_is_conslist(bad));
  EXPECT_EQ(ints(Node_conslist_add(mgr_, l, e_[4])), (V{4, 0, 1, 2}));
}

TEST_F(ConsListTest, FreshCopiesShareNoCellWithTheirSources)
{
  node_ptr a = list({0, 1});
  node_ptr b = list({2, 3});
  struct Case {
    const char* name;
    node_ptr result;
    V expected;
  };
  // Odd and even count positions from one. Subtract takes the elements of its first argument out
  // of its second, repeats included: {0, 1, 2, 3, 1} without {1, 3} leaves {0, 2}.
  const Case cases[] = {
      {"append_ns", append_ns(mgr_, a, b), {0, 1, 2, 3}},
      {"append_ns empty first", append_ns(mgr_, nullptr, b), {2, 3}},
      {"reverse_ns", reverse_ns(mgr_, a), {1, 0}},
      {"copy_list", copy_list(mgr_, a), {0, 1}},
      {"odd_elements", odd_elements(mgr_, list({0, 1, 2, 3, 4})), {0, 2, 4}},
      {"even_elements", even_elements(mgr_, list({0, 1, 2, 3, 4})), {1, 3}},
      {"odd of one", odd_elements(mgr_, list({3})), {3}},
      {"even of one", even_elements(mgr_, list({3})), {}},
      {"subtract", node_subtract(mgr_, list({1, 3}), list({0, 1, 2, 3, 1})), {0, 2}},
      {"subtract empty set", node_subtract(mgr_, nullptr, list({0, 1})), {0, 1}},
      {"subtract from empty", node_subtract(mgr_, list({0}), nullptr), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ints(c.result), c.expected) << c.name;

  const std::vector<node_ptr> src_cells = cells(b);
  node_ptr copy = append_ns(mgr_, nullptr, b);
  EXPECT_NE(copy, b);
  for (node_ptr cell : cells(copy)) {
    // Equal contents would hide a shared tail, so the address of each copied cell is looked up
    // among the source cells.
    EXPECT_EQ(std::find(src_cells.begin(), src_cells.end(), cell), src_cells.end());
  }
  EXPECT_EQ(ints(a), (V{0, 1}));  // sources untouched
  EXPECT_EQ(ints(b), (V{2, 3}));
}

TEST_F(ConsListTest, DestructiveOperations)
{
  node_ptr b = list({2, 3});
  // Unlike append_ns, an empty first list yields the second list itself and not a copy.
  EXPECT_EQ(append(nullptr, b), b);
  node_ptr a = list({0, 1});
  EXPECT_EQ(append(a, b), a);
  EXPECT_EQ(ints(a), (V{0, 1, 2, 3}));

  node_ptr r = reverse(list({0, 1, 2}));
  EXPECT_EQ(ints(r), (V{2, 1, 0}));
  EXPECT_EQ(reverse(nullptr), nullptr);
}

TEST_F(ConsListTest, ConslistRemoveConsumesTheGivenList)
{
  node_ptr l = list({0, 1, 0});
  // Take the addresses before the removal; afterwards l may no longer be walked.
  const std::vector<node_ptr> old = cells(l);
  node_ptr r = Node_conslist_remove(mgr_, l, e_[0]);
  EXPECT_EQ(ints(r), (V{1}));
  // The released cells come back from the pool before any new block.
  const long bytes = NodeMgr_get_pool_bytes(mgr_);
  std::vector<node_ptr> reused;
  // Removing both zeros of {0, 1, 0} releases two cells, hence two new nodes.
  for (int i = 0; i < 2; ++i) reused.push_back(NodeMgr_new_node(mgr_, NUMBER, nullptr, nullptr));
  EXPECT_EQ(NodeMgr_get_pool_bytes(mgr_), bytes);
  for (node_ptr cell : reused) {
    EXPECT_NE(std::find(old.begin(), old.end(), cell), old.end());
  }
}

node_ptr ident(node_ptr n) { return n; }
node_ptr pick_second(node_ptr, node_ptr b) { return b; }
node_ptr with_param(node_ptr, void* p) { return (node_ptr)p; }
int walked = 0;
void count(node_ptr) { ++walked; }

TEST_F(ConsListTest, MapsAndWalk)
{
  node_ptr l = list({0, 1, 2});
  EXPECT_EQ(ints(map(mgr_, ident, l)), (V{0, 1, 2}));
  // The second list is longer; its last element has no partner and is dropped.
  EXPECT_EQ(ints(map2(mgr_, pick_second, l, list({2, 3, 4, 0}))), (V{2, 3, 4}));
  EXPECT_EQ(ints(map_param(mgr_, with_param, l, e_[4])), (V{4, 4, 4}));
  walked = 0;
  walk(count, l);
  EXPECT_EQ(walked, 3);

  node_ptr x = e_[0];
  node_ptr y = e_[1];
  swap_nodes(&x, &y);
  EXPECT_EQ(x, e_[1]);
  EXPECT_EQ(y, e_[0]);
}

}  // namespace
