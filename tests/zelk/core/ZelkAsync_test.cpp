// Formula rewriting for asynchronous composition, rule by rule, over a
// component with an input i, an output o, an event e and a define d := i.
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "zelk/core/ZelkAsync.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkRefinement.h"
#include "tarvo/core/utils/Olist.h"
#include "zelk/core/parser/zelkParser.h"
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
      // Past operators count moving steps only, and are read only where
      // the component moves: at the stutter steps before a move they still
      // have the value of the step before (or none, before the first move).
      {op(OP_HISTORICAL, i), "!(stutter U (!stutter & !( H (stutter | i))))"},
      {op(OP_ONCE, o), "!(stutter U (!stutter & !( O (!stutter & o))))"},
      {op(OP_GLOBAL, op(OR, op(OP_ONCE, o), o)), " G (stutter | ( O (!stutter & o) | o))"},
      {op(OP_GLOBAL, op(OP_HISTORICAL, o)), " G ( H o)"},
      {op(OP_GLOBAL, t.atom("d")), " G (stutter | i)"},  // the define's body
      {op(RELEASES, o, o), "!(!o U !o)"},
      {op(OP_GLOBAL, op(IMPLIES, o, op(NOT, o))), " G (o -> !o)"},
      // Bounded operators keep their bound and skip stutter handling.
      {op(OP_GLOBAL, i, op(TWODOTS, t.num(0), t.num(3))), " G [0,3] i"},
  };
  for (const Case& k : cases) EXPECT_EQ(rw(k.formula), k.rewritten) << t.text(k.formula);
}

using ZelkAsyncDeathTest = ZelkAsyncTest;

// An operator the rewrite has no rule for (a case expression) is an
// impossible case, not a formula left unrewritten.
TEST_F(ZelkAsyncDeathTest, OperatorsWithoutRuleAreInvalidCode)
{
  node_ptr f = op(CASE, op(COLON, t.atom("i"), t.atom("o")), t.atom("o"));
  EXPECT_EXIT(rw(f), ::testing::ExitedWithCode(4), "reached invalid code");
}

TEST_F(ZelkAsyncTest, EventsAndNextStepsOfTheComponent)
{
  node_ptr i = t.atom("i"), o = t.atom("o");
  t.add_port(c, ZELK_OUTPUT, "ev", t.event_type());
  // An output event is only raised on moving steps; an output keeps its
  // value while the component stutters.
  EXPECT_EQ(rw(op(OP_GLOBAL, t.atom("ev"))), " G (stutter | ev)");
  EXPECT_EQ(rw(op(OP_GLOBAL, op(IMPLIES, i, op(NEXT, o)))), " G (stutter | (i -> next(o)))");
  // X over an input: the input at the next moving step (inner succ), read
  // from the next moving step (outer succ).
  EXPECT_EQ(rw(op(OP_NEXT, i)), "!(stutter U (!stutter & !( X !(stutter U (!stutter & !i)))))");
}

// count(...) of the model language: its arguments are rewritten like any
// operand (e is read where the component moves) and listed in reverse
// order, which leaves the number of true ones as it was.
TEST_F(ZelkAsyncTest, CountRewritesItsArgumentsInReverseOrder)
{
  node_ptr count = op(COUNT, t.list({t.atom("o"), op(OP_FUTURE, t.atom("e"))}));
  EXPECT_EQ(rw(op(OP_GLOBAL, op(EQUAL, count, t.num(1)))), " G count( F (!stutter & e), o) = 1");
}

TEST_F(ZelkAsyncTest, BoundedOperatorsCountMovingStepsInDiscreteTime)
{
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISCRETE_TIME, true);
  // G[0,1] i is i & X i, each X a step of the component.
  EXPECT_EQ(rw(op(OP_GLOBAL, t.atom("i"), op(TWODOTS, t.num(0), t.num(1)))),
            "!(stutter U (!stutter & !(i &  X !(stutter U (!stutter & !i)))))");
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

TEST_F(ZelkAsyncTest, DeclaringStutterPortsRefusesContractsThatReadThem)
{
  ZelkSpec_ptr spec = ZelkSpec_create(t.env);
  ZelkComponent_ptr top = ZelkComponent_create(t.env);
  ZelkComponent_set_name(top, t.atom("Top"));
  ZelkComponent_ptr leaf = ZelkComponent_create(t.env);
  ZelkComponent_set_name(leaf, t.atom("Leaf"));
  for (ZelkComponent_ptr k : {top, leaf}) ZelkSpec_add_component(spec, k);
  ZelkComponent_declare_sub(top, t.find(ZELK_SUB, t.atom("l"), t.atom("Leaf")));
  ZelkComponent_set_async(top);
  ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, t.atom("TRUE"), t.atom("stutter"));
  ZelkContract_set_id(k, t.atom("c"));
  ZelkComponent_add_contract(leaf, k);
  EXPECT_TRUE(t.fails([&] { ZelkAsync_zelk_declare_stutter_vars(spec); }));
  EXPECT_NE(t.take_err().find("Error: it is not allowed to refer to variable \"stutter\" in a contract of a "
                              "component involved in an asynchronous refinement"),
            std::string::npos);
  ZelkSpec_destroy(spec);
}

// Top interleaves m and n or not (TOPREF); Mid interleaves its only
// subcomponent l or not (MIDREF).
const char* const kTree = R"(
COMPONENT Top system
 INTERFACE
  INPUT PORT go : boolean;
  OUTPUT PORT y : boolean;
  CONTRACT c assume : TRUE; guarantee : always y;
 TOPREF
  SUB m : Mid;
  SUB n : Cell;
  CONNECTION m.i := go;
  CONNECTION n.i := go;
  CONNECTION y := m.o;
  CONTRACT c REFINEDBY m.c, n.c;
COMPONENT Mid
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT c assume : TRUE; guarantee : always o;
 MIDREF
  SUB l : Leaf;
  CONNECTION l.i := i;
  CONNECTION o := l.o;
  CONTRACT c REFINEDBY l.c;
COMPONENT Leaf
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  OUTPUT PORT e : event;
  CONTRACT c assume : TRUE; guarantee : always o;
COMPONENT Cell
 INTERFACE
  INPUT PORT i : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT c assume : TRUE; guarantee : always o;
)";

struct AsyncSpecTest : ::testing::Test {
  ~AsyncSpecTest() override
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
  }
  void compile(bool top_async, bool mid_async, bool deep = false)
  {
    if (spec != nullptr) ZelkSpec_destroy(spec);
    spec = nullptr;
    std::string text = kTree;
    if (deep) text.replace(text.find("REFINEDBY m.c"), 13, "REFINEDBY m.l.c");
    text.replace(text.find("TOPREF"), 6, top_async ? "ASYNC REFINEMENT" : "REFINEMENT");
    text.replace(text.find("MIDREF"), 6, mid_async ? "ASYNC REFINEMENT" : "REFINEMENT");
    int read = 1;
    ASSERT_FALSE(t.fails([&] { read = ZelkParser_ReadJOVFromString(t.env, text.c_str(), false); }));
    ASSERT_EQ(read, 0);
    spec = ZelkCompile_compile_with_assignments(ZelkSpec_create(t.env), zelk_parsed, nullptr);
    ASSERT_NE(spec, nullptr) << t.take_err();
    top = ZelkSpec_get_system_component(spec);
  }
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) { return t.find(type, l, r); }
  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
  ZelkComponent_ptr top = nullptr;
};

TEST_F(AsyncSpecTest, SymbolsDeepInTheArchitectureFollowTheInnermostInterleavedInstance)
{
  node_ptr deep_o = t.find(DOT, t.dot("m", "l"), t.atom("o"));
  node_ptr deep_e = t.find(DOT, t.dot("m", "l"), t.atom("e"));
  struct Case {
    bool top_async, mid_async;
    const char* g;  // G m.l.o
    const char* f;  // F m.l.e
  } cases[] = {
      {true, true, " G (m.l.stutter | m.l.o)", " F (!m.l.stutter & m.l.e)"},
      // l moves exactly when m does.
      {true, false, " G (m.stutter | m.l.o)", " F (!m.stutter & m.l.e)"},
      {false, true, " G (m.l.stutter | m.l.o)", " F (!m.l.stutter & m.l.e)"},
      {false, false, " G m.l.o", " F m.l.e"},
  };
  for (const Case& c : cases) {
    compile(c.top_async, c.mid_async);
    EXPECT_EQ(t.text(ZelkAsync_rewrite_with_stuttering_whole_arch(spec, top, op(OP_GLOBAL, deep_o))), c.g)
        << c.top_async << c.mid_async;
    EXPECT_EQ(t.text(ZelkAsync_rewrite_with_stuttering_whole_arch(spec, top, op(OP_FUTURE, deep_e))), c.f)
        << c.top_async << c.mid_async;
    EXPECT_EQ(ZelkAsync_subinst_arch_is_async(spec, top, t.dot("m", "l")), c.mid_async);
  }
}

TEST_F(AsyncSpecTest, ObligationConstraintsAndFairness)
{
  compile(true, false);
  node_ptr y = t.atom("y");
  node_ptr falsity = t.find(FALSEEXP);
  // Some subcomponent moves at every step; each keeps its outputs and
  // raises no event while it stutters.
  EXPECT_EQ(t.text(ZelkAsync_apply_stuttering(spec, top, y)),
            "(((y &  G (!m.stutter | !n.stutter)) &  G (!m.stutter | m.o = next(m.o))) &  G (!n.stutter | n.o = "
            "next(n.o)))");
  EXPECT_EQ(ZelkAsync_apply_stuttering(spec, top, falsity), falsity);
  EXPECT_EQ(t.text(ZelkAsync_add_gf_not_stutter(top, y)), "(y & ( G ( F !n.stutter) &  G ( F !m.stutter)))");
  // Only the component's own interleaving matters for fairness.
  EXPECT_EQ(ZelkAsync_add_gf_not_stutter(ZelkSpec_get_component(spec, t.atom("Mid")), y), y);
  compile(false, true);
  EXPECT_EQ(t.text(ZelkAsync_compute_frame_condition(ZelkSpec_get_component(spec, t.atom("Leaf")))),
            " G (!stutter | (o = next(o) & !e))");
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_DISABLE_STUTTER_CONSTRAINTS, true);
  OptsHandler_set_bool_option_value(OptsHandler_of(t.env), ZELK_ASYNC_FAIRNESS, false);
  compile(true, false);
  // Frame conditions stay; the "some subcomponent moves" conjunct and the
  // fairness constraint go.
  EXPECT_EQ(t.text(ZelkAsync_apply_stuttering(spec, top, y)),
            "((y &  G (!m.stutter | m.o = next(m.o))) &  G (!n.stutter | n.o = next(n.o)))");
  EXPECT_EQ(ZelkAsync_add_gf_not_stutter(top, y), y);
  EXPECT_FALSE(ZelkAsync_is_stutter_fairness(t.env));
}

TEST_F(AsyncSpecTest, SubcontractsBelowTheFirstLevelAreReadAtTheirInstancesMovingSteps)
{
  for (bool mid_async : {false, true}) {
    compile(true, mid_async, true);
    Olist_ptr subs =
        ZelkRefinement_get_subcontracts_contextualized(spec, top, ZelkComponent_get_contract(top, t.atom("c")));
    std::string guarantees;
    for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
      guarantees += t.text(ZelkContract_get_guarantee((ZelkContract_ptr)Oiter_element(it))) + ";";
    }
    ZelkRefinement_destroy_subcontracts(subs);
    EXPECT_EQ(guarantees, mid_async ? " G (m.l.stutter | m.l.o); G n.o;" : " G (m.stutter | m.l.o); G n.o;");
  }
}

}  // namespace
