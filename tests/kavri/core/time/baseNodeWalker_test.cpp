// The iterative walker: visit order, skipping and stopping, the children of
// lists and contexts, and deep trees without recursion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavri/core/time/untime/BaseNodeWalker.h"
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
