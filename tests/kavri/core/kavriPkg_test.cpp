// Start and stop of the extended engines: the options they own, the log
// lines by verbose level, and a reset that leaves one copy of everything.
#include <gtest/gtest.h>

#include <string>

#include "../../tarvo/core/mc/model_env.h"
#include "kavri/core/addonsCore.h"
#include "kavri/core/kavri.h"
#include "kavri/core/kavriPackages.h"
#include "kavri/core/prob/kavriProbPkg.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/Logger.h"

namespace {

TEST(KavriPkg, OptionsLiveAsLongAsTheirPackage) {
  ModelEnv m("MODULE main\nVAR b : boolean;\n");
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  Kavri_Init(m.env);
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "ic3.portfolio_exe"));
  EXPECT_STREQ(OptsHandler_get_string_option_value(opts, "ic3.portfolio_exe"), "");
  EXPECT_TRUE(OptsHandler_is_option_public(opts, "ic3.portfolio_exe"));
  EXPECT_EQ(OptsHandler_get_int_option_value(opts, "write_xmi_max_word_width"), 6);
  EXPECT_FALSE(OptsHandler_is_option_public(opts, "__sym2ex_options_initialized__"));
  OptsHandler_set_option_value(opts, "write_xmi_max_word_width", "9");
  Kavri_Reset(m.env);  // no option registered twice, none lost
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "ic3.portfolio_exe"));
  EXPECT_EQ(OptsHandler_get_int_option_value(opts, "write_xmi_max_word_width"), 9);
  EXPECT_TRUE(TarvoEnv_has_value(m.env, "_KltlProblem_DBA"));
  EXPECT_TRUE(TarvoEnv_has_value(m.env, "_PSynthProblem_DBA"));
  EXPECT_EQ(KavriProbPkg_populate_databases(m.env), 0);  // a model without problems
  EXPECT_TRUE(KavriProbPkg_has_populated_databases(m.env));
  Kavri_Quit(m.env);
  EXPECT_FALSE(KavriProbPkg_has_populated_databases(m.env));
  EXPECT_FALSE(TarvoEnv_has_value(m.env, "_KltlProblem_DBA"));
  EXPECT_FALSE(OptsHandler_is_option_registered(opts, "ic3.portfolio_exe"));
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "write_xmi_max_word_width"));
  EXPECT_EQ(m.take_err(), "");
}

TEST(KavriPkg, LogLinesByVerboseLevel) {
  ModelEnv m("MODULE main\nVAR b : boolean;\n");
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  // The logger writes on the process's error stream.
  set_verbose_level(opts, 1);
  testing::internal::CaptureStderr();
  AddonsCore_Init(m.env);
  Kavri_Init(m.env);
  fflush(Logger_get_stream(Logger_of(m.env)));
  const std::string level1 = testing::internal::GetCapturedStderr();
  EXPECT_EQ(level1.find("core addons"), std::string::npos);
  for (const char* pkg : {"Veltrum", "GR", "Invgen", "Sym2ex", "Trace_Executor"}) {
    EXPECT_NE(level1.find(std::string("Initializing the ") + pkg + " package... \n"), std::string::npos) << pkg;
  }
  set_verbose_level(opts, 3);
  testing::internal::CaptureStderr();
  Kavri_Quit(m.env);
  AddonsCore_Quit(m.env);
  fflush(Logger_get_stream(Logger_of(m.env)));
  const std::string level3 = testing::internal::GetCapturedStderr();
  EXPECT_NE(level3.find("Quitting core addons...\n"), std::string::npos);
  EXPECT_LT(level3.find("Quitting the Sym2ex package"), level3.find("Quitting the GR package"));
  EXPECT_LT(level3.find("Quitting core addons"), level3.find("Quitting the Veltrum package"));
  set_verbose_level(opts, 0);
}

}  // namespace
