// Start and stop of the extended engines: the options they own, the log
// lines by verbose level, and a reset that leaves one copy of everything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tarvo/core/mc/model_env.h"
#include "kavri/core/addonsCore.h"
#include "kavri/core/kavri.h"
#include "kavri/core/kavriPackages.h"
#include "kavri/core/parvend/parvend.h"
#include "kavri/core/prob/kavriProbPkg.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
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
  // The SMT package starts with the extended engines.
  EXPECT_TRUE(TarvoEnv_get_flag(m.env, PARVEND_INITIALIZED));
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "trux_constant_array_expand_type"));
  set_trux_dump_format(opts, 1);
  Kavri_Reset(m.env);  // no option registered twice, none lost
  EXPECT_EQ(get_trux_dump_format(opts), 1);
  EXPECT_TRUE(TarvoEnv_get_flag(m.env, PARVEND_INITIALIZED));
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "ic3.portfolio_exe"));
  EXPECT_EQ(OptsHandler_get_int_option_value(opts, "write_xmi_max_word_width"), 9);
  EXPECT_TRUE(TarvoEnv_has_value(m.env, "_KltlProblem_DBA"));
  EXPECT_TRUE(TarvoEnv_has_value(m.env, "_PSynthProblem_DBA"));
  EXPECT_EQ(KavriProbPkg_populate_databases(m.env), 0);  // a model without problems
  EXPECT_TRUE(KavriProbPkg_has_populated_databases(m.env));
  Kavri_Quit(m.env);
  EXPECT_FALSE(KavriProbPkg_has_populated_databases(m.env));
  EXPECT_FALSE(TarvoEnv_has_value(m.env, "_KltlProblem_DBA"));
  EXPECT_FALSE(TarvoEnv_has_value(m.env, "_PSynthProblem_DBA"));
  EXPECT_FALSE(OptsHandler_is_option_registered(opts, "ic3.portfolio_exe"));
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "write_xmi_max_word_width"));
  // The SMT package went down with them; its own options stay, the one its
  // start registers goes.
  EXPECT_FALSE(TarvoEnv_get_flag(m.env, PARVEND_INITIALIZED));
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, "trux_native_word_support"));
  EXPECT_FALSE(OptsHandler_is_option_registered(opts, "trux_constant_array_expand_type"));
  EXPECT_EQ(m.take_err(), "");
}

// The problem-database package owns both views of the problem database; a
// second start replaces them (the first ones are freed, which the leak
// checker of the sanitizer build sees) and its stop removes both.
TEST(KavriPkg, ProblemPackageOwnsBothViews) {
  ModelEnv m("MODULE main\nVAR b : boolean;\n");
  KavriProbPkg_init(m.env);
  const void* psynth = TarvoEnv_get_value(m.env, "_PSynthProblem_DBA");
  EXPECT_NE(psynth, nullptr);
  EXPECT_TRUE(TarvoEnv_has_value(m.env, "_KltlProblem_DBA"));
  KavriProbPkg_init(m.env);
  EXPECT_NE(TarvoEnv_get_value(m.env, "_PSynthProblem_DBA"), nullptr);
  KavriProbPkg_quit(m.env);
  EXPECT_FALSE(TarvoEnv_has_value(m.env, "_PSynthProblem_DBA"));
  EXPECT_FALSE(TarvoEnv_has_value(m.env, "_KltlProblem_DBA"));
}

std::vector<std::string> g_calls;

void record(const char* name, void (*)(TarvoEnv_ptr)) { g_calls.emplace_back(name != nullptr ? name : "?"); }

// Every package starts and stops once, in its fixed place; a reset is one
// whole stop followed by one whole start.
TEST(KavriPkg, StartAndStopOrders) {
  const std::vector<std::string> init = {
      "KavriCompilePkg_init", "Aig_init",          "Automata_init",       "BaPsl_Init",     "GR_init",
      "KavriHrc_init",        "Invgen_init",       "Parvend_init",        "KavriProbPkg_init", "Bmc_Addon_init",
      "Cegar_init",           "Cores_Init",        "ICoiMc_init",         "Ic3_init",       "Qe_init",
      "AbsBmc_init",          "Abstraction_init",  "Reqan_init",          "Simp_init",      "SugarTarvo_Init",
      "Sym2ex_init",          "Trace_Executor_init", "Prenvo_init",       "Ltlmc_init",     "Invmc_init",
      "Ctp_init",             "Kltl_init",         "Param_init",          "KavriNodePkg_init", "WffAtExprRewriterPkg_init", "TimePkg_init"};
  const std::vector<std::string> quit = {
      "TimePkg_quit",     "WffAtExprRewriterPkg_quit", "KavriNodePkg_quit", "Param_quit",        "Kltl_quit",      "Ctp_quit",
      "Ltlmc_quit",       "Invmc_quit",        "Prenvo_quit",       "Trace_Executor_quit", "Sym2ex_quit",
      "SugarTarvo_Quit",  "Simp_quit",         "Reqan_quit",        "Abstraction_quit", "AbsBmc_quit",
      "Qe_quit",          "Ic3_quit",          "ICoiMc_quit",       "Cores_Quit",     "Cegar_quit",
      "Bmc_Addon_quit",   "KavriProbPkg_quit", "Parvend_quit",      "Invgen_quit",    "KavriHrc_quit",
      "GR_quit",          "BaPsl_Quit",        "Automata_quit",     "Aig_quit",       "KavriCompilePkg_quit"};
  ModelEnv m("MODULE main\nVAR b : boolean;\n");
  g_calls.clear();
  CInit_set_trace_hook(record);
  Kavri_Init(m.env);
  const std::vector<std::string> started = g_calls;
  g_calls.clear();
  Kavri_Reset(m.env);
  const std::vector<std::string> reset = g_calls;
  g_calls.clear();
  Kavri_Quit(m.env);
  CInit_set_trace_hook(nullptr);
  EXPECT_EQ(started, init);
  EXPECT_EQ(g_calls, quit);
  std::vector<std::string> both = quit;
  both.insert(both.end(), init.begin(), init.end());
  EXPECT_EQ(reset, both);
}

// A restart on the same environment leaves one at-expression wff
// rewriter: a master rewriter is made from the registered ones without a
// collision between two copies.
TEST(KavriPkg, RestartKeepsOneWffRewriterPerKind) {
  ModelEnv m("MODULE main\nVAR b : boolean;\n");
  Kavri_Init(m.env);
  Kavri_Reset(m.env);
  MasterWffRewriter_ptr rewriter = nullptr;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { rewriter = MasterWffRewriter_create(m.env); }));
  if (rewriter != nullptr) MasterWffRewriter_destroy(rewriter);
  Kavri_Quit(m.env);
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
  // The SMT package starts once, right after Invgen.
  const size_t parvend = level1.find("Initializing the Parvend package...\n");
  ASSERT_NE(parvend, std::string::npos) << level1;
  EXPECT_EQ(parvend, level1.rfind("Initializing the Parvend package"));
  EXPECT_LT(level1.find("Initializing the Invgen package"), parvend);
  EXPECT_LT(parvend, level1.find("Initializing the QE package"));
  set_verbose_level(opts, 3);
  testing::internal::CaptureStderr();
  Kavri_Quit(m.env);
  AddonsCore_Quit(m.env);
  fflush(Logger_get_stream(Logger_of(m.env)));
  const std::string level3 = testing::internal::GetCapturedStderr();
  EXPECT_NE(level3.find("Quitting core addons...\n"), std::string::npos);
  EXPECT_LT(level3.find("Quitting the Sym2ex package"), level3.find("Quitting the GR package"));
  EXPECT_LT(level3.find("Quitting the Parvend package...\n"), level3.find("Quitting the Invgen package"));
  EXPECT_LT(level3.find("Quitting core addons"), level3.find("Quitting the Veltrum package"));
  set_verbose_level(opts, 0);
}

}  // namespace
