// Hash-consing, the pool and the unique table of the node manager.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "tarvo/core/node/NodeMgr_private.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "pkg_test_env.h"

namespace {

class NodeMgrTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    saved_line_ = tarvo_yylineno;
    mgr_ = NodeMgr_create(nullptr);
  }
  void TearDown() override
  {
    NodeMgr_destroy(mgr_);
    tarvo_yylineno = saved_line_;
  }

  node_ptr num(int i) { return NodeMgr_find_node(mgr_, NUMBER, NODE_FROM_INT(i), nullptr); }

  // The chain of the bucket that (NUMBER, i, NULL) hashes to.
  std::vector<node_ptr> chain_of(int i)
  {
    const uint32_t h = 4u * (uint32_t)i + 31u + (uint32_t)NUMBER;
    std::vector<node_ptr> out;
    for (node_ptr n = mgr_->buckets[h % mgr_->bucket_count]; n != nullptr; n = n->link) {
      out.push_back(n);
    }
    return out;
  }

  NodeMgr_ptr mgr_ = nullptr;
  int saved_line_ = 0;
};

TEST_F(NodeMgrTest, EqualTriplesGiveOneSharedNodeThatKeepsItsFirstLine)
{
  tarvo_yylineno = 7;
  node_ptr a = NodeMgr_find_node(mgr_, AND, num(1), num(2));
  tarvo_yylineno = 42;
  node_ptr b = NodeMgr_find_node(mgr_, AND, num(1), num(2));
  EXPECT_EQ(a, b);
  EXPECT_EQ(node_get_lineno(b), 7);
  EXPECT_EQ(b->spare, nullptr);

  // Any difference in type or children gives another node.
  EXPECT_NE(num(5), num(6));
  EXPECT_EQ(num(5), num(5));
  EXPECT_NE(NodeMgr_find_node(mgr_, OR, num(1), num(2)), a);
  EXPECT_NE(NodeMgr_find_node(mgr_, AND, num(2), num(1)), a);
  EXPECT_EQ(node_get_int(num(-3)), -3);
}

TEST_F(NodeMgrTest, PrivateNodesAreNeverShared)
{
  node_ptr shared = num(1);
  node_ptr p1 = NodeMgr_new_node(mgr_, NUMBER, NODE_FROM_INT(1), nullptr);
  node_ptr p2 = NodeMgr_new_node(mgr_, NUMBER, NODE_FROM_INT(1), nullptr);
  EXPECT_NE(p1, p2);
  EXPECT_NE(p1, shared);
  EXPECT_EQ(num(1), shared);
  EXPECT_EQ(NodeMgr_find_atom(mgr_, p1), shared);

  node_ptr lined = NodeMgr_new_lined_node(mgr_, ATOM, nullptr, nullptr, 99);
  EXPECT_EQ(node_get_lineno(lined), 99);
  node_ptr cell = NodeMgr_cons(mgr_, shared, nullptr);
  EXPECT_EQ(node_get_type(cell), CONS);
  EXPECT_EQ(NodeMgr_find_atom(mgr_, nullptr), nullptr);
}

TEST_F(NodeMgrTest, FreeingReusesPrivateCellsAndIgnoresSharedOnes)
{
  node_ptr shared = num(3);
  const long shared_before = NodeMgr_get_shared_count(mgr_);
  NodeMgr_free_node(mgr_, shared);
  EXPECT_EQ(num(3), shared);
  EXPECT_EQ(node_get_int(shared), 3);
  EXPECT_EQ(NodeMgr_get_shared_count(mgr_), shared_before);
  // The shared cell is not handed out again.
  node_ptr fresh = NodeMgr_new_node(mgr_, NUMBER, NODE_FROM_INT(4), nullptr);
  EXPECT_NE(fresh, shared);

  node_ptr priv = NodeMgr_new_node(mgr_, TRUEEXP, nullptr, nullptr);
  NodeMgr_free_node(mgr_, priv);
  EXPECT_EQ(NodeMgr_new_node(mgr_, FALSEEXP, nullptr, nullptr), priv);
}

TEST_F(NodeMgrTest, HitMovesOnePlaceTowardTheChainHead)
{
  // 4 * 49157 is a multiple of the bucket count: these three share a bucket.
  const int k = 49157;
  node_ptr a = num(1);
  node_ptr b = num(1 + k);
  node_ptr c = num(1 + 2 * k);
  ASSERT_EQ(chain_of(1), (std::vector<node_ptr>{c, b, a}));
  EXPECT_EQ(num(1), a);
  EXPECT_EQ(chain_of(1), (std::vector<node_ptr>{c, a, b}));
  EXPECT_EQ(num(1), a);
  EXPECT_EQ(chain_of(1), (std::vector<node_ptr>{a, c, b}));
  EXPECT_EQ(num(1), a);  // already at the head: unchanged
  EXPECT_EQ(chain_of(1), (std::vector<node_ptr>{a, c, b}));
}

TEST_F(NodeMgrTest, TableGrowsJustAboveTheLoadFactorAndKeepsEveryNode)
{
  // 41783 / 49157 is just below 0.85, 41784 / 49157 just above.
  std::vector<node_ptr> nodes;
  for (int i = 0; i < 41783; ++i) nodes.push_back(num(i));
  EXPECT_EQ(NodeMgr_get_shared_count(mgr_), 41783);
  nodes.push_back(num(41783));  // this lookup still sees 41783 nodes
  EXPECT_EQ(NodeMgr_get_bucket_count(mgr_), 49157u);
  EXPECT_EQ(num(0), nodes[0]);  // sees 41784: grows before looking up
  EXPECT_EQ(NodeMgr_get_bucket_count(mgr_), 98317u);
  EXPECT_EQ(NodeMgr_get_shared_count(mgr_), 41784);

  std::set<node_ptr> distinct;
  for (int i = 0; i < (int)nodes.size(); ++i) {
    ASSERT_EQ(num(i), nodes[i]) << i;
    distinct.insert(nodes[i]);
  }
  EXPECT_EQ(distinct.size(), nodes.size());
  EXPECT_EQ(NodeMgr_get_shared_count(mgr_), 41784);
}

TEST_F(NodeMgrTest, TableStopsGrowingAfterTheLastPrime)
{
  // Pretend all 16 growths happened: past the last prime the load may rise
  // without limit and lookups still work.
  num(1);
  mgr_->size_index = 17;
  mgr_->shared_count = 10L * mgr_->bucket_count;
  node_ptr n2 = num(2);
  EXPECT_EQ(NodeMgr_get_bucket_count(mgr_), 49157u);
  EXPECT_EQ(num(2), n2);
}

TEST_F(NodeMgrTest, PoolTakesBlocksOf1023Cells)
{
  for (int i = 0; i < 1022; ++i) NodeMgr_new_node(mgr_, NUMBER, NODE_FROM_INT(i), nullptr);
  const long one_block = NodeMgr_get_pool_bytes(mgr_);
  EXPECT_EQ(one_block, (long)(1023 * sizeof(node_rec)));
  NodeMgr_new_node(mgr_, NUMBER, nullptr, nullptr);
  EXPECT_EQ(NodeMgr_get_pool_bytes(mgr_), 2 * one_block);
  EXPECT_EQ(NodeMgr_get_cells_taken(mgr_), 1023);
}

TEST_F(NodeMgrTest, TypePredicates)
{
  struct Case {
    int type;
    bool leaf, symbol, relation, temporal;
  };
  const Case cases[] = {
      {FAILURE, true, false, false, false},   {TRUEEXP, true, false, false, false},
      {NUMBER_EXP, true, false, false, false}, {TIME, true, false, false, false},
      {ATOM, false, true, false, false},      {BIT, false, true, false, false},
      {DOT, false, true, false, false},       {ARRAY, false, true, false, false},
      {EQUAL, false, false, true, false},     {GE, false, false, true, false},
      {UNION, false, false, false, false},    {EU, false, false, false, true},
      {ABU, false, false, false, true},       {MINU, false, false, false, false},
      {EX, false, false, false, true},        {BOUNDED_UNTIL, false, false, false, true},
      {TRIGGERED, false, false, false, false}, {RELEASES, false, false, false, false},
      {EBF, false, false, false, true},       {OP_ONCE, false, false, false, true},
      {TIME_UNTIL, false, false, false, false},
  };
  for (const Case& c : cases) {
    node_ptr n = NodeMgr_new_node(mgr_, c.type, nullptr, nullptr);
    EXPECT_EQ(node_is_leaf(n), c.leaf) << c.type;
    EXPECT_EQ(Node_is_symbol(n), c.symbol) << c.type;
    EXPECT_EQ(Node_is_relation(n), c.relation) << c.type;
    EXPECT_EQ(Node_is_temporal_op(n), c.temporal) << c.type;
  }
  EXPECT_EQ(Node_find_boolean_type(mgr_), NodeMgr_find_node(mgr_, BOOLEAN, nullptr, nullptr));
  EXPECT_NE(Node_find_integer_type(mgr_), Node_find_real_type(mgr_));
  EXPECT_EQ(node_get_type(Node_find_clock_type(mgr_)), CLOCK);
  EXPECT_EQ(Node_find_error_type(), nullptr);
}

// Takes shared nodes without end under an address-space limit some dozens of
// megabytes above what the process uses, inside a recovery point.
void exhaust_nodes()
{
  PkgTestEnv t;
  init_memory();
  long pages = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%ld", &pages) != 1) pages = 0;
    fclose(f);
  }
  const rlim_t limit = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + ((rlim_t)64 << 20);
  const rlimit rl{limit, limit};
  setrlimit(RLIMIT_AS, &rl);
  t.fails([&] {
    for (int i = 0;; ++i) t.find(CONS, t.num(i), t.num(i + 1));
  });
  exit(0);
}

// Running out of memory while taking cells ends the process with the
// out-of-memory report and status 1, also inside a recovery point: a
// command must not go on after losing a node.
TEST(NodeMgrMemory, ExhaustionEndsTheProcessWithTheReport)
{
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "an address-space limit cannot be simulated under ASan";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exhaust_nodes(), ::testing::ExitedWithCode(1), "### Out of memory allocating [0-9]+ bytes");
}

}  // namespace
