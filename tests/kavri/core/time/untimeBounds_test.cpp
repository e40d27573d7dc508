// Bounded operators to +oo at their boundaries, in discrete and continuous
// time: l = 1 is reached at an instant between 2 and 3 and kept for ever.
// In discrete time an elapse of several units passes through the instants
// between its ends, which the properties see.
#include <gtest/gtest.h>

#include <string>

#include "kavri/core/time/untime/TranslateUntime.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/NodeList.h"
#include "timed_env.h"

namespace {

struct UntimeBounds : ::testing::TestWithParam<const char*> {};

TEST_P(UntimeBounds, IntervalsToInfinityAtTheirBoundaries)
{
  const struct {
    const char* text;
    PropStatus status;
  } rows[] = {
      {"G [4, +oo) (l = 1)", Prop_True},
      {"G [3, +oo) (l = 1)", Prop_False},  // a run still in l = 0 at instant 3
      {"F [2, +oo) (l = 0)", Prop_True},   // every run is in l = 0 at instant 2
      {"F [3, +oo) (l = 0)", Prop_False},
      {"G (l = 1 -> G [1, +oo) (l = 1))", Prop_True},
  };
  const char* domain = GetParam();
  {
    TimedModel m(std::string("@TIME_DOMAIN ") + domain +
                 "\nMODULE main\nVAR x : clock; l : 0..2;\nINIT l = 0 & x = 0;\nINVAR l = 0 -> x <= 3;\n"
                 "TRANS (l = 0 & x >= 2 & next(l) = 1 & next(x) = 0) | (l = 1 & next(l) = 1 & next(x) = x);\n");
    ASSERT_TRUE(m.ok) << m.take_err();
    ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
    // A lower bound other than 0 guards the waiting form with l > 0 and
    // the unbounded operator with l <= 0; [0, +oo) is the unbounded one.
    auto t = (TranslateUntime_ptr)TarvoEnv_get_value(m.env, ENV_TRANSLATE_UNTIME);
    auto text_of = [&](const char* formula) {
      Prop_ptr p = Prop_create_from_string(m.env, formula, Prop_Ltl);
      char* s = TranslateUntime_property_text(t, p);
      std::string r = s;
      free(s);
      Prop_destroy(p);
      return r;
    };
    const std::string waiting = text_of("F [2, +oo) (l = 0)");
    EXPECT_NE(waiting.find("2 > 0"), std::string::npos) << waiting;
    EXPECT_NE(waiting.find("2 <= 0"), std::string::npos) << waiting;
    const std::string unbounded = text_of("F [0, +oo) (l = 0)");
    EXPECT_EQ(unbounded.find("__time_at_"), std::string::npos) << unbounded;
    EXPECT_NE(unbounded.find("F l = 0"), std::string::npos) << unbounded;
    for (const auto& row : rows) {
      Prop_ptr p = Prop_create_from_string(m.env, row.text, Prop_Ltl);
      ASSERT_NE(p, nullptr) << row.text << m.take_err();
      Prop_set_status(p, Prop_Unchecked);
      NodeList_ptr props = NodeList_create();
      NodeList_append(props, p);
      EXPECT_EQ(TimePkg_check_ltl_properties(m.env, props, 20, false), 0) << row.text << m.take_err();
      EXPECT_EQ(Prop_get_status(p), row.status) << domain << ": " << row.text;
      NodeList_destroy(props);
      Prop_destroy(p);
      m.take_out();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Domains, UntimeBounds, ::testing::Values("discrete", "continuous"));

}  // namespace
