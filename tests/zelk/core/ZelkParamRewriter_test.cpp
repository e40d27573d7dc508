// Iterative formulas under the parameter rewriting: expanded in increasing
// order of the index over numeric bounds (count as the core count over the
// list of its instances), kept in half-open form over bounds that are not
// numbers, refused when the body does not read the index.
#include <string>

#include <gtest/gtest.h>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "zelk/core/param/ZelkParamRewriter.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk_fixture.h"

namespace {

struct ParamRewriterTest : ::testing::Test {
  ZelkEnv t;
  zelk_param::Rewriter rw{t.env, nullptr, t.nodes()};

  node_ptr i() const { return t.atom("i"); }
  node_ptr elem(const char* a, node_ptr index) const { return t.find(ARRAY, t.atom(a), index); }
  // lo OP1 i OP2 hi
  node_ptr bound(node_ptr lo, int op1, int op2, node_ptr hi) const
  {
    return t.find(CONS, t.find(op1, lo, i()), t.find(op2, i(), hi));
  }
  node_ptr iter(int type, node_ptr body, node_ptr b) const { return t.find(type, body, b); }
  node_ptr resolve(node_ptr e) const { return rw.rewrite(e, zelk_param::Bindings(), true); }
};

TEST_F(ParamRewriterTest, NumericBoundsAreExpandedInIncreasingOrder)
{
  node_ptr p = elem("p", i());
  struct Case {
    node_ptr e;
    node_ptr expected;
  } cases[] = {
      {iter(ZELK_BIG_OR, p, bound(t.num(0), LE, LT, t.num(3))),
       t.find(OR, t.find(OR, elem("p", t.num(0)), elem("p", t.num(1))), elem("p", t.num(2)))},
      {iter(ZELK_BIG_AND, p, bound(t.num(0), LT, LE, t.num(2))),
       t.find(AND, elem("p", t.num(1)), elem("p", t.num(2)))},
      {iter(ZELK_BIG_AND, elem("q", i()), bound(t.num(1), LT, LE, t.num(1))), t.find(TRUEEXP)},
      {iter(ZELK_BIG_OR, p, bound(t.num(2), LE, LT, t.num(2))), t.find(FALSEEXP)},
      // The core count over the instances, the last one first.
      {iter(ZELK_COUNT, t.list({p}), bound(t.num(0), LE, LT, t.num(3))),
       t.find(COUNT, t.list({elem("p", t.num(2)), elem("p", t.num(1)), elem("p", t.num(0))}))},
      {iter(ZELK_COUNT, t.list({p}), bound(t.num(0), LE, LT, t.num(0))), t.num(0)},
  };
  for (const Case& c : cases) {
    node_ptr got = resolve(c.e);
    EXPECT_EQ(t.text(got), t.text(c.expected)) << t.text(c.e);
    EXPECT_EQ(node_get_type(got), node_get_type(c.expected)) << t.text(c.e);
  }
}

TEST_F(ParamRewriterTest, BoundsThatAreNotNumbersAreKeptInHalfOpenForm)
{
  node_ptr n = t.atom("N");
  node_ptr got = resolve(iter(ZELK_BIG_OR, elem("p", i()), bound(t.num(0), LT, LE, n)));
  ASSERT_EQ(node_get_type(got), ZELK_BIG_OR) << t.text(got);
  node_ptr b = cdr(got);
  ASSERT_EQ(node_get_type(car(b)), LE) << t.text(got);
  ASSERT_EQ(node_get_type(cdr(b)), LT) << t.text(got);
  EXPECT_EQ(t.text(car(car(b))), "1");
  EXPECT_EQ(t.text(cdr(cdr(b))), t.text(t.find(PLUS, n, t.num(1))));
  EXPECT_EQ(t.text(cdr(car(b))), "i");
  EXPECT_EQ(t.text(car(got)), t.text(elem("p", i())));
}

TEST_F(ParamRewriterTest, BodyWithoutTheIndexIsRefused)
{
  EXPECT_TRUE(t.fails([&] { resolve(iter(ZELK_BIG_OR, t.atom("q"), bound(t.num(0), LE, LT, t.num(3)))); }));
  const std::string err = t.take_err();
  EXPECT_NE(err.find("Error: invalid big or formula at line "), std::string::npos) << err;
  EXPECT_NE(err.find(" where expr 'q' has not index var 'i'.\n"), std::string::npos) << err;
  // A constant body needs no index.
  EXPECT_EQ(node_get_type(resolve(iter(ZELK_BIG_AND, t.find(TRUEEXP), bound(t.num(0), LE, LT, t.num(2))))), AND);
}

}  // namespace
