// Flattening of timed models: a timed module instantiated with its bounds
// as parameters has the same untimed verdicts as the model written flat;
// time operators come out rebuilt over their flattened operands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavri/core/time/untime/TranslateUntime.h"
#include "kavri/core/time/walker/TimedFlattener.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/flattening/FlattenerCore.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "timed_env.h"

namespace {

// l = 1 is reached between time 2 and time 3 and kept for ever.
const char* const kBody =
    "VAR x : clock; l : 0..2;\n"
    "INIT l = 0 & x = 0;\n"
    "INVAR l = 0 -> x <= 3;\n"
    "TRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n";

// The verdicts of the model's LTL properties, in the order written.
std::vector<PropStatus> verdicts(const std::string& text, int count)
{
  TimedModel m(text);
  EXPECT_TRUE(m.ok) << text << m.take_err();
  if (!m.ok) return {};
  EXPECT_EQ(TimePkg_setup_time(m.env), 0) << text << m.take_err();
  std::vector<PropStatus> result;
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  for (int i = 0; i < count; ++i) {
    Prop_ptr p = PropDbAccessor_get_prop_at_index(db, i);
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, p);
    EXPECT_EQ(TimePkg_check_ltl_properties(m.env, props, 20, false), 0) << text << m.take_err();
    NodeList_destroy(props);
    result.push_back(Prop_get_status(p));
  }
  return result;
}

TEST(TimedFlatten, ModuleBoundsAsParametersKeepTheVerdicts)
{
  const std::string props[] = {"F [0, %a] (l = 1)", "F [0, %b] (l = 1)", "G [%c, +oo) (l = 1)",
                               "G (time_until(l = 1) <= %a)"};
  auto instantiate = [](std::string f, bool flat) {
    const char* names[] = {"%a", "%b", "%c"};
    const char* values[] = {"5", "1", "4"};
    const char* params[] = {"bound", "early", "late"};
    for (int i = 0; i < 3; ++i) {
      for (size_t at = f.find(names[i]); at != std::string::npos; at = f.find(names[i])) {
        f.replace(at, 2, flat ? values[i] : params[i]);
      }
    }
    return f;
  };
  std::string flat = "@TIME_DOMAIN discrete\nMODULE main\n";
  flat += kBody;
  std::string hierarchical = "@TIME_DOMAIN discrete\nMODULE timer(bound, early, late)\n";
  hierarchical += kBody;
  for (const std::string& p : props) {
    flat += "LTLSPEC " + instantiate(p, true) + ";\n";
    hierarchical += "LTLSPEC " + instantiate(p, false) + ";\n";
  }
  hierarchical += "MODULE main\nVAR t : timer(5, 1, 4);\n";
  const std::vector<PropStatus> expected = {Prop_True, Prop_False, Prop_True, Prop_True};
  EXPECT_EQ(verdicts(flat, 4), expected);
  EXPECT_EQ(verdicts(hierarchical, 4), expected);
}

TEST(TimedFlatten, TimedOperatorsOverFlattenedOperands)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE m(k)\nVAR b : boolean;\nDEFINE d := b & k > 1;\n"
               "MODULE main\nVAR s : m(2);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  node_ptr ctx = m.var("s");
  node_ptr d = m.constant("d");
  node_ptr k = m.constant("k");
  auto flat = [&](node_ptr e, bool expand) {
    std::string r;
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      r = m.text(expand ? Compile_FlattenSexpExpandDefine(m.st(), e, ctx) : Compile_FlattenSexp(m.st(), e, ctx));
    })) << m.take_err();
    return r;
  };
  EXPECT_EQ(flat(m.find(TIME_UNTIL, d), false), "time_until(s.d)");
  EXPECT_EQ(flat(m.find(TIME_SINCE, d), true), "time_since((s.b & 2 > 1))");
  EXPECT_EQ(flat(m.find(OP_TIMED_NEXT, d), false), " X~ s.d");
  EXPECT_EQ(flat(m.find(LE, m.find(TIME), k), false), "time <= 2");
  // interval bounds are flattened in the module, parameters to their values
  EXPECT_EQ(flat(m.find(OP_GLOBAL, d, m.find(TWODOTS, m.num(0), k)), false), " G [0,2] s.d");
  EXPECT_EQ(flat(m.find(OP_FUTURE, d, m.find(TWODOTS, k, m.find(PLUS_INFINITY))), false), " F [2,+oo) s.d");
  // the time package's end puts back the ranges kept as written (seen
  // through the core walker's operation: the master is left without a
  // walker, and refuses the expression)
  TimedFlatteningPkg_quit(m.env);
  EXPECT_EQ(m.text(flattener_core_flatten(nullptr, m.st(), nullptr, m.find(OP_GLOBAL, d, m.find(TWODOTS, m.num(0), k)),
                                          ctx, 0)),
            " G [0,k] s.d");
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Compile_FlattenSexp(m.st(), d, ctx); }));
  EXPECT_EQ(m.take_err().rfind("Error: no compatible flattener found for expression:\n", 0), 0u);
  TimedFlatteningPkg_init(m.env);
}

// The timed flattener stands in the extended one's place and flattens the
// timed nodes it is handed itself: a range keeps no parameter bound even
// where the core walk keeps nested ranges as written. The quit removes it.
TEST(TimedFlatten, TimedFlattenerTakesTheExtendedPlace)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE m(k)\nVAR b : boolean;\nMODULE main\nVAR s : m(2);\n", true);
  ASSERT_TRUE(m.ok) << m.take_err();
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_FLATTENER);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Kavri Flattener"), nullptr);
  ASSERT_NE(MasterNodeWalker_get_walker(master, "Timed Flattener"), nullptr);
  node_ptr ctx = m.var("s");
  node_ptr k = m.constant("k");
  CompileFlatten_set_flatten_range_bounds(m.env, false);
  EXPECT_EQ(Compile_FlattenSexp(m.st(), m.find(TWODOTS, m.num(1), k), ctx), m.find(TWODOTS, m.num(1), m.num(2)));
  EXPECT_EQ(Compile_FlattenSexp(m.st(), m.find(TIME), ctx), m.find(TIME));
  EXPECT_EQ(Compile_FlattenSexp(m.st(), m.find(OP_TIMED_PREC, m.constant("b")), ctx),
            m.find(OP_TIMED_PREC, m.find(DOT, ctx, m.constant("b"))));
  CompileFlatten_set_flatten_range_bounds(m.env, true);
  TimedFlatteningPkg_init(m.env);  // once however often it starts
  TimedFlatteningPkg_quit(m.env);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Timed Flattener"), nullptr);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Kavri Flattener"), nullptr);  // not put back
  // No flattener is left: the master refuses.
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Compile_FlattenSexp(m.st(), m.find(TIME), ctx); }));
  EXPECT_EQ(m.take_err().rfind("Error: no compatible flattener found for expression:\n", 0), 0u);
  TimedFlatteningPkg_init(m.env);
}

}  // namespace
