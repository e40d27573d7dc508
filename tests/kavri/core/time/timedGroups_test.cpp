// Timed properties that carry their own machine are checked on a translator
// of that machine's flat hierarchy; the others on the environment's.
#include <gtest/gtest.h>

#include <string>

#include "kavri/core/time/untime/TranslateUntime.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "timed_env.h"

TEST(TimedGroups, PropertiesWithTheirOwnMachine)
{
  // l = 2 is reached after a delay; the own machine forbids it.
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "TRANS (l = 0 & x >= 2 & next(l) = 2 & next(x) = 0) | (next(l) = l & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto before = TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  FlatHierarchy_ptr h = FlatHierarchy_copy((FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY));
  node_ptr not2 = m.find(NOT, m.find(EQUAL, m.var("l"), m.num(2)));
  FlatHierarchy_set_invar(h, FlatHierarchy_get_invar(h) == nullptr ? not2 : m.find(AND, FlatHierarchy_get_invar(h), not2));
  SexpFsm_ptr own = SexpFsm_create(h, FlatHierarchy_get_vars(h));
  for (bool ltl : {true, false}) {
    Prop_ptr plain = Prop_create_from_string(m.env, ltl ? "G !(l = 2)" : "!(l = 2)", ltl ? Prop_Ltl : Prop_Invar);
    Prop_ptr mine = Prop_create_from_string(m.env, ltl ? "G !(l = 2)" : "!(l = 2)", ltl ? Prop_Ltl : Prop_Invar);
    Prop_ptr mine2 = Prop_create_from_string(m.env, ltl ? "G (l = 0)" : "l = 0", ltl ? Prop_Ltl : Prop_Invar);
    Prop_set_scalar_sexp_fsm(mine, own);
    Prop_set_scalar_sexp_fsm(mine2, own);
    NodeList_ptr props = NodeList_create();
    for (Prop_ptr p : {mine, plain, mine2}) {
      Prop_set_status(p, Prop_Unchecked);
      NodeList_append(props, p);
    }
    const int r = ltl ? TimePkg_check_ltl_properties(m.env, props, 10, false) : TimePkg_check_invar_properties(m.env, props, 10, true, false);
    ASSERT_EQ(r, 0) << m.take_err();
    EXPECT_EQ(Prop_get_status(plain), Prop_False) << ltl;
    EXPECT_EQ(Prop_get_status(mine), Prop_True) << ltl;
    EXPECT_EQ(Prop_get_status(mine2), Prop_True) << ltl;
    // The counterexample of the plain property is a timed trace that still
    // replays on the environment's (new) translator.
    ASSERT_GE(Prop_get_trace(plain), 1);
    Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(plain) - 1);
    int steps = 0;
    EXPECT_TRUE(CompleteTraceExecutor_execute(TraceMgr_get_complete_trace_executor(TraceMgr_of(m.env), "timed"), t, &steps))
        << m.take_out();
    EXPECT_TRUE(TarvoEnv_has_value(m.env, ENV_TRANSLATE_UNTIME));
    EXPECT_NE(TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME), before) << "set up again after the groups";
    before = TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
    NodeList_destroy(props);
    Prop_set_scalar_sexp_fsm(mine, nullptr);
    Prop_set_scalar_sexp_fsm(mine2, nullptr);
    for (Prop_ptr p : {mine, plain, mine2}) Prop_destroy(p);
  }
  SexpFsm_destroy(own);
  FlatHierarchy_destroy(h);
  TimePkg_clear_time(m.env);
}

// A counterexample whose step is reached by a time elapse has no values for
// the inputs there; the executor gives them values of their types, so the
// trace replays whatever the type of the input.
TEST(TimedGroups, ElapsedStepsReplayWithInputsOfEveryType)
{
  for (const char* type : {"unsigned word[3]", "signed word[4]", "5..9", "{p, q}", "real", "boolean"}) {
    TimedModel m(std::string("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nIVAR w : ") + type +
                 ";\nINIT l = 0 & x = 0;\nTRANS (l = 0 & x >= 2 & next(l) = 2 & next(x) = 0) | (next(l) = l & next(x) = x);\n");
    ASSERT_TRUE(m.ok) << type << m.take_err();
    ASSERT_EQ(TimePkg_setup_time(m.env), 0) << type << m.take_err();
    Prop_ptr p = Prop_create_from_string(m.env, "!(l = 2)", Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, p);
    ASSERT_EQ(TimePkg_check_invar_properties(m.env, props, 10, true, true), 0) << type << m.take_err();
    ASSERT_EQ(Prop_get_status(p), Prop_False) << type;
    Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1);
    int steps = 0;
    EXPECT_TRUE(CompleteTraceExecutor_execute(TraceMgr_get_complete_trace_executor(TraceMgr_of(m.env), "timed"), t, &steps))
        << type << m.take_out() << m.take_err();
    NodeList_destroy(props);
    Prop_destroy(p);
    TimePkg_clear_time(m.env);
  }
}

// IC3 without abstraction refuses the integers of a discrete-time model and
// says how to go on; with abstraction the property is decided.
TEST(TimedGroups, IntegersNeedTheAbstraction)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "TRANS (l = 0 & x >= 2 & next(l) = 2 & next(x) = 0) | (next(l) = l & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  Prop_ptr p = Prop_create_from_string(m.env, "!(l = 2)", Prop_Invar);
  NodeList_ptr props = NodeList_create();
  NodeList_append(props, p);
  for (bool abstraction : {false, true}) {
    Prop_set_status(p, Prop_Unchecked);
    const int r = TimePkg_check_invar_properties(m.env, props, 10, abstraction, false);
    const std::string err = m.take_err();
    EXPECT_EQ(r != 0, !abstraction) << err;
    EXPECT_EQ(err.find("Try with abstraction enabled `-a 1`\n") != std::string::npos, !abstraction) << err;
    if (abstraction) {
      EXPECT_EQ(Prop_get_status(p), Prop_False);
    }
  }
  NodeList_destroy(props);
  Prop_destroy(p);
  TimePkg_clear_time(m.env);
}

// A group's translator has the timed executors while its group is checked;
// the environment's translator gets them back afterwards. The trace manager
// says so at verbose level 4: one replacement for the group, one for the
// setup after it, none when every property is in the default group.
TEST(TimedGroups, GroupTranslatorsHaveTheTimedExecutors)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "TRANS (l = 0 & x >= 2 & next(l) = 2 & next(x) = 0) | (next(l) = l & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  FlatHierarchy_ptr h = FlatHierarchy_copy((FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY));
  SexpFsm_ptr own = SexpFsm_create(h, FlatHierarchy_get_vars(h));
  set_verbose_level(OptsHandler_of(m.env), 4);
  auto replacements = [](const std::string& log) {
    int n = 0;
    const std::string line = "Replacing complete trace executor 'timed'\n";
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  for (bool grouped : {false, true}) {
    Prop_ptr p = Prop_create_from_string(m.env, "l = 0", Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    if (grouped) Prop_set_scalar_sexp_fsm(p, own);
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, p);
    m.take_out();
    m.take_err();
    testing::internal::CaptureStderr();
    const int r = TimePkg_check_invar_properties(m.env, props, 10, true, false);
    const std::string log = testing::internal::GetCapturedStderr() + m.take_out() + m.take_err();
    ASSERT_EQ(r, 0) << grouped;
    EXPECT_EQ(replacements(log), grouped ? 2 : 0) << grouped;
    EXPECT_EQ(Prop_get_status(p), Prop_False) << grouped;
    Prop_set_scalar_sexp_fsm(p, nullptr);
    NodeList_destroy(props);
    Prop_destroy(p);
  }
  set_verbose_level(OptsHandler_of(m.env), 0);
  SexpFsm_destroy(own);
  FlatHierarchy_destroy(h);
  TimePkg_clear_time(m.env);
}

// The discrete model logs at the timed model's verbose level and reads no
// other option of it: a counterexample is still built and brought back when
// the timed model's counterexamples are off.
TEST(TimedGroups, TheDiscreteModelTakesOnlyTheVerboseLevel)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "TRANS (l = 0 & x >= 2 & next(l) = 2 & next(x) = 0) | (next(l) = l & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  unset_counter_examples(OptsHandler_of(m.env));
  set_verbose_level(OptsHandler_of(m.env), 1);
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  EXPECT_EQ(get_verbose_level(OptsHandler_of(translate_untime_get_disc_env(t))), 1);
  set_verbose_level(OptsHandler_of(m.env), 0);
  for (bool use_bmc : {false, true}) {
    Prop_ptr p = Prop_create_from_string(m.env, "!(l = 2)", Prop_Invar);
    Prop_set_status(p, Prop_Unchecked);
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, p);
    ASSERT_EQ(TimePkg_check_invar_properties(m.env, props, 10, true, use_bmc), 0) << use_bmc << m.take_err();
    EXPECT_EQ(Prop_get_status(p), Prop_False) << use_bmc;
    EXPECT_GE(Prop_get_trace(p), 1) << use_bmc;
    NodeList_destroy(props);
    Prop_destroy(p);
  }
  TimePkg_clear_time(m.env);
}

// A group's property that cannot be translated unwinds out of the check;
// the timed executors are those of the environment's translator again, so a
// counterexample found before still replays.
TEST(TimedGroups, AnUntranslatableGroupPropertyLeavesTheExecutorsWorking)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\n"
               "TRANS (l = 0 & x >= 2 & next(l) = 2 & next(x) = 0) | (next(l) = l & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  FlatHierarchy_ptr h = FlatHierarchy_copy((FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY));
  SexpFsm_ptr own = SexpFsm_create(h, FlatHierarchy_get_vars(h));
  Prop_ptr plain = Prop_create_from_string(m.env, "!(l = 2)", Prop_Invar);
  // `time` as an operand of a sum is refused by the translation.
  Prop_ptr bad = Prop_create_partial(m.env, m.find(GE, m.find(PLUS, m.find(TIME), m.num(1)), m.num(3)), Prop_Invar);
  Prop_set_scalar_sexp_fsm(bad, own);
  NodeList_ptr props = NodeList_create();
  for (Prop_ptr p : {plain, bad}) {
    Prop_set_status(p, Prop_Unchecked);
    NodeList_append(props, p);
  }
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { TimePkg_check_invar_properties(m.env, props, 10, true, false); }));
  EXPECT_NE(m.take_err().find("usage of builtin `time` allowed only"), std::string::npos);
  ASSERT_EQ(Prop_get_status(plain), Prop_False);
  Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(plain) - 1);
  int steps = 0;
  EXPECT_TRUE(CompleteTraceExecutor_execute(TraceMgr_get_complete_trace_executor(TraceMgr_of(m.env), "timed"), t, &steps))
      << m.take_out() << m.take_err();
  NodeList_destroy(props);
  Prop_set_scalar_sexp_fsm(bad, nullptr);
  Prop_destroy(plain);
  Prop_destroy(bad);
  SexpFsm_destroy(own);
  FlatHierarchy_destroy(h);
  TimePkg_clear_time(m.env);
}
