// Normalization of private trees into shared ones: the result is the node a
// shared construction gives, memoised per distinct subtree during one call
// only, with children of other ranges handed to their own walker.
#include "tarvo/core/node/normalizers/MasterNormalizer.h"

#include <gtest/gtest.h>

#include "tarvo/core/node/normalizers/NormalizerBase.h"
#include "tarvo/core/node/pkg_test_env.h"

namespace {

class NormalizerTest : public ::testing::Test {
 protected:
  MasterNormalizer_ptr master() { return (MasterNormalizer_ptr)TarvoEnv_get_value(t.env, ENV_NODE_NORMALIZER); }
  node_ptr P(int type, node_ptr l = nullptr, node_ptr r = nullptr) { return NodeMgr_new_node(t.nodes(), type, l, r); }
  node_ptr S(int type, node_ptr l = nullptr, node_ptr r = nullptr) { return t.find(type, l, r); }

  // A private copy of: case a & next(b) : 0ud8_255; TRUE : a.3; esac,
  // with private leaves wherever leaves can be private.
  node_ptr private_tree()
  {
    node_ptr a = P(ATOM, car(t.atom("a")));
    node_ptr b = P(ATOM, car(t.atom("b")));
    node_ptr word = P(NUMBER_UNSIGNED_WORD, car(t.uw(255, 8)));
    node_ptr first = P(COLON, P(AND, a, P(NEXT, b)), word);
    node_ptr rest = P(CASE, P(COLON, P(TRUEEXP), P(BIT, t.atom("a"), NODE_FROM_INT(3))), nullptr);
    return P(CASE, first, rest);
  }
  node_ptr shared_tree()
  {
    node_ptr a = t.atom("a"), b = t.atom("b");
    node_ptr first = S(COLON, S(AND, a, S(NEXT, b)), t.uw(255, 8));
    node_ptr rest = S(CASE, S(COLON, S(TRUEEXP), S(BIT, a, NODE_FROM_INT(3))), nullptr);
    return S(CASE, first, rest);
  }

  PkgTestEnv t;
};

TEST_F(NormalizerTest, PrivateCopiesBecomeTheSharedNode)
{
  node_ptr one = private_tree(), two = private_tree();
  ASSERT_NE(one, two);
  node_ptr shared = shared_tree();
  EXPECT_EQ(MasterNormalizer_normalize_node(master(), one), shared);
  EXPECT_EQ(MasterNormalizer_normalize_node(master(), two), shared);
  EXPECT_EQ(MasterNormalizer_normalize_node(master(), shared), shared);
  EXPECT_EQ(MasterNormalizer_normalize_node(master(), nullptr), nullptr);
  // The memo does not outlive a call.
  EXPECT_EQ(MasterNormalizer_lookup_cache(master(), one), nullptr);
}

TEST_F(NormalizerTest, PslAndCoreNodesNestBothWays)
{
  const int psl_op = 1005;
  node_ptr priv = P(psl_op, P(NOT, P(psl_op, t.num(1))), P(NUMBER, NODE_FROM_INT(2)));
  node_ptr want = S(psl_op, S(NOT, S(psl_op, t.num(1))), t.num(2));
  EXPECT_EQ(MasterNormalizer_normalize_node(master(), priv), want);
}

TEST_F(NormalizerTest, UnhandledTypesNormalizeToNull)
{
  node_ptr foreign = P(PSYNTH_PROB_BODY, t.atom("a"));
  EXPECT_EQ(MasterNormalizer_normalize_node(master(), foreign), nullptr);
  EXPECT_EQ(MasterNormalizer_normalize_node(master(), P(AND, foreign, t.atom("b"))),
            S(AND, nullptr, t.atom("b")));
}

// A private chain of 300,000 conjunctions, as a parser builds a long
// guarantee, normalizes without recursion through the chain.
TEST_F(NormalizerTest, LongChainsNormalizeWithoutDeepRecursion)
{
  node_ptr priv = P(ATOM, car(t.atom("x")));
  node_ptr want = t.atom("x");
  for (int i = 0; i < 300000; ++i) {
    priv = P(AND, priv, P(NOT, P(ATOM, car(t.atom("y")))));
    want = S(AND, want, S(NOT, t.atom("y")));
  }
  EXPECT_EQ(MasterNormalizer_normalize_node(master(), priv), want);
  EXPECT_EQ(MasterNormalizer_lookup_cache(master(), priv), nullptr);
}

// Counts its calls; normalizes type 5000 to a fixed shared node.
int g_calls = 0;
node_ptr counting_normalize(NormalizerBase_ptr self, node_ptr node)
{
  ++g_calls;
  return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(self), ENV_NODE_MGR),
                           node_get_type(node), nullptr, nullptr);
}

TEST_F(NormalizerTest, SharedSubtreesAreVisitedOncePerCall)
{
  NormalizerBase_ptr counting = NormalizerBase_create(t.env, "Counting", 5000, 1);
  counting->normalize_node = counting_normalize;
  MasterNodeWalker_register_walker(master(), counting);

  g_calls = 0;
  node_ptr leaf = P(5000);
  node_ptr dag = P(OR, P(AND, leaf, leaf), P(NOT, leaf));  // the same private leaf three times
  node_ptr want = S(OR, S(AND, S(5000), S(5000)), S(NOT, S(5000)));
  EXPECT_EQ(MasterNormalizer_normalize_node(master(), dag), want);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(MasterNormalizer_normalize_node(master(), dag), want);
  EXPECT_EQ(g_calls, 2);  // recomputed: the memo was emptied
}

TEST_F(NormalizerTest, NormalizerWithoutOperationIsAnInternalError)
{
  MasterNodeWalker_register_walker(master(), NormalizerBase_create(t.env, "Bare", 5000, 1));
  // The right child is normalised (and memoised) before the left one fails.
  node_ptr done = P(NOT, t.atom("a"));
  node_ptr n = P(AND, P(5000), done);
  t.take_err();
  EXPECT_TRUE(t.fails([&] { MasterNormalizer_normalize_node(master(), n); }));
  EXPECT_NE(t.take_err().find("NormalizerBase: Pure virtual method normalize_node not implemented"),
            std::string::npos);
  // An error leaves no memo behind: a later private node at a reused
  // address must not find the result of this call.
  EXPECT_EQ(MasterNormalizer_lookup_cache(master(), done), nullptr);
}

}  // namespace
