// Formula rewriting for asynchronous composition, rule by rule, over a
// component with an input i, an output o, an event e and a define d := i.
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk_fixture.h"

namespace {

struct ZelkAsyncTest : ::testing::Test {
  ZelkAsyncTest()
  {
    c = ZelkComponent_create(t.env);
    t.add_port(c, ZELK_INPUT, "i", t.boolean_type());
    t.add_port(c, ZELK_OUTPUT, "o", t.boolean_type());
    t.add_port(c, ZELK_INPUT, "e", t.event_type());
    t.add_port(c, ZELK_INPUT, "stutter", t.event_type());
    ZelkComponent_declare_interface_define(c, t.define("d", t.atom("i")));
  }
  ~ZelkAsyncTest() override { ZelkComponent_destroy(c); }
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) { return t.find(type, l, r); }
  std::string rw(node_ptr f) { return t.text(ZelkAsync_rewrite_with_stuttering(c, f)); }

  ZelkEnv t;
  ZelkComponent_ptr c = nullptr;
};

TEST_F(ZelkAsyncTest, RewriteRules)
{
  node_ptr i = t.atom("i"), o = t.atom("o"), e = t.atom("e");
  struct Case {
    node_ptr formula;
    const char* rewritten;
  } cases[] = {
      // Formulas that cannot change while the component stutters stay.
      {op(OP_GLOBAL, o), " G o"},
      {op(UNTIL, o, o), "(o U o)"},
      // Inputs and events are read only where the component moves.
      {op(OP_GLOBAL, i), " G (stutter | i)"},
      {op(OP_FUTURE, e), " F (!stutter & e)"},
      {op(UNTIL, i, o), "((stutter | i) U (!stutter & o))"},
      {op(OP_HISTORICAL, i), " H (stutter | i)"},
      {op(OP_ONCE, o), " O (!stutter & o)"},
      {op(OP_GLOBAL, t.atom("d")), " G (stutter | i)"},  // the define's body
      {op(RELEASES, o, o), "!(!o U !o)"},
      {op(OP_GLOBAL, op(IMPLIES, o, op(NOT, o))), " G (o -> !o)"},
      // Bounded operators keep their bound and skip stutter handling.
      {op(OP_GLOBAL, i, op(TWODOTS, t.num(0), t.num(3))), " G [0,3] i"},
  };
  for (const Case& k : cases) EXPECT_EQ(rw(k.formula), k.rewritten) << t.text(k.formula);
}

TEST_F(ZelkAsyncTest, NextStepsAndTheSuccessorOfAWholeFormula)
{
  node_ptr i = t.atom("i");
  // A bare input is read at the next step where the component moves.
  EXPECT_EQ(rw(i), "!(stutter U (!stutter & !i))");
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_ASYNC_FAIRNESS, false);
  EXPECT_EQ(rw(i), "(stutter U (!stutter & i))");
}

TEST_F(ZelkAsyncTest, PathsThroughAsynchronousComponents)
{
  ZelkSpec_ptr spec = ZelkSpec_create(t.env);
  ZelkComponent_ptr top = ZelkComponent_create(t.env);
  ZelkComponent_set_name(top, t.atom("Top"));
  ZelkComponent_ptr mid = ZelkComponent_create(t.env);
  ZelkComponent_set_name(mid, t.atom("Mid"));
  ZelkComponent_ptr leaf = ZelkComponent_create(t.env);
  ZelkComponent_set_name(leaf, t.atom("Leaf"));
  for (ZelkComponent_ptr k : {top, mid, leaf}) ZelkSpec_add_component(spec, k);
  ZelkComponent_declare_sub(top, t.find(ZELK_SUB, t.atom("m"), t.atom("Mid")));
  ZelkComponent_declare_sub(mid, t.find(ZELK_SUB, t.atom("l"), t.atom("Leaf")));
  node_ptr path = t.dot("m", "l");
  EXPECT_FALSE(ZelkAsync_subinst_arch_is_async(spec, top, path));
  ZelkComponent_set_async(top);  // the start is not tested
  EXPECT_FALSE(ZelkAsync_subinst_arch_is_async(spec, top, path));
  ZelkComponent_set_async(mid);
  EXPECT_TRUE(ZelkAsync_subinst_arch_is_async(spec, top, path));
  // Every type used by an asynchronous component gets its stutter event once.
  ZelkAsync_zelk_declare_stutter_vars(spec);
  EXPECT_TRUE(ZelkComponent_is_input_symbol(mid, t.atom("stutter")));
  EXPECT_TRUE(ZelkComponent_is_input_symbol(leaf, t.atom("stutter")));
  EXPECT_FALSE(ZelkComponent_is_symbol_declared(top, t.atom("stutter")));
  ZelkSpec_destroy(spec);
}

}  // namespace
