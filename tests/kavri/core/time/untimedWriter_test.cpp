// The untimed-model writer keeps a timed model's parameter-synthesis
// problems, knowledge-LTL problems and property patterns: written over the
// discrete model's names (LTL formulas with the premise of faithful runs)
// and read back as a model of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "kavri/core/time/untime/TranslateUntime.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/NodeList.h"
#include "timed_env.h"

namespace {

const char* const kModel =
    "@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; l : 0..2;\nFROZENVAR a : 0..5;\n"
    "INIT l = 0 & x = 0;\nINVAR l = 0 -> x <= 3;\n"
    "TRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n";

std::string write_untimed(TimedModel& m)
{
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  const int rc = TimePkg_write_untimed_model(m.env, f, true);
  fclose(f);
  std::string text = buf;
  free(buf);
  EXPECT_EQ(rc, 0) << m.take_err();
  return text;
}

int length(node_ptr l)
{
  int n = 0;
  for (; l != nullptr; l = cdr(l)) ++n;
  return n;
}

FlatHierarchy_ptr hierarchy(TimedModel& m) { return (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY); }

}  // namespace

TEST(UntimedWriter, ProblemsAndPatternsAreWrittenAndReadBack)
{
  std::string src = kModel;
  src += "PARSYNTH r := {a | G (l = 0 -> F[0,5] l = a), MAX(a)};\n"
         "KLTLPROBLEM k := { RECALL 1; AGENT ag := l; SPEC K [ag] G (l = 1 -> X l = 1) }\n"
         "DEFINE_PROPERTY d := INITIALLY_HOLDS(l = 0, 1, 2);\n"
         "DEFINE_PROPERTY e := ALWAYS_HOLDS_AFTER(l = 0, next(l) = 1, DELAY_EVENT(l = 1, 3), l = 2);\n";
  TimedModel m(src, true);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(length(FlatHierarchy_get_psynth_problems(hierarchy(m))), 1);
  ASSERT_EQ(length(FlatHierarchy_get_kltl_problems(hierarchy(m))), 1);
  ASSERT_EQ(length(FlatHierarchy_get_property_patterns(hierarchy(m))), 2);
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  const std::string text = write_untimed(m);
  // The monitors' layer lives for one writing: a second one writes the same.
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  EXPECT_EQ(SymbTable_get_layer(FlatHierarchy_get_symb_table(TranslateBase_get_dst_model((TranslateBase_ptr)t)), "Untime_monitors"), nullptr);
  // (the writer numbers the names it introduces anew each time)
  const std::regex introduced("__expr[0-9]+");
  EXPECT_EQ(std::regex_replace(write_untimed(m), introduced, "__expr"), std::regex_replace(text, introduced, "__expr"));

  const size_t ps = text.find("PARSYNTH ");
  ASSERT_NE(ps, std::string::npos) << text;
  const std::string psynth = text.substr(ps, text.find(";\n", ps) - ps);
  // The bounded operator reads a monitor of the time until l = a, whose
  // constraint joins the premise; runs are made of time points one unit
  // apart.
  EXPECT_NE(psynth.find("\"__time_at_time_until(l = a)__\""), std::string::npos) << psynth;
  EXPECT_NE(psynth.find("G (__iota & (__is_timed_trans -> __delta = 1))"), std::string::npos) << psynth;
  EXPECT_NE(psynth.find("MAX(a)"), std::string::npos) << psynth;

  const size_t ks = text.find("KLTLPROBLEM ");
  ASSERT_NE(ks, std::string::npos) << text;
  const std::string kltl = text.substr(ks, text.find("\n", ks) - ks);
  // X holds only across a discrete transition.
  EXPECT_NE(kltl.find("__is_timed_trans"), std::string::npos) << kltl;
  EXPECT_NE(kltl.find("RECALL 1"), std::string::npos) << kltl;
  EXPECT_NE(text.find("DEFINE_PROPERTY d := INITIALLY_HOLDS"), std::string::npos) << text;
  EXPECT_NE(text.find("DEFINE_PROPERTY e := ALWAYS_HOLDS_AFTER"), std::string::npos) << text;

  TimedModel back(text, true);
  ASSERT_TRUE(back.ok) << text << back.take_err();
  EXPECT_EQ(length(FlatHierarchy_get_psynth_problems(hierarchy(back))), 1) << text;
  EXPECT_EQ(length(FlatHierarchy_get_kltl_problems(hierarchy(back))), 1) << text;
  EXPECT_EQ(length(FlatHierarchy_get_property_patterns(hierarchy(back))), 2) << text;
}

// Patterns compare no `time`: such patterns are left out with a message,
// the rest of the model is still written.
TEST(UntimedWriter, PatternComparingTimeIsLeftOut)
{
  std::string src = kModel;
  src += "DEFINE_PROPERTY d := INITIALLY_HOLDS(time >= 2, 1, 2);\n";
  TimedModel m(src, true);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  const std::string text = write_untimed(m);
  EXPECT_EQ(text.find("DEFINE_PROPERTY"), std::string::npos) << text;
  EXPECT_NE(m.take_err().find("Constraint cannot contain `time` comparisons"), std::string::npos);
  TimedModel back(text, true);
  EXPECT_TRUE(back.ok) << text << back.take_err();
}

// A problem of a sub-module instance is written over the flat names of the
// discrete model, outside any context: in the instance's context the
// premise's __iota and __delta would read as the instance's own names.
TEST(UntimedWriter, ProblemOfAnInstanceIsWrittenInNoContext)
{
  const char* src =
      "@TIME_DOMAIN discrete\nMODULE sub\nVAR x : clock; l : 0..2;\nFROZENVAR a : 0..5;\n"
      "INIT l = 0 & x = 0;\nINVAR l = 0 -> x <= 3;\n"
      "TRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n"
      "PARSYNTH r := {a | G (l = 0 -> F[0,5] l = a)};\n"
      "MODULE main\nVAR s : sub;\n";
  TimedModel m(src, true);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  const std::string text = write_untimed(m);
  const size_t ps = text.find("PARSYNTH ");
  ASSERT_NE(ps, std::string::npos) << text;
  const std::string psynth = text.substr(ps, text.find(";\n", ps) - ps);
  EXPECT_NE(psynth.find("s.l = s.a"), std::string::npos) << psynth;
  EXPECT_EQ(psynth.find(" IN "), std::string::npos) << psynth;
  EXPECT_NE(psynth.find("G (__iota & (__is_timed_trans -> __delta = 1))"), std::string::npos) << psynth;
  TimedModel back(text, true);
  ASSERT_TRUE(back.ok) << text << back.take_err();
  EXPECT_EQ(length(FlatHierarchy_get_psynth_problems(hierarchy(back))), 1) << text;
}

// The properties of the database are translated into the monitors' layer
// and appended to the copy's lists of their kind, in database order. An
// invariant that reads a monitor is translated as an LTL formula: it joins
// the LTL properties, since as INVARSPEC the model would not read back.
TEST(UntimedWriter, PropertiesWithMonitorsAreWrittenAndReadBack)
{
  TimedModel m(kModel, true);
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  PropDbAccessor_ptr db = PropDbAccessor_of(m.env);
  node_ptr l1 = m.find(EQUAL, m.var("l"), m.num(1));
  ASSERT_GE(PropDbAccessor_add(db, Prop_create_partial(m.env, m.find(LE, m.find(TIME_SINCE, l1), m.num(3)), Prop_Invar)),
            0);
  ASSERT_GE(PropDbAccessor_prop_parse_and_add(db, m.st(), "l != 2", Prop_Invar, nullptr), 0) << m.take_err();
  ASSERT_GE(PropDbAccessor_prop_parse_and_add(db, m.st(), "F [0, 5] l = 1", Prop_Ltl, nullptr), 0) << m.take_err();
  // A property translated outside the database leaves no monitor behind.
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
  Prop_ptr other = Prop_create_partial(m.env, m.find(LE, m.find(TIME_SINCE, m.find(EQUAL, m.var("l"), m.num(2))), m.num(1)),
                                       Prop_Invar);
  free(TranslateUntime_property_text(t, other));
  Prop_destroy(other);
  const std::string text = write_untimed(m);
  EXPECT_EQ(text.find("time_since(l = 2)"), std::string::npos) << text;
  // Declared as the translation meets them: LTL properties before invariants.
  EXPECT_NE(text.find("VAR\n\"__time_at_time_until(l = 1)__\" : integer;\n\"__time_at_time_since(l = 1)__\" : integer;"),
            std::string::npos)
      << text;
  const size_t since = text.find("->  G (__iota -> \"__time_at_time_since(l = 1)__\" <= 3)");
  const size_t until = text.find("-\"__time_at_time_until(l = 1)__\" <= 5");
  ASSERT_NE(since, std::string::npos) << text;
  ASSERT_NE(until, std::string::npos) << text;
  EXPECT_LT(until, since) << text;  // the LTL properties first, then the invariant
  EXPECT_NE(text.find("INVARSPEC\n (__iota -> l != 2);"), std::string::npos) << text;
  TimedModel back(text, true);
  ASSERT_TRUE(back.ok) << text << back.take_err();
  EXPECT_EQ(length(FlatHierarchy_get_ltlspec(hierarchy(back))), 2) << text;
  EXPECT_EQ(length(FlatHierarchy_get_invarspec(hierarchy(back))), 1) << text;
}
