// The iterative walker: visit order, skipping and stopping, the children of
// lists and contexts, and deep trees without recursion; the node and pair
// vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavri/core/time/untime/BaseNodeWalker.h"
#include "kavri/core/time/untime/NodeVector.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/symbols.h"
#include "timed_env.h"

namespace {

// Records "pre:<type>" and "post:<type>" and answers the pre-visit of
// `skip_type` with 1 and of `stop_type` with 2.
struct Recorder : BaseNodeWalker_TAG {
  std::vector<std::string> seen;
  int skip_type = -1, stop_type = -1;
};

int record(BaseNodeWalker_ptr w, node_ptr n, int phase)
{
  auto r = (Recorder*)w;
  const int type = n == nullptr ? 0 : node_get_type(n);
  r->seen.push_back(std::string(phase == 0 ? "pre:" : "post:") + std::to_string(type));
  if (phase == 0 && type == r->skip_type) return 1;
  if (phase == 0 && type == r->stop_type) return 2;
  return 0;
}

std::vector<std::string> walk(TarvoEnv_ptr env, node_ptr root, int skip = -1, int stop = -1)
{
  Recorder r;
  base_node_walker_init(&r, env, "recorder");
  r.visit = record;
  r.skip_type = skip;
  r.stop_type = stop;
  BaseNodeWalker_walk(&r, root);
  base_node_walker_deinit(&r);
  return r.seen;
}

std::string p(int t) { return "pre:" + std::to_string(t); }
std::string q(int t) { return "post:" + std::to_string(t); }

TEST(BaseNodeWalker, OrderSkipStopAndChildren)
{
  TimedModel m("MODULE main\nVAR x : 0..3;\n");
  ASSERT_TRUE(m.ok);
  node_ptr x = m.var("x");
  node_ptr sum = m.find(PLUS, x, m.num(1));
  node_ptr root = m.find(NOT, m.find(LT, sum, m.num(3)));
  using V = std::vector<std::string>;
  EXPECT_EQ(walk(m.env, root), (V{p(NOT), p(LT), p(PLUS), p(DOT), q(DOT), p(NUMBER), q(NUMBER), q(PLUS), p(NUMBER), q(NUMBER),
                           q(LT), q(NOT)}));
  // Skipping the root visits nothing else; skipping a node leaves out its
  // children and its post-visit.
  EXPECT_EQ(walk(m.env, root, NOT), (V{p(NOT)}));
  EXPECT_EQ(walk(m.env, root, PLUS), (V{p(NOT), p(LT), p(PLUS), p(NUMBER), q(NUMBER), q(LT), q(NOT)}));
  // Stopping ends the walk without the post-visits of the open ancestors.
  EXPECT_EQ(walk(m.env, root, -1, PLUS), (V{p(NOT), p(LT), p(PLUS)}));
  // A list cell without tail walks its head only; a context without
  // context its body only; a null root does nothing.
  EXPECT_EQ(walk(m.env, m.find(CONS, x, nullptr)), (V{p(CONS), p(DOT), q(DOT), q(CONS)}));
  EXPECT_EQ(walk(m.env, m.find(CONTEXT, nullptr, x)), (V{p(CONTEXT), p(DOT), q(DOT), q(CONTEXT)}));
  EXPECT_TRUE(walk(m.env, nullptr).empty());
  // A deep chain is walked without recursion.
  node_ptr deep = x;
  for (int i = 0; i < 200000; ++i) deep = m.find(NOT, deep);
  EXPECT_EQ(walk(m.env, deep).size(), 400002u);
}

TEST(BaseNodeWalkerDeathTest, UnknownNodeTypeIsAnImpossibleCase)
{
  TimedModel m("MODULE main\nVAR x : 0..3;\n");
  ASSERT_TRUE(m.ok);
  BaseNodeWalker_ptr w = BaseNodeWalker_create(m.env, "plain");
  // A node walker of the expression types, null nodes excluded.
  EXPECT_STREQ(NodeWalker_get_name(NODE_WALKER(w)), "plain");
  EXPECT_EQ(w->low, 100);
  EXPECT_EQ(w->num, 175u);
  EXPECT_FALSE(w->can_handle_null);
  w->visit = [](BaseNodeWalker_ptr, node_ptr, int) { return 0; };
  EXPECT_EXIT(BaseNodeWalker_walk(w, m.find(MODULE, nullptr, nullptr)), testing::ExitedWithCode(4), "reached invalid code");
  BaseNodeWalker_destroy(w);
}

// The translation runs once however often the destination is asked for, and
// an operation no subclass provides is an internal error.
int translations = 0;
void count_translation(TranslateBase_ptr) { ++translations; }

TEST(TranslateBase, TranslatesOnceAndRefusesMissingOperations)
{
  TimedModel m("MODULE main\nVAR x : 0..3;\n");
  ASSERT_TRUE(m.ok);
  TranslateBase_ptr t = TranslateBase_create(m.env, nullptr);
  EXPECT_FALSE(t->translated);
  t->translate = count_translation;
  translations = 0;
  EXPECT_EQ(TranslateBase_get_dst_model(t), nullptr);
  EXPECT_EQ(TranslateBase_get_dst_model(t), nullptr);
  TranslateBase_translate(t);
  EXPECT_EQ(translations, 1);
  EXPECT_TRUE(t->translated);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { TranslateBase_trans_trace(t, nullptr); }));
  EXPECT_NE(m.take_err().find("TranslateBase: Pure virtual method not implemented\n"), std::string::npos);
  TranslateBase_destroy(t);
}

}  // namespace

namespace {

// Vectors never read their elements: small integers stand for nodes.
node_ptr fake(uintptr_t i) { return reinterpret_cast<node_ptr>(i); }

struct SortLog {
  std::vector<std::pair<uintptr_t, uintptr_t>> calls;
};

int by_value(node_ptr a, node_ptr b, void* user)
{
  auto log = static_cast<SortLog*>(user);
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  log->calls.emplace_back(x, y);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

TEST(NodeVector, GrowthIndicesAndStorageOperations)
{
  NodeVector_ptr v = NodeVector_create();
  EXPECT_EQ(v->capacity, 0u);
  EXPECT_EQ(NodeVector_push(v, fake(1)), 0u);
  EXPECT_EQ(v->capacity, 2u);
  EXPECT_EQ(NodeVector_push(v, fake(2)), 1u);
  EXPECT_EQ(NodeVector_push(v, fake(3)), 2u);
  EXPECT_EQ(v->capacity, 4u);
  NodeVector_reserve(v, 0);
  NodeVector_reserve(v, 3);
  EXPECT_EQ(v->capacity, 4u);
  NodeVector_reserve(v, 7);
  EXPECT_EQ(v->capacity, 7u);
  EXPECT_EQ(NodeVector_pop(v), fake(3));
  EXPECT_EQ(v->size, 2u);
  // Appending a vector to itself doubles its contents.
  NodeVector_append(v, v);
  ASSERT_EQ(v->size, 4u);
  EXPECT_EQ(v->data[2], fake(1));
  EXPECT_EQ(v->data[3], fake(2));
  NodeVector_resize(v, 6, fake(9));
  EXPECT_EQ(v->data[5], fake(9));
  NodeVector_resize(v, 1, nullptr);
  EXPECT_EQ(v->size, 1u);
  EXPECT_EQ(v->capacity, 7u);
  // Shrinking below the capacity reallocates: size and capacity n.
  NodeVector_shrink(v, 3);
  EXPECT_EQ(v->size, 3u);
  EXPECT_EQ(v->capacity, 3u);
  EXPECT_EQ(v->data[0], fake(1));
  NodeVector_shrink(v, 5);
  EXPECT_EQ(v->capacity, 3u);
  NodeVector_shrink(v, 0);
  EXPECT_EQ(v->data, nullptr);
  EXPECT_EQ(v->capacity, 0u);
  NodeVector_ptr w = NodeVector_create();
  NodeVector_push(w, fake(4));
  NodeVector_push(w, fake(5));
  NodeVector_copy(w, v);
  ASSERT_EQ(v->size, 2u);
  EXPECT_EQ(v->data[1], fake(5));
  NodeVector_push(w, fake(6));
  NodeVector_swap(v, w);
  EXPECT_EQ(v->size, 3u);
  EXPECT_EQ(w->size, 2u);
  node_ptr* d = NodeVector_release(v);
  EXPECT_EQ(v->size, 0u);
  EXPECT_EQ(v->data, nullptr);
  NodeVector_acquire(w, d, 3);
  EXPECT_EQ(w->capacity, 3u);
  EXPECT_EQ(w->data[2], fake(6));
  NodeVector_clear(w);
  EXPECT_EQ(w->size, 0u);
  NodeVector_destroy(v);
  NodeVector_destroy(w);
}

// Fifteen elements are sorted by selection (the first comparison looks at
// the second element against the first); sixteen are first partitioned
// around the middle element.
TEST(NodeVector, SortBySelectionUpToFifteenThenPartition)
{
  for (uintptr_t n : {15u, 16u, 40u}) {
    SCOPED_TRACE(n);
    NodeVector_ptr v = NodeVector_create();
    for (uintptr_t i = 0; i < n; ++i) NodeVector_push(v, fake(1 + (i * 7) % 5));
    const uintptr_t first = reinterpret_cast<uintptr_t>(v->data[0]);
    const uintptr_t second = reinterpret_cast<uintptr_t>(v->data[1]);
    const uintptr_t middle = reinterpret_cast<uintptr_t>(v->data[n / 2]);
    SortLog log;
    NodeVector_sort(v, by_value, &log);
    ASSERT_FALSE(log.calls.empty());
    if (n < 16) {
      EXPECT_EQ(log.calls[0], std::make_pair(second, first));
    } else {
      EXPECT_EQ(log.calls[0], std::make_pair(first, middle));
    }
    for (size_t i = 1; i < v->size; ++i) EXPECT_LE(v->data[i - 1], v->data[i]);
    NodeVector_destroy(v);
  }
}

TEST(PairVector, PushesInOrderAndSorts)
{
  PairVector_ptr v = PairVector_create();
  for (uintptr_t i : {3u, 1u, 2u}) PairVector_push(v, reinterpret_cast<Pair_ptr>(i));
  ASSERT_EQ(v->size, 3u);
  EXPECT_EQ(v->data[0], reinterpret_cast<Pair_ptr>(3));
  PairVector_sort(
      v, [](Pair_ptr a, Pair_ptr b, void*) { return a < b ? -1 : a > b ? 1 : 0; }, nullptr);
  EXPECT_EQ(v->data[0], reinterpret_cast<Pair_ptr>(1));
  EXPECT_EQ(PairVector_pop(v), reinterpret_cast<Pair_ptr>(3));
  PairVector_destroy(v);
}
