// The contract layer's one printer of warnings and errors: a warning is
// printed and returns, is silenced by zelk_ignore_warnings and ends the
// command under zelk_make_warnings_errors (which wins over the other); an
// error always ends it. The text is printed exactly as formatted.
#include <string>

#include <gtest/gtest.h>

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk_fixture.h"

namespace {

TEST(ZelkWarningTest, OptionsDecideWhetherAWarningIsShownAndWhetherItEndsTheCommand)
{
  struct Case {
    bool warning, ignore, make_errors;
    bool printed, ends;
  } cases[] = {
      {true, false, false, true, false},  {true, true, false, false, false}, {true, true, true, true, true},
      {true, false, true, true, true},    {false, false, false, true, true}, {false, true, false, true, true},
  };
  for (const Case& c : cases) {
    ZelkEnv t;
    OptsHandler_ptr opts = OptsHandler_of(t.env);
    OptsHandler_set_bool_option_value(opts, ZELK_IGNORE_WARNINGS, c.ignore);
    OptsHandler_set_bool_option_value(opts, ZELK_MAKE_WARNINGS_ERRORS, c.make_errors);
    bool returned = false;
    const bool failed = t.fails([&] {
      Zelk_warning_or_error_message(t.env, c.warning, "line %d: '%N'", 7, t.atom("x"));
      returned = true;
    });
    const std::string shown = c.warning ? "warning" : "error";
    EXPECT_EQ(failed, c.ends) << shown << " ignore=" << c.ignore << " errors=" << c.make_errors;
    EXPECT_EQ(returned, !c.ends);
    EXPECT_EQ(t.take_err(), c.printed ? "line 7: 'x'" : "") << shown;
  }
}

}  // namespace
