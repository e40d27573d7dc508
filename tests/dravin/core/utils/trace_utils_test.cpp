// Trace utilities: mapping a trace drops the time variables and takes each
// value from the counterpart the map and the direction give; verdicts copy
// with the abstract flag turning False into Unchecked; steps copy between
// traces, the destination growing as needed.
#include <gtest/gtest.h>

#include <string>

#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/utils/dravinTraceUtils.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Every fixture is built on this small model, whose traces the tests write by hand and then map,
// copy between properties or copy step by step. The variable time is declared both in main and in
// P, so that dropping the time variables can be checked for a nested name, p.time, as well as for
// the plain one.
const char* kModel =
    "MODULE P\nVAR time : 0..3; k : 0..3;\n"
    "MODULE main\nVAR time : 0..3; x : boolean; y : boolean; p : P;\n";

struct Fixture {
  ModelEnv m{kModel};
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE); }
  // The flat name DOT(...DOT(null, a)..., z) of "a. ... .z".
  node_ptr sym(const std::string& s) const
  {
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    node_ptr n = nullptr;
    size_t from = 0;
    while (true) {
      const size_t dot = s.find('.', from);
      // The table returns each part as DOT(null, part), and cdr takes the bare name out of it. For
      // "p.k" the loop builds DOT(null, p) first and then DOT(DOT(null, p), k).
      node_ptr part = SymbTable_get_symbol_from_str(st(), s.substr(from, dot - from).c_str());
      n = NodeMgr_find_node(nodes, DOT, n, cdr(part));
      if (dot == std::string::npos) return n;
      from = dot + 1;
    }
  }
  ExprMgr_ptr x() const { return (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER); }

  // Two steps: x = TRUE, FALSE; y = FALSE, TRUE; the times 0 and 1.
  Trace_ptr source()
  {
    NodeList_ptr lang = NodeList_create();
    for (const char* s : {"x", "y", "time", "p.time", "p.k"}) NodeList_append(lang, sym(s));
    Trace_ptr t = Trace_create(st(), "source", TRACE_TYPE_CNTEXAMPLE, lang, false);
    // The trace does not depend on the caller's list after creation, so the list can go at once.
    NodeList_destroy(lang);
    TraceIter s0 = Trace_first_iter(t);
    // A new trace already has its first step, so one append makes two.
    TraceIter s1 = Trace_append_step(t);
    Trace_step_put_value(t, s0, sym("x"), ExprMgr_true(x()));
    Trace_step_put_value(t, s1, sym("x"), ExprMgr_false(x()));
    Trace_step_put_value(t, s0, sym("y"), ExprMgr_false(x()));
    Trace_step_put_value(t, s1, sym("y"), ExprMgr_true(x()));
    Trace_step_put_value(t, s0, sym("time"), ExprMgr_number(x(), 0));
    Trace_step_put_value(t, s0, sym("p.k"), ExprMgr_number(x(), 2));
    return t;
  }
};

TEST(DravinTraceUtils, MapDropsTimeAndFollowsTheMap)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  Trace_ptr t = f.source();
  // Without a map each symbol is its own counterpart, so x and p.k keep their values.
  Trace_ptr same = dravin_trace_utils_map(f.m.env, f.m.env, t, nullptr, false);
  EXPECT_FALSE(Trace_symbol_in_language(same, f.sym("time")));
  EXPECT_FALSE(Trace_symbol_in_language(same, f.sym("p.time")));
  EXPECT_TRUE(Trace_symbol_in_language(same, f.sym("x")));
  // Expressions are compared by pointer, which works because the manager returns the same node for
  // the same constant.
  EXPECT_EQ(Trace_step_get_value(same, Trace_first_iter(same), f.sym("x")), ExprMgr_true(f.x()));
  EXPECT_EQ(Trace_step_get_value(same, Trace_first_iter(same), f.sym("p.k")), ExprMgr_number(f.x(), 2));
  EXPECT_EQ(Trace_get_length(same), Trace_get_length(t));
  Trace_destroy(same);

  // y's counterpart is x as a destination (direction false) and nothing as
  // a source; x's is y as a source (direction true).
  DravinTranslateMap_ptr map = DravinTranslateMap_create();
  // The pair is y first, x second; the direction flag decides which side is read as the
  // destination. The first source step has x TRUE and y FALSE, so a y of TRUE or an x of FALSE in
  // the result can only come from the other variable.
  DravinTranslateMap_add_symb_bijection(map, f.sym("y"), f.sym("x"));
  Trace_ptr fwd = dravin_trace_utils_map(f.m.env, f.m.env, t, map, false);
  EXPECT_EQ(Trace_step_get_value(fwd, Trace_first_iter(fwd), f.sym("y")), ExprMgr_true(f.x()));
  EXPECT_EQ(Trace_step_get_value(fwd, Trace_first_iter(fwd), f.sym("x")), nullptr);
  Trace_destroy(fwd);
  Trace_ptr back = dravin_trace_utils_map(f.m.env, f.m.env, t, map, true);
  EXPECT_EQ(Trace_step_get_value(back, Trace_first_iter(back), f.sym("x")), ExprMgr_false(f.x()));
  EXPECT_EQ(Trace_step_get_value(back, Trace_first_iter(back), f.sym("y")), nullptr);
  Trace_destroy(back);
  DravinTranslateMap_destroy(map);

  // Registered copies; a missing index gives -1.
  const int i = TraceMgr_register_trace(TraceMgr_of(f.m.env), t);
  const int j = dravin_trace_utils_map_and_register(f.m.env, f.m.env, i, nullptr, false);
  // The mapped copy is registered right after the original, which takes the next index.
  EXPECT_EQ(j, i + 1);
  EXPECT_EQ(dravin_trace_utils_map_and_register(f.m.env, f.m.env, 99, nullptr, false), -1);
}

TEST(DravinTraceUtils, VerdictCopies)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  const int i = TraceMgr_register_trace(TraceMgr_of(f.m.env), f.source());
  Prop_ptr checked = Prop_create_partial(f.m.env, f.sym("x"), Prop_Invar);
  Prop_ptr receiving = Prop_create_partial(f.m.env, f.sym("x"), Prop_Invar);
  Prop_set_status(checked, Prop_False);
  // Properties number traces from 1 while the manager counts from 0, so index i is stored as i +
  // 1; 0 stands for no trace.
  Prop_set_trace(checked, i + 1);
  dravin_trace_utils_env_copy_trace(f.m.env, f.m.env, nullptr, receiving, checked, true);
  // The abstract flag is set: a counterexample of an abstraction need not hold in the model
  // itself, so False is not passed on.
  EXPECT_EQ(Prop_get_status(receiving), Prop_Unchecked);
  // The copy gets index i + 1, which the property stores as i + 2.
  EXPECT_EQ(Prop_get_trace(receiving), i + 2);
  dravin_trace_utils_env_copy_trace(f.m.env, f.m.env, nullptr, receiving, checked, false);
  // The same call without the flag keeps False. It also registers another copy, so the receiving
  // property now points to i + 3, the number checked at the end.
  EXPECT_EQ(Prop_get_status(receiving), Prop_False);
  // Without a trace the receiving trace stays.
  Prop_set_trace(checked, 0);
  Prop_set_status(checked, Prop_True);
  dravin_trace_utils_env_copy_trace(f.m.env, f.m.env, nullptr, receiving, checked, false);
  EXPECT_EQ(Prop_get_status(receiving), Prop_True);
  EXPECT_EQ(Prop_get_trace(receiving), i + 3);
  Prop_destroy(checked);
  Prop_destroy(receiving);
}

TEST(DravinTraceUtils, StepCopies)
{
  Fixture f;
  ASSERT_TRUE(f.m.ok);
  Trace_ptr src = f.source();
  NodeList_ptr lang = NodeList_create();
  NodeList_append(lang, f.sym("x"));
  Trace_ptr dst = Trace_create(f.st(), "dst", TRACE_TYPE_CNTEXAMPLE, lang, false);
  // The list grows only after dst was created with x alone, so the copy is asked for a symbol
  // outside the destination's language; x must still arrive.
  NodeList_append(lang, f.sym("y"));
  TraceIter s = Trace_first_iter(src), d = Trace_first_iter(dst);
  // Both iterators are passed by address and move with the copy. The destination starts with one
  // step and needs two, so one is appended.
  dravin_trace_utils_copy_trace(f.m.env, src, dst, &s, &d, 2, lang);
  EXPECT_TRUE(TraceIter_is_end(s));
  EXPECT_EQ(Trace_get_length(dst), Trace_get_length(src));
  EXPECT_EQ(Trace_step_get_value(dst, Trace_last_iter(dst), f.sym("x")), ExprMgr_false(f.x()));
  // A count beyond the source copies the steps there are.
  Trace_ptr more = Trace_create(f.st(), "more", TRACE_TYPE_CNTEXAMPLE, lang, false);
  // The first copy left this iterator at the end of the source, so it has to be set back before it
  // is used again.
  s = Trace_first_iter(src);
  d = Trace_first_iter(more);
  // Five steps are asked for and the source has two; the copy stops there and adds no empty steps.
  dravin_trace_utils_copy_trace(f.m.env, src, more, &s, &d, 5, lang);
  EXPECT_EQ(Trace_get_length(more), Trace_get_length(src));
  Trace_destroy(more);
  NodeList_destroy(lang);
  Trace_destroy(src);
  Trace_destroy(dst);
}

}  // namespace
